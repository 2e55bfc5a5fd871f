/*
 * Each method records what it reports in the result or the bars and also tells the observer, so a
 * result read after an error still shows the last state reported. Gauge and Blocks share one
 * Progress, and each call sends it whole.
 */
#include "protocol/Session.h"

namespace protocol {

Session::Session(PortLine line, CommandObserver& observer, StopRequest stop, CommandOptions options,
                 const FirmwareImage* image)
    : Line(std::move(line)), Observer(observer), Stop(stop), Options(options), Image(image) {
    // The start is taken when the session is made, so the command's time includes identification.
    Result.StartedUs = Line.Clock.NowMicroseconds();
}

void Session::Description(const std::string& text) {
    Result.Description = text;
    Observer.Description(text);
}

void Session::Log(std::string_view verb, std::string_view frame) {
    ++Result.Exchanges;
    Observer.LogLine(verb, frame);
}

void Session::Show(MessageId id, MessageKind kind, std::optional<Sound> sound, std::string text) {
    Result.LastMessage = id;
    Observer.Shown({id, kind, sound, std::move(text)});
}

void Session::Delays(const int (&delays)[3]) {
    for (int i = 0; i < 3; ++i) Result.Delays[i] = delays[i];
    Observer.Delays(delays);
}

void Session::Phase(WritePhase phase) {
    Result.Phase = phase;
    Observer.PhaseChanged(phase);
}

// A total that is left out keeps the last one given: Gauge(0, 100) then Gauge(10) reports 10 of
// 100.
void Session::Gauge(std::int64_t value, std::optional<std::int64_t> of) {
    if (of) bars_.Of = *of;
    bars_.Value = value;
    Observer.Progressed(bars_);
}

void Session::Blocks(int block, std::optional<int> of) {
    if (of) bars_.Blocks = *of;
    bars_.Block = block;
    Observer.Progressed(bars_);
}

CommandResult Session::Finish(Outcome outcome) {
    Result.Outcome = outcome;
    Result.EndedUs = Line.Clock.NowMicroseconds();
    return Result;
}

}  // namespace protocol
