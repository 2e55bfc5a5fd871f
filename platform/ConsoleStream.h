#pragma once
// The program's standard error as the command line draws on it: whether it goes to a terminal
// (the progress line is redrawn in place only there) and how wide that terminal is.

namespace platform {

bool StandardErrorIsTerminal();
// The terminal's width in columns; 0 when it is not known (not a terminal).
int StandardErrorColumns();

}  // namespace platform
