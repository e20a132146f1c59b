vokar_add_test(audio_file_reader_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio_file_reader_test.cpp
               LIBS vokar_platform_wave_in vokar_testlib)
