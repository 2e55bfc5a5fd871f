/*
 * Runs the Write command and its dry run. CheckDevice identifies the device and applies the write
 * checks, and StartWrite sets the displays. PageLoop then erases, writes and flashes each page
 * through one step function chosen by the exchange policy, and WriteFirmware resets or reports
 * according to how the loop ended. One WriteState is shared by every step: the address of the next
 * block, the failed attempts in all and per kind, and the time of the last acknowledgement, from
 * which a stall is judged.
 */
#include "protocol/WriteFirmware.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "image/BuildFlashImage.h"
#include "protocol/CommandFrame.h"
#include "protocol/Description.h"
#include "protocol/Exchanges.h"
#include "protocol/FastWrite.h"
#include "protocol/IdentifyDevice.h"
#include "protocol/StopRequest.h"
#include "protocol/WriteSteps.h"
#include "protocol/WriteVerdict.h"

namespace protocol {

const StepTexts& TextsOf(StepKind kind) {
    static const StepTexts kTexts[] = {
        {kEraseReplyStart, kEraseVerb, kEraseErrorPrefix, MessageId::EraseFailed},
        {kWriteReplyStart, kWriteVerb, kWriteErrorPrefix, MessageId::WriteFailed},
        {kFlashReplyStart, kFlashVerb, kFlashErrorPrefix, MessageId::FlashFailed},
    };
    // The cast indexes the rows, so they must stay in the order of StepKind's values.
    return kTexts[static_cast<int>(kind)];
}

// Delays {3, 0, 12} give the prefix followed by "3.0.12".
std::string CalibrationText(const int (&delays)[3]) {
    return std::string(kCalibrationPrefix) + std::to_string(delays[0]) + "." + std::to_string(delays[1]) + "." +
           std::to_string(delays[2]);
}

// The per-kind count is also the delay the specified exchange waits before its next read of that
// kind, so each failure lengthens that wait by 1 ms; the result and the displays follow every
// failure.
void CountFailure(Session& session, WriteState& state, StepKind kind) {
    ++state.FailedAttempts;
    ++state.Delays[static_cast<int>(kind)];
    session.Result.FailedAttempts = state.FailedAttempts;
    session.Delays(state.Delays);
}

// A limit of 0 turns the check off; with 2000 ms, a last acknowledgement 2,000,000 µs back counts
// as stalled. The limit is widened to 64 bits before it is multiplied.
bool Stalled(const Session& session, const WriteState& state) {
    const std::uint32_t limitMs = session.Options.StallTimeoutMs;
    return limitMs > 0 &&
           session.Line.Clock.NowMicroseconds() - state.LastAcknowledgedUs >= std::int64_t{limitMs} * 1000;
}

namespace {

// The specified exchange: sends CommandText until the device acknowledges it, at most
// kAttemptLimit times, waiting the delay of its kind before each read.
StepEnd SpecifiedStep(Session& session, WriteState& state, StepKind kind) {
    // A reference, so a failure counted in this loop lengthens the wait of the next attempt.
    const int& delay = state.Delays[static_cast<int>(kind)];
    for (int attempt = 0; attempt < kAttemptLimit; ++attempt) {
        // Handles the user's input, through which the cancel can be set.
        session.Pump();
        if (StopRequested(session)) return StepEnd::Stopped;
        Send(session.Line, session.CommandText);
        session.Log(TextsOf(kind).Verb, session.CommandText);
        if (WaitUnlessStopped(session, static_cast<std::uint32_t>(delay))) return StepEnd::Stopped;
        session.ReplyText.clear();
        session.ReplyText = Read(session.Line, kShortReplyLimit);
        if (ReplyAccepted(session.ReplyText, TextsOf(kind).ReplyStart)) {
            // Each acknowledgement restarts the stall time.
            state.LastAcknowledgedUs = session.Line.Clock.NowMicroseconds();
            return StepEnd::Accepted;
        }
        CountFailure(session, state, kind);
        // The cancel is seen only after a failed attempt, because an accepted step returns before
        // this point.
        if (session.Stop.Cancelled) return StepEnd::Cancelled;
        if (Stalled(session, state)) return StepEnd::Exhausted;
    }
    return StepEnd::Exhausted;
}

// The device was refused before anything was erased: reset it, close the port, say why.
Outcome RefuseDevice(Session& session, MessageId id) {
    struct Refusal {
        MessageId id;
        const char* message;
        Outcome outcome;
    };
    static const Refusal kRefusals[] = {
        {MessageId::UnknownVersion, kUnknownVersionMessage, Outcome::VersionRefused},
        {MessageId::SameVersion, kSameVersionMessage, Outcome::VersionRefused},
        {MessageId::NewerVersion, kNewerVersionMessage, Outcome::VersionRefused},
        {MessageId::GeometryRefused, kGeometryRefusedMessage, Outcome::GeometryRefused},
        {MessageId::FirmwareDoesNotFit, kFirmwareDoesNotFitMessage, Outcome::GeometryRefused},
    };
    // Looks up the message and the outcome for the refusal that WriteRefusal named.
    const auto refusal = std::find_if(std::begin(kRefusals), std::end(kRefusals),
                                      [&](const Refusal& known) { return known.id == id; });
    // The loader's refusal is identification's own, said before the checks run.
    if (refusal == std::end(kRefusals)) throw std::logic_error("no refusal after identification");
    // The device is reset before the port closes; a stop during the reset ends the write with no
    // message.
    if (ResetSequence(session) == ResetEnd::Stopped) return EndStopped(session);
    session.Play(Sound::Exclamation);
    session.Line.Port.Close();
    session.Show(id, MessageKind::Error, Sound::Exclamation, refusal->message);
    return refusal->outcome;
}

// Identification and the checks before the first erase (protocol/WriteVerdict.h): the device is
// refused (and told so), or the stop ends the write there (Stopped). Nothing when it would be
// written.
std::optional<Outcome> CheckDevice(Session& session) {
    // Set before identification, so a refusal or a stop reports that nothing was erased.
    session.Phase(WritePhase::Untouched);
    const Outcome identified = IdentifyDevice(session, IdentifyVariant::Write);
    if (identified != Outcome::Identified) return identified;
    if (const auto refusal = WriteRefusal(session)) return RefuseDevice(session, *refusal);
    // A stop that came after the checks ends the write here, before anything is erased.
    if (StopRequested(session)) return EndStopped(session);
    return std::nullopt;
}

// The checks; when they pass, the displays of a running write are set, the cancel is cleared,
// and nothing is returned.
std::optional<Outcome> StartWrite(Session& session) {
    if (const auto refused = CheckDevice(session)) return refused;

    session.Result.WriteStarted = true;
    session.Result.WriteStartedUs = session.Line.Clock.NowMicroseconds();
    session.Observer.WriteBegins();
    session.Play(Sound::Asterisk);
    session.Gauge(0, session.Info.PageCount);
    session.Status(kStatusWriting);
    // Clears a cancel made before the write began, so it does not end the write at its first page.
    session.Stop.Cancelled = false;
    return std::nullopt;
}

// kind matters only for WriteError; for any other outcome it stays Erase.
struct LoopEnd {
    Outcome outcome;  // Stopped: the port is still open
    StepKind kind = StepKind::Erase;  // the step that failed, for WriteError
};

// The write ends with its step's error: past the failure limit, or a step that gave up (its
// attempts, or the stall time-out, used up).
bool Failed(const WriteState& state, StepEnd end) {
    // Failed attempts are counted across the whole write, so a step that was accepted still ends
    // the write once the total has passed the limit.
    return end == StepEnd::Exhausted || state.FailedAttempts > kFailureLimit;
}

// Erase, write and flash page by page; the fast policy only erases a page whose image bytes are
// all FF.
LoopEnd PageLoop(Session& session, WriteState& state) {
    const bool fast = session.Options.Policy == ExchangePolicy::Fast;
    // Both exchanges share one signature and are chosen once for the whole loop.
    const auto step = fast ? FastStep : SpecifiedStep;
    const DeviceInfo info = session.Info;
    const std::string& image = session.Image->Hex;
    // With 8 blocks of 128 bytes, a page is 1024 bytes.
    const std::size_t pageBytes = static_cast<std::size_t>(info.BlocksPerPage) * static_cast<std::size_t>(info.BlockSize);
    CommandResult& result = session.Result;
    // The stall time starts with the loop, so identification and the checks do not count toward
    // it.
    state.LastAcknowledgedUs = session.Line.Clock.NowMicroseconds();
    for (int page = 0; page < info.PageCount; ++page) {
        session.Pump();
        if (session.Stop.Cancelled) return {Outcome::Cancelled};
        if (StopRequested(session)) return {Outcome::Stopped};
        // Marks the device as partly written before the first erase is sent.
        if (page == 0) session.Phase(WritePhase::Partial);

        // WriteAddress advances one block at a time, so after a full page it is the start of the
        // next page.
        session.CommandText = EraseFrame(state.WriteAddress);
        StepEnd end = step(session, state, StepKind::Erase);
        if (end == StepEnd::Cancelled) return {Outcome::Cancelled};
        if (end == StepEnd::Stopped) return {Outcome::Stopped};
        if (Failed(state, end)) return {Outcome::WriteError, StepKind::Erase};

        session.Blocks(0, info.BlocksPerPage);
        // Both the image and the page are checked from WriteAddress for the whole page.
        if (fast && ImageBlank(image, state.WriteAddress, pageBytes)) {
            // The erase has left the page as the image has it.
            session.Blocks(info.BlocksPerPage);
            state.WriteAddress += static_cast<std::uint32_t>(pageBytes);
            ++result.PagesOnlyErased;
        } else {
            for (int block = 1; block <= info.BlocksPerPage; ++block) {
                session.Pump();
                // The image holds two hex digits per byte: at address 0x400 with 128-byte blocks,
                // the block is 256 characters from offset 2048.
                const std::string_view data =
                    std::string_view(image).substr(2 * std::size_t{state.WriteAddress},
                                                   2 * static_cast<std::size_t>(info.BlockSize));
                session.CommandText = WriteFrame(static_cast<unsigned>(block), data);
                end = step(session, state, StepKind::Write);
                if (end == StepEnd::Cancelled) return {Outcome::Cancelled};
                if (end == StepEnd::Stopped) return {Outcome::Stopped};
                // The block bar shows the block once its write step has ended, even when that step
                // failed.
                session.Blocks(block);
                if (Failed(state, end)) return {Outcome::WriteError, StepKind::Write};

                session.CommandText = kFlashFrame;
                end = step(session, state, StepKind::Flash);
                if (end == StepEnd::Cancelled) return {Outcome::Cancelled};
                if (end == StepEnd::Stopped) return {Outcome::Stopped};
                if (Failed(state, end)) return {Outcome::WriteError, StepKind::Flash};

                // The address advances only after the flash step, so on an error it names the
                // block that failed, which ReportStepError shows.
                state.WriteAddress += static_cast<std::uint32_t>(info.BlockSize);
            }
        }
        // Pages that were only erased count as written, each with its full page of bytes.
        ++result.PagesWritten;
        result.BytesWritten += pageBytes;
        // The gauge's total was set to PageCount by StartWrite.
        session.Gauge(result.PagesWritten);
    }
    return {Outcome::Done};
}

Outcome ReportStepError(Session& session, const WriteState& state, StepKind kind) {
    session.Attention();
    session.Play(Sound::Asterisk);
    session.Play(Sound::FailureTones);
    const std::string file = session.Image->FileName;
    session.Status(kStatusFilePrefix + image::FileNameOnly(file) + kStatusErrorSuffix);
    // The address of the failing block is shown as 6 hex digits.
    session.Show(TextsOf(kind).Error, MessageKind::Error, Sound::FailureTones,
                 TextsOf(kind).ErrorPrefix + HexDigits(state.WriteAddress, 6));
    session.Show(MessageId::PartialWrite, MessageKind::Warning, std::nullopt, kWarningIncomplete);
    return Outcome::WriteError;
}

}  // namespace

CommandResult DryRunWrite(Session& session) {
    // The same checks as a write; a refusal or a stop has already closed the port.
    if (const auto refused = CheckDevice(session)) return session.Finish(*refused);
    session.Line.Port.Close();
    return session.Finish(Outcome::WouldWrite);
}

CommandResult WriteFirmware(Session& session) {
    if (const auto refused = StartWrite(session)) return session.Finish(*refused);
    WriteState state;
    LoopEnd end{Outcome::Done};
    {
        // The fast time-outs apply only for the page loop; Restore runs before the reset sequence,
        // and the object also restores them when it ends if PageLoop throws.
        std::optional<FastPortTimeouts> timeouts;
        if (session.Options.Policy == ExchangePolicy::Fast) timeouts.emplace(session.Line.Port);
        end = PageLoop(session, state);
        if (timeouts) timeouts->Restore();
    }
    switch (end.outcome) {
        case Outcome::Done: {
            session.Phase(WritePhase::Complete);
            session.Attention();
            const ResetEnd reset = ResetSequence(session);
            // A stop during the reset ends the command with the port closed and no message.
            if (reset == ResetEnd::Stopped) return session.Finish(EndStopped(session));
            // The window says nothing of a reset that got no answer; the result keeps it.
            session.Result.ResetUnanswered = reset == ResetEnd::Unanswered;
            session.Play(Sound::Exclamation);
            platform::Clock& clock = session.Line.Clock;
            session.Status(kStatusWritten + clock.LongTimeOfDayText());
            session.Line.Port.Close();
            session.Show(MessageId::Written, MessageKind::Result, Sound::Exclamation,
                         kSuccessMessageStart + clock.LongTimeOfDayText() + kSuccessMessageEnd);
            session.Gauge(0);
            session.Blocks(0);
            return session.Finish(Outcome::Done);
        }
        case Outcome::WriteError: return session.Finish(ReportStepError(session, state, end.kind));
        // The loop leaves the port open on a stop, so EndStopped closes it here.
        case Outcome::Stopped: return session.Finish(EndStopped(session));
        // A cancel finishes here with no reset and no message.
        default: return session.Finish(end.outcome);
    }
}

}  // namespace protocol
