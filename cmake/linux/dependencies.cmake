# The Linux libraries, from Debian's packages through pkg-config.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LUA51 REQUIRED lua5.1)
# The host links Lua statically so that it can export the API to Lua C modules itself.
find_library(LUA51_STATIC NAMES liblua5.1.a HINTS ${LUA51_LIBDIR} REQUIRED)
# The bindings compile against the Lua 5.1 headers alone, so the same objects link into either
# interpreter: LuaJIT keeps the 5.1 API and ABI, as the Lua C modules built for 5.1 rely on.
add_library(lua51_api INTERFACE)
target_include_directories(lua51_api INTERFACE ${LUA51_INCLUDE_DIRS})
add_library(lua51 INTERFACE)
target_link_libraries(lua51 INTERFACE lua51_api ${LUA51_STATIC} m dl)

if(BUILD_JIT)
  pkg_check_modules(LUAJIT REQUIRED luajit)
  find_library(LUAJIT_STATIC NAMES libluajit-5.1.a HINTS ${LUAJIT_LIBDIR} REQUIRED)
  # Whole: every API function comes from LuaJIT, and a stray Lua 5.1 library on the same link
  # line (a module target that links lua51 instead of lua51_api) fails with duplicate symbols
  # instead of mixing the two interpreters.
  add_library(luajit INTERFACE)
  target_link_libraries(luajit INTERFACE lua51_api "$<LINK_LIBRARY:WHOLE_ARCHIVE,${LUAJIT_STATIC}>" m dl)
endif()

pkg_check_modules(GL REQUIRED IMPORTED_TARGET gl glu)
pkg_check_modules(GLFW3 REQUIRED IMPORTED_TARGET glfw3)
pkg_check_modules(PORTAUDIO REQUIRED IMPORTED_TARGET portaudio-2.0)
# PortAudio's JACK and ALSA back ends print to stderr unless told not to.
pkg_check_modules(JACK REQUIRED IMPORTED_TARGET jack)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(STB REQUIRED stb)

add_library(deps::gl INTERFACE IMPORTED)
target_link_libraries(deps::gl INTERFACE PkgConfig::GL)
add_library(deps::glfw INTERFACE IMPORTED)
target_link_libraries(deps::glfw INTERFACE PkgConfig::GLFW3)
add_library(deps::portaudio INTERFACE IMPORTED)
target_link_libraries(deps::portaudio INTERFACE PkgConfig::PORTAUDIO PkgConfig::JACK PkgConfig::ALSA)
add_library(deps::stb INTERFACE IMPORTED)
target_include_directories(deps::stb SYSTEM INTERFACE ${STB_INCLUDE_DIRS})
