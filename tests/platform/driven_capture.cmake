vokar_add_test(driven_capture_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/driven_capture_test.cpp
               LIBS vokar_platform_wave_in vokar_testlib THREADED)
