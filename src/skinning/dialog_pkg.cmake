# The program's dialogs: melody track, parameters, options, and the file choosers.
add_library(vokar_dialog_pkg STATIC ${CMAKE_CURRENT_LIST_DIR}/dialog_pkg.cpp)
target_link_libraries(vokar_dialog_pkg PUBLIC vokar_template_pkg vokar_skins_pkg vokar_midi
                      vokar_registre_pkg vokar_platform_dialogs vokar_platform_wave_in
                      vokar_platform_midi_out vokar_shell_base vokar_support)

# Until the dialogs library defines the file choosers, a headless stand-in keeps
# the program linkable; it drops out by itself once they exist.
file(GLOB dialog_sources ${CMAKE_SOURCE_DIR}/src/platform/dialogs/*.cpp)
set(choosers_defined FALSE)
foreach(source IN LISTS dialog_sources)
  file(STRINGS ${source} chooser_lines REGEX "^std::string Open_file_dialog\\(")
  if(chooser_lines)
    set(choosers_defined TRUE)
  endif()
endforeach()
if(NOT choosers_defined)
  target_sources(vokar_dialog_pkg PRIVATE ${CMAKE_CURRENT_LIST_DIR}/dialog_pkg_chooser_bridge.cpp)
endif()
