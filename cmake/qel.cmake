include(GoogleTest)

# qel_library(name [DEPS ...] [EXCLUDE files...] [TEST_ENV VAR=value...]): a static library made of the
# folder's sources (its subfolders included), with tests from tests/ and fuzz targets from fuzz/. EXCLUDE
# names sources (relative to the folder) that belong to an executable instead, such as a program's main.
# TEST_ENV adds to the tests' environment (QEL_TEST_DATA names the tests' data folder; without it they
# use the source tree's, QEL_TEST_DATA_DIR).
# Sources are globbed so that adding a file needs no edit here.
# UNITY and UNITY_TESTS mark the library and its test program as fit to compile as a unity build; with
# QEL_UNITY on (the test build) they do, in batches of QEL_UNITY_BATCH_SIZE sources.
#
# Layering: a library's include root holds only the library itself (a link <build>/roots/<name>/<name> to
# its folder), and it sees the roots of the libraries it depends on. An include of a library above or
# beside it does not compile.
function(qel_library name)
  cmake_parse_arguments(ARG "UNITY;UNITY_TESTS" "" "DEPS;TEST_DEPS;EXCLUDE;TEST_ENV" ${ARGN})
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER _src EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/(tests|fuzz)/")
  foreach(_x ${ARG_EXCLUDE})
    list(REMOVE_ITEM _src ${CMAKE_CURRENT_SOURCE_DIR}/${_x})
  endforeach()
  add_library(${name} STATIC ${_src})
  if(ARG_UNITY)
    qel_unity(${name})
  endif()
  set(_root ${PROJECT_BINARY_DIR}/roots/${name})
  file(MAKE_DIRECTORY ${_root})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${_root}/${name} SYMBOLIC)
  target_include_directories(${name} PUBLIC ${_root} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(QEL_TSAN)
    qel_threaded_sources(${name} _tests)
  endif()
  if(_tests)
    add_executable(${name}_tests ${_tests})
    if(ARG_UNITY_TESTS)
      qel_unity(${name}_tests)
    endif()
    if(QEL_SANITIZE)
      # Linked at a fixed address: as a position-independent program the sanitizers' per-check data needs
      # millions of relocations at load, about half a second of each test's process (one per test).
      target_link_options(${name}_tests PRIVATE -no-pie)
    endif()
    target_link_libraries(${name}_tests PRIVATE ${name} testsupport ${ARG_TEST_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
    # The data folder's default, so that the binary finds its data when run by hand.
    target_compile_definitions(${name}_tests PRIVATE QEL_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
    qel_register_tests(${name} "QEL_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/tests/data" ${ARG_TEST_ENV})
    if(QEL_TSAN)
      add_dependencies(qel_threaded_tests ${name}_tests)
    endif()
  endif()
  qel_fuzz_targets(${name})
endfunction()

# qel_unity(target): the target compiles as a unity build when QEL_UNITY is on: batches of QEL_UNITY_BATCH_SIZE
# sources, each batch a generated file that includes its sources. The includes are relative to the batch file
# (CMake's own unity build writes absolute paths), so that the batches of a fresh clone, whose build folder
# sits at the same place in it, are the same text and hit the compiler cache.
function(qel_unity target)
  if(NOT QEL_UNITY)
    return()
  endif()
  get_target_property(_srcs ${target} SOURCES)
  set(_dir ${CMAKE_CURRENT_BINARY_DIR}/unity/${target})
  set(_batches "")
  set(_text "")
  set(_count 0)
  set(_index 0)
  foreach(_src ${_srcs})
    file(RELATIVE_PATH _rel ${_dir} ${_src})
    string(APPEND _text "#include \"${_rel}\"\n")
    math(EXPR _count "${_count} + 1")
    if(_count EQUAL QEL_UNITY_BATCH_SIZE)
      file(CONFIGURE OUTPUT ${_dir}/unity_${_index}.cpp CONTENT "${_text}" @ONLY)
      list(APPEND _batches ${_dir}/unity_${_index}.cpp)
      math(EXPR _index "${_index} + 1")
      set(_text "")
      set(_count 0)
    endif()
  endforeach()
  if(_count GREATER 0)
    file(CONFIGURE OUTPUT ${_dir}/unity_${_index}.cpp CONTENT "${_text}" @ONLY)
    list(APPEND _batches ${_dir}/unity_${_index}.cpp)
  endif()
  # The sources stay in the target for the tools that list them; only the batches compile.
  set_source_files_properties(${_srcs} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${_batches})
endfunction()

# The ThreadSanitizer build (QEL_TSAN) runs only the threaded suites of scripts/threaded-suites, so its test
# programs are made of only the test sources that define one of them (a source that defines no suite is shared
# support and stays); the target qel_threaded_tests builds those programs. A listed suite that no source of its
# library defines fails the configure.
if(QEL_TSAN)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/scripts/threaded-suites)
  file(STRINGS ${PROJECT_SOURCE_DIR}/scripts/threaded-suites _lines)
  set(QEL_THREADED_LIBRARIES "")
  foreach(_line ${_lines})
    string(REGEX REPLACE "#.*" "" _line "${_line}")
    string(STRIP "${_line}" _line)
    if(_line STREQUAL "")
      continue()
    endif()
    if(NOT _line MATCHES "^([a-z]+)\\.(([A-Za-z0-9_]+/)?([A-Za-z0-9_]+))$")
      message(FATAL_ERROR "scripts/threaded-suites: \"${_line}\" is not <library>.<Suite>")
    endif()
    list(APPEND QEL_THREADED_LIBRARIES ${CMAKE_MATCH_1})
    # The sources name the suite without the prefix of its instantiation.
    list(APPEND QEL_THREADED_${CMAKE_MATCH_1} ${CMAKE_MATCH_4})
  endforeach()
  list(REMOVE_DUPLICATES QEL_THREADED_LIBRARIES)
  add_custom_target(qel_threaded_tests)
endif()

# qel_threaded_sources(lib var): keeps in the list var the test sources of lib that define a threaded suite
# or no suite at all.
function(qel_threaded_sources lib var)
  set(_kept "")
  set(_found "")
  foreach(_src ${${var}})
    file(READ ${_src} _text)
    string(REGEX MATCHALL "(^|[^A-Za-z0-9_])(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\([ \t\r\n]*[A-Za-z0-9_]+"
           _defs "${_text}")
    if(NOT _defs)
      list(APPEND _kept ${_src})
      continue()
    endif()
    set(_keep FALSE)
    foreach(_def ${_defs})
      string(REGEX REPLACE ".*\\([ \t\r\n]*" "" _suite "${_def}")
      if(_suite IN_LIST QEL_THREADED_${lib})
        set(_keep TRUE)
        list(APPEND _found ${_suite})
      endif()
    endforeach()
    if(_keep)
      list(APPEND _kept ${_src})
    endif()
  endforeach()
  foreach(_suite ${QEL_THREADED_${lib}})
    if(NOT _suite IN_LIST _found)
      message(FATAL_ERROR "scripts/threaded-suites: no test source of ${lib} defines the suite ${_suite}")
    endif()
  endforeach()
  set(${var} ${_kept} PARENT_SCOPE)
endfunction()

# Called once after every library: each library the list names has a test program.
function(qel_check_threaded_libraries)
  foreach(_lib ${QEL_THREADED_LIBRARIES})
    if(NOT TARGET ${_lib}_tests)
      message(FATAL_ERROR "scripts/threaded-suites: ${_lib} is no library with tests")
    endif()
  endforeach()
endfunction()

# Fuzz targets: <library>/fuzz/<target>.cpp defines LLVMFuzzerTestOneInput; its seed corpus lives in
# <library>/fuzz/corpus/<target>/. In the clang test build (QEL_FUZZ, set by QEL_SANITIZE) each becomes a
# libFuzzer binary linked from the tests' objects, built by the target qel_fuzz_all and listed in
# fuzz_targets.txt of the build folder for scripts/fuzz; otherwise it becomes a plain program that replays
# its corpus. Either way a test replays the corpus once.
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
      # -runs=0: each input of the corpus once, no mutation (nothing is written into the corpus).
      add_test(NAME ${_exe} COMMAND ${_exe} -runs=0 ${_corpus})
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

# Every test of <name>_tests becomes a CTest test of its own, named <name>.<Suite>.<Test>, so that ctest
# runs them in parallel and names the one that failed. The list comes from the binary after each link
# (not at configure time); the environment is set from a file of our own because the discovery's
# PROPERTIES cannot carry a list.
function(qel_register_tests name)
  gtest_discover_tests(${name}_tests TEST_PREFIX "${name}." TEST_LIST qel_${name}_tests
                       EXTRA_ARGS --gtest_brief=1 DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES)
  set(_env_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_tests_env.cmake)
  file(WRITE ${_env_file}
       "if(qel_${name}_tests)\n"
       "  set_tests_properties(\${qel_${name}_tests} PROPERTIES ENVIRONMENT [==[${ARGN}]==] TIMEOUT 300)\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_env_file})
endfunction()
