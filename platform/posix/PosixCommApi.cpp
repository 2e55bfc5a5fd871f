// The comm calls over a terminal device: the Windows semantics that the serial port component
// expects, on Linux. Transfers run to their end inside ReadFile and WriteFile (the descriptor is
// non-blocking, the waits are ppoll against deadlines on CLOCK_MONOTONIC, so a 1 ms interval is
// kept to the microsecond), and report completion through the caller's event at once. The event
// wait is truly overlapped: a watcher thread per open device completes it, and a change of the
// event mask or the close ends it at once. Events are eventfds.
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/CommApi.h"
#include "platform/CompletionBlock.h"
#include "platform/posix/LowLatency.h"
#include "platform/posix/TtyLineSettings.h"

namespace platform {

namespace {

// Error codes with Win32 numbering, stored through Fail for LastError to report.
constexpr std::uint32_t kErrorInvalidHandle = 6;
constexpr std::uint32_t kErrorGenFailure = 31;
constexpr std::uint32_t kErrorInvalidParameter = 87;
constexpr std::uint32_t kErrorDeviceNotConnected = 1167;
// kMaximum is the all-ones value that ReadFile's special timeout cases test for; kNever is the
// deadline meaning no limit, which PollUntil turns into an unbounded ppoll.
constexpr std::uint32_t kMaximum = 0xFFFFFFFFu;
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
// While read characters wait unread, the watcher looks for new ones this often.
constexpr std::int64_t kWaitingInputRecheckNs = 2'000'000;

// Per thread: a failure on one thread does not overwrite the error another thread is about to
// read.
thread_local std::uint32_t lastError = 0;

// Records the error and returns false, so a call can end with return Fail(code), or with ok ||
// Fail(code) to keep a true result.
bool Fail(std::uint32_t error) {
    lastError = error;
    return false;
}

// Every deadline here is on this monotonic scale, so wall-clock changes do not shorten or stretch
// a wait.
std::int64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

// ppoll until the deadline (kNever: no limit). Returns ppoll's result.
int PollUntil(pollfd* fds, nfds_t count, std::int64_t deadline) {
    // The time left is recomputed each round, so an interrupted ppoll resumes with only what
    // remains; a deadline already past gives a zero timeout, which checks once and returns.
    for (;;) {
        timespec timeout{};
        timespec* limit = nullptr;
        if (deadline != kNever) {
            const std::int64_t left = std::max<std::int64_t>(0, deadline - NowNs());
            timeout.tv_sec = left / 1'000'000'000;
            timeout.tv_nsec = left % 1'000'000'000;
            limit = &timeout;
        }
        const int result = ppoll(fds, count, limit, nullptr);
        if (result >= 0 || errno != EINTR) return result;
    }
}

// An eventfd; it stays open while a wait still holds it, even after CloseEvent.
struct Event {
    // manualReset decides what a wait does with the signal: a manual event stays signalled, an
    // automatic one is taken by the wait that sees it.
    Event(int descriptor, bool manual) : fd(descriptor), manualReset(manual) {}
    ~Event() { close(fd); }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    int fd;
    bool manualReset;
};

// Signals before a wait add up in the counter, but one read takes them all, so they act as one.
void Signal(const Event& event) {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(event.fd, &one, sizeof one);
}

// Takes the signal; false when there was none.
bool Consume(const Event& event) {
    // A non-blocking eventfd read returns the whole counter and resets it to zero, or fails with
    // EAGAIN when it is zero.
    std::uint64_t value = 0;
    return read(event.fd, &value, sizeof value) == sizeof value;
}

// One open port, shared through shared_ptr so a call that found it keeps it alive after
// CloseHandle removes it from the table; mutex guards the event-wait state between calling threads
// and the watcher.
struct Device {
    int fd = -1;
    // Wake writes here to end the watcher's ppoll when the mask, the wait or txEmptyDue changes.
    int wakeFd = -1;
    std::mutex mutex;
    CommTimeouts timeouts;
    std::uint32_t eventMask = 0;
    // Set together by WaitCommEvent and cleared together by EndEventWait; a non-null waitBlock
    // means an event wait is pending, and only one may be.
    std::uint32_t* waitMask = nullptr;
    Overlapped* waitBlock = nullptr;
    // ReadFile and PurgeComm lower it, so characters arriving after a read are announced again.
    std::uint32_t reportedInput = 0;  // characters already announced by EV_RXCHAR
    // Set by a WriteFile that finished while the mask holds kEvTxEmpty; the watcher turns it into
    // that event at a pending wait.
    bool txEmptyDue = false;
    // Once set it stays set: it stops EV_RXCHAR watching and ClearCommError reports it as kCeIoe.
    bool hungUp = false;
    bool stopping = false;
    bool lowLatencySet = false;  // turned on at open, to be turned off at close
    // The driver's error counters at open or at the last ClearCommError, the baseline that changes
    // are measured against; without TIOCGICOUNT haveCounters is false and no counter flags are
    // reported.
    serial_icounter_struct counters{};
    bool haveCounters = false;
    std::thread watcher;

