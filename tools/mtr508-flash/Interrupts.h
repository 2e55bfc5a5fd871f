#pragma once
// Ctrl+C, SIGTERM and SIGHUP (on Windows Ctrl+C, Ctrl+Break and the closing of the console) are
// kept for the command to act on (Interrupted() then returns true once); none of them ends the
// program by itself, a second one neither: a device command ends within a second of the first
// one and must say how it left the device, and record it, before it ends. A closed pipe on
// stdout or stderr no longer ends the program (SIGPIPE is ignored).
namespace flash {

void CatchInterrupt();
// A station's worker: the station's request to stop, where no signal carries it (Windows), counts
// as an interrupt.
void CatchStationStop();
bool Interrupted();
void IgnoreBrokenPipe();
// A file that reaches the size limit (RLIMIT_FSIZE, ulimit -f) no longer ends the program
// (SIGXFSZ is ignored): the write that would pass it fails, and that error is reported.
void IgnoreFileSizeLimit();

}  // namespace flash
