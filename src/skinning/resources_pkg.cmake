# resources_pkg: skin picture identifiers and the built-in pictures. The picture
# table is generated at build time by tools/skin-art from its painting code.
set(VOKAR_BUILTIN_IMAGES ${CMAKE_BINARY_DIR}/generated/skinning/builtin_images.cpp)
add_custom_command(
  OUTPUT ${VOKAR_BUILTIN_IMAGES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/skinning
  COMMAND vokar_skin_art_tool builtin ${VOKAR_BUILTIN_IMAGES}
  DEPENDS vokar_skin_art_tool
  COMMENT "Painting the built-in skin"
  VERBATIM)
add_library(vokar_resources_pkg STATIC ${CMAKE_CURRENT_SOURCE_DIR}/resources_pkg.cpp
                                       ${VOKAR_BUILTIN_IMAGES})
target_link_libraries(vokar_resources_pkg PUBLIC vokar_support)
