# tabryn_library(NAME [DEPS lib...] [PRIVATE_DEPS lib...] [TEST_DEPS lib...] [PCH header...])
#   Builds libs/NAME as the static library tabryn_NAME from src/*.cpp with its public headers in include/,
#   and its GoogleTest binary NAME_tests from tests/*.cpp when there are any. Both get a precompiled
#   header: the standard set, JSON and fmt when linked, the PCH headers (the library's own heavy ones)
#   and, for the tests, GoogleTest.
function(tabryn_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS;PCH" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  if(NOT srcs)
    # A library whose sources are not written yet still builds, so the tree always configures.
    set(srcs ${CMAKE_CURRENT_BINARY_DIR}/tabryn_${name}_empty.cpp)
    file(WRITE ${srcs} "")
  endif()
  add_library(tabryn_${name} STATIC ${srcs})
  add_library(tabryn::${name} ALIAS tabryn_${name})
  target_include_directories(tabryn_${name}
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(tabryn_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  set(pch ${ARG_PCH})
  if("nlohmann_json::nlohmann_json" IN_LIST ARG_DEPS)
    list(APPEND pch <nlohmann/json.hpp>)
  endif()
  if("fmt::fmt" IN_LIST ARG_DEPS OR "fmt::fmt" IN_LIST ARG_PRIVATE_DEPS)
    list(APPEND pch <fmt/format.h>)
  endif()
  tabryn_precompile(tabryn_${name} ${pch})
  file(GLOB test_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(test_srcs)
    add_executable(${name}_tests ${test_srcs})
    target_include_directories(${name}_tests
      PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tests/support)
    target_link_libraries(${name}_tests PRIVATE tabryn_${name} ${ARG_PRIVATE_DEPS} ${ARG_TEST_DEPS} GTest::gtest GTest::gtest_main)
    target_compile_definitions(${name}_tests PRIVATE TABRYN_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests")
    tabryn_precompile(${name}_tests ${pch} <gtest/gtest.h>)
    tabryn_test_options(${name}_tests)
    gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  endif()
endfunction()
