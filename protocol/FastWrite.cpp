#include "protocol/FastWrite.h"

#include <algorithm>

#include "protocol/CommandFrame.h"
#include "protocol/Exchanges.h"
#include "protocol/FrameLog.h"
#include "protocol/WriteFirmware.h"
#include "protocol/WriteSteps.h"
#include "serial/ComPortTypes.h"

namespace protocol {
namespace {

enum class StepEnd { Accepted, Exhausted, Cancelled };

// The port's time-outs while the fast write runs: reads return what has arrived at once, or else
// wait for the first character at most the read total constant; a write may take the line time
// of its characters at the port's rate (rounded up to whole ms a character) and the reply margin.
// The port's own time-outs come back when this ends.
class FastPortTimeouts {
public:
    explicit FastPortTimeouts(serial::TBComPort& port)
        : port_(port),
          saved_{port.Timeouts().ReadInterval(), port.Timeouts().ReadTotalMultiplier(),
                 port.Timeouts().ReadTotalConstant(), port.Timeouts().WriteTotalMultiplier(),
                 port.Timeouts().WriteTotalConstant()} {
        serial::TComTimeouts& timeouts = port.Timeouts();
        timeouts.SetReadInterval(-1);
        timeouts.SetReadTotalMultiplier(-1);
        timeouts.SetWriteTotalMultiplier(static_cast<std::int32_t>(FastCharacterMs(serial::BaudRateValue(port.BaudRate()))));
        timeouts.SetWriteTotalConstant(static_cast<std::int32_t>(kFastReplyMargin));
    }
    ~FastPortTimeouts() {
        try {
            Restore();
        } catch (const serial::EComPort&) {
            // Leaving on a port error already: that error is the one to report.
        }
    }
    FastPortTimeouts(const FastPortTimeouts&) = delete;
    FastPortTimeouts& operator=(const FastPortTimeouts&) = delete;

