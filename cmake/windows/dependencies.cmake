# The Windows libraries, built by scripts/windows/build-deps.sh into MINLUA_WINDOWS_DEPS: Lua as
# lua51.dll (Lua 5.1 for minlua, LuaJIT for minlua-jit), GLFW, PortAudio and SGI's GLU linked
# statically, OpenGL from the system's opengl32.
set(MINLUA_WINDOWS_DEPS "" CACHE PATH "Prefix of the Windows libraries (scripts/windows/build-deps.sh)")
if(NOT EXISTS "${MINLUA_WINDOWS_DEPS}/done")
  message(FATAL_ERROR "MINLUA_WINDOWS_DEPS must name a prefix built by scripts/windows/build-deps.sh")
endif()
set(deps ${MINLUA_WINDOWS_DEPS})

# The bindings compile against the Lua 5.1 headers in either flavour, as on Linux.
add_library(lua51_api INTERFACE)
target_include_directories(lua51_api INTERFACE ${deps}/include)
add_library(lua51 INTERFACE)
target_link_libraries(lua51 INTERFACE lua51_api ${deps}/lib/liblua51-puc.dll.a)
if(BUILD_JIT)
  add_library(luajit INTERFACE)
  target_link_libraries(luajit INTERFACE lua51_api ${deps}/lib/liblua51-jit.dll.a)
endif()
# Each flavour's lua51.dll, copied beside its executable by the host's build.
set(LUA51_DLL_minlua ${deps}/bin/puc/lua51.dll)
set(LUA51_DLL_minlua-jit ${deps}/bin/jit/lua51.dll)

add_library(deps::gl INTERFACE IMPORTED)
target_include_directories(deps::gl SYSTEM INTERFACE ${deps}/include)
target_link_libraries(deps::gl INTERFACE ${deps}/lib/libGLU.a opengl32)
add_library(deps::glfw INTERFACE IMPORTED)
target_include_directories(deps::glfw SYSTEM INTERFACE ${deps}/include)
target_link_libraries(deps::glfw INTERFACE ${deps}/lib/libglfw3.a gdi32)
add_library(deps::portaudio INTERFACE IMPORTED)
target_include_directories(deps::portaudio SYSTEM INTERFACE ${deps}/include)
target_link_libraries(deps::portaudio INTERFACE ${deps}/lib/libportaudio.a winmm ole32 uuid dsound)
# stb is headers alone: Debian's, as the Linux build uses.
find_path(STB_HEADERS stb/stb_image.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
add_library(deps::stb INTERFACE IMPORTED)
target_include_directories(deps::stb SYSTEM INTERFACE ${STB_HEADERS}/stb)
