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

extern "C" void OnInterruptSignal(int) {
    interruptSeen = 1;
}

// Windows: Ctrl+C, Ctrl+Break and the console's closing.
bool OnConsoleEvent(bool) {
    interruptSeen = 1;
    return true;
}

void OnStopRequest() {
    interruptSeen = 1;
}

}  // namespace

void CatchInterrupt() {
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
