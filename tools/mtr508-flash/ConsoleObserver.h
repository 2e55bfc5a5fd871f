#pragma once
// The command line as an observer of the device commands and of the image build. Each message
// goes where its route says (a result on stdout, a tagged diagnostic on stderr, or nowhere); each
// new status line is a result; with a trace each frame sent is a note. What the command has shown
// so far is kept (the status, the bars, the delays, the description and the write log as the
// window's memo holds them) for the progress line, the record and the log file. An error that
// ends a command is routed as the window's error handler would show it, its kind kept for the
// exit code. The progress line and the station's beats hang on the command's pumps.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "image/BuildObserver.h"
#include "protocol/CommandObserver.h"
#include "tools/mtr508-flash/ErrorKind.h"
#include "tools/mtr508-flash/MessageRouting.h"

namespace flash {

// What a device command has shown so far.
struct CommandView {
    std::string Status;
    bool PagesRun = false;  // the status says that the write's pages run
    protocol::Progress Bars;
    protocol::DeviceInfo Device;
    int Delays[3] = {0, 0, 0};
    protocol::WritePhase Phase = protocol::WritePhase::Untouched;
    std::string Log;  // the device's description, then a line per frame sent
    std::chrono::steady_clock::time_point WriteBegan{};
};

class ConsoleObserver : public protocol::CommandObserver, public image::BuildObserver {
public:
    // The port that port errors name.
    std::string Port;
    // While set, results are held instead of printed (-q; a reset until it is answered), and
    // PrintHeldResults prints those held so far.
    bool HoldResults = false;
    void PrintHeldResults();
    // Status lines are printed as results (not with -q).
    bool PrintStatus = false;
    // Each frame sent is a note on stderr (-v).
    bool TraceFrames = false;
    // Says of an error whether the command says it better itself (a port lost after every page
    // was acknowledged): then it is kept among the shown texts and its kind, but not printed.
    std::function<bool(const std::exception&)> Unprinted;
    // Runs at every pump of a command.
    std::function<void()> OnPump;
    // Runs when the block bar moves (blocks written).
    std::function<void(int block)> OnBlock;

    // The status line as the command starts (what the window's status shows before it).
    void StartFrom(const std::string& status) { view_.Status = status; }
    const CommandView& View() const { return view_; }

    // An error that ended the command.
    void Error(const std::exception& error);
    // The kind of the last error.
    ErrorKind LastError() const { return lastError_; }
    // Every message and error shown so far, each as one trimmed line of the system's text.
    const std::vector<std::string>& ShownTexts() const { return shown_; }
    // A diagnostic said beside the observer (the command line's own warnings on the device).
    void Noted(Severity severity, const std::string& tag, const std::string& text);
    // The tag of the last error said; when none was (a stop), of the last warning; else nothing.
    std::optional<std::string> DecidingTag() const;
    // That diagnostic's text, its lines trimmed and joined ("" when there is none).
    std::string DecidingText() const;

    void Pump() override;
    void Status(const std::string& text) override;
    void Description(const std::string& text) override;
    void LogLine(std::string_view verb, std::string_view frame) override;
    void Progressed(const protocol::Progress& progress) override;
    void Delays(const int (&delays)[3]) override;
    void Shown(const protocol::Message& message) override;
    void DeviceFound(const protocol::DeviceInfo& info) override;
    void WriteBegins() override;
    void PhaseChanged(protocol::WritePhase phase) override;
    void Refused(image::TextRefusal refusal, const std::string& message) override;

private:
    void Print(const Route& route);
    void TraceNewLines();

    CommandView view_;
    bool writeBegun_ = false;
    std::size_t traced_ = 0;
    ErrorKind lastError_ = ErrorKind::None;
    std::vector<std::string> shown_;
    std::vector<std::string> held_;
    std::optional<std::string> lastErrorTag_;
    std::optional<std::string> lastWarningTag_;
    std::string lastErrorText_;
    std::string lastWarningText_;
};

}  // namespace flash
