#include "tools/mtr508-flash/Interrupts.h"

#include <csignal>

namespace flash {
namespace {

volatile std::sig_atomic_t interruptSeen = 0;
volatile std::sig_atomic_t secondInterruptEnds = 1;

extern "C" void OnInterruptSignal(int signal) {
    interruptSeen = 1;
    // A second Ctrl+C ends the program at once; the other signals keep asking for a stop.
    if (signal == SIGINT && secondInterruptEnds) std::signal(SIGINT, SIG_DFL);
}

}  // namespace

void CatchInterrupt(bool secondEnds) {
    secondInterruptEnds = secondEnds ? 1 : 0;
    std::signal(SIGINT, OnInterruptSignal);
    std::signal(SIGTERM, OnInterruptSignal);
#ifdef SIGHUP
    std::signal(SIGHUP, OnInterruptSignal);
#endif
}

bool Interrupted() {
    if (!interruptSeen) return false;
    interruptSeen = 0;
    return true;
}

void IgnoreBrokenPipe() {
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

}  // namespace flash
