vokar_add_test(registry_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/registry_test.cpp
               LIBS vokar_platform_registry vokar_testlib)
