#pragma once
// The command line of mtr508-flash: its commands and options, parsed with CLI11, and the way
// every command is given them.
#include <optional>
#include <string>
#include <vector>

#include "tools/mtr508-flash/ExitCodes.h"

namespace flash {

enum class CommandName { Ports, Check, Identify, Write, Reset };

// How often the write's progress is drawn.
enum class ProgressMode { Auto, Always, Never };

// What the command line asks for.
struct Invocation {
    CommandName Command = CommandName::Ports;
    std::vector<std::string> Ports;  // -p/--port, once (a device command) or more
    std::string Baud = "115200";
    std::optional<std::string> Hex;
    std::optional<std::string> Log;
    std::optional<std::string> DumpImage;
    ProgressMode Progress = ProgressMode::Auto;
    bool Quiet = false;
    bool Verbose = false;
    bool Long = false;
    bool Fast = false;
};

// The program's version.
std::string VersionText();

// Parses the arguments into invocation. Returns the exit code when the command line itself ends
// the run (--help, --version: 0, after printing on stdout; a usage error: 2, after one line on
// stderr), or nothing when the command is to run.
std::optional<int> ParseCommandLine(int argc, const char* const* argv, Invocation& invocation);

int PortsCommand(const Invocation& invocation);
int CheckCommand(const Invocation& invocation);
int DeviceCommand(const Invocation& invocation);

}  // namespace flash