    void Restore() {
        if (restored_) return;
        restored_ = true;
        serial::TComTimeouts& timeouts = port_.Timeouts();
        timeouts.SetReadInterval(saved_[0]);
        timeouts.SetReadTotalMultiplier(saved_[1]);
        timeouts.SetReadTotalConstant(saved_[2]);
        timeouts.SetWriteTotalMultiplier(saved_[3]);
        timeouts.SetWriteTotalConstant(saved_[4]);
    }

private:
    serial::TBComPort& port_;
    std::int32_t saved_[5];
    bool restored_ = false;
};

// Reads and throws away what arrives until nothing has come for quietMs; false when the user
// cancels meanwhile.
bool DrainUntilQuiet(const CommandContext& context, std::int64_t quietMs) {
    constexpr std::int64_t kLookMs = 100;  // how often the user's cancel is looked at
    serial::TBComPort& port = context.BComPort1;
    std::int64_t quietUntil = context.Clock.NowMicroseconds() + quietMs * 1000;
    for (;;) {
        const std::int64_t left = quietUntil - context.Clock.NowMicroseconds();
        if (left <= 0) return true;
        context.Application.ProcessMessages();
        if (context.CancelRequested) return false;
        port.Timeouts().SetReadTotalConstant(static_cast<std::int32_t>(std::min((left + 999) / 1000, kLookMs)));
        if (!Read(context, kShortReplyLimit).empty()) quietUntil = context.Clock.NowMicroseconds() + quietMs * 1000;
    }
}

// Sends CommandText until the device acknowledges it, at most kAttemptLimit times.
StepEnd FastStep(const CommandContext& context, WriteState& state, StepKind kind) {
    int& failures = state.Delays[static_cast<int>(kind)];
    const std::uint32_t rate = serial::BaudRateValue(context.BComPort1.BaudRate());
    const int failedBefore = state.FailedAttempts;
    const std::int64_t started = context.Clock.NowMicroseconds();
    for (int attempt = 0; attempt < kAttemptLimit; ++attempt) {
        context.Application.ProcessMessages();
        const std::uint32_t timeout = FastReplyTimeout(context.CommandText.size(), rate, failures);
        context.ReplyText = FastExchange(context, context.CommandText, timeout);
        LogSentFrame(context.MemoAbout, TextsOf(kind).Verb, context.CommandText);
        if (ReplyAccepted(context.ReplyText, TextsOf(kind).ReplyStart)) {
            // After a failed attempt the answer taken may be one to an earlier attempt, the
            // answers to the attempts after it still on their way, each as late as this one or
            // a little later. None of them may acknowledge the next frame: let them come and go
            // until the line has been quiet for as long as this step took and a time-out more.
            if (state.FailedAttempts > failedBefore) {
                const std::int64_t tookMs = (context.Clock.NowMicroseconds() - started + 999) / 1000;
                if (!DrainUntilQuiet(context, tookMs + timeout)) return StepEnd::Cancelled;
            }
            return StepEnd::Accepted;
        }
        ++state.FailedAttempts;
        ++failures;
        context.Label3.SetCaption(CalibrationText(state));
        if (context.CancelRequested) return StepEnd::Cancelled;
    }
    return StepEnd::Exhausted;
}

struct LoopEnd {
    Outcome outcome;
    StepKind kind = StepKind::Erase;  // the step that failed, for WriteError
};

LoopEnd PageLoop(const CommandContext& context, WriteState& state) {
    const DeviceInfo info = context.DeviceInfo;
    const std::size_t pageBytes = static_cast<std::size_t>(info.BlocksPerPage) * static_cast<std::size_t>(info.BlockSize);
    for (int page = 0; page < info.PageCount; ++page) {
        context.Application.ProcessMessages();
        if (const auto end = BeforePageErase(context, page)) return {*end};

        context.CommandText = EraseFrame(state.WriteAddress);
        if (FastStep(context, state, StepKind::Erase) == StepEnd::Cancelled) return {Outcome::Cancelled};
        if (state.FailedAttempts > kFailureLimit) return {Outcome::WriteError, StepKind::Erase};

        context.ProgressbarWrite.SetMax(info.BlocksPerPage);
        context.ProgressbarWrite.SetPosition(0);
        if (ImageBlank(context.FlashImage, state.WriteAddress, pageBytes)) {
            // The erase has left the page as the image has it.
            context.ProgressbarWrite.SetPosition(info.BlocksPerPage);
            state.WriteAddress += static_cast<std::uint32_t>(pageBytes);
        } else {
            for (int block = 1; block <= info.BlocksPerPage; ++block) {
                context.Application.ProcessMessages();
                const std::string_view data = std::string_view(context.FlashImage)
                                                  .substr(2 * std::size_t{state.WriteAddress},
                                                          2 * static_cast<std::size_t>(info.BlockSize));
                context.CommandText = WriteFrame(static_cast<unsigned>(block), data);
                if (FastStep(context, state, StepKind::Write) == StepEnd::Cancelled) return {Outcome::Cancelled};
                context.ProgressbarWrite.StepBy(1);
                if (state.FailedAttempts > kFailureLimit) return {Outcome::WriteError, StepKind::Write};

                context.CommandText = kFlashFrame;
                if (FastStep(context, state, StepKind::Flash) == StepEnd::Cancelled) return {Outcome::Cancelled};
                if (state.FailedAttempts > kFailureLimit) return {Outcome::WriteError, StepKind::Flash};

                state.WriteAddress += static_cast<std::uint32_t>(info.BlockSize);
            }
        }
        context.ProgressbarReadWrite.AddProgress(1);
    }
    return {Outcome::Done};
}

}  // namespace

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

std::string FastExchange(const CommandContext& context, const std::string& frame, std::uint32_t timeoutMs) {
    serial::TBComPort& port = context.BComPort1;
    if (!port.Comm().PurgeComm(port.PortHandle(), platform::kPurgeRxClear)) throw serial::EComPort(serial::kPurgeCommMessage);
    const std::int64_t deadline = context.Clock.NowMicroseconds() + std::int64_t{timeoutMs} * 1000;
    Send(context, frame);
    std::string reply;
    std::size_t end = std::string::npos;
    while (end == std::string::npos) {
        const std::int64_t left = deadline - context.Clock.NowMicroseconds();
        if (left <= 0) break;
        port.Timeouts().SetReadTotalConstant(static_cast<std::int32_t>((left + 999) / 1000));
        const std::size_t from = reply.size();
        reply += Read(context, kShortReplyLimit);
        end = reply.find(';', from);
    }
    if (end != std::string::npos) reply.resize(end + 1);
    return reply;
}

Outcome FastWriteFirmware(const CommandContext& context) {
    if (const auto refused = StartWrite(context)) return *refused;
    WriteState state;
    LoopEnd end{Outcome::Done};
    {
        FastPortTimeouts timeouts(context.BComPort1);
        end = PageLoop(context, state);
        timeouts.Restore();
    }
    switch (end.outcome) {
        case Outcome::Done:
            context.WritePhase = WritePhase::Complete;
            return ReportSuccess(context);
        case Outcome::WriteError: return ReportStepError(context, state, end.kind);
        default: return end.outcome;
    }
}

}  // namespace protocol
