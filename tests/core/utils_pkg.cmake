vokar_add_test(utils_pkg_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/utils_pkg_test.cpp
               LIBS vokar_core vokar_headless_fixture)
