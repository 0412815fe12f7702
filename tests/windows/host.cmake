# The host executables themselves under Wine (as tests/host does on Linux): start-up, the entry
# protocol's exit statuses and texts, C modules across the DLL boundary, names and folders, and
# the run-control variables. Each group of cases is one test of host/check.sh per flavour.

# A C module against lua51.dll's import library (the PUC one: it loads in both flavours).
add_library(boundary MODULE host/boundary.c)
set_target_properties(boundary PROPERTIES PREFIX "")
target_link_libraries(boundary PRIVATE lua51)
# The same module for another Lua: linked against a lua52.dll, which no game folder holds.
set(lua52_def ${CMAKE_CURRENT_BINARY_DIR}/lua52.def)
file(STRINGS ${PROJECT_SOURCE_DIR}/src/host/lua-api.dynlist api_lines REGEX "^ *[a-zA-Z_0-9]+;$")
set(def_text "LIBRARY lua52.dll\nEXPORTS\n")
foreach(line IN LISTS api_lines)
  string(REGEX REPLACE "^ *([a-zA-Z_0-9]+);$" "  \\1" line "${line}")
  string(APPEND def_text "${line}\n")
endforeach()
file(WRITE ${lua52_def} "${def_text}")
find_program(MINGW_DLLTOOL x86_64-w64-mingw32-dlltool REQUIRED)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/liblua52.dll.a
  COMMAND ${MINGW_DLLTOOL} -d ${lua52_def} -l ${CMAKE_CURRENT_BINARY_DIR}/liblua52.dll.a
  DEPENDS ${lua52_def})
add_custom_target(lua52_import DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/liblua52.dll.a)
add_library(foreign MODULE host/boundary.c)
set_target_properties(foreign PROPERTIES PREFIX "")
target_compile_definitions(foreign PRIVATE LUAOPEN=luaopen_foreign)
target_include_directories(foreign PRIVATE ${MINLUA_WINDOWS_DEPS}/include)
target_link_libraries(foreign PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/liblua52.dll.a)
add_dependencies(foreign lua52_import)
# And one without the luaopen_ function that require looks for.
add_library(noopen MODULE host/boundary.c)
set_target_properties(noopen PROPERTIES PREFIX "")
target_compile_definitions(noopen PRIVATE LUAOPEN=open_something_else)
target_link_libraries(noopen PRIVATE lua51)
foreach(module boundary foreign noopen)
  target_link_options(${module} PRIVATE -static)
endforeach()

# Reads a message box's text (in UTF-8) and answers it.
add_executable(box_text host/box_text.c)
target_link_libraries(box_text PRIVATE shell32 user32)
target_link_options(box_text PRIVATE -static)

foreach(group entry c_module non_ascii_folder missing_dll devices foreign_module run_control error_box)
  set(needs)
  if(group STREQUAL "error_box")
    set(needs display)
  endif()
  add_windows_test(host.${group} NEEDS ${needs}
    COMMAND ${WINDOWS_TEST_DIR}/host/check.sh ${group} @HOST@ ${CMAKE_CURRENT_BINARY_DIR}/host-games/@FLAVOUR@${group}
            $<TARGET_FILE:boundary> $<TARGET_FILE:foreign> $<TARGET_FILE:noopen> $<TARGET_FILE:box_text>
    PROPERTIES TIMEOUT 120)
endforeach()
