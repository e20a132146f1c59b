# The program's dialogs: melody track, parameters, options, and the file choosers.
add_library(vokar_dialog_pkg STATIC ${CMAKE_CURRENT_LIST_DIR}/dialog_pkg.cpp)
target_link_libraries(vokar_dialog_pkg PUBLIC vokar_template_pkg vokar_skins_pkg vokar_midi
                      vokar_registre_pkg vokar_platform_dialogs vokar_platform_wave_in
                      vokar_platform_midi_out vokar_shell_base vokar_support)
