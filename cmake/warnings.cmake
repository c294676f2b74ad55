# Project-wide compile settings: warnings, exact floating point, optional sanitizers.
add_compile_options(-Wall -Wextra -ffp-contract=off -fno-fast-math)
if(TABRYN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
