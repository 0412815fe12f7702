# The example game with each Windows executable under Wine, the cases of the Linux tree
# (demo/demo_test.sh): above all the session recorded on Linux replays to the same frames and
# the same sound, byte for byte.
foreach(case plays replay assets no-sound first-game)
  add_windows_test(demo.${case}
    COMMAND ${PROJECT_SOURCE_DIR}/tests/demo/demo_test.sh @HOST@ ${case}
    PROPERTIES SKIP_RETURN_CODE 77)
endforeach()
