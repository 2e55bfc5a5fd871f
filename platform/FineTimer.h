#pragma once
// While one of these lives, the system's timers (sleeps, waits and the serial driver's time-outs)
// run at a 1 ms resolution where the system lets a program ask for that (Windows, whose default is
// the clock tick of 15.6 ms); elsewhere it does nothing. Scopes may nest.
namespace platform {

class FineTimer {
public:
    FineTimer();
    ~FineTimer();
    FineTimer(const FineTimer&) = delete;
    FineTimer& operator=(const FineTimer&) = delete;

private:
    [[maybe_unused]] bool granted_ = false;  // the request was granted (Windows only)
};

}  // namespace platform
