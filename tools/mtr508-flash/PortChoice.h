#pragma once
// Choosing the port among the listed ones as the window's list lets the user choose it, and
// telling a path that is no serial port before it is opened.
#include <string>
#include <vector>

namespace flash {

// The listed port of that name (letters' case aside), or else the name (a path, say).
std::string ChoosePort(const std::vector<std::string>& listed, const std::string& port);

// Why a port given as a path cannot be a serial port ("…: a directory, not a serial port"), or
// "" when it may be one (a character device, a link to one, or a name that is no path).
std::string NotASerialPort(const std::string& port);

}  // namespace flash
