vokar_add_test(gdi_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/gdi_test.cpp
               LIBS vokar_platform_gdi vokar_platform_window)
vokar_add_test(sdl_backend_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/sdl_backend_test.cpp
               LIBS vokar_platform_dialogs vokar_template_pkg)
# The same cases on a private X display with a window manager, so that the SDL
# backend is checked by every run, not only where a display happens to be set.
if(TARGET sdl_backend_tests)
  add_test(NAME Sdl_backend.on_a_private_display
           COMMAND ${CMAKE_SOURCE_DIR}/tests/desktop/with_display.sh
                   $<TARGET_FILE:sdl_backend_tests>)
  set_tests_properties(Sdl_backend.on_a_private_display PROPERTIES
                       SKIP_RETURN_CODE 77 LABELS unit ENVIRONMENT SDL_AUDIODRIVER=dummy)
endif()
