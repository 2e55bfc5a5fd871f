#include "tools/mtr508-flash/StationPort.h"

#include <cstdio>
#include <functional>

#include "platform/Clock.h"
#include "platform/CommApi.h"
#include "protocol/DeviceProbe.h"
#include "protocol/Exchanges.h"
#include "serial/TBComPort.h"
#include "tools/mtr508-flash/DeviceAttempt.h"
#include "tools/mtr508-flash/Diagnostics.h"
#include "tools/mtr508-flash/DeviceReport.h"
#include "tools/mtr508-flash/Interrupts.h"
#include "tools/mtr508-flash/SlotNews.h"
#include "tools/mtr508-flash/StationTally.h"
#include "tools/mtr508-flash/WorkerBeat.h"

namespace flash {
namespace {

// A station's word about its port: a result line, and the port's line of a worker's progress.
void Say(const Invocation& invocation, const std::string& text) {
    if (!invocation.Quiet) PrintResult(text);
    if (invocation.Worker && invocation.Progress == ProgressMode::Always) {
        std::fprintf(stderr, "progress: %s\n", text.c_str());
        std::fflush(stderr);
    }
}

// The attempt as the operator's board shows it.
BoardRecord BoardRecordOf(const Attempt& attempt) {
    BoardRecord record;
    record.Outcome = OutcomeOf(attempt.code, attempt.tag);
    record.Code = attempt.code;
    record.Tag = attempt.tag;
    record.Reason = attempt.reason;
    if (attempt.record.Identified) record.Description = TrimmedLines(attempt.record.Description, " ");
    record.Seconds = attempt.record.Seconds;
    record.Ended = UtcNow();
    return record;
}

}  // namespace

int PortLoop(const Invocation& invocation, const std::string& port) {
    PortTally tally;
    tally.Port = SlotName(invocation, 0);
    bool stopping = false;
    const auto stopIn = [&](WorkerPhase phase) {
        return [&stopping, phase] {
            Beat(phase);
            if (Interrupted()) stopping = true;
            return stopping;
        };
    };
    const std::function<bool()> stop = stopIn(WorkerPhase::Waiting);
    const std::function<bool()> stopLeaving = stopIn(WorkerPhase::Leaving);
    Beat(WorkerPhase::Waiting);
    // The probes' own port, on the line the writes use.
    serial::TBComPort probePort(platform::SystemCommApi());
    protocol::SetCommandTimeouts(probePort);
    const protocol::PortLine probe{probePort, port, RateIndex(invocation.Baud), platform::RealClock()};

    // Every device, written, refused or failed, is waited for to go before the next one: the
    // loop ends only with --count devices written, or a stop. A refused or failed device does not
    // use the count up.
    bool leaving = invocation.AfterDevice;
    for (int done = 0; invocation.Count == 0 || done < invocation.Count;) {
        if (invocation.Wait) {
            if (leaving) {
                Say(invocation, "waiting for the device to be taken away");
                if (!protocol::WaitUntilGone(probe, stopLeaving)) break;
            }
            SayWaiting();
            Say(invocation, "waiting for a device");
            if (!protocol::WaitForDevice(probe, stop)) break;
        }
        SayPercent(0);
        const Attempt attempt = RunAttempt(invocation, port, nullptr);
        tally.Add(attempt.code, attempt.record.Seconds);
        // Recorded (the attempt's record is appended): the station learns the port's figures so far,
        // the attempt's outcome, and that no device is touched (a worker that dies from here on
        // leaves no attempt unrecorded).
        if (invocation.Worker) PrintResult(TallyLine(tally));
        SayRecord(BoardRecordOf(attempt));
        Beat(WorkerPhase::Leaving);
        if (attempt.record.Phase == protocol::WritePhase::Complete &&
            (attempt.code == kExitDone || attempt.code == kExitUnrecorded)) {
            ++done;
        }
        if (!invocation.Wait || attempt.interrupted || stopLeaving()) break;
        leaving = true;
    }
    if (invocation.Worker) {
        PrintResult(TallyLine(tally));
    } else {
        PrintStationSummary({tally});
    }
    return tally.ExitCode;
}

}  // namespace flash
