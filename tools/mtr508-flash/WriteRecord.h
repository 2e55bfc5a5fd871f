#pragma once
// What one device command did, from its result: the
// device's description before the write, its loader and geometry, the bytes and pages written,
// the exchanges and failed attempts with the final delays, the times, and the SHA-256 of the
// bytes the write sends (the image over the device's written span). The closing summary of a
// write prints it.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "protocol/CommandResult.h"
#include "protocol/WritePhase.h"

namespace flash {

struct WriteRecord {
    std::string Port;
    bool Identified = false;          // the device answered with its geometry
    std::string Description;          // as the device described itself, before the write
    protocol::DeviceInfo Geometry;
    std::uint64_t SpanBytes = 0;      // what the write covers: pages x blocks x block size
    std::string SpanSha256;           // of the image over that span
    bool Started = false;             // the page loop began (the flash was touched)
    protocol::WritePhase Phase = protocol::WritePhase::Untouched;  // how far the write went with the flash
    int PagesWritten = 0;
    int BlankPages = 0;               // of those, pages only erased: the image leaves them blank
    std::uint64_t BytesWritten = 0;   // of whole pages acknowledged
    long long Exchanges = 0;          // frames sent by the page loop, retries included
    int FailedAttempts = 0;
    int Delays[3] = {0, 0, 0};        // erase, write, flash: the final waits in ms
    double Seconds = 0;               // the whole command
    double WriteSeconds = 0;          // the page loop
    int ExitCode = 0;
};

// The record of a command that ended with exitCode: its result, the image it wrote (hex digit
// pairs), how long it took and how long its pages took.
WriteRecord RecordOf(const std::string& port, int exitCode, const protocol::CommandResult& result,
                     const std::string& image, double seconds, double writeSeconds);

// How the attempt ended, in words, with the tag of the diagnostic that decided it: "done",
// "refused: same-version", "failed: partly written, erase-failed", "failed: port-busy, nothing
// erased", "written, not recorded, report", "cancelled: partly written", "cancelled: nothing
// erased".
std::string ResultWords(const WriteRecord& record, const std::optional<std::string>& tag);

// The closing summary of a write, on stdout; its last line is "result:       WORDS (exit N)".
void PrintWriteSummary(const WriteRecord& record, const std::optional<std::string>& tag);

}  // namespace flash
