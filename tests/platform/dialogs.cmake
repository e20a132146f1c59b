vokar_add_test(dialogs_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialogs_test.cpp
               LIBS vokar_platform_dialogs vokar_template_pkg vokar_testlib)
