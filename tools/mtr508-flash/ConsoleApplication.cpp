/*
 * Routes the headless application's message boxes and reported errors to stdout or stderr, and
 * turns termination signals into a flag the command polls. Each message event goes through
 * RouteMessage and then Print; each reported error goes through HandleException, which records its
 * kind, routes it with the port name and then passes it to the base handler. The signal handler
 * only sets flags, and Interrupted reads and clears them.
 */
#include "tools/mtr508-flash/ConsoleApplication.h"

#include <csignal>

#include "serial/EComPort.h"
#include "toolkit/Errors.h"

namespace flash {
namespace {

// Written from the signal handler, so both flags are volatile sig_atomic_t and hold only 0 or 1.
volatile std::sig_atomic_t interruptSeen = 0;
volatile std::sig_atomic_t secondInterruptEnds = 1;

// The first SIGINT puts back the default action, so a second SIGINT ends the process before this
// handler can run again.
extern "C" void OnInterruptSignal(int signal) {
    interruptSeen = 1;
    // A second Ctrl+C ends the program at once; the other signals keep asking for a stop.
    if (signal == SIGINT && secondInterruptEnds) std::signal(SIGINT, SIG_DFL);
}

// The first cast that matches decides the kind; any other exception counts as Other.
ErrorKind KindOf(const std::exception& error) {
    if (dynamic_cast<const toolkit::EFOpenError*>(&error)) return ErrorKind::File;
    if (dynamic_cast<const toolkit::EConvertError*>(&error)) return ErrorKind::Conversion;
    if (dynamic_cast<const toolkit::EInvalidOperation*>(&error)) return ErrorKind::Range;
    if (dynamic_cast<const serial::EComPort*>(&error)) return ErrorKind::Port;
    return ErrorKind::Other;
}

}  // namespace

ConsoleApplication::ConsoleApplication() {
    using toolkit::headless::Event;
    Printer = [this](const Event& event) {
        if (event.kind == Event::Message) Print(RouteMessage(event.text));
    };
}

// A dropped route is neither printed nor kept among the shown texts; every other route is kept,
// whether it is printed or held.
void ConsoleApplication::Print(const Route& route) {
    if (route.kind != Route::Drop) shown_.push_back(TrimmedLines(route.text, " "));
    switch (route.kind) {
        case Route::Result:
            if (HoldResults) {
                held_.push_back(route.text);
            } else {
                PrintResult(route.text);
            }
            break;
        case Route::Diagnostic:
            diagnostics_.push_back(DiagnosticLine(route.severity, route.tag, route.text));
            Diagnose(route.severity, route.tag, route.text);
            break;
        case Route::Drop:
            break;
    }
}

// Prints in the order the results arrived, then empties the list, so a second call prints nothing
// twice.
void ConsoleApplication::PrintHeldResults() {
    for (const std::string& text : held_) PrintResult(text);
    held_.clear();
}

void ConsoleApplication::ProcessMessages() {
    HeadlessApplication::ProcessMessages();
    if (OnPump) OnPump();
}

// The kind is recorded before the Unprinted check, so a silenced error still decides the exit
// code.
void ConsoleApplication::HandleException(const std::exception& error) {
    lastError_ = KindOf(error);
    const Route route = RouteError(error, Port);
    if (Unprinted && Unprinted(error)) {
        shown_.push_back(TrimmedLines(route.text, " "));
    } else {
        Print(route);
    }
    HeadlessApplication::HandleException(error);
}

void CatchInterrupt(bool secondEnds) {
    secondInterruptEnds = secondEnds ? 1 : 0;
    std::signal(SIGINT, OnInterruptSignal);
    std::signal(SIGTERM, OnInterruptSignal);
#ifdef SIGHUP
    std::signal(SIGHUP, OnInterruptSignal);
#endif
}

// Clears the flag as it reads it: one signal makes this return true exactly once.
bool Interrupted() {
    if (!interruptSeen) return false;
    interruptSeen = 0;
    return true;
}

void IgnoreBrokenPipe() {
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

}  // namespace flash
