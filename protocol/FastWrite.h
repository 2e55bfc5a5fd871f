#pragma once
// The fast exchange policy of the Write command (the command line's --fast): the same
// identification, checks, frames and reply tests, with exchanges that end as soon as a reply has
// come. Identification keeps its wake-ups and their waits; its identify and describe exchanges
// take at most what the Write command's take (FastReply). A page loop exchange waits for its reply at
// most the line time of the frame and of a reply at the port's rate, a margin, and 1 ms
// more for each failed attempt of its kind so far; a write may take the frame's line time at the
// port's rate and the margin. Before each frame the input that waits is thrown away. An answer
// that comes after its attempt has given up may still arrive while a later attempt waits: when a
// step needed more than one attempt, the answer that ended it may be one to an earlier attempt of
// the same frame, with the answers to the later attempts still on their way. Before the next
// frame the line is then left until it has been quiet for as long as the step took and its
// time-out more, what comes meanwhile thrown away; so an answer acknowledges the frame of its own
// step, unless the device answers later than that. Pages whose image bytes are all FF are only
// erased. The limits of attempts and failures are the Write command's.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/PortLine.h"
#include "serial/TBComPort.h"

namespace protocol {

// What a reply may take beyond the line time of the frame and of the reply, in ms.
inline constexpr std::uint32_t kFastReplyMargin = 25;

// The line time of a character at baudRate bits per second (10 bits a character), in whole ms
// rounded up; 1 when the rate is not known.
std::uint32_t FastCharacterMs(std::uint32_t baudRate);

// The longest an exchange of a frame of frameLength characters waits for its reply at
// baudRate bits per second (10 bits a character), in ms, when its kind has failed
// failures times so far.
std::uint32_t FastReplyTimeout(std::size_t frameLength, std::uint32_t baudRate, int failures);

// True when the image (hex digit pairs) holds only FF from address for bytes bytes.
bool ImageBlank(std::string_view image, std::uint32_t address, std::size_t bytes);

// Discards the input that waits, sends frame, and returns what came back up to and including the
// first ";", or all that came when timeoutMs passed first (measured from before the send). stop,
// when set, is asked at least every kStopSliceMs: what came so far is returned when it came.
std::string FastExchange(const PortLine& line, const std::string& frame, std::uint32_t timeoutMs,
                         const std::function<bool()>& stop = {});

// Identification's exchange under the fast policy: discards the input that waits, sends frame and
// reads at most limit characters until the first ";" of a reply that begins with replyStart (whole
// replies of other commands that come first, late answers to earlier exchanges, are thrown away;
// with untilQuiet, until the line has then
// been quiet for kFastReplyMargin: a describe reply's text may hold a ";"), or until waitMs have
// passed, the Write command's wait for the reply. stop, when set, is asked at least every
// kStopSliceMs: nothing is returned when it came.
// When resendMs is not 0 and nothing has come resendMs after a send, the frame is sent again; a
// device that kept the frames it heard meanwhile answers each, and the first whole answer (up to
// the ";" before the next replyStart) is returned.
std::optional<std::string> FastReply(const PortLine& line, const std::string& frame, std::string_view replyStart,
                                     std::uint32_t waitMs, std::uint32_t resendMs, int limit, bool untilQuiet,
                                     const std::function<bool()>& stop);

// The port's time-outs while the fast policy runs: reads return what has arrived at once, or else
// wait for the first character at most the read total constant; a write may take the line time
// of its characters at the port's rate (rounded up to whole ms a character) and the reply margin.
// The port's own time-outs come back with Restore or when this ends.
class FastPortTimeouts {
public:
    explicit FastPortTimeouts(serial::TBComPort& port);
    ~FastPortTimeouts();
    FastPortTimeouts(const FastPortTimeouts&) = delete;
    FastPortTimeouts& operator=(const FastPortTimeouts&) = delete;

    void Restore();

private:
    serial::TBComPort& port_;
    std::int32_t saved_[5];
    bool restored_ = false;
};

}  // namespace protocol
