#pragma once
// The command line of mtr508-flash: its commands and options, parsed with CLI11, and the way
// every command is given them.
#include <optional>
#include <string>
#include <vector>

#include "tools/mtr508-flash/ExitCodes.h"

namespace flash {

enum class CommandName { Ports, Check, Identify, Write, Reset, Report };

// How often the write's progress is drawn.
enum class ProgressMode { Auto, Always, Never };

// What the command line asks for.
struct Invocation {
    CommandName Command = CommandName::Ports;
    std::vector<std::string> Ports;  // -p/--port, once (a device command) or more
    std::vector<std::string> Labels;  // each port's slot label (-p LABEL=PORT), empty for none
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
    std::optional<std::string> ExpectSha256;  // the firmware's file or image hash, else no write
    std::vector<std::string> ReportFiles;  // report: the records to read
    double StallTimeout = 0;            // s without an acknowledgement that end a write (0: none)
    // Inside a station: this process is the worker of one port (its output is read by the
    // station, which prefixes the port), and the width its progress lines may take.
    bool Worker = false;
    int ProgressWidth = 0;
    // A worker's firmware: the file the station copied the bytes it read into (-H still names the
    // user's file), and the image hash the station built from them; the worker writes no other.
    std::optional<std::string> FirmwareCopy;
    std::optional<std::string> FirmwareSha256;
    // A worker started in place of one that ended while its slot held a device: it waits for the
    // socket to be empty before its first device.
    bool AfterDevice = false;
    int ProgressEvery = 1000;  // ms between two progress lines
    // One JSON object instead of text: identify's, with the write's verdict; report's summary.
    bool Json = false;
    // A write that stops before its first erase.
    bool DryRun = false;
    // write --board [ADDR:]PORT: the station serves its operator's board there.
    std::optional<std::string> Board;
};

// The rate's place in the list of rates (a serial::TBaudRate); the command line lets only those
// through.
int RateIndex(const std::string& rate);

// The program's version.
std::string VersionText();
// The version alone ("1.2.0"), as the records give it.
std::string ToolVersion();

// What the station's lines, its summary and the records call the i-th port: its label, or the
// port itself when it has none.
std::string SlotName(const Invocation& invocation, std::size_t i);
// The i-th port's label, when it has one.
std::optional<std::string> SlotLabel(const Invocation& invocation, std::size_t i);
// The i-th -p word as the command line gave it: "LABEL=PORT" or "PORT" (a worker's -p).
std::string PortWordOf(const Invocation& invocation, std::size_t i);

// Parses the arguments into invocation. Returns the exit code when the command line itself ends
// the run (--help, --version: 0, after printing on stdout; a usage error: 2, after one line on
// stderr), or nothing when the command is to run.
std::optional<int> ParseCommandLine(int argc, const char* const* argv, Invocation& invocation);

int PortsCommand(const Invocation& invocation);
int CheckCommand(const Invocation& invocation);
int DeviceCommand(const Invocation& invocation);
// The write of several ports at once, one worker process per port (Station.cpp).
int StationCommand(const Invocation& invocation);
// Sums up the records of write --report (ReportCommand.cpp).
int ReportCommand(const Invocation& invocation);

}  // namespace flash
