# qel_library(name [DEPS ...] [EXCLUDE files...]): a static library made of the folder's sources, with
# tests from tests/ and fuzz targets from fuzz/. EXCLUDE names sources (relative to the folder) that belong
# to an executable instead, such as a program's main.
# Sources are globbed so that adding a file needs no edit here.
function(qel_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS;EXCLUDE" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*/*.cpp)
  list(FILTER _src EXCLUDE REGEX "/tests/|/fuzz/")
  foreach(_x ${ARG_EXCLUDE})
    list(REMOVE_ITEM _src ${CMAKE_CURRENT_SOURCE_DIR}/${_x})
  endforeach()
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(_tests)
    add_executable(${name}_tests ${_tests})
    target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
    add_test(NAME ${name} COMMAND ${name}_tests --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QEL_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  endif()
  qel_fuzz_targets(${name})
endfunction()

# Fuzz targets: <library>/fuzz/<target>.cpp defines LLVMFuzzerTestOneInput; its seed corpus lives in
# <library>/fuzz/corpus/<target>/. With QEL_FUZZ (clang only) each becomes a libFuzzer binary built by
# the target qel_fuzz_all and listed in fuzz_targets.txt of the build folder for scripts/fuzz; otherwise
# it becomes a plain program that replays its corpus, registered as a test.
function(qel_fuzz_targets lib)
  file(GLOB _fuzz CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
  foreach(_src ${_fuzz})
    get_filename_component(_name ${_src} NAME_WE)
    set(_exe fuzz_${lib}_${_name})
    set(_corpus ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${_name})
    if(QEL_FUZZ)
      add_executable(${_exe} ${_src})
      target_link_libraries(${_exe} PRIVATE ${lib})
      target_link_options(${_exe} PRIVATE -fsanitize=fuzzer)
      if(NOT TARGET qel_fuzz_all)
        add_custom_target(qel_fuzz_all)
      endif()
      add_dependencies(qel_fuzz_all ${_exe})
      set_property(GLOBAL APPEND_STRING PROPERTY QEL_FUZZ_MANIFEST "${_exe}\t$<TARGET_FILE:${_exe}>\t${_corpus}\n")
    else()
      add_executable(${_exe} ${_src} ${PROJECT_SOURCE_DIR}/cmake/fuzzreplay.cpp)
      target_link_libraries(${_exe} PRIVATE ${lib})
      add_test(NAME ${_exe} COMMAND ${_exe} ${_corpus})
    endif()
  endforeach()
endfunction()

# Called once after every library: the list of libFuzzer binaries and their corpus folders.
function(qel_write_fuzz_manifest)
  if(NOT QEL_FUZZ)
    return()
  endif()
  get_property(_manifest GLOBAL PROPERTY QEL_FUZZ_MANIFEST)
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/fuzz_targets.txt CONTENT "${_manifest}")
endfunction()
