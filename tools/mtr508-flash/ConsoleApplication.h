#pragma once
// The headless application as the command line runs it: each message box and each error that
// the default error handler reports goes where its route says (a result on stdout, a tagged
// diagnostic on stderr), the kind of the last error is kept for the exit code, and a hook runs at
// every pump of the message queue (the progress line, Ctrl+C).
#include <functional>
#include <string>
#include <vector>

#include "toolkit/headless/HeadlessApplication.h"
#include "tools/mtr508-flash/MessageRouting.h"

namespace flash {

enum class ErrorKind {
    None,
    File,        // a file that cannot be opened or read
    Conversion,  // a field that is not a number
    Range,       // a value a control refuses (the gauge's range error of an empty text)
    Port,        // the serial port or the port list
    Other,
};

class ConsoleApplication : public toolkit::headless::HeadlessApplication {
public:
    ConsoleApplication();

    void ProcessMessages() override;
    void HandleException(const std::exception& error) override;

    // The kind of the last error that the default error handler reported.
    ErrorKind LastError() const { return lastError_; }
    // The diagnostics printed so far, as printed (for a record of the command).
    const std::vector<std::string>& Diagnostics() const { return diagnostics_; }
    // Every message and error shown so far, each as one trimmed line of the system's text.
    const std::vector<std::string>& Shown() const { return shown_; }

    // The port that port errors name.
    std::string Port;
    // While set, results are held instead of printed (-q; a reset until it is answered), and
    // PrintHeldResults prints those held so far.
    bool HoldResults = false;
    void PrintHeldResults();
    // Says of an error that the default error handler reports whether the command says it better
    // itself (a port lost after every page was acknowledged): then it is kept among Shown() and
    // in LastError(), but not printed.
    std::function<bool(const std::exception&)> Unprinted;
    // Runs after every pump.
    std::function<void()> OnPump;

private:
    void Print(const Route& route);

    ErrorKind lastError_ = ErrorKind::None;
    std::vector<std::string> diagnostics_;
    std::vector<std::string> shown_;
    std::vector<std::string> held_;
};

// Ctrl+C, SIGTERM and SIGHUP: the first one is kept for the command to act on (Interrupted()
// then returns true once); a second Ctrl+C ends the program as the system does, unless secondEnds
// is false (a station and its workers, which must record their ports before they end). A closed
// pipe on stdout or stderr no longer ends the program (SIGPIPE is ignored).
void CatchInterrupt(bool secondEnds = true);
bool Interrupted();
void IgnoreBrokenPipe();

}  // namespace flash
