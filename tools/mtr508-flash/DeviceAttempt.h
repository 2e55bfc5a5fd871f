#pragma once
// One device command on one port, as the command line runs it (DeviceCommands.cpp): the image
// made as the window's start-up and Open command make it, the command run on the core with the
// console as its observer, its result summed up and recorded.
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tools/mtr508-flash/CommandLine.h"
#include "tools/mtr508-flash/FirmwareIdentity.h"
#include "tools/mtr508-flash/WriteRecord.h"

namespace flash {

// What one device command did.
struct Attempt {
    int code = kExitDone;
    bool interrupted = false;  // Ctrl+C, SIGTERM or SIGHUP came during it
    bool forced = false;       // written over the same or a newer version
    WriteRecord record;
    std::optional<FirmwareIdentity> firmware;  // the firmware written (none when it was refused)
    std::string status;        // the last status line
    std::vector<std::string> shown;
    std::string started;             // UTC, as the record gives it
    std::optional<std::string> tag;  // the diagnostic's tag that decided a failed attempt
    std::string reason;              // and that diagnostic's text
};

// The device command on the port. log, when given, receives the description and the frames. A
// write's record is appended (--report) before its summary is printed: a written device whose
// log or record could not be kept ends with kExitUnrecorded, and its summary says so.
Attempt RunAttempt(const Invocation& invocation, const std::string& port, std::ofstream* log);

// Appends the attempt to the report file (--report); when it cannot: said, and the error's text.
std::optional<std::string> Report(const Invocation& invocation, const Attempt& attempt);

}  // namespace flash
