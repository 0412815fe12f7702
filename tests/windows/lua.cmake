# The Lua-level tests of every module (those of tests/lua/CMakeLists.txt), in both executables.

# The test-only C module of the window and GL tests, linked against lua51.dll's import library
# (the PUC one: both flavours' lua51.dll export the same names, so it loads in either).
add_library(testkit MODULE ${TEST_SUPPORT_DIR}/testkit/testkit.cpp)
set_target_properties(testkit PROPERTIES PREFIX "")
target_link_libraries(testkit PRIVATE lua51)
# Nothing of the compiler's runtime as a DLL (as for the executables).
target_link_options(testkit PRIVATE -static)

add_windows_lua_test(memarray FILES memarray_test.lua memarray_string_test.lua memarray_lifetime_test.lua)
# minlua-jit's own element access must give byte for byte what the C functions give, as on Linux.
set(memarray_results ${CMAKE_CURRENT_BINARY_DIR}/memarray-results)
file(MAKE_DIRECTORY ${memarray_results})
add_windows_lua_test(memarray_elements FILES memarray_elements_test.lua
  ENVIRONMENT MEMARRAY_RESULTS=${memarray_results}/@FLAVOUR@elements.txt
  PROPERTIES FIXTURES_SETUP ${TEST_NAME_PREFIX}memarray_results)
if(BUILD_JIT)
  add_test(NAME ${TEST_NAME_PREFIX}memarray_elements.flavours_agree
    COMMAND diff -u ${memarray_results}/elements.txt ${memarray_results}/jit.elements.txt)
  set_tests_properties(${TEST_NAME_PREFIX}memarray_elements.flavours_agree PROPERTIES
    FIXTURES_REQUIRED ${TEST_NAME_PREFIX}memarray_results TIMEOUT 60)
endif()
add_windows_lua_test(collision FILES collision_test.lua)
add_windows_lua_test(annotations FILES annotations_test.lua NEEDS display
  ENVIRONMENT TYPES_DIR=${PROJECT_SOURCE_DIR}/types)

# Image fixtures, written by Pillow and ImageMagick on the Linux side when the tests run.
set(image_fixtures ${CMAKE_CURRENT_BINARY_DIR}/image-fixtures)
add_test(NAME ${TEST_NAME_PREFIX}lua.stb_image.fixtures
  COMMAND ${CMAKE_COMMAND} -E env PYTHONHASHSEED=0
          /usr/bin/python3 ${LUA_TEST_DIR}/image/make_fixtures.py ${image_fixtures})
set_tests_properties(${TEST_NAME_PREFIX}lua.stb_image.fixtures PROPERTIES
  FIXTURES_SETUP ${TEST_NAME_PREFIX}image_fixtures TIMEOUT 120)
add_windows_lua_test(stb_image FILES stb_image_test.lua ENVIRONMENT IMAGE_FIXTURES=${image_fixtures}
  PROPERTIES FIXTURES_REQUIRED ${TEST_NAME_PREFIX}image_fixtures)

add_windows_lua_test(gl FILES gl_test.lua gl_window.lua NEEDS display)
add_windows_lua_test(glu FILES glu_test.lua gl_window.lua MODULES testkit NEEDS display)
# glfw_input_test.lua is left out: it drives the window with xdotool through os.execute, which a
# Windows process can't start, and closes it through the X window manager's request.
# Without Wine's XInput DLLs: GLFW loads one at each Init and frees it at each Terminate, and
# Wine's XInput leaves a thread of its own running in the freed DLL, which then crashes the
# process now and then. GLFW goes on without XInput (no joysticks in these tests).
add_windows_lua_test(glfw FILES glfw_test.lua glfw_texture_test.lua gl_window.lua
  MODULES testkit NEEDS display
  ENVIRONMENT WINEDLLOVERRIDES=xinput1_1,xinput1_2,xinput1_3,xinput1_4,xinput9_1_0=d)
add_windows_lua_test(c_calls FILES c_calls_test.lua MODULES testkit NEEDS display)
# Debian's lpeg and cjson, built for Windows from their sources (scripts/windows/build-test-modules.sh).
add_windows_lua_test(peer_modules FILES peer_modules_test.lua)

add_windows_lua_test(mixer FILES mixer_test.lua mixer_wav.lua
  ../fixtures/audio/stereo.ogg ../fixtures/audio/mono.ogg ../fixtures/audio/stereo-22050.ogg
  NEEDS audio ENVIRONMENT AUDIO_CAPTURE_FILE=${CMAKE_CURRENT_BINARY_DIR}/games/mixer-capture.raw)
add_executable(mixer_ogg_decode ${LUA_TEST_DIR}/mixer_ogg_decode.cpp)
target_link_libraries(mixer_ogg_decode PRIVATE mixer_sound)
add_windows_lua_test(mixer_output FILES mixer_output_test.lua mixer_wav.lua ../fixtures/audio/stereo.ogg
  MODULES mixer_ogg_decode NEEDS audio
  ENVIRONMENT AUDIO_CAPTURE_FILE=${CMAKE_CURRENT_BINARY_DIR}/games/mixer_output-capture.raw)
# (The mixer without a sound device is audio.cmake's audio.no-device.)
