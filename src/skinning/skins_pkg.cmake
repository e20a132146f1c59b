# skins_pkg: skin files, the built-in default skin and the list of skins.
add_library(vokar_skins_pkg STATIC ${CMAKE_CURRENT_SOURCE_DIR}/skins_pkg.cpp)
target_link_libraries(vokar_skins_pkg PUBLIC vokar_bitmap_pkg vokar_resources_pkg
                      vokar_registre_pkg vokar_platform_gdi vokar_core vokar_support)
