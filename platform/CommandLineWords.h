#pragma once
// The program's command-line words in UTF-8, as every path and text here is.
#include <string>
#include <vector>

namespace platform {

// On Windows read from the wide command line (the C runtime's argv is in the ANSI code page,
// which holds few of a path's possible characters); elsewhere argv as given.
std::vector<std::string> CommandLineWords(int argc, char** argv);

}  // namespace platform
