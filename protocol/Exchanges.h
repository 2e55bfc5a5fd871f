#pragma once
// The exchanges the commands are built of: port set-up, sending a text, reading a reply, and the
// reset sequence.
#include <string>

#include "protocol/PortLine.h"

namespace protocol {

class Session;

inline constexpr int kIdentifyReplyLimit = 40;
inline constexpr int kDescribeReplyLimit = 1000;
inline constexpr int kShortReplyLimit = 20;

// Every time-out of the port 1 ms, so that a read ends 1 ms after the last character: the
// port's own time-outs, which the commands' exchanges are timed by.
void SetCommandTimeouts(serial::TBComPort& port);

// Closes the port, gives it the line's name and rate, and opens it; raises EComPort when it
// cannot be opened.
void OpenLine(const PortLine& line);

void Send(const PortLine& line, const std::string& text);
// Up to count characters: whatever arrives before the port's read time-outs end.
std::string Read(const PortLine& line, int count);

enum class ResetEnd { Answered, Unanswered, Stopped };

// "k0101;", wait 100 ms, read a short reply; "k0101;" again and read at once. Neither reply is
// tested; both land in ReplyText. Answered when anything at all came back; Stopped, with nothing
// more sent, when the command line's stop came before a frame or during the wait.
ResetEnd ResetSequence(Session& session);

}  // namespace protocol
