# The mixer's native tests; also the whole of the TSan tree's unit tests (MIXER_TESTS_ONLY).
add_unit_test(mixer_unit SOURCES mixer_engine_test.cpp mixer_loader_test.cpp LIBS mixer_core)
target_compile_definitions(mixer_unit PRIVATE MIXER_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures/audio")
# The model in the test is scalar code that must round exactly as written.
set_source_files_properties(mixer_engine_test.cpp PROPERTIES COMPILE_OPTIONS "-ffp-contract=off;-fno-tree-vectorize;-fno-tree-slp-vectorize")
add_unit_test(mixer_threads SOURCES mixer_threads_test.cpp LIBS mixer_core)
# The output stream on the test environment's audio device.
add_executable(mixer_stream mixer_stream_test.cpp)
target_link_libraries(mixer_stream PRIVATE GTest::gtest_main mixer)
add_test(NAME ${TEST_NAME_PREFIX}mixer_stream
  COMMAND ${TEST_SUPPORT_DIR}/with-test-env.sh --audio -- $<TARGET_FILE:mixer_stream>)
set_tests_properties(${TEST_NAME_PREFIX}mixer_stream PROPERTIES ENVIRONMENT "${SANITIZER_TEST_ENV}" TIMEOUT 120)
# The WAV file output that MINLUA_AUDIO_OUT puts in the device's place.
add_unit_test(mixer_wav_output SOURCES mixer_wav_output_test.cpp LIBS mixer)
