#include "protocol/FastWrite.h"

#include <algorithm>

#include "protocol/CommandFrame.h"
#include "protocol/Exchanges.h"
#include "protocol/StopRequest.h"
#include "protocol/WriteFirmware.h"
#include "protocol/WriteSteps.h"
#include "serial/ComPortTypes.h"

namespace protocol {

FastPortTimeouts::FastPortTimeouts(serial::TBComPort& port)
    : port_(port),
      saved_{port.Timeouts().ReadInterval(), port.Timeouts().ReadTotalMultiplier(), port.Timeouts().ReadTotalConstant(),
             port.Timeouts().WriteTotalMultiplier(), port.Timeouts().WriteTotalConstant()} {
    serial::TComTimeouts& timeouts = port.Timeouts();
    timeouts.SetReadInterval(-1);
    timeouts.SetReadTotalMultiplier(-1);
    timeouts.SetWriteTotalMultiplier(static_cast<std::int32_t>(FastCharacterMs(serial::BaudRateValue(port.BaudRate()))));
    timeouts.SetWriteTotalConstant(static_cast<std::int32_t>(kFastReplyMargin));
}

FastPortTimeouts::~FastPortTimeouts() {
    try {
        Restore();
    } catch (const serial::EComPort&) {
        // Leaving on a port error already: that error is the one to report.
    }
}

void FastPortTimeouts::Restore() {
    if (restored_) return;
    restored_ = true;
    serial::TComTimeouts& timeouts = port_.Timeouts();
    timeouts.SetReadInterval(saved_[0]);
    timeouts.SetReadTotalMultiplier(saved_[1]);
    timeouts.SetReadTotalConstant(saved_[2]);
    timeouts.SetWriteTotalMultiplier(saved_[3]);
    timeouts.SetWriteTotalConstant(saved_[4]);
}

namespace {

// Reads and throws away what arrives until nothing has come for quietMs (Accepted); Cancelled or
// Stopped when the user's cancel or the command line's stop comes meanwhile.
StepEnd DrainUntilQuiet(Session& session, std::int64_t quietMs) {
    // How often the user's cancel is looked at, and the command line's stop.
    const std::int64_t lookMs = session.Stop.Requested ? std::int64_t{kStopSliceMs} : 100;
    platform::Clock& clock = session.Line.Clock;
    std::int64_t quietUntil = clock.NowMicroseconds() + quietMs * 1000;
    for (;;) {
        const std::int64_t left = quietUntil - clock.NowMicroseconds();
        if (left <= 0) return StepEnd::Accepted;
        session.Pump();
        if (session.Stop.Cancelled) return StepEnd::Cancelled;
        if (StopRequested(session)) return StepEnd::Stopped;
        session.Line.Port.Timeouts().SetReadTotalConstant(
            static_cast<std::int32_t>(std::min((left + 999) / 1000, lookMs)));
        if (!Read(session.Line, kShortReplyLimit).empty()) quietUntil = clock.NowMicroseconds() + quietMs * 1000;
    }
}

// Takes from the start of reply every whole reply of another command ("k", two digits, up to its
// ";"): a late answer to an earlier exchange that came first.
void DropOtherReplies(std::string& reply, std::string_view replyStart) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    while (reply.size() >= 3 && reply[0] == 'k' && digit(reply[1]) && digit(reply[2]) &&
           reply.compare(0, replyStart.size(), replyStart) != 0) {
        const std::size_t end = reply.find(';');
        if (end == std::string::npos) return;
        reply.erase(0, end + 1);
    }
}

// After the frame went more than once, a device that kept the frames it heard while busy
// answers each of them, one after the other: the first whole answer is the reply.
void KeepFirstAnswer(std::string& reply, std::string_view replyStart) {
    for (std::size_t end = reply.find(';'); end != std::string::npos; end = reply.find(';', end + 1)) {
        if (std::string_view(reply).substr(end + 1, replyStart.size()) == replyStart) {
            reply.resize(end + 1);
            return;
        }
    }
}

}  // namespace

StepEnd FastStep(Session& session, WriteState& state, StepKind kind) {
    const int& failures = state.Delays[static_cast<int>(kind)];
    platform::Clock& clock = session.Line.Clock;
    const std::uint32_t rate = serial::BaudRateValue(session.Line.Port.BaudRate());
    const int failedBefore = state.FailedAttempts;
    const std::int64_t started = clock.NowMicroseconds();
    for (int attempt = 0; attempt < kAttemptLimit; ++attempt) {
        session.Pump();
        if (StopRequested(session)) return StepEnd::Stopped;
        const std::uint32_t timeout = FastReplyTimeout(session.CommandText.size(), rate, failures);
        session.ReplyText = FastExchange(session.Line, session.CommandText, timeout, session.Stop.Requested);
        session.Log(TextsOf(kind).Verb, session.CommandText);
        if (StopRequested(session)) return StepEnd::Stopped;
        if (ReplyAccepted(session.ReplyText, TextsOf(kind).ReplyStart)) {
            // After a failed attempt the answer taken may be one to an earlier attempt, the
            // answers to the attempts after it still on their way, each as late as this one or
            // a little later. None of them may acknowledge the next frame: let them come and go
            // until the line has been quiet for as long as this step took and a time-out more.
            if (state.FailedAttempts > failedBefore) {
                const std::int64_t tookMs = (clock.NowMicroseconds() - started + 999) / 1000;
                if (const StepEnd drained = DrainUntilQuiet(session, tookMs + timeout); drained != StepEnd::Accepted) {
                    return drained;
                }
            }
            state.LastAcknowledgedUs = clock.NowMicroseconds();
            return StepEnd::Accepted;
        }
        CountFailure(session, state, kind);
        if (session.Stop.Cancelled) return StepEnd::Cancelled;
        if (Stalled(session, state)) return StepEnd::Exhausted;
    }
    return StepEnd::Exhausted;
}

