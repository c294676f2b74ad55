# Precompiled headers: every library and test binary parses the standard headers most of its files use
# (and JSON, fmt or GoogleTest where it links them) once, instead of once per file.
option(TABRYN_PCH "Use a precompiled header per library and test binary" ON)

set(TABRYN_PCH_STD
  <algorithm> <array> <charconv> <cmath> <cstddef> <cstdint> <cstring> <expected> <limits> <map> <memory>
  <optional> <span> <string> <string_view> <unordered_map> <utility> <variant> <vector>)

# tabryn_precompile(TARGET [header...]): the standard set plus the given headers, when TABRYN_PCH is on.
function(tabryn_precompile target)
  if(NOT TABRYN_PCH)
    return()
  endif()
  target_precompile_headers(${target} PRIVATE ${TABRYN_PCH_STD} ${ARGN})
endfunction()
