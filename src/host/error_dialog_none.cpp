// Console executables: the message on standard error is all the player gets.
#include "error_dialog.h"

void show_error_dialog(const char*) {}
