#pragma once
// What one device command did, read off the window's state as the command runs and ends: the
// device's description before the write, its loader and geometry, the bytes and pages written,
// the exchanges and failed attempts with the final delays, the times, and the SHA-256 of the
// bytes the write sends (the image over the device's written span). The closing summary of a
// write prints it.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/MainForm.h"
#include "protocol/WritePhase.h"
#include "toolkit/Control.h"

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
    std::uint64_t BytesWritten = 0;   // of whole pages acknowledged
    long long Exchanges = 0;          // frames sent by the page loop, retries included
    int FailedAttempts = 0;
    int Delays[3] = {0, 0, 0};        // erase, write, flash: the final waits in ms
    double Seconds = 0;               // the whole command
    double WriteSeconds = 0;          // the page loop
    int ExitCode = 0;
};

// Watches the status line of the form during a command: prints each new caption (a result,
// unless quiet) and notes when the write's pages begin and what the device described itself as.
class CommandWatch : private toolkit::ControlPeer {
public:
    CommandWatch(app::TMainForm& form, bool printStatus);
    ~CommandWatch() override;
    CommandWatch(const CommandWatch&) = delete;
    CommandWatch& operator=(const CommandWatch&) = delete;

    // The record of the command, once it has ended with that exit code.
    WriteRecord Finish(const std::string& port, int exitCode) const;

private:
    void Changed(toolkit::Control& control) override;

    using SteadyClock = std::chrono::steady_clock;
    app::TMainForm& form_;
    bool printStatus_;
    std::string shown_;
    SteadyClock::time_point start_ = SteadyClock::now();
    SteadyClock::time_point writeStart_{};
    bool writing_ = false;
    std::string description_;
};

// The closing summary of a write, on stdout.
void PrintWriteSummary(const WriteRecord& record);

}  // namespace flash