    // Copies the timeouts under the lock, so a transfer uses one whole set even while
    // SetCommTimeouts runs.
    CommTimeouts Timeouts() {
        std::lock_guard lock(mutex);
        return timeouts;
    }
};

// Bytes in the driver's receive queue; a failing ioctl reads as 0.
std::uint32_t InputWaiting(int fd) {
    int count = 0;
    return ioctl(fd, FIONREAD, &count) == 0 && count > 0 ? static_cast<std::uint32_t>(count) : 0u;
}

// Bytes written but not yet sent by the driver; a failing ioctl reads as 0.
std::uint32_t OutputWaiting(int fd) {
    int count = 0;
    return ioctl(fd, TIOCOUTQ, &count) == 0 && count > 0 ? static_cast<std::uint32_t>(count) : 0u;
}

// A modem-line call that a device without modem lines (a pseudo-terminal) refuses counts as
// done, and so does one on a line that has hung up (EIO): there is nothing left to drive.
bool ModemCall(int fd, unsigned long request, int* bits) {
    if (ioctl(fd, request, bits) == 0) return true;
    return errno == ENOTTY || errno == EINVAL || errno == EIO;
}

// Emptying a queue of a line that has hung up has nothing to do.
bool Flush(int fd, int queue) {
    return tcflush(fd, queue) == 0 || errno == EIO;
}

class PosixCommApi final : public CommApi {
public:
    // A program that ends with a port still open: stop the watchers before they go.
    ~PosixCommApi() override {
        // Handles are collected first and closed afterwards, because CloseHandle takes tableMutex_
        // itself.
        std::vector<CommHandle> open;
        {
            std::lock_guard lock(tableMutex_);
            for (const auto& entry : devices_) open.push_back(entry.first);
        }
        for (CommHandle handle : open) CloseHandle(handle);
    }

    std::uint32_t LastError() override { return lastError; }

    CommHandle OpenDevice(const std::string& path) override {
        std::string device = path;
        // A Windows device name is accepted: \\.\ttyUSB0 and ttyUSB0 both become /dev/ttyUSB0,
        // while a path with a slash is used as given.
        if (device.rfind("\\\\.\\", 0) == 0) device.erase(0, 4);
        if (device.find('/') == std::string::npos) device = "/dev/" + device;
        // O_NONBLOCK makes reads and writes return EAGAIN instead of waiting, so every wait goes
        // through ppoll with a deadline; O_NOCTTY keeps the port from becoming the controlling
        // terminal.
        const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            // A missing device becomes file-not-found, a busy or forbidden one access-denied,
            // anything else a general failure.
            switch (errno) {
                case ENOENT: case ENOTDIR: case ENXIO: case ENODEV: lastError = kErrorFileNotFound; break;
                case EBUSY: case EACCES: case EPERM: lastError = kErrorAccessDenied; break;
                default: lastError = kErrorGenFailure; break;
            }
            return kInvalidCommHandle;
        }
        // Exclusive use: TIOCEXCL keeps other programs out, the lock also keeps out a second
        // open as root (which TIOCEXCL lets through).
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            lastError = kErrorAccessDenied;
            return kInvalidCommHandle;
        }
        ioctl(fd, TIOCEXCL);
        auto device_ = std::make_shared<Device>();
        device_->fd = fd;
        // Remembered so that close turns low latency off only when this open turned it on.
        device_->lowLatencySet = posix::RequestLowLatency(fd);
        device_->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        serial_icounter_struct counters{};
        // The baseline for ClearCommError: errors counted before the open are not reported.
        device_->haveCounters = ioctl(fd, TIOCGICOUNT, &counters) == 0;
        device_->counters = counters;
        // The watcher gets a raw pointer: CloseHandle holds a shared_ptr while it joins the
        // thread, so the Device outlives it.
        Device* raw = device_.get();
        device_->watcher = std::thread([this, raw] { Watch(*raw); });
        std::lock_guard lock(tableMutex_);
        const CommHandle handle = nextHandle_++;
        devices_[handle] = std::move(device_);
        return handle;
    }

