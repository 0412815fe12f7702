# The example game with each Windows executable under Wine, the cases of the Linux tree
# (demo/demo_test.sh): above all the session recorded on Linux replays to the same frames and
# the same sound, byte for byte.
foreach(host IN LISTS HOST_FLAVOURS)
  if(host STREQUAL "minlua")
    set(flavour "")
  else()
    string(REGEX REPLACE "^minlua-(.*)$" "\\1." flavour "${host}")
  endif()
  foreach(case plays replay assets no-sound first-game)
    set(name ${TEST_NAME_PREFIX}${flavour}demo.${case})
    add_test(NAME ${name}
      COMMAND ${TEST_SUPPORT_DIR}/with-wine.sh ${PROJECT_SOURCE_DIR}/tests/demo/demo_test.sh
              $<TARGET_FILE:${host}> ${case})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT HOST_FLAVOUR=${host} TIMEOUT 300 SKIP_RETURN_CODE 77)
  endforeach()
endforeach()
