#pragma once
// Where each message of a command goes on the command line: a result on stdout, a diagnostic on
// stderr with its tag, or nowhere (a prompt that repeats a status line already printed). Messages
// are told apart by their ids, errors by their types.
#include <exception>
#include <string>

#include "image/BuildObserver.h"
#include "protocol/CommandObserver.h"
#include "tools/mtr508-flash/Diagnostics.h"

namespace flash {

struct Route {
    enum Kind { Result, Diagnostic, Drop } kind = Diagnostic;
    Severity severity = Severity::Note;
    std::string tag;
    std::string text;  // what to print (the message, or the part of it that is not said elsewhere)
};

// The tag of a message that is a diagnostic ("same-version"); "message" for the others.
const char* TagOf(protocol::MessageId id);

// A message of a device command.
Route RouteMessage(const protocol::Message& message);

// A refused firmware text.
Route RouteRefusal(image::TextRefusal refusal, const std::string& message);

// An error that ends a command; port errors name the port.
Route RouteError(const std::exception& error, const std::string& port);

}  // namespace flash
