#pragma once
// Where the host tells a player that the game stopped on an error, besides standard error: the
// windowed Windows executables, which have no console, show the message (and its traceback) in
// a message box; the console executables show nothing more.

// Shows message to the player and returns once it was seen (a no-op where there is no dialog).
void show_error_dialog(const char* message);

// The same from a fault handler, whose thread's stack may have run out and whose thread may hold
// any lock: the box is shown by a thread of its own. Returns once the player answered it, or
// at once where there is no dialog or when the box doesn't appear within a few seconds (that
// thread waits on a lock the faulting one holds).
void show_error_dialog_after_fault(const char* message);
