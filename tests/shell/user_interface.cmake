vokar_add_test(user_interface_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/user_interface_test.cpp
               LIBS vokar_shell)
vokar_add_test(dialog_pkg_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialog_pkg_test.cpp
               LIBS vokar_dialog_pkg vokar_app_harness vokar_calibration)
vokar_add_test(data_window_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/data_window_test.cpp
               LIBS vokar_shell vokar_app_harness)