    bool CloseHandle(CommHandle handle) override {
        std::shared_ptr<Device> device;
        {
            std::lock_guard lock(tableMutex_);
            auto it = devices_.find(handle);
            // An unknown or already closed handle fails with invalid-handle.
            if (it == devices_.end()) return Fail(kErrorInvalidHandle);
            device = std::move(it->second);
            devices_.erase(it);
        }
        {
            std::lock_guard lock(device->mutex);
            // Setting stopping and aborting the pending wait under one lock means the watcher
            // either sees stopping or finds no wait left to complete.
            device->stopping = true;
            EndEventWait(*device, kErrorOperationAborted);
        }
        // The watcher wakes, sees stopping and returns; join waits for that before the descriptors
        // close, so it never polls a closed fd.
        Wake(*device);
        device->watcher.join();
        // A device that is gone takes its setting with it.
        if (device->lowLatencySet) posix::ReleaseLowLatency(device->fd);
        ioctl(device->fd, TIOCNXCL);
        close(device->fd);
        close(device->wakeFd);
        return true;
    }

    bool SetupComm(CommHandle handle, std::uint32_t, std::uint32_t) override {
        // The terminal driver's queues have a fixed size; the call checks that this is a terminal.
        auto device = Find(handle);
        if (!device) return false;
        termios t{};
        // tcgetattr fails on anything that is not a terminal, which becomes not-supported.
        return tcgetattr(device->fd, &t) == 0 || Fail(kErrorNotSupported);
    }

    bool SetCommState(CommHandle handle, const Dcb& dcb) override {
        auto device = Find(handle);
        if (!device) return false;
        if (!posix::ApplyTtyLineSettings(device->fd, dcb)) return Fail(kErrorInvalidParameter);
        int dtr = TIOCM_DTR, rts = TIOCM_RTS;
        // DTR control sits in bits 4 and 5 of Flags, RTS control in bits 12 and 13. Example: Flags
        // 0x1010 gives 1 for both, raising both lines.
        const std::uint32_t dtrControl = (dcb.Flags >> 4) & 3, rtsControl = (dcb.Flags >> 12) & 3;
        // Value 2 leaves DTR untouched, 1 raises it, any other lowers it; for RTS, 2 and 3 both
        // leave it untouched.
        if (dtrControl != 2) ModemCall(device->fd, dtrControl == 1 ? TIOCMBIS : TIOCMBIC, &dtr);
        if (rtsControl != 2 && rtsControl != 3) ModemCall(device->fd, rtsControl == 1 ? TIOCMBIS : TIOCMBIC, &rts);
        return true;
    }

    bool SetCommTimeouts(CommHandle handle, const CommTimeouts& timeouts) override {
        auto device = Find(handle);
        if (!device) return false;
        // A transfer reading Timeouts sees either the old set or the new one, never a mix.
        std::lock_guard lock(device->mutex);
        device->timeouts = timeouts;
        return true;
    }

