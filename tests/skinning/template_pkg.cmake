vokar_add_test(template_pkg_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/template_pkg_test.cpp
               LIBS vokar_template_pkg)
