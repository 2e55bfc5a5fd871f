#pragma once
// The exit codes of mtr508-flash: one table for every command (and every port of a station),
// with a short stable name for each, and the code of each way a command can end.
#include "protocol/Outcome.h"
#include "protocol/WritePhase.h"
#include "tools/mtr508-flash/ErrorKind.h"

namespace flash {

enum ExitCode : int {
    kExitDone = 0,        // written, identified, reset answered, text accepted, list printed
    kExitDevice = 1,      // no device, or refused before anything was erased: the device is as it was
    kExitUsage = 2,       // the command line
    kExitRefused = 3,     // the firmware text was refused
    kExitSystem = 4,      // port, file or port list, before anything was erased
    kExitPartial = 5,     // the write stopped after its first erase: the device must be written again
    kExitUnrecorded = 6,  // written, but what should be kept of it was not: its record (--report), its log
                          // (--log) or its summary (stdout)
    kExitCancelled = 130, // stopped by the user (once the pages run the device holds part of the firmware;
                          // stopped before the first erase it is as it was)
};

// The order in which a station reports its ports' codes, the most serious first: what a line
// operator must act on first. 5: a device holds part of a firmware and must be written again;
// 130: the station was stopped (a device may hold part of one); 6: a device was written but its
// record (or log, or summary) is missing; 1: a device was not found or refused, as it was; 4: the station's own port,
// file or port list; 3: the firmware; 2: usage.
inline constexpr int kExitSeverity[] = {kExitPartial, kExitCancelled, kExitUnrecorded, kExitDevice,
                                        kExitSystem,  kExitRefused,   kExitUsage,      kExitDone};

// The more serious of two codes by kExitSeverity (a code not in it counts as a system error).
int MostSerious(int a, int b);

// The stable name of a code ("done", "device", "usage", "firmware", "system", "partial",
// "unrecorded", "cancelled"); "unknown" for any other number.
const char* ExitCodeName(int code);

// The code of a command whose account (its record, its log, its summary) could not be kept: a
// device written whole, that would have exited 0, exits kExitUnrecorded; any other command the
// more serious of its code and kExitSystem (a file it could not use).
int AccountLost(int code, protocol::WritePhase phase);

// How a device command ended, as an exit code. phase is how far the write went with the flash
// (Untouched for the other commands); error is the kind of the error that ended it, if any.
int ExitCodeOf(protocol::Outcome outcome, protocol::WritePhase phase, ErrorKind error);

// The exit code of an error reported by the default error handler outside a device command
// (start-up, the Open command): a text that is no number or has no lines is refused firmware.
int ExitCodeOfFirmwareError(ErrorKind error);

}  // namespace flash
