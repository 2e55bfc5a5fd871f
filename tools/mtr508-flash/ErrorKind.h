#pragma once
// The kinds of error that end a command, as the exit code tells them apart.
#include <exception>

namespace flash {

enum class ErrorKind {
    None,
    File,        // a file that cannot be opened or read
    Conversion,  // a field that is not a number
    Range,       // a value the image build's gauge refuses (a text without lines)
    Port,        // the serial port or the port list
    Other,
};

ErrorKind KindOf(const std::exception& error);

}  // namespace flash
