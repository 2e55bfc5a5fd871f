#include "protocol/IdentifyDevice.h"

#include <algorithm>

#include "platform/CodePage1251.h"
#include "protocol/CommandFrame.h"
#include "protocol/Description.h"
#include "protocol/Exchanges.h"
#include "protocol/FastWrite.h"
#include "protocol/StopRequest.h"

namespace protocol {
namespace {

constexpr int kWakeUps = 5;
constexpr int kIdentifyTries = 5;
// The Write command's waits for the identify and the describe replies, in ms.
constexpr std::uint32_t kIdentifyWaitMs = 100;
constexpr std::uint32_t kDescribeWaitMs = 1000;
// The longest the Write command's read of the describe reply takes, with the window's time-outs
// of 1 ms a character and 1 ms.
constexpr std::uint32_t kDescribeReadMs = kDescribeReplyLimit + 1;

// Under the fast policy, how long the describe frame waits for the first character of its reply
// before it goes again, in ms: the identify frame's own wait.
constexpr std::uint32_t kDescribeResendMs = 100;

// The displays and texts that a refused identification leaves.
void ClearAfterRefusal(Session& session) {
    session.Status(kStatusReadyToWrite);
    session.Gauge(0);
    session.Description("");
}

// The identify or describe exchange: the frame, the gauge's step, the wait for the reply and the
// reply (at most limit characters). The specified policy waits waitMs and reads what came; the
// fast one ends at the reply (a text's reply once the line is quiet after it). Nothing when the
// stop came meanwhile.
std::optional<std::string> Ask(Session& session, const char* frame, int gaugeStep, std::int64_t& gauge,
                               std::uint32_t waitMs, int limit, bool textReply) {
    if (session.Options.Policy == ExchangePolicy::Fast) {
        // The reply's code is the frame's own with 8 for 0: k82 to k02, k83 to k03.
        const std::string replyStart = std::string("k8") + frame[2];
        // The describe frame goes again while nothing answers it, within its wait: a device
        // still busy with the identify frame loses it, or keeps every one and answers each at
        // once when free (FastReply keeps the first answer). The identify frame has tries of its
        // own.
        const std::uint32_t resendMs = textReply ? kDescribeResendMs : 0;
        auto reply = FastReply(session.Line, frame, replyStart, waitMs, resendMs, limit, textReply,
                               session.Stop.Requested);
        if (reply) session.Gauge(gauge += gaugeStep);
        return reply;
    }
    Send(session.Line, frame);
    session.Gauge(gauge += gaugeStep);
    if (WaitUnlessStopped(session, waitMs)) return std::nullopt;
    return Read(session.Line, limit);
}

}  // namespace

Outcome IdentifyDevice(Session& session, IdentifyVariant variant) {
    const PortLine& line = session.Line;
    if (variant == IdentifyVariant::Identify) session.Play(Sound::Question);

    OpenLine(line);

    session.Blocks(0);
    const int zero[3] = {0, 0, 0};
    session.Delays(zero);
    session.Gauge(0, 100);

    std::int64_t gauge = 0;
    for (int i = 0; i < kWakeUps; ++i) {
        Send(line, kWakeUpString);
        session.Gauge(gauge += 10);
        if (WaitUnlessStopped(session, 50)) return EndStopped(session);
    }

    // The one point of identification at which the user's keys and clicks are handled.
    session.Pump();

    std::int64_t identifyAskedUs = 0;
    for (int i = 0; i < kIdentifyTries; ++i) {
        identifyAskedUs = line.Clock.NowMicroseconds();
        auto reply = Ask(session, kIdentifyFrame, 10, gauge, kIdentifyWaitMs, kIdentifyReplyLimit, false);
        if (!reply) return EndStopped(session);
        session.InfoReply = std::move(*reply);
        if (!session.InfoReply.empty() && session.InfoReply.back() == ';') break;
    }
    session.ReplyCode = ReplyCodeOf(session.InfoReply);

    session.Attention();

    if (session.ReplyCode != kIdentifyReplyCode) {
        session.Play(Sound::Hand);
        ClearAfterRefusal(session);
        line.Port.Close();
        session.Show(MessageId::NotFound, MessageKind::Error, Sound::Hand,
                     variant == IdentifyVariant::Identify ? kNotFoundIdentifyMessage : kNotFoundWriteMessage);
        return Outcome::DeviceNotFound;
    }

    session.Info = DecodeDeviceInfo(session.InfoReply);
    session.Result.Identified = true;
    session.Result.Device = session.Info;
    session.Observer.DeviceFound(session.Info);

    if (session.Info.LoaderVersion != kSupportedLoaderVersion) {
        session.Play(Sound::Asterisk);
        ClearAfterRefusal(session);
        session.Show(MessageId::LoaderRefused, MessageKind::Error, Sound::Asterisk,
                     platform::Cp1251ToUtf8(session.Info.LoaderVersion) + kUnknownLoaderSuffix);
        return Outcome::LoaderRefused;
    }

    session.Description("");
    // Under the fast policy the describe reply may come as late as the Write command's exchange
    // takes it: its wait and its read (whose first character may come as late as the read's
    // time-out), and what the identify reply left of its wait. A device still busy with the
    // identify frame answers late, and is identified by both policies alike.
    std::uint32_t describeWaitMs = kDescribeWaitMs;
    if (session.Options.Policy == ExchangePolicy::Fast) {
        const std::int64_t spentMs = (line.Clock.NowMicroseconds() - identifyAskedUs) / 1000;
        describeWaitMs += kDescribeReadMs +
            static_cast<std::uint32_t>(std::clamp<std::int64_t>(kIdentifyWaitMs - spentMs, 0, kIdentifyWaitMs));
    }
    auto description = Ask(session, kDescribeFrame, 20, gauge, describeWaitMs, kDescribeReplyLimit, true);
    if (!description) return EndStopped(session);
    session.InfoReply = std::move(*description);
    session.Gauge(0);
    session.Description(DescriptionMemoText(
        session.InfoReply, variant == IdentifyVariant::Identify ? kNoDescriptionIdentify : kNoDescriptionWrite));
    return Outcome::Identified;
}

CommandResult IdentifyCommand(Session& session) {
    const Outcome outcome = IdentifyDevice(session, IdentifyVariant::Identify);
    if (outcome != Outcome::Identified) return session.Finish(outcome);

    session.Play(Sound::Asterisk);
    session.Show(MessageId::Identified, MessageKind::Result, Sound::Asterisk,
                 kIdentifiedPrefix + session.Result.Description);
    session.Show(MessageId::OpenHex, MessageKind::Prompt, std::nullopt, kOpenHexMessage);
    session.Status(kStatusOpenHex);
    return session.Finish(Outcome::Identified);
}

}  // namespace protocol
