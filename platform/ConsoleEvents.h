#pragma once
// The console's requests to end a program on Windows: Ctrl+C, Ctrl+Break and the closing of its
// console window. On Linux signals carry them (SIGINT, SIGTERM, SIGHUP) and nothing is caught
// here.
namespace platform {

// Calls handler, on a thread of the system's, for each request; close is true for the closing.
// handler returns whether the program takes the request (false: the system ends the program).
// After a closing taken the system ends the program within seconds: until the program ends by
// itself, or 10 s have passed, the handler's thread holds the system back. Returns false where
// this does nothing (Linux).
bool CatchConsoleEvents(bool (*handler)(bool close));

}  // namespace platform
