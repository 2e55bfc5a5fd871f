/*
 * Wraps the serial port for the commands: opening a line, sending and reading texts, and the
 * two-frame reset, which checks the session's stop before each frame.
 */
#include "protocol/Exchanges.h"

#include "protocol/CommandFrame.h"
#include "protocol/Session.h"
#include "protocol/StopRequest.h"

namespace protocol {

void SetCommandTimeouts(serial::TBComPort& port) {
    serial::TComTimeouts& timeouts = port.Timeouts();
    timeouts.SetReadInterval(1);
    timeouts.SetReadTotalMultiplier(1);
    timeouts.SetReadTotalConstant(1);
    timeouts.SetWriteTotalMultiplier(1);
    timeouts.SetWriteTotalConstant(1);
}

void OpenLine(const PortLine& line) {
    serial::TBComPort& port = line.Port;
    // Closing first lets a port left open by an earlier command reopen under this line's name and
    // rate.
    port.Close();
    port.SetPort(line.Name);
    // A negative rate keeps the port's current baud rate.
    if (line.Rate >= 0) port.SetBaudRate(static_cast<serial::TBaudRate>(line.Rate));
    port.Open();
}

void Send(const PortLine& line, const std::string& text) {
    line.Port.WriteString(text);
}

std::string Read(const PortLine& line, int count) {
    std::string text;
    line.Port.ReadString(text, count);
    return text;
}

ResetEnd ResetSequence(Session& session) {
    if (StopRequested(session)) return ResetEnd::Stopped;
    Send(session.Line, kResetFrame);
    if (WaitUnlessStopped(session, 100)) return ResetEnd::Stopped;
    session.ReplyText = Read(session.Line, kShortReplyLimit);
    // Taken before the second read overwrites ReplyText, so an answer to the first frame alone
    // still counts as answered.
    const bool answered = !session.ReplyText.empty();
    if (StopRequested(session)) return ResetEnd::Stopped;
    Send(session.Line, kResetFrame);
    session.ReplyText = Read(session.Line, kShortReplyLimit);
    return answered || !session.ReplyText.empty() ? ResetEnd::Answered : ResetEnd::Unanswered;
}

}  // namespace protocol
