#pragma once
// The command line's fast write: the same identification, checks, frames and reply tests as the
// Write command, with exchanges that end as soon as a reply has come. An exchange waits for its
// reply at most the line time of the frame and of a reply at the port's rate, a margin, and 1 ms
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
#include <string>
#include <string_view>

#include "protocol/CommandContext.h"
#include "protocol/Outcome.h"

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
// first ";", or all that came when timeoutMs passed first (measured from before the send).
std::string FastExchange(const CommandContext& context, const std::string& frame, std::uint32_t timeoutMs);

// The write from identification to its end; every end has been reported to the user, as the
// Write command reports it.
Outcome FastWriteFirmware(const CommandContext& context);

}  // namespace protocol
