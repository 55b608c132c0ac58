include(KxTestSuites)

# Helpers shared by every library, plug-in and program of the suite.

# kx_add_library(name DIR dir [LINKS libs...])
# A shared library whose sources are dir/src/**.cpp and whose public headers are dir/include.
function(kx_add_library name)
  cmake_parse_arguments(ARG "" "DIR" "LINKS;PRIVATE_LINKS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${ARG_DIR}/src/*.cpp)
  add_library(${name} SHARED ${srcs})
  target_include_directories(${name} PUBLIC ${ARG_DIR}/include PRIVATE ${ARG_DIR}/src)
  target_compile_definitions(${name} PRIVATE KX_BUILDING_${name})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
endfunction()

# kx_add_tests(name DIR dir LINKS libs...)
# One GoogleTest binary per library from dir/tests/*.cpp; CTest runs it one process per suite.
function(kx_add_tests name)
  if(NOT KX_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "DIR" "LINKS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${ARG_DIR}/tests/*.cpp)
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${ARG_DIR}/src ${ARG_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} kxtestsupport GTest::gtest GTest::gtest_main GTest::gmock)
  kx_test_pch(${name})
  kx_add_test_suites(${name} SOURCES ${srcs})
endfunction()

# kx_test_pch(target): the test framework's headers precompiled once per test binary.
function(kx_test_pch name)
  if(KX_TEST_PCH)
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  endif()
endfunction()

# kx_check_headers(name DIR dir LINKS libs...)
# Compiles every public header of dir/include on its own, so a missing include shows up at once.
function(kx_check_headers name)
  cmake_parse_arguments(ARG "" "DIR" "LINKS" ${ARGN})
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${ARG_DIR}/include/*.h)
  set(srcs "")
  foreach(h ${headers})
    file(RELATIVE_PATH rel ${ARG_DIR}/include ${h})
    string(MAKE_C_IDENTIFIER ${rel} id)
    set(src ${CMAKE_CURRENT_BINARY_DIR}/header_check/${id}.cpp)
    file(CONFIGURE OUTPUT ${src} CONTENT "#include \"${rel}\"\n")
    list(APPEND srcs ${src})
  endforeach()
  add_library(${name} OBJECT ${srcs})
  # Each header must compile alone, so never batch these.
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  target_link_libraries(${name} PRIVATE ${ARG_LINKS})
endfunction()
