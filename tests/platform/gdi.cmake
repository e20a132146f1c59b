vokar_add_test(gdi_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/gdi_test.cpp
               LIBS vokar_platform_gdi vokar_platform_window)
# The SDL backend on a private X display with a window manager, so that every run
# checks it, never a display that happens to be set (a user's own desktop).
vokar_require("SDL backend" PROGRAMS Xvfb openbox)
vokar_add_test(sdl_backend_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/sdl_backend_test.cpp
               LIBS vokar_platform_dialogs vokar_template_pkg ON_DISPLAY)
