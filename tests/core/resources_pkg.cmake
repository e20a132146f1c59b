vokar_add_test(resources_pkg_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/resources_pkg_test.cpp
               LIBS vokar_resources_pkg)
