vokar_add_test(charset_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/charset_test.cpp
               LIBS vokar_platform_charset)
