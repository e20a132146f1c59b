vokar_add_test(skins_pkg_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/skins_pkg_test.cpp
               LIBS vokar_skins_pkg vokar_headless_fixture)
vokar_add_test(skin_art_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/skin_art_test.cpp
               LIBS vokar_skin_art vokar_resources_pkg vokar_testlib)
