# The mixer of each Windows executable on Wine's sound devices (audio/audio_test.sh): what it
# plays reaches the test environment's capture sample for sample, and with no device at all
# mixer.init() says "Device unavailable" and the game goes on.
foreach(host IN LISTS HOST_FLAVOURS)
  if(host STREQUAL "minlua")
    set(flavour "")
  else()
    string(REGEX REPLACE "^minlua-(.*)$" "\\1." flavour "${host}")
  endif()
  set(script ${CMAKE_CURRENT_SOURCE_DIR}/audio/audio_test.sh $<TARGET_FILE:${host}>)
  add_test(NAME ${TEST_NAME_PREFIX}${flavour}audio.output
    COMMAND ${TEST_SUPPORT_DIR}/with-test-env.sh --display --audio -- ${TEST_SUPPORT_DIR}/with-wine.sh ${script} output)
  add_test(NAME ${TEST_NAME_PREFIX}${flavour}audio.no-device
    COMMAND ${TEST_SUPPORT_DIR}/with-wine.sh ${script} no-device)
  set_tests_properties(${TEST_NAME_PREFIX}${flavour}audio.output ${TEST_NAME_PREFIX}${flavour}audio.no-device
    PROPERTIES ENVIRONMENT HOST_FLAVOUR=${host} TIMEOUT 300)
endforeach()
