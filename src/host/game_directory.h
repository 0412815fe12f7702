#pragma once

// Writes the full path of the running executable into buffer (size bytes) and returns the
// number of characters written, or 0 when the path can't be had. A result equal to size
// means the path may have been cut short.
int get_exe_path(char* buffer, int size);

// Makes the directory that holds the executable the working directory, printing progress
// lines on standard output. Returns the result of the change (0 when it succeeded), and 0
// also when the executable's path can't be obtained.
int switch_to_game_directory();
