#pragma once
// The parts of the Write command that both exchange policies share: the state of a write, the
// texts of its three kinds of step, and how a step ends; and the fast policy's step.
#include <cstdint>
#include <string>

#include "protocol/Session.h"

namespace protocol {

enum class StepKind { Erase, Write, Flash };

// The state of one write, set at the start of its page loop.
struct WriteState {
    std::uint32_t WriteAddress = 0;
    int FailedAttempts = 0;
    int Delays[3] = {0, 0, 0};  // erase, write, flash: grows by 1 with each failed attempt of its kind
    std::int64_t LastAcknowledgedUs = 0;  // the clock's time of the last acknowledgement (or the loop's start)
};

// What sets each kind of step apart: the reply that acknowledges it, the verb of its log line,
// the prefix of its error message and that message's id.
struct StepTexts {
    const char* ReplyStart;
    const char* Verb;
    const char* ErrorPrefix;
    MessageId Error;
};

const StepTexts& TextsOf(StepKind kind);

// Label3's caption for the three delays.
std::string CalibrationText(const int (&delays)[3]);

// A failed attempt: counted, its kind's delay lengthened by 1 ms, the delays shown.
void CountFailure(Session& session, WriteState& state, StepKind kind);

// The device has acknowledged nothing for the session's stall time-out (never, without one).
bool Stalled(const Session& session, const WriteState& state);

// Cancelled: the user's cancel after a failed attempt; Stopped: the command line's stop, wherever
// the step was (protocol/StopRequest.h).
enum class StepEnd { Accepted, Exhausted, Cancelled, Stopped };

// Sends the session's CommandText until the device acknowledges it, at most kAttemptLimit times,
// as the fast policy exchanges it (protocol/FastWrite.h).
StepEnd FastStep(Session& session, WriteState& state, StepKind kind);

}  // namespace protocol
