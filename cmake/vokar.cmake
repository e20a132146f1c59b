# Helpers shared by every folder's CMakeLists.txt.

# Adds each immediate subfolder of DIR that holds a CMakeLists.txt, in name order,
# so a new module folder is picked up without touching its parent.
function(vokar_add_subdirectories dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    set(path ${CMAKE_SOURCE_DIR}/${dir}/${child})
    if(IS_DIRECTORY ${path} AND EXISTS ${path}/CMakeLists.txt
       AND NOT "${dir}/${child}" STREQUAL "src/platform")
      add_subdirectory(${path} ${CMAKE_BINARY_DIR}/${dir}/${child})
    endif()
  endforeach()
endfunction()

# vokar_require(GROUP [PROGRAMS name ...] [FILES path ...] [ANY_FILE path ...])
# Stops the configuration when a test group's requirement is missing: a group that
# cannot run must not vanish from the build nor skip in the run. PROGRAMS and FILES
# are each needed; of ANY_FILE one is enough.
function(vokar_require group)
  cmake_parse_arguments(R "" "" "PROGRAMS;FILES;ANY_FILE" ${ARGN})
  set(missing "")
  foreach(program IN LISTS R_PROGRAMS)
    # Where the tests look for it when they start it: the PATH only.
    find_program(VOKAR_PROGRAM_${program} ${program} PATHS ENV PATH NO_DEFAULT_PATH)
    if(NOT VOKAR_PROGRAM_${program})
      list(APPEND missing "the program ${program}")
    endif()
  endforeach()
  foreach(file IN LISTS R_FILES)
    if(NOT EXISTS ${file})
      list(APPEND missing ${file})
    endif()
  endforeach()
  if(R_ANY_FILE)
    set(found FALSE)
    foreach(file IN LISTS R_ANY_FILE)
      if(EXISTS ${file})
        set(found TRUE)
      endif()
    endforeach()
    if(NOT found)
      string(REPLACE ";" " or " any "${R_ANY_FILE}")
      list(APPEND missing ${any})
    endif()
  endif()
  if(missing)
    string(REPLACE ";" ", " missing "${missing}")
    message(FATAL_ERROR "The ${group} tests need ${missing}, which this machine lacks: "
                        "scripts/install-deps installs everything the tests need "
                        "(-DVOKAR_TESTS=OFF builds without the tests)")
  endif()
endfunction()

# vokar_add_test(NAME SOURCES a.cpp ... LIBS lib ... [THREADED] [ON_DISPLAY])
# One GoogleTest executable; its cases are registered with CTest one by one.
# THREADED tests are the only ones built and run in the ThreadSanitizer build.
# ON_DISPLAY: each case, and the listing of the cases, runs on a private Xvfb
# display with a window manager of its own (tests/desktop/with_display.sh).
function(vokar_add_test name)
  cmake_parse_arguments(T "THREADED;ON_DISPLAY" "" "SOURCES;LIBS" ${ARGN})
  if(VOKAR_SANITIZE STREQUAL "thread" AND NOT T_THREADED)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE VOKAR_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                             VOKAR_BINARY_DIR="${CMAKE_BINARY_DIR}"
                             VOKAR_CORPUS_DIR="${VOKAR_CORPUS_DIR}")
  # One label only: gtest_discover_tests would split a list into property names.
  set(labels unit)
  if(T_THREADED)
    set(labels threaded)
    set_property(GLOBAL APPEND PROPERTY VOKAR_THREADED_TESTS ${name})
  endif()
  set(properties LABELS "${labels}")
  if(T_ON_DISPLAY)
    # GoogleTest's discovery runs the cases, and lists them, through the target's
    # emulator. A private display has no sound card: SDL's dummy audio driver.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
                                             ${CMAKE_SOURCE_DIR}/tests/desktop/with_display.sh)
    list(APPEND properties ENVIRONMENT SDL_AUDIODRIVER=dummy)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
                       PROPERTIES ${properties})
endfunction()

# vokar_add_fuzz(NAME SOURCE file.cpp LIBS lib ... CORPUS dir ...)
# With VOKAR_FUZZ: a libFuzzer binary NAME_fuzzer (the libraries it reaches are
# instrumented by the top-level fuzz options). With the tests: a replay binary
# that runs every file of the corpus, and of the target's crashes/ folder (inputs
# that once failed, kept for good), through the same entry point, as a test.
function(vokar_add_fuzz name)
  cmake_parse_arguments(F "" "SOURCE" "LIBS;CORPUS" ${ARGN})
  if(VOKAR_SANITIZE STREQUAL "thread")
    return()
  endif()
  if(VOKAR_FUZZ)
    add_executable(${name}_fuzzer ${F_SOURCE})
    target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name}_fuzzer PRIVATE ${F_LIBS})
    set_property(GLOBAL APPEND PROPERTY VOKAR_FUZZERS ${name}_fuzzer)
  endif()
  if(VOKAR_TESTS)
    add_executable(${name}_replay ${F_SOURCE} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
    target_link_libraries(${name}_replay PRIVATE ${F_LIBS})
    add_test(NAME fuzz_replay.${name}
             COMMAND ${name}_replay ${F_CORPUS} ${CMAKE_CURRENT_SOURCE_DIR}/crashes
             WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set_tests_properties(fuzz_replay.${name} PROPERTIES LABELS "fuzz")
  endif()
endfunction()
