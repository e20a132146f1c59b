vokar_add_test(window_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_test.cpp
               LIBS vokar_platform_window vokar_platform_dialogs vokar_testlib)
vokar_add_test(mm_timer_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/mm_timer_test.cpp
               LIBS vokar_platform_mm_timer THREADED)
