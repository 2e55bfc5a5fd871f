#pragma once
// The record of one device attempt as one line of JSON (JSON Lines), appended to the report
// file whole: a station's machine-readable account of every device it saw.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tools/mtr508-flash/FirmwareIdentity.h"
#include "tools/mtr508-flash/WriteRecord.h"

namespace flash {

struct DeviceReport {
    std::string TimeUtc;                 // when the attempt ended, ISO 8601 with Z
    std::string Host;                    // the station's host name
    std::optional<std::string> PortById;  // the port's stable /dev/serial/by-id link, when known
    std::string FirmwareSource;          // "built-in" or the HEX file's path
    std::optional<FirmwareIdentity> Firmware;  // its hashes, extent and version, when it was built
    bool Forced = false;                 // written over the same or a newer version (--force)
    std::string Status;                  // the status line at the end
    std::vector<std::string> Messages;   // the messages shown, in order
    WriteRecord Record;                  // port, device, figures and exit code
    // Schema 1: the attempt's own identity and times, its slot, engine and deciding tag.
    std::string Attempt;                 // NewAttemptId()
    std::string StartedUtc;              // when the attempt began; TimeUtc is when it ended
    std::optional<std::string> Slot;     // the port's slot label (-p LABEL=PORT)
    bool Fast = false;                   // the fast engine (--fast), else the specified one
    std::optional<std::string> Tag;      // the tag of the diagnostic that decided a failed attempt
};

// The schema of the records ReportLine makes.
inline constexpr int kReportSchema = 1;

// The current time in UTC as "2024-05-17T09:30:12.345Z".
std::string UtcNow();
std::string UtcText(std::chrono::system_clock::time_point time);

// An attempt's id, unique across hosts and runs: 128 bits from std::random_device as 32 lower
// case hex digits.
std::string NewAttemptId();

// The report as one line of JSON, ending with a line feed. Fields that the attempt did not reach
// (no device answered: no loader, geometry or description) are null. "phase" says how far the
// write went with the device's flash: "untouched" (nothing erased), "partial" or "complete";
// "written" is true only when complete. The README lists every key of schema 1.
std::string ReportLine(const DeviceReport& report);

// "built-in", or the HEX file's absolute path.
std::string FirmwareSourceOf(const std::optional<std::string>& hex);

// Appends the report's line to the file in one append, with the port's stable name where the
// system gives one. When the file cannot be written: error[report] on stderr, and its text.
std::optional<std::string> AppendReport(const std::string& file, DeviceReport report);

}  // namespace flash
