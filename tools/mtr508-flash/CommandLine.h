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
    bool Force = false;                 // write over the same or a newer version
    bool Wait = false;                  // a station: wait for each device, write it, wait for it to go
    int Count = 0;                      // devices per port before a station ends (0: no end)
    std::optional<std::string> Report;  // JSON Lines, one object per device attempt
    // Inside a station: this process is the worker of one port (its output is read by the
    // station, which prefixes the port), and the width its progress lines may take.
    bool Worker = false;
    int ProgressWidth = 0;
    int ProgressEvery = 1000;  // ms between two progress lines
    // Looking before writing: identify's one JSON object with the write's verdict, and a write
    // that stops before its first erase.
    bool Json = false;
    bool DryRun = false;
};

// The rate's place in the list of rates (a serial::TBaudRate); the command line lets only those
// through.
int RateIndex(const std::string& rate);

// The program's version.
std::string VersionText();

// Parses the arguments into invocation. Returns the exit code when the command line itself ends
// the run (--help, --version: 0, after printing on stdout; a usage error: 2, after one line on
// stderr), or nothing when the command is to run.
std::optional<int> ParseCommandLine(int argc, const char* const* argv, Invocation& invocation);

int PortsCommand(const Invocation& invocation);
int CheckCommand(const Invocation& invocation);
int DeviceCommand(const Invocation& invocation);
// The write of several ports at once, one worker process per port (Station.cpp).
int StationCommand(const Invocation& invocation);

}  // namespace flash
