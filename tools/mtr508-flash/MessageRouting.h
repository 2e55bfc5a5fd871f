#pragma once
// Where each message of the window's logic goes on the command line: a result on stdout, a
// diagnostic on stderr with its tag, or nowhere (a message that repeats a status line already
// printed, or that speaks of the window). The messages are the system's own texts, told apart by
// the texts they start or end with.
#include <exception>
#include <string>

#include "tools/mtr508-flash/Diagnostics.h"

namespace flash {

struct Route {
    enum Kind { Result, Diagnostic, Drop } kind = Diagnostic;
    Severity severity = Severity::Note;
    std::string tag;
    std::string text;  // what to print (the message, or the part of it that is not said elsewhere)
};

// A message box of the window's logic.
Route RouteMessage(const std::string& message);

// An error that the default error handler reports; port errors name the port.
Route RouteError(const std::exception& error, const std::string& port);

}  // namespace flash
