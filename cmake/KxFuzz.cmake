# Fuzz targets for the readers of outside data (files, network, pasted text).
#
# kx_add_fuzz_target(name SOURCES files... LINKS libs... CORPUS dir)
# A file of SOURCES defines LLVMFuzzerTestOneInput (and may define LLVMFuzzerInitialize).
# - With KX_FUZZ (clang only) it becomes a libFuzzer binary; the whole build is then instrumented for
#   coverage with AddressSanitizer and UndefinedBehaviorSanitizer. scripts/fuzz drives these builds.
# - Otherwise it is linked with a replay driver that feeds it every file of CORPUS, and CTest runs that
#   as <name>_replay, so each corpus is a regression test with the ordinary compiler.
# Every target is listed in <build>/fuzz-targets.txt (name, binary, corpus) for scripts/fuzz.

set(KX_FUZZ_SUPPORT_DIR ${CMAKE_CURRENT_LIST_DIR}/../testsupport)
set(KX_FUZZ_LIST ${CMAKE_BINARY_DIR}/fuzz-targets.txt)
file(WRITE ${KX_FUZZ_LIST} "")

if(KX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KX_FUZZ needs clang: -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

function(kx_add_fuzz_target name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LINKS" ${ARGN})
  if(KX_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  elseif(KX_BUILD_TESTS)
    add_executable(${name} ${ARG_SOURCES} ${KX_FUZZ_SUPPORT_DIR}/fuzz_replay.cpp)
    # The driver's weak hook must not meet the target's definition in one unit.
    set_source_files_properties(${KX_FUZZ_SUPPORT_DIR}/fuzz_replay.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    add_test(NAME ${name}_replay COMMAND ${name} ${ARG_CORPUS})
  else()
    return()
  endif()
  target_include_directories(${name} PRIVATE ${KX_FUZZ_SUPPORT_DIR}/include)
  target_link_libraries(${name} PRIVATE ${ARG_LINKS})
  file(APPEND ${KX_FUZZ_LIST} "${name}\t${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name}\t${ARG_CORPUS}\n")
endfunction()
