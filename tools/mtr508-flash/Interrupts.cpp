#include "tools/mtr508-flash/Interrupts.h"

#include <atomic>
#include <csignal>

#include "platform/ConsoleEvents.h"
#include "platform/WorkerProcesses.h"

namespace flash {
namespace {

// Set from signal handlers and from other threads (Windows's console events, a worker's stop).
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> interruptSeen{0};
std::atomic<int> secondInterruptEnds{1};
std::atomic<int> consoleInterrupts{0};

extern "C" void OnInterruptSignal(int signal) {
    interruptSeen = 1;
    // A second Ctrl+C ends the program at once; the other signals keep asking for a stop.
    if (signal == SIGINT && secondInterruptEnds) std::signal(SIGINT, SIG_DFL);
}

// Windows: Ctrl+C and Ctrl+Break as SIGINT, the console's closing as SIGTERM.
bool OnConsoleEvent(bool close) {
    if (!close && consoleInterrupts++ > 0 && secondInterruptEnds) return false;
    interruptSeen = 1;
    return true;
}

void OnStopRequest() {
    interruptSeen = 1;
}

}  // namespace

void CatchInterrupt(bool secondEnds) {
    secondInterruptEnds = secondEnds ? 1 : 0;
    if (!platform::CatchConsoleEvents(OnConsoleEvent)) std::signal(SIGINT, OnInterruptSignal);
    std::signal(SIGTERM, OnInterruptSignal);
#ifdef SIGHUP
    std::signal(SIGHUP, OnInterruptSignal);
#endif
}

void CatchStationStop() {
    platform::WatchStopRequest(OnStopRequest);
}

bool Interrupted() {
    return interruptSeen.exchange(0) != 0;
}

void IgnoreBrokenPipe() {
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

void IgnoreFileSizeLimit() {
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

}  // namespace flash
