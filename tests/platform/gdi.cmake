vokar_add_test(gdi_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/gdi_test.cpp
               LIBS vokar_platform_gdi vokar_platform_window)
vokar_add_test(sdl_backend_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/sdl_backend_test.cpp
               LIBS vokar_platform_dialogs vokar_template_pkg)
