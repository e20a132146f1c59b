vokar_add_test(capture_pace_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/capture_pace_test.cpp
               LIBS vokar_platform_wave_in)
