#include "protocol/DeviceProbe.h"

#include <string>

#include "protocol/CommandFrame.h"
#include "protocol/DeviceInfo.h"
#include "protocol/Exchanges.h"
#include "serial/EComPort.h"

namespace protocol {
namespace {

constexpr int kWakeUps = 5;

Presence Probe(const PortLine& line, int tries) {
    for (int i = 0; i < kWakeUps; ++i) {
        Send(line, kWakeUpString);
        line.Clock.Sleep(50);
    }
    for (int i = 0; i < tries; ++i) {
        Send(line, kIdentifyFrame);
        line.Clock.Sleep(100);
        const std::string reply = Read(line, kIdentifyReplyLimit);
        if (ReplyCodeOf(reply) == kIdentifyReplyCode) return Presence::Answered;
    }
    return Presence::Silent;
}

}  // namespace

Presence ProbeDevice(const PortLine& line, int tries) {
    Presence presence = Presence::NoPort;
    try {
        OpenLine(line);
        presence = Probe(line, tries);
    } catch (const serial::EComPort& error) {
        // Held by another program, the port is still there; missing or lost, it is not.
        presence = std::string(error.what()) == serial::kPortInUseMessage ? Presence::Busy : Presence::NoPort;
    }
    try {
        line.Port.Close();
    } catch (const serial::EComPort&) {
        // A port lost under the probe may fail to close; it is gone either way.
    }
    return presence;
}

bool WaitForDevice(const PortLine& line, const std::function<bool()>& stop) {
    for (;;) {
        if (stop && stop()) return false;
        if (ProbeDevice(line) == Presence::Answered) return true;
        line.Clock.Sleep(kProbePauseMs);
    }
}

bool WaitUntilGone(const PortLine& line, const std::function<bool()>& stop) {
    constexpr std::int64_t kLimit = std::int64_t{kSilenceUntilGoneMs} * 1000;
    std::int64_t heard = line.Clock.NowMicroseconds();
    for (;;) {
        if (stop && stop()) return false;
        const Presence presence = ProbeDevice(line, kGoneProbeTries);
        const std::int64_t now = line.Clock.NowMicroseconds();
        switch (presence) {
            case Presence::NoPort: return true;
            case Presence::Silent:
                if (now - heard >= kLimit) return true;
                break;
            case Presence::Busy:  // the port taken by another program: no sign that the device went
            case Presence::Answered: heard = now; break;
        }
        line.Clock.Sleep(kProbePauseMs);
    }
}

}  // namespace protocol
