# Test programs are compiled at -O1 in the optimised builds: their code is mostly long test bodies
# and tables that -O2 spends a third more compile time on for no gain, while the libraries they
# test keep the build's own flags, so the test run takes as long as before.
function(tabryn_test_options target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo>:-O1>)
endfunction()
