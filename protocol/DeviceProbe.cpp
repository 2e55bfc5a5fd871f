#include "protocol/DeviceProbe.h"

#include <string>

#include "protocol/CommandFrame.h"
#include "protocol/DeviceInfo.h"
#include "protocol/Exchanges.h"
#include "serial/EComPort.h"

namespace protocol {
namespace {

constexpr int kWakeUps = 5;

Presence Probe(const PortLine& line) {
    for (int i = 0; i < kWakeUps; ++i) {
        Send(line, kWakeUpString);
        line.Clock.Sleep(50);
    }
    Send(line, kIdentifyFrame);
    line.Clock.Sleep(100);
    const std::string reply = Read(line, kIdentifyReplyLimit);
    return ReplyCodeOf(reply) == kIdentifyReplyCode ? Presence::Answered : Presence::Silent;
}

}  // namespace

Presence ProbeDevice(const PortLine& line) {
    Presence presence = Presence::NoPort;
    try {
        OpenLine(line);
        presence = Probe(line);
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
    int silent = 0;
    for (;;) {
        if (stop && stop()) return false;
        switch (ProbeDevice(line)) {
            case Presence::NoPort: return true;
            case Presence::Silent:
                if (++silent >= kSilentProbesUntilGone) return true;
                break;
            case Presence::Busy:  // the port taken by another program: no sign that the device went
            case Presence::Answered: silent = 0; break;
        }
        line.Clock.Sleep(kProbePauseMs);
    }
}

}  // namespace protocol
