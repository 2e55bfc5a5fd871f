#pragma once
// A command line for CreateProcessW that the started program's C runtime splits back into the
// very words given (the Microsoft C rules: blanks separate words, a quoted stretch keeps them,
// backslashes are literal unless they come before a quote).
#include <string>
#include <vector>

namespace platform {

std::wstring QuotedCommandLine(const std::wstring& program, const std::vector<std::wstring>& arguments);

}  // namespace platform
