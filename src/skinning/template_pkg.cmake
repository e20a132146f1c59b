add_library(vokar_template_pkg STATIC ${CMAKE_CURRENT_LIST_DIR} / template_pkg.cpp)
    target_link_libraries(vokar_template_pkg PUBLIC vokar_shell_base PRIVATE vokar_platform_gdi)
