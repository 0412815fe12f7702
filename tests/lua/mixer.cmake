# The mixer's tests in the host; also the whole of the TSan tree's Lua tests (MIXER_TESTS_ONLY).
add_lua_test(mixer FILES mixer_test.lua mixer_wav.lua
  ../fixtures/audio/stereo.ogg ../fixtures/audio/mono.ogg ../fixtures/audio/stereo-22050.ogg
  NEEDS audio ENVIRONMENT AUDIO_CAPTURE_FILE=${CMAKE_CURRENT_BINARY_DIR}/games/mixer-capture.raw)
# The Ogg case compares the stream with stb_vorbis's own decoding of the file.
add_executable(mixer_ogg_decode mixer_ogg_decode.cpp)
target_link_libraries(mixer_ogg_decode PRIVATE mixer_sound)
add_lua_test(mixer_output FILES mixer_output_test.lua mixer_wav.lua ../fixtures/audio/stereo.ogg
  MODULES mixer_ogg_decode NEEDS audio
  ENVIRONMENT AUDIO_CAPTURE_FILE=${CMAKE_CURRENT_BINARY_DIR}/games/mixer_output-capture.raw)
if(NOT MIXER_TESTS_ONLY)
  # No audio device: init fails quietly with PortAudio's text, and nothing reaches the console.
  add_host_test(lua.mixer_no_device
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/mixer_no_device/check.sh ${TEST_SUPPORT_DIR}/run-game.sh
            @HOST@ ${CMAKE_CURRENT_BINARY_DIR}/games/@FLAVOUR@mixer_no_device
    PROPERTIES TIMEOUT 60)
endif()
