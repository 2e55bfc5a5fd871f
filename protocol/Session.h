#pragma once
// One device command as it runs: what it was given (the line, the observer, the options, the
// stop, the image), the exchange's state, and the result it builds. The commands report through
// the session, which tells the observer and keeps the result up to date, so that a front end
// that catches an error still reads how far the command went.
#include <cstdint>
#include <optional>
#include <string>

#include "protocol/CommandObserver.h"
#include "protocol/CommandOptions.h"
#include "protocol/CommandResult.h"
#include "protocol/DeviceInfo.h"
#include "protocol/PortLine.h"
#include "protocol/StopRequest.h"

namespace protocol {

// The image a write sends: hex digit pairs, one past the highest address its firmware places,
// and the file it came from (named in the write's error status; empty for the built-in one).
struct FirmwareImage {
    const std::string& Hex;
    std::uint64_t End = 0;
    std::string FileName;
};

class Session {
public:
    Session(PortLine line, CommandObserver& observer, StopRequest stop, CommandOptions options = {},
            const FirmwareImage* image = nullptr);

    PortLine Line;
    CommandObserver& Observer;
    StopRequest Stop;
    CommandOptions Options;
    const FirmwareImage* Image;

    // The exchange's state: the last identify or describe reply and its code, the last short
    // reply, the frame of the running step.
    DeviceInfo Info;
    std::string InfoReply;
    std::string ReplyCode;
    std::string ReplyText;
    std::string CommandText;

    CommandResult Result;

    void Pump() { Observer.Pump(); }
    void Attention() { Observer.Attention(); }
    void Status(const std::string& text) { Observer.Status(text); }
    // The device's description; the result keeps the last one shown before the pages began.
    void Description(const std::string& text);
    void Log(std::string_view verb, std::string_view frame);
    void Play(Sound sound) { Observer.Sounded(sound); }
    void Show(MessageId id, MessageKind kind, std::optional<Sound> sound, std::string text);
    void Delays(const int (&delays)[3]);
    void Phase(WritePhase phase);
    // The bars: the gauge at value (of of, when given) and the block bar.
    void Gauge(std::int64_t value, std::optional<std::int64_t> of = std::nullopt);
    void Blocks(int block, std::optional<int> of = std::nullopt);
    const Progress& Bars() const { return bars_; }

    // The result, its outcome set and its end time taken.
    CommandResult Finish(Outcome outcome);

private:
    Progress bars_;
};

}  // namespace protocol