    bool EscapeCommFunction(CommHandle handle, std::uint32_t function) override {
        auto device = Find(handle);
        if (!device) return false;
        int bits = 0;
        unsigned long request = 0;
        // Only the four DTR and RTS functions are handled; any other is an invalid parameter.
        switch (function) {
            case kSetDtr: bits = TIOCM_DTR; request = TIOCMBIS; break;
            case kClrDtr: bits = TIOCM_DTR; request = TIOCMBIC; break;
            case kSetRts: bits = TIOCM_RTS; request = TIOCMBIS; break;
            case kClrRts: bits = TIOCM_RTS; request = TIOCMBIC; break;
            default: return Fail(kErrorInvalidParameter);
        }
        return ModemCall(device->fd, request, &bits) || Fail(kErrorGenFailure);
    }

    bool PurgeComm(CommHandle handle, std::uint32_t flags) override {
        // Transfers never outlive their call here, so there is nothing pending to abort.
        auto device = Find(handle);
        if (!device) return false;
        if ((flags & kPurgeRxClear) && !Flush(device->fd, TCIFLUSH)) return Fail(kErrorGenFailure);
        if ((flags & kPurgeTxClear) && !Flush(device->fd, TCOFLUSH)) return Fail(kErrorGenFailure);
        // A flushed receive queue holds nothing announced, so the count restarts at zero and the
        // next arrival raises EV_RXCHAR.
        if (flags & kPurgeRxClear) {
            std::lock_guard lock(device->mutex);
            device->reportedInput = 0;
        }
        return true;
    }

    bool ClearCommError(CommHandle handle, std::uint32_t* errors, CommStatus* status) override {
        auto device = Find(handle);
        if (!device) return false;
        std::uint32_t flags = 0;
        std::lock_guard lock(device->mutex);
        serial_icounter_struct now{};
        // Each counter that changed since the last call sets its flag, and the new values become
        // the baseline, so a change is reported once. Example: overrun going from 3 to 5 sets
        // kCeOverrun, and the next call reports nothing unless it grows again.
        if (device->haveCounters && ioctl(device->fd, TIOCGICOUNT, &now) == 0) {
            const serial_icounter_struct& was = device->counters;
            if (now.frame != was.frame) flags |= kCeFrame;
            if (now.parity != was.parity) flags |= kCeRxParity;
            if (now.overrun != was.overrun) flags |= kCeOverrun;
            if (now.brk != was.brk) flags |= kCeBreak;
            if (now.buf_overrun != was.buf_overrun) flags |= kCeRxOver;
            device->counters = now;
        }
        if (device->hungUp) flags |= kCeIoe;
        if (errors) *errors = flags;
        // Either out pointer may be null and is then left alone.
        if (status) *status = CommStatus{InputWaiting(device->fd), OutputWaiting(device->fd)};
        return true;
    }

    bool GetCommModemStatus(CommHandle handle, std::uint32_t* modemStatus) override {
        auto device = Find(handle);
        if (!device) return false;
        int bits = 0;
        // On a device without modem lines ModemCall succeeds with bits still 0, so every line
        // reads as off.
        if (!ModemCall(device->fd, TIOCMGET, &bits)) return Fail(kErrorGenFailure);
        *modemStatus = ((bits & TIOCM_CTS) ? kMsCtsOn : 0u) | ((bits & TIOCM_DSR) ? kMsDsrOn : 0u) |
                       ((bits & TIOCM_RNG) ? kMsRingOn : 0u) | ((bits & TIOCM_CAR) ? kMsRlsdOn : 0u);
        return true;
    }

    bool SetCommMask(CommHandle handle, std::uint32_t mask) override {
        auto device = Find(handle);
        if (!device) return false;
        {
            std::lock_guard lock(device->mutex);
            // A new mask ends any pending wait at once with success; Wake makes the watcher use
            // the new mask.
            device->eventMask = mask;
            if (device->waitBlock) {
                *device->waitMask = 0;
                EndEventWait(*device, 0);
            }
        }
        Wake(*device);
        return true;
    }

