vokar_add_test(time_source_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/time_source_test.cpp
               LIBS vokar_platform_mm_timer THREADED)
