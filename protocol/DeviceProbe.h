#pragma once
// Looking for a device without a word to the user: a production station's wait for the next
// device on its port, and for the device just written to go. A probe is the wake-up exchange and
// one identify exchange, never the description with its long wait; it shows no message, makes no
// sound and changes no control.
#include <cstdint>
#include <functional>

#include "protocol/PortLine.h"

namespace protocol {

enum class Presence {
    NoPort,    // the port is missing, or was lost during the probe (an adapter unplugged)
    Busy,      // another program holds the port: its device may be there
    Silent,    // the port is there, no bootloader answered
    Answered,  // a bootloader answered the identify command
};

// Pause between two probes.
inline constexpr std::uint32_t kProbePauseMs = 200;
// How long a device that answered before must answer nothing to count as gone, and how many
// times a probe sends the identify command while it waits for that (a lost answer is no
// silence: on a noisy line one probe in a few loses its answer).
inline constexpr std::uint32_t kSilenceUntilGoneMs = 2000;
inline constexpr int kGoneProbeTries = 3;

// Opens the line's port, wakes the device up, sends the identify command and reads its reply,
// up to tries times until one is answered, and closes the port again.
Presence ProbeDevice(const PortLine& line, int tries = 1);

// Probes until a device answers (true), or until stop() returns true between probes (false).
bool WaitForDevice(const PortLine& line, const std::function<bool()>& stop);

// Probes (kGoneProbeTries tries each) until the device is gone (true): its port is missing, or
// it has answered nothing for kSilenceUntilGoneMs since the wait began or its last answer (a port
// held by another program counts as an answer, not a silence); or until stop() returns true
// between probes (false).
bool WaitUntilGone(const PortLine& line, const std::function<bool()>& stop);

}  // namespace protocol
