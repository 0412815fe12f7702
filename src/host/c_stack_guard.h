#pragma once
// LuaJIT has no limit of its own on C functions nested through calls back into Lua (string.gsub
// with a function that calls gsub again, coroutines resumed from coroutines), and Lua 5.1's
// pattern matcher recurses once for each item of a pattern without one: such a script runs the
// process's C stack out, where Lua 5.1 raises "C stack overflow" after 200 nested calls. The
// guard turns that fault into the same message on standard error and an exit status.

// Installs the guard for the calling thread's stack (the main thread: the one Lua runs on).
void guard_c_stack();

// The exit status the guard ends the process with: what the failed call would have returned
// (1 while "init.lua" runs, 2 in the main function).
void set_c_stack_overflow_status(int status);
