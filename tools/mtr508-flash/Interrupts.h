#pragma once
// Ctrl+C, SIGTERM and SIGHUP (on Windows Ctrl+C, Ctrl+Break and the closing of the console): the
// first one is kept for the command to act on (Interrupted() then returns true once); a second
// Ctrl+C (or Ctrl+Break) ends the program as the system does, unless secondEnds is false (a
// station and its workers, which must record their ports before they end). A closed pipe on
// stdout or stderr no longer ends the program (SIGPIPE is ignored).
namespace flash {

void CatchInterrupt(bool secondEnds = true);
// A station's worker: the station's request to stop, where no signal carries it (Windows), counts
// as an interrupt.
void CatchStationStop();
bool Interrupted();
void IgnoreBrokenPipe();
// A file that reaches the size limit (RLIMIT_FSIZE, ulimit -f) no longer ends the program
// (SIGXFSZ is ignored): the write that would pass it fails, and that error is reported.
void IgnoreFileSizeLimit();

}  // namespace flash
