#pragma once
// Where the host tells a player that the game stopped on an error, besides standard error: the
// windowed Windows executables, which have no console, show the message (and its traceback) in
// a message box; the console executables show nothing more.

// Shows message to the player and returns once it was seen (a no-op where there is no dialog).
void show_error_dialog(const char* message);
