#pragma once
// The firmware that a run writes: its image, made as the window's start-up (the built-in
// firmware) and its Open command (--hex) make it, once per process, and what identifies it.
#include <cstdint>
#include <optional>
#include <string>

#include "tools/mtr508-flash/CommandLine.h"
#include "tools/mtr508-flash/ConsoleObserver.h"
#include "tools/mtr508-flash/FirmwareIdentity.h"

namespace flash {

struct Firmware {
    std::string Image;  // hex digit pairs
    std::uint64_t End = 0;
    std::string Status;  // the status line that names it
    FirmwareIdentity Identity;
    std::string FileBytes;  // the file's bytes as they were read (empty for the built-in firmware)
};

// Builds the image of a firmware text as the window does (image::BuildFlashImage), and refuses
// besides a text with a line that is no record but looks like a damaged one (damaged-record):
// the window would step over it and leave a hole in the firmware. False when the text was refused
// (said); errors of the system are raised.
bool BuildFirmwareImage(ConsoleObserver& observer, const std::string& text, std::string& image, std::uint64_t& end);

// Builds the firmware that --hex names (or the built-in one) into firmware, as the window's
// start-up and then its Open command build it; the refusal or error, told to the observer, as
// the exit code when the text is not accepted. The file's bytes are read from copy when it is
// given (a station's worker: the station's own copy of the bytes it read), else from the file;
// either way the firmware is named by hex.
std::optional<int> BuildFirmware(const std::optional<std::string>& hex, const std::optional<std::string>& copy,
                                 ConsoleObserver& observer, Firmware& firmware);

// The run's firmware: the first accepted build of this process, kept for every device after it
// (they are all written the same bytes, and each hash is taken once). A build that is refused is
// not kept: the next device builds again (and is refused again).
std::optional<int> RunFirmware(const Invocation& invocation, ConsoleObserver& observer, const Firmware*& firmware);

// A station's worker: the run's firmware is built from the copy the station handed over and its
// image hash compared with the one the station built, before any device is touched. The exit
// code when they differ (firmware-changed, said) or the copy cannot be built.
std::optional<int> CheckHandedOverFirmware(const Invocation& invocation);

// --expect-sha256: the run's firmware is built and its hashes compared with the one expected,
// before any device is touched. The exit code when the run must not go on: the firmware refused,
// or another firmware (firmware-mismatch, said).
std::optional<int> CheckFirmwareLock(const Invocation& invocation);

}  // namespace flash
