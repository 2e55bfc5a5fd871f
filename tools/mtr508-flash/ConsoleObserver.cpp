/*
 * Implements the command line's observer of device commands and image builds. Messages, refusals
 * and errors pass through Print, which sends each one to stdout or stderr, or holds it. Status,
 * description, frames, progress bars, delays, the device found and the write phase are stored in
 * one CommandView, which the progress line and the records read. The latest error and warning
 * diagnostics are kept, so that DecidingTag and DecidingText can explain a failed attempt.
 */
#include "tools/mtr508-flash/ConsoleObserver.h"

#include "serial/EComPort.h"
#include "toolkit/Errors.h"

namespace flash {

ErrorKind KindOf(const std::exception& error) {
    if (dynamic_cast<const toolkit::EFOpenError*>(&error)) return ErrorKind::File;
    if (dynamic_cast<const toolkit::EConvertError*>(&error)) return ErrorKind::Conversion;
    if (dynamic_cast<const toolkit::EInvalidOperation*>(&error)) return ErrorKind::Range;
    if (dynamic_cast<const serial::EComPort*>(&error)) return ErrorKind::Port;
    return ErrorKind::Other;
}

// Diagnostics go through Noted as well as being printed, so that the last error or warning can
// later decide the attempt.
void ConsoleObserver::Print(const Route& route) {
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
            Diagnose(route.severity, route.tag, route.text);
            Noted(route.severity, route.tag, route.text);
            break;
        case Route::Drop: break;
    }
}

// A newer diagnostic of the same severity replaces the older one; notes are not kept.
void ConsoleObserver::Noted(Severity severity, const std::string& tag, const std::string& text) {
    if (severity == Severity::Error) {
        lastErrorTag_ = tag;
        lastErrorText_ = TrimmedLines(text, " ");
    }
    if (severity == Severity::Warning) {
        lastWarningTag_ = tag;
        lastWarningText_ = TrimmedLines(text, " ");
    }
}

// An error outranks any warning, whichever of the two came later.
std::optional<std::string> ConsoleObserver::DecidingTag() const {
    return lastErrorTag_ ? lastErrorTag_ : lastWarningTag_;
}

std::string ConsoleObserver::DecidingText() const {
    return lastErrorTag_ ? lastErrorText_ : lastWarningText_;
}

void ConsoleObserver::PrintHeldResults() {
    for (const std::string& text : held_) PrintResult(text);
    held_.clear();
}

void ConsoleObserver::Error(const std::exception& error) {
    lastError_ = KindOf(error);
    const Route route = RouteError(error, Port);
    if (Unprinted && Unprinted(error)) {
        shown_.push_back(TrimmedLines(route.text, " "));
    } else {
        Print(route);
    }
}

void ConsoleObserver::Pump() {
    if (OnPump) OnPump();
}

// PagesRun is true only for the first status after WriteBegins. A repeated, identical status still
// clears writeBegun_, but it is not printed again.
void ConsoleObserver::Status(const std::string& text) {
    // The status that follows the start of the pages says they run; the next one ends them.
    view_.PagesRun = writeBegun_;
    writeBegun_ = false;
    if (text == view_.Status) return;
    view_.Status = text;
    if (PrintStatus) PrintResult(text);
}

void ConsoleObserver::Description(const std::string& text) {
    view_.Log = text;
    TraceNewLines();
}

// Example: Log "abc" plus verb "send " and frame "01" gives "abc\r\nsend 01\r\n".
void ConsoleObserver::LogLine(std::string_view verb, std::string_view frame) {
    // As a memo adds a line: the last line closed first.
    if (!view_.Log.empty() && view_.Log.back() != '\n') view_.Log += "\r\n";
    view_.Log.append(verb).append(frame) += "\r\n";
    TraceNewLines();
}

// OnBlock fires only when the block index changes, not on every progress report.
void ConsoleObserver::Progressed(const protocol::Progress& progress) {
    const bool moved = progress.Block != view_.Bars.Block;
    view_.Bars = progress;
    if (moved && OnBlock) OnBlock(progress.Block);
}

void ConsoleObserver::Delays(const int (&delays)[3]) {
    for (int i = 0; i < 3; ++i) view_.Delays[i] = delays[i];
}

void ConsoleObserver::Shown(const protocol::Message& message) {
    Print(RouteMessage(message));
}

void ConsoleObserver::DeviceFound(const protocol::DeviceInfo& info) {
    view_.Device = info;
}

void ConsoleObserver::WriteBegins() {
    writeBegun_ = true;
    view_.WriteBegan = std::chrono::steady_clock::now();
}

void ConsoleObserver::PhaseChanged(protocol::WritePhase phase) {
    view_.Phase = phase;
}

void ConsoleObserver::Refused(image::TextRefusal refusal, const std::string& message) {
    Print(RouteRefusal(refusal, message));
}

// Traces only complete lines added since traced_. Example: with Log "A\r\nB" and traced_ 0,
// lineEnd is 2, so "A" is traced and traced_ becomes 3. The unfinished "B" waits until a later
// "\r\n" completes it.
void ConsoleObserver::TraceNewLines() {
    const std::string& text = view_.Log;
    if (text.size() < traced_) traced_ = 0;  // a new description
    const std::size_t lineEnd = text.rfind('\n');
    // Returns without moving traced_ when tracing is off or no new complete line exists.
    if (!TraceFrames || lineEnd == std::string::npos || lineEnd + 1 <= traced_) return;
    std::size_t start = traced_;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos && end <= lineEnd; start = end + 1) {
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) Diagnose(Severity::Note, "frame", line);
    }
    traced_ = lineEnd + 1;
}

}  // namespace flash
