vokar_add_test(gdi_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/gdi_test.cpp
               LIBS vokar_platform_gdi vokar_platform_window)
