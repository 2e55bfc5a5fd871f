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

// Pause between two probes, and the probes in a row without an answer after which a device
// that answered before counts as gone.
inline constexpr std::uint32_t kProbePauseMs = 200;
inline constexpr int kSilentProbesUntilGone = 3;

// Opens the line's port, wakes the device up, sends the identify command once and
// reads its reply, and closes the port again.
Presence ProbeDevice(const PortLine& line);

// Probes until a device answers (true), or until stop() returns true between probes (false).
bool WaitForDevice(const PortLine& line, const std::function<bool()>& stop);

// Probes until the device is gone (true): its port is missing, or kSilentProbesUntilGone probes
// in a row went unanswered (a port held by another program counts as an answer, not a silence);
// or until stop() returns true between probes (false).
bool WaitUntilGone(const PortLine& line, const std::function<bool()>& stop);

}  // namespace protocol