    // Only arms the wait and never returns true: the result arrives later through the overlapped
    // block and its event, from the watcher, SetCommMask, CancelIoEx or CloseHandle.
    bool WaitCommEvent(CommHandle handle, std::uint32_t* mask, Overlapped* overlapped) override {
        // The event is reset before the handle is checked, so even a failing call leaves it
        // unsignalled.
        ResetEvent(overlapped->Event);
        auto device = Find(handle);
        if (!device) return false;
        {
            std::lock_guard lock(device->mutex);
            // A second wait while one is pending is refused.
            if (device->waitBlock) return Fail(kErrorInvalidParameter);
            device->waitMask = mask;
            device->waitBlock = overlapped;
            // Marked pending under the lock, before the watcher can complete it.
            WriteCompletion(*overlapped, {kCompletionPending, 0});
        }
        Wake(*device);
        return Fail(kErrorIoPending);
    }

    // Runs the whole read within the call and completes the overlapped block before returning, so
    // the caller never sees it pending.
    bool ReadFile(CommHandle handle, void* buffer, std::uint32_t count, Overlapped* overlapped) override {
        ResetEvent(overlapped->Event);
        auto device = Find(handle);
        if (!device) return false;
        const CommTimeouts t = device->Timeouts();
        auto* bytes = static_cast<char*>(buffer);
        const std::int64_t start = NowNs();
        std::int64_t deadline = kNever;
        std::int64_t interval = 0;
        bool firstOnly = false;
        if (t.ReadIntervalTimeout == kMaximum && t.ReadTotalTimeoutMultiplier == 0 && t.ReadTotalTimeoutConstant == 0) {
            // The deadline equals the start, so the first EAGAIN ends the loop with what was
            // queued, possibly nothing.
            deadline = start;  // what has arrived, at once
        } else if (t.ReadIntervalTimeout == kMaximum && t.ReadTotalTimeoutMultiplier == kMaximum &&
                   t.ReadTotalTimeoutConstant != 0 && t.ReadTotalTimeoutConstant != kMaximum) {
            // Example: constant 100 returns what is queued at once, else waits at most 100 ms for
            // the first bytes and returns with them.
            deadline = start + std::int64_t{t.ReadTotalTimeoutConstant} * 1'000'000;
            firstOnly = true;  // what has arrived, else the first arrival within the constant
        } else {
            // Total timeout in milliseconds is multiplier times count plus constant, capped at
            // 2^40; 0 means no total limit. Example: multiplier 2, constant 50, count 100 gives
            // 250 ms.
            const std::uint64_t total =
                std::uint64_t{t.ReadTotalTimeoutMultiplier} * count + t.ReadTotalTimeoutConstant;
            if (total) deadline = start + static_cast<std::int64_t>(std::min<std::uint64_t>(total, 1ull << 40)) * 1'000'000;
            // The interval limit only applies once something has arrived, measured from the latest
            // arrival.
            if (t.ReadIntervalTimeout != kMaximum) interval = std::int64_t{t.ReadIntervalTimeout} * 1'000'000;
        }
        std::uint32_t got = 0;
        std::int64_t lastArrival = 0;
        bool hungUp = false;
        while (got < count) {
            const ssize_t n = read(device->fd, bytes + got, count - got);
            if (n > 0) {
                got += static_cast<std::uint32_t>(n);
                lastArrival = NowNs();
                // In the first-arrival mode one successful read ends the call, however few bytes
                // it gave.
                if (firstOnly) break;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // End of file, or an error other than EAGAIN, means the line is gone.
            if (n == 0 || errno != EAGAIN) {
                hungUp = true;
                break;
            }
            std::int64_t until = deadline;
            // Example: interval 10 ms, last byte at 5 ms, total deadline 250 ms: the wait ends at
            // 15 ms unless more arrives.
            if (got > 0 && interval) until = std::min(until, lastArrival + interval);
            if (until != kNever && NowNs() >= until) break;
            pollfd fd{device->fd, POLLIN, 0};
            if (PollUntil(&fd, 1, until) < 0) {
                hungUp = true;
                break;
            }
            // A hang-up with POLLIN still set lets the remaining bytes be read first.
            if ((fd.revents & (POLLHUP | POLLERR)) && !(fd.revents & POLLIN)) {
                hungUp = true;
                break;
            }
        }
        {
            std::lock_guard lock(device->mutex);
            // Bytes read may have been announced; lowering reportedInput to what is still queued
            // lets later arrivals raise EV_RXCHAR. Example: 10 announced, 8 read, 2 left: it
            // becomes 2, so an eleventh byte is announced.
            device->reportedInput = std::min(device->reportedInput, InputWaiting(device->fd));
            if (hungUp) device->hungUp = true;
        }
        // Bytes already read are returned even after a hang-up; only an empty read reports
        // device-not-connected.
        if (hungUp && got == 0) return Fail(kErrorDeviceNotConnected);
        Complete(overlapped, 0, got);
        return true;
    }

    bool WriteFile(CommHandle handle, const void* buffer, std::uint32_t count, Overlapped* overlapped) override {
        ResetEvent(overlapped->Event);
        auto device = Find(handle);
        if (!device) return false;
        const CommTimeouts t = device->Timeouts();
        const auto* bytes = static_cast<const char*>(buffer);
        // Same total formula as reads, with no interval. Example: multiplier 1, constant 20 and
        // 100 bytes gives 120 ms; 0 means no limit.
        const std::uint64_t total = std::uint64_t{t.WriteTotalTimeoutMultiplier} * count + t.WriteTotalTimeoutConstant;
        const std::int64_t deadline =
            total ? NowNs() + static_cast<std::int64_t>(std::min<std::uint64_t>(total, 1ull << 40)) * 1'000'000 : kNever;
        std::uint32_t written = 0;
        bool hungUp = false;
        while (written < count) {
            const ssize_t n = write(device->fd, bytes + written, count - written);
            if (n > 0) {
                written += static_cast<std::uint32_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n == 0 || errno != EAGAIN) {
                hungUp = true;
                break;
            }
            if (deadline != kNever && NowNs() >= deadline) break;
            pollfd fd{device->fd, POLLOUT, 0};
            PollUntil(&fd, 1, deadline);
            // Any hang-up or error ends the write, even with POLLOUT also set.
            if (fd.revents & (POLLHUP | POLLERR)) {
                hungUp = true;
                break;
            }
        }
        // The write is done when the driver has sent it, or when its time is up.
        while (!hungUp && OutputWaiting(device->fd) > 0 && (deadline == kNever || NowNs() < deadline)) {
            const std::int64_t pause = NowNs() + 1'000'000;
            PollUntil(nullptr, 0, deadline == kNever ? pause : std::min(pause, deadline));
        }
        // Reports what left the driver: bytes written minus those still queued, never below 0.
        // Example: 100 written with 30 still queued at the deadline reports 70.
        const std::uint32_t sent = written - std::min(written, OutputWaiting(device->fd));
        {
            std::lock_guard lock(device->mutex);
            if (hungUp) device->hungUp = true;
            // EV_TXEMPTY becomes due only after a write without hang-up, and only while the mask
            // asks for it.
            if (!hungUp && (device->eventMask & kEvTxEmpty)) device->txEmptyDue = true;
        }
        if (hungUp && written == 0) return Fail(kErrorDeviceNotConnected);
        // Lets the watcher deliver a due EV_TXEMPTY to a pending wait.
        Wake(*device);
        Complete(overlapped, 0, sent);
        return true;
    }

    // The handle is not used: the overlapped block alone carries the result.
    bool GetOverlappedResult(CommHandle, Overlapped* overlapped, std::uint32_t* transferred, bool wait) override {
        if (wait && ReadCompletion(*overlapped).status == kCompletionPending) {
            std::shared_ptr<Event> event = FindEvent(overlapped->Event);
            while (event && ReadCompletion(*overlapped).status == kCompletionPending) {
                pollfd fd{event->fd, POLLIN, 0};
                // Polls the caller's event in 10 ms slices without consuming it, so the event
                // stays signalled and a completion is seen within 10 ms even if signalled late.
                PollUntil(&fd, 1, NowNs() + 10'000'000);
            }
        }
        const CompletionState state = ReadCompletion(*overlapped);
        // Without wait, or with an unknown event, a pending block fails with io-incomplete.
        if (state.status == kCompletionPending) return Fail(kErrorIoIncomplete);
        *transferred = state.count;
        // A nonzero status becomes the last error, with the count still filled in.
        return state.status == 0 || Fail(state.status);
    }

    bool CancelIoEx(CommHandle handle, Overlapped* overlapped) override {
        // Transfers end within their call: only the event wait can be under way.
        auto device = Find(handle);
        if (!device) return false;
        {
            std::lock_guard lock(device->mutex);
            // A null overlapped cancels whichever wait is pending; a different block, or no wait,
            // gives not-found.
            if (!device->waitBlock || (overlapped && overlapped != device->waitBlock)) return Fail(kErrorNotFound);
            EndEventWait(*device, kErrorOperationAborted);
        }
        Wake(*device);
        return true;
    }

    EventHandle NewEvent(bool manualReset, bool initiallySignalled) override {
        const int fd = eventfd(initiallySignalled ? 1 : 0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (fd < 0) {
            lastError = kErrorGenFailure;
            return kNoEvent;
        }
        std::lock_guard lock(tableMutex_);
        // Event handles count up from 0x10000 in a table of their own.
        const EventHandle handle = nextEvent_++;
        events_[handle] = std::make_shared<Event>(fd, manualReset);
        return handle;
    }

    bool SetEvent(EventHandle handle) override {
        auto event = FindEvent(handle);
        if (!event) return Fail(kErrorInvalidHandle);
        Signal(*event);
        return true;
    }

    bool CloseEvent(EventHandle handle) override {
        std::lock_guard lock(tableMutex_);
        // Removing the entry closes the eventfd only once no wait or lookup still holds it.
        return events_.erase(handle) == 1 || Fail(kErrorInvalidHandle);
    }

    std::uint32_t WaitForSingleObject(EventHandle event, std::uint32_t ms) override {
        return WaitForMultipleObjects(1, &event, false, ms);
    }

    std::uint32_t WaitForMultipleObjects(std::uint32_t count, const EventHandle* handles, bool waitAll,
                                         std::uint32_t ms) override {
        // Only wait-any for 1 to 64 events is handled; the comma expression records the error and
        // returns kWaitFailed.
        if (waitAll || count == 0 || count > 64) return Fail(kErrorInvalidParameter), kWaitFailed;
        std::vector<std::shared_ptr<Event>> events;
        std::vector<pollfd> fds;
        for (std::uint32_t i = 0; i < count; ++i) {
            auto event = FindEvent(handles[i]);
            if (!event) return Fail(kErrorInvalidHandle), kWaitFailed;
            fds.push_back(pollfd{event->fd, POLLIN, 0});
            events.push_back(std::move(event));
        }
        // kInfinite means no deadline; otherwise the wait ends after ms milliseconds.
        const std::int64_t deadline = ms == kInfinite ? kNever : NowNs() + std::int64_t{ms} * 1'000'000;
        for (;;) {
            if (PollUntil(fds.data(), fds.size(), deadline) < 0) return Fail(kErrorGenFailure), kWaitFailed;
            for (std::uint32_t i = 0; i < count; ++i) {
                if (!(fds[i].revents & POLLIN)) continue;
                // The lowest-numbered signalled event wins. An automatic event must be consumed
                // here; when another waiter took it first, the loop polls again.
                if (events[i]->manualReset || Consume(*events[i])) return kWaitObject0 + i;
            }
            // Checked after each poll, so a zero timeout still looks at each event once before
            // giving up.
            if (deadline != kNever && NowNs() >= deadline) return kWaitTimeout;
        }
    }

private:
    std::shared_ptr<Device> Find(CommHandle handle) {
        std::lock_guard lock(tableMutex_);
        auto it = devices_.find(handle);
        if (it != devices_.end()) return it->second;
        // Find records invalid-handle itself, so callers return false with the error already set.
        lastError = kErrorInvalidHandle;
        return nullptr;
    }

    // The shared_ptr keeps the eventfd open while in use, even if CloseEvent runs meanwhile.
    std::shared_ptr<Event> FindEvent(EventHandle handle) {
        std::lock_guard lock(tableMutex_);
        auto it = events_.find(handle);
        return it == events_.end() ? nullptr : it->second;
    }

    void ResetEvent(EventHandle handle) {
        // Resetting drains the counter; an unknown handle is ignored.
        if (auto event = FindEvent(handle)) Consume(*event);
    }

    void Complete(Overlapped* overlapped, std::uint32_t status, std::uint32_t count) {
        // The completion is written before the event is signalled, so a waiter woken by it reads
        // the final status and count.
        WriteCompletion(*overlapped, {status, count});
        if (auto event = FindEvent(overlapped->Event)) Signal(*event);
    }

    // With the device's lock held.
    void EndEventWait(Device& device, std::uint32_t status) {
        if (!device.waitBlock) return;
        // An aborted or failed wait reports no events; a successful one keeps the mask its caller
        // set.
        if (status != 0) *device.waitMask = 0;
        Complete(device.waitBlock, status, 0);
        device.waitBlock = nullptr;
        device.waitMask = nullptr;
    }

    static void Wake(Device& device) {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(device.wakeFd, &one, sizeof one);
    }

    // The watcher: completes the pending event wait when an event the mask asks for happens.
    void Watch(Device& device) {
        // Each round decides under the lock, then polls without it: the wake eventfd always, the
        // port only when EV_RXCHAR waits on an empty queue, and with a 2 ms limit while unread
        // characters wait.
        for (;;) {
            bool watchInput = false;
            std::int64_t until = kNever;
            {
                std::lock_guard lock(device.mutex);
                if (device.stopping) return;
                if (device.waitBlock) {
                    std::uint32_t events = 0;
                    if (device.txEmptyDue && (device.eventMask & kEvTxEmpty)) {
                        events |= kEvTxEmpty;
                        device.txEmptyDue = false;
                    }
                    if ((device.eventMask & kEvRxChar) && !device.hungUp) {
                        const std::uint32_t waiting = InputWaiting(device.fd);
                        // Only more characters than already announced raise EV_RXCHAR. Example: 3
                        // announced and 5 queued raises it and records 5.
                        if (waiting > device.reportedInput) {
                            events |= kEvRxChar;
                            device.reportedInput = waiting;
                        } else if (waiting > 0) {
                            // Characters wait unread: readiness would not end the poll, so look
                            // again a little later instead.
                            until = NowNs() + kWaitingInputRecheckNs;
                        } else {
                            watchInput = true;
                        }
                    }
                    if (events) {
                        *device.waitMask = events;
                        EndEventWait(device, 0);
                        // Rechecks at once without polling; with no wait left, the next round
                        // polls only the wake eventfd.
                        continue;
                    }
                }
            }
            pollfd fds[2] = {{device.wakeFd, POLLIN, 0}, {device.fd, POLLIN, 0}};
            PollUntil(fds, watchInput ? 2 : 1, until);
            if (fds[0].revents & POLLIN) {
                std::uint64_t value = 0;
                // Reading resets the wake counter, so the next poll blocks until the next Wake.
                [[maybe_unused]] ssize_t n = read(device.wakeFd, &value, sizeof value);
            }
            // A line that has hung up (the other end closed, or the terminal hung up as a pulled
            // USB adapter does, which also reports it readable) has nothing more to come: stop
            // watching it instead of polling it again at once, for ever.
            if (watchInput && (fds[1].revents & (POLLHUP | POLLERR)) && InputWaiting(device.fd) == 0) {
                std::lock_guard lock(device.mutex);
                device.hungUp = true;
            }
        }
    }

    // tableMutex_ guards both tables and both handle counters; each device's own state is under
    // its own mutex.
    std::mutex tableMutex_;
    std::map<CommHandle, std::shared_ptr<Device>> devices_;
    std::map<EventHandle, std::shared_ptr<Event>> events_;
    CommHandle nextHandle_ = 0x100;
    EventHandle nextEvent_ = 0x10000;
};

}  // namespace

CommApi& SystemCommApi() {
    // One instance for the program; its destructor closes any ports still open at exit.
    static PosixCommApi api;
    return api;
}

}  // namespace platform