std::uint32_t FastCharacterMs(std::uint32_t baudRate) {
    return baudRate == 0 ? 1 : (10'000 + baudRate - 1) / baudRate;
}

std::uint32_t FastReplyTimeout(std::size_t frameLength, std::uint32_t baudRate, int failures) {
    const std::uint64_t bits = 10 * (std::uint64_t{frameLength} + kShortReplyLimit);
    const std::uint64_t lineMs = baudRate == 0 ? 0 : (bits * 1000 + baudRate - 1) / baudRate;
    return static_cast<std::uint32_t>(lineMs) + kFastReplyMargin + static_cast<std::uint32_t>(std::max(failures, 0));
}

bool ImageBlank(std::string_view image, std::uint32_t address, std::size_t bytes) {
    const std::string_view digits = image.substr(std::min(image.size(), 2 * std::size_t{address}), 2 * bytes);
    return digits.size() == 2 * bytes && digits.find_first_not_of('F') == std::string_view::npos;
}

std::string FastExchange(const PortLine& line, const std::string& frame, std::uint32_t timeoutMs,
                         const std::function<bool()>& stop) {
    serial::TBComPort& port = line.Port;
    if (!port.Comm().PurgeComm(port.PortHandle(), platform::kPurgeRxClear)) throw serial::EComPort(serial::kPurgeCommMessage);
    const std::int64_t deadline = line.Clock.NowMicroseconds() + std::int64_t{timeoutMs} * 1000;
    Send(line, frame);
    std::string reply;
    std::size_t end = std::string::npos;
    while (end == std::string::npos) {
        const std::int64_t left = deadline - line.Clock.NowMicroseconds();
        if (left <= 0) break;
        std::int64_t waitUs = left;
        if (stop) {
            if (stop()) break;
            waitUs = std::min<std::int64_t>(waitUs, std::int64_t{kStopSliceMs} * 1000);
        }
        port.Timeouts().SetReadTotalConstant(static_cast<std::int32_t>((waitUs + 999) / 1000));
        const std::size_t from = reply.size();
        reply += Read(line, kShortReplyLimit);
        end = reply.find(';', from);
    }
    if (end != std::string::npos) reply.resize(end + 1);
    return reply;
}

std::optional<std::string> FastReply(const PortLine& line, const std::string& frame, std::string_view replyStart,
                                     std::uint32_t waitMs, std::uint32_t resendMs, int limit, bool untilQuiet,
                                     const std::function<bool()>& stop) {
    FastPortTimeouts timeouts(line.Port);
    serial::TBComPort& port = line.Port;
    if (!port.Comm().PurgeComm(port.PortHandle(), platform::kPurgeRxClear)) throw serial::EComPort(serial::kPurgeCommMessage);
    const std::int64_t deadline = line.Clock.NowMicroseconds() + std::int64_t{waitMs} * 1000;
    Send(line, frame);
    const auto nextSend = [&] {
        return resendMs == 0 ? deadline : line.Clock.NowMicroseconds() + std::int64_t{resendMs} * 1000;
    };
    std::int64_t resendAt = nextSend();
    int sends = 1;
    std::string reply;
    std::int64_t quietUntil = deadline;  // once the ";" has come
    for (;;) {
        if (stop && stop()) return std::nullopt;
        const bool ended = !reply.empty() && reply.back() == ';';
        if ((ended && !untilQuiet) || reply.size() >= static_cast<std::size_t>(limit)) break;
        const std::int64_t now = line.Clock.NowMicroseconds();
        if (reply.empty() && now >= resendAt && now < deadline) {
            // Nothing has come: a device still busy with the frame before lost this one.
            Send(line, frame);
            ++sends;
            resendAt = nextSend();
            continue;
        }
        const std::int64_t left = std::min({deadline, quietUntil, reply.empty() ? resendAt : deadline}) - now;
        if (left <= 0) break;
        std::int64_t waitUs = left;
        if (stop) waitUs = std::min<std::int64_t>(waitUs, std::int64_t{kStopSliceMs} * 1000);
        port.Timeouts().SetReadTotalConstant(static_cast<std::int32_t>((waitUs + 999) / 1000));
        const std::string piece = Read(line, limit - static_cast<int>(reply.size()));
        reply += piece;
        DropOtherReplies(reply, replyStart);
        if (!piece.empty() && !reply.empty() && reply.back() == ';') {
            quietUntil = line.Clock.NowMicroseconds() + std::int64_t{kFastReplyMargin} * 1000;
        } else if (!piece.empty()) {
            quietUntil = deadline;
        }
    }
    if (sends > 1) KeepFirstAnswer(reply, replyStart);
    timeouts.Restore();
    return reply;
}

}  // namespace protocol
