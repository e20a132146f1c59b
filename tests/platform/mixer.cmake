vokar_add_test(mixer_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/mixer_test.cpp
               LIBS vokar_platform_mixer)
