#pragma once
// Ctrl+C, SIGTERM and SIGHUP: the first one is kept for the command to act on (Interrupted()
// then returns true once); a second Ctrl+C ends the program as the system does, unless secondEnds
// is false (a station and its workers, which must record their ports before they end). A closed
// pipe on stdout or stderr no longer ends the program (SIGPIPE is ignored).
namespace flash {

void CatchInterrupt(bool secondEnds = true);
bool Interrupted();
void IgnoreBrokenPipe();

}  // namespace flash
