# The mixer of each Windows executable on Wine's sound devices (audio/audio_test.sh): what it
# plays reaches the test environment's capture sample for sample, by WASAPI in the mixer's own
# format, and with no device at all mixer.init() says "Device unavailable" and the game goes on.
add_windows_test(audio.output NEEDS display audio
  COMMAND ${WINDOWS_TEST_DIR}/audio/audio_test.sh @HOST@ output)
add_windows_test(audio.no-device
  COMMAND ${WINDOWS_TEST_DIR}/audio/audio_test.sh @HOST@ no-device)
