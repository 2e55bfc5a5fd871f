#pragma once
// The command line's fast write: the same identification, checks, frames and reply tests as the
// Write command, with exchanges that end as soon as a reply has come. Before each frame the input
// that waits is thrown away, so that a late answer to an earlier attempt cannot acknowledge it;
// an exchange waits for its reply at most the line time of the frame and of a reply at the port's
// rate, a margin, and 1 ms more for each failed attempt of its kind so far. Pages whose image
// bytes are all FF are only erased. The limits of attempts and failures are the Write command's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/CommandContext.h"
#include "protocol/Outcome.h"

namespace protocol {

// What a reply may take beyond the line time of the frame and of the reply, in ms.
inline constexpr std::uint32_t kFastReplyMargin = 25;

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
