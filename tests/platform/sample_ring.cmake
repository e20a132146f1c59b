vokar_add_test(sample_ring_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/sample_ring_test.cpp
               LIBS vokar_platform_wave_in THREADED)
