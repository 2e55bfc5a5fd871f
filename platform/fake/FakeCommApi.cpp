/*
 * Implements the fake comm calls over one mutex. Each recorded call takes the lock, records itself
 * with the virtual time, checks for an injected fault, and then checks that its handle is the one
 * open port before touching the line model. Input is a queue of arrivals sorted by time; ReadFile
 * takes from it by the time-out rules in TakeLocked and moves the VirtualClock to the moment the
 * read ends. At most one WaitCommEvent is pending, held in waitBlock_ and waitMask_ until a line
 * event, a mask change, CancelIoEx or the close ends it through EndEventWait; events raised while
 * no wait is pending collect in keptEvents_. Completions are written into the Overlapped block and
 * signal its event, and changed_ wakes every real-time waiter.
 */
#include "platform/fake/FakeCommApi.h"

#include "platform/CompletionBlock.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace platform::fake {

namespace {

// The error set when a handle is not the open port or an event is unknown.
constexpr std::uint32_t kErrorInvalidHandle = 6;
// The all-ones value that the time-out rules in TakeLocked treat as "maximum".
constexpr std::uint32_t kMaximum = 0xFFFFFFFFu;
// An end time that no moment reaches; TakeLocked throws if a read's end is still this after its
// limits are applied.
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

// Per thread, so the line-event thread and a writing thread each read back only the error of their
// own last failing call. Successful calls leave it unchanged.
thread_local std::uint32_t lastError = 0;

// Passes result through and sets the error only when result is false, so a call can end with
// `return Fails(condition, error)`.
bool Fails(bool result, std::uint32_t error) {
    if (!result) lastError = error;
    return result;
}

}  // namespace

const char* CallName(CommCall call) {
    static const char* const names[] = {
        "OpenDevice", "CloseHandle", "SetupComm", "SetCommState", "SetCommTimeouts", "EscapeCommFunction",
        "PurgeComm", "ClearCommError", "GetCommModemStatus", "SetCommMask", "WaitCommEvent", "ReadFile",
        "WriteFile", "GetOverlappedResult", "NewEvent", "SetEvent", "CloseEvent", "WaitForSingleObject",
        "WaitForMultipleObjects", "CancelIoEx"};
    // Indexes by the enum's value, so the names above must stay in the same order as CommCall.
    return names[static_cast<int>(call)];
}

void FakeCommApi::Fail(CommCall call, std::uint32_t error, int times) {
    std::lock_guard lock(mutex_);
    // Replaces any fault set earlier for this call. Only a positive count counts down, so times 0
    // behaves like times < 0 and fails until Heal.
    faults_[call] = Fault{error, times};
}

void FakeCommApi::Heal(CommCall call) {
    std::lock_guard lock(mutex_);
    faults_.erase(call);
}

// Caller holds mutex_. Example with times 2: the first call leaves 1, the second reaches 0 and
// erases the fault, and the third call goes through.
bool FakeCommApi::Faulted(CommCall call) {
    auto it = faults_.find(call);
    if (it == faults_.end()) return false;
    lastError = it->second.error;
    if (it->second.times > 0 && --it->second.times == 0) faults_.erase(it);
    return true;
}

// Returns a copy, so a test can inspect it while the line-event thread keeps recording.
std::vector<CommCallRecord> FakeCommApi::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<CommCallRecord> FakeCommApi::Calls(CommCall call) const {
    std::lock_guard lock(mutex_);
    std::vector<CommCallRecord> found;
    for (const auto& record : calls_) {
        if (record.Call == call) found.push_back(record);
    }
    return found;
}

std::vector<std::string> FakeCommApi::CallTexts() const {
    std::vector<std::string> texts;
    char text[160];
    // Works on the copy from Calls(), so the lock is not held while formatting. OpenDevice is
    // built as a string so that a long path is not cut to the 160-byte buffer.
    for (const auto& r : Calls()) {
        switch (r.Call) {
            case CommCall::OpenDevice:
                texts.push_back(std::string("OpenDevice(") + r.Path + ")");
                continue;
            case CommCall::SetupComm:
                std::snprintf(text, sizeof text, "SetupComm(%u,%u)", r.Value, r.Value2);
                break;
            case CommCall::SetCommState:
                std::snprintf(text, sizeof text, "SetCommState(%u,0x%X,%u,%u,%u)", r.State.BaudRate, r.State.Flags,
                              r.State.ByteSize, r.State.Parity, r.State.StopBits);
                break;
            case CommCall::SetCommTimeouts:
                std::snprintf(text, sizeof text, "SetCommTimeouts(%u,%u,%u,%u,%u)", r.Timeouts.ReadIntervalTimeout,
                              r.Timeouts.ReadTotalTimeoutMultiplier, r.Timeouts.ReadTotalTimeoutConstant,
                              r.Timeouts.WriteTotalTimeoutMultiplier, r.Timeouts.WriteTotalTimeoutConstant);
                break;
            case CommCall::EscapeCommFunction:
                std::snprintf(text, sizeof text, "EscapeCommFunction(%u)", r.Value);
                break;
            case CommCall::PurgeComm:
                std::snprintf(text, sizeof text, "PurgeComm(0x%X)", r.Value);
                break;
            case CommCall::SetCommMask:
                std::snprintf(text, sizeof text, "SetCommMask(0x%X)", r.Value);
                break;
            case CommCall::ReadFile:
            case CommCall::WriteFile:
                std::snprintf(text, sizeof text, "%s(%u)", CallName(r.Call), r.Value);
                break;
            default:
                std::snprintf(text, sizeof text, "%s", CallName(r.Call));
                break;
        }
        texts.emplace_back(text);
    }
    return texts;
}

void FakeCommApi::ClearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

// Caller holds mutex_. The stamp is the virtual time at which the call began; ReadFile records
// before it advances the clock.
void FakeCommApi::Record(CommCallRecord record) {
    record.AtMicroseconds = clock_.NowMicroseconds();
    calls_.push_back(std::move(record));
    changed_.notify_all();
}

void FakeCommApi::Deliver(std::string bytes, std::int64_t afterMicroseconds) {
    std::lock_guard lock(mutex_);
    const std::int64_t at = clock_.NowMicroseconds() + afterMicroseconds;
    // upper_bound keeps input_ sorted by arrival time, and an arrival with the same time goes
    // after the ones already queued, so bytes come out in delivery order.
    auto place = std::upper_bound(input_.begin(), input_.end(), at,
                                  [](std::int64_t t, const Arrival& a) { return t < a.at; });
    input_.insert(place, Arrival{at, std::move(bytes)});
    // EV_RXCHAR is raised now, when the bytes are queued, even if they arrive later.
    if (RxCharOnDeliver) RaiseLocked(kEvRxChar);
}

std::string FakeCommApi::Written() const {
    std::lock_guard lock(mutex_);
    return written_;
}

std::uint32_t FakeCommApi::InputWaiting() const {
    std::lock_guard lock(mutex_);
    return ArrivedLocked();
}

// Counts only arrivals whose time has come. For example, 3 bytes at now and 5 bytes 2 ms ahead
// give 3.
std::uint32_t FakeCommApi::ArrivedLocked() const {
    const std::int64_t now = clock_.NowMicroseconds();
    std::uint32_t count = 0;
    for (const auto& arrival : input_) {
        if (arrival.at <= now) count += static_cast<std::uint32_t>(arrival.bytes.size());
    }
    return count;
}

// Drops only what has arrived; arrivals still in the future stay queued and arrive after a purge
// or close.
void FakeCommApi::DiscardArrivedLocked() {
    const std::int64_t now = clock_.NowMicroseconds();
    std::erase_if(input_, [now](const Arrival& a) { return a.at <= now; });
}

void FakeCommApi::RaiseLineEvent(std::uint32_t eventBits) {
    std::lock_guard lock(mutex_);
    RaiseLocked(eventBits);
}

// Caller holds mutex_. Bits outside the event mask are dropped, and everything is dropped while
// the port is closed. With no wait pending, the bits are ORed into keptEvents_ for the next
// WaitCommEvent.
void FakeCommApi::RaiseLocked(std::uint32_t eventBits) {
    eventBits &= eventMask_;
    if (eventBits == 0 || openHandle_ == kInvalidCommHandle) return;
    if (!waitBlock_) {
        keptEvents_ |= eventBits;
        return;
    }
    *waitMask_ = eventBits;
    EndEventWait(0);
}

// A failing status reports mask 0. Clearing both pointers lets the next WaitCommEvent start a new
// wait.
void FakeCommApi::EndEventWait(std::uint32_t status) {
    if (!waitBlock_) return;
    if (status != 0) *waitMask_ = 0;
    Complete(waitBlock_, status, 0);
    waitBlock_ = nullptr;
    waitMask_ = nullptr;
}

void FakeCommApi::SetErrorFlags(std::uint32_t flags) {
    std::lock_guard lock(mutex_);
    errorFlags_ = flags;
}

void FakeCommApi::SetModemStatus(std::uint32_t status) {
    std::lock_guard lock(mutex_);
    modemStatus_ = status;
}

bool FakeCommApi::PortOpen() const {
    std::lock_guard lock(mutex_);
    return openHandle_ != kInvalidCommHandle;
}

std::uint32_t FakeCommApi::EventMask() const {
    std::lock_guard lock(mutex_);
    return eventMask_;
}

bool FakeCommApi::Dtr() const {
    std::lock_guard lock(mutex_);
    return dtr_;
}

bool FakeCommApi::Rts() const {
    std::lock_guard lock(mutex_);
    return rts_;
}

bool FakeCommApi::EventWaitPending() const {
    std::lock_guard lock(mutex_);
    return waitBlock_ != nullptr;
}

bool FakeCommApi::AwaitEventWait(std::uint32_t ms) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return waitBlock_ != nullptr; });
}

bool FakeCommApi::AwaitEventResultsTaken(std::size_t count, std::uint32_t ms) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return eventResultsTaken_ >= count; });
}

std::size_t FakeCommApi::LiveEvents() const {
    std::lock_guard lock(mutex_);
    return events_.size();
}

std::uint32_t FakeCommApi::LastError() {
    return lastError;
}

// Caller holds mutex_. Only the single open handle is known; a closed port's handle fails even if
// it is passed again.
bool FakeCommApi::KnownPort(CommHandle handle) {
    if (handle != kInvalidCommHandle && handle == openHandle_) return true;
    lastError = kErrorInvalidHandle;
    return false;
}

CommHandle FakeCommApi::OpenDevice(const std::string& path) {
    std::lock_guard lock(mutex_);
    CommCallRecord record(CommCall::OpenDevice);
    record.Path = path;
    // Recorded before the fault check, so failing opens also appear in Calls().
    Record(std::move(record));
    if (Faulted(CommCall::OpenDevice)) return kInvalidCommHandle;
    if (openHandle_ != kInvalidCommHandle) {
        lastError = kErrorAccessDenied;  // one open at a time: the port is in use
        return kInvalidCommHandle;
    }
    // Handles count up from 100 and are never reused, so a handle kept from an earlier open is
    // unknown after reopening. DTR and RTS are not reset here; close resets them.
    openHandle_ = nextHandle_++;
    openPath_ = path;
    eventMask_ = 0;
    keptEvents_ = 0;
    errorFlags_ = 0;
    return openHandle_;
}

bool FakeCommApi::CloseHandle(CommHandle handle) {
    std::lock_guard lock(mutex_);
    Record(CommCall::CloseHandle);
    if (Faulted(CommCall::CloseHandle) || !KnownPort(handle)) return false;
    // A pending event wait ends with the operation-aborted error before the handle is dropped.
    EndEventWait(kErrorOperationAborted);
    openHandle_ = kInvalidCommHandle;
    dtr_ = rts_ = false;
    eventMask_ = 0;
    DiscardArrivedLocked();
    return true;
}

bool FakeCommApi::SetupComm(CommHandle handle, std::uint32_t inQueue, std::uint32_t outQueue) {
    std::lock_guard lock(mutex_);
    Record(CommCall::SetupComm, inQueue, outQueue);
    // Records and checks only; the queue sizes change nothing in the model.
    return !Faulted(CommCall::SetupComm) && KnownPort(handle);
}

bool FakeCommApi::SetCommState(CommHandle handle, const Dcb& dcb) {
    std::lock_guard lock(mutex_);
    CommCallRecord record(CommCall::SetCommState);
    record.State = dcb;
    Record(std::move(record));
    if (Faulted(CommCall::SetCommState) || !KnownPort(handle)) return false;
    // DTR counts as raised when any bit of 0x0030 is set in Flags, and RTS when any bit of 0x3000
    // is set.
    dtr_ = (dcb.Flags & 0x0030) != 0;
    rts_ = (dcb.Flags & 0x3000) != 0;
    return true;
}

bool FakeCommApi::SetCommTimeouts(CommHandle handle, const CommTimeouts& timeouts) {
    std::lock_guard lock(mutex_);
    CommCallRecord record(CommCall::SetCommTimeouts);
    record.Timeouts = timeouts;
    Record(std::move(record));
    if (Faulted(CommCall::SetCommTimeouts) || !KnownPort(handle)) return false;
    timeouts_ = timeouts;
    return true;
}

bool FakeCommApi::EscapeCommFunction(CommHandle handle, std::uint32_t function) {
    std::lock_guard lock(mutex_);
    Record(CommCall::EscapeCommFunction, function);
    if (Faulted(CommCall::EscapeCommFunction) || !KnownPort(handle)) return false;
    switch (function) {
        case kSetDtr: dtr_ = true; break;
        case kClrDtr: dtr_ = false; break;
        case kSetRts: rts_ = true; break;
        case kClrRts: rts_ = false; break;
        // Any other function fails with error 87 after being recorded.
        default: return Fails(false, 87);
    }
    return true;
}

bool FakeCommApi::PurgeComm(CommHandle handle, std::uint32_t flags) {
    std::lock_guard lock(mutex_);
    Record(CommCall::PurgeComm, flags);
    if (Faulted(CommCall::PurgeComm) || !KnownPort(handle)) return false;
    // Only the receive-clear flag has an effect, and it drops only input that has arrived.
    if (flags & kPurgeRxClear) DiscardArrivedLocked();
    return true;
}

bool FakeCommApi::ClearCommError(CommHandle handle, std::uint32_t* errors, CommStatus* status) {
    std::lock_guard lock(mutex_);
    Record(CommCall::ClearCommError);
    if (Faulted(CommCall::ClearCommError) || !KnownPort(handle)) return false;
    // Either pointer may be null. The error flags are reported once and then cleared, and the
    // status gives the count of arrived bytes in its first field.
    if (errors) *errors = errorFlags_;
    errorFlags_ = 0;
    if (status) *status = CommStatus{ArrivedLocked(), 0};
    return true;
}

bool FakeCommApi::GetCommModemStatus(CommHandle handle, std::uint32_t* modemStatus) {
    std::lock_guard lock(mutex_);
    Record(CommCall::GetCommModemStatus);
    if (Faulted(CommCall::GetCommModemStatus) || !KnownPort(handle)) return false;
    *modemStatus = modemStatus_;
    return true;
}

bool FakeCommApi::SetCommMask(CommHandle handle, std::uint32_t mask) {
    std::lock_guard lock(mutex_);
    Record(CommCall::SetCommMask, mask);
    if (Faulted(CommCall::SetCommMask) || !KnownPort(handle)) return false;
    eventMask_ = mask;
    // Kept events outside the new mask are dropped, so a later wait sees only bits the mask
    // allows.
    keptEvents_ &= mask;
    // A pending wait ends with mask 0: with success, or with the aborted error when
    // MaskChangeAbortsWait is set. MaskChangeLeavesWait leaves it pending.
    if (waitBlock_ && !MaskChangeLeavesWait) {
        *waitMask_ = 0;
        EndEventWait(MaskChangeAbortsWait ? kErrorOperationAborted : 0);
    }
    return true;
}

bool FakeCommApi::WaitCommEvent(CommHandle handle, std::uint32_t* mask, Overlapped* overlapped) {
    std::lock_guard lock(mutex_);
    Record(CommCall::WaitCommEvent);
    // The block's event is reset first, so a signal left from an earlier completion is not
    // mistaken for this one. overlapped must not be null.
    auto event = events_.find(overlapped->Event);
    if (event != events_.end()) event->second.signalled = false;
    if (Faulted(CommCall::WaitCommEvent) || !KnownPort(handle)) {
        // As the system does for a device that is gone: the block is marked under way, the call
        // fails at once, and nothing ever completes it.
        WriteCompletion(*overlapped, {kCompletionPending, 0});
        return false;
    }
    // A second wait while one is pending fails with 87 and leaves the first wait as it was.
    if (waitBlock_) return Fails(false, 87);  // one event wait at a time
    lastWaitBlock_ = overlapped;
    // Bits kept from before complete the wait at once: the call returns true and the block's event
    // is signalled.
    if (keptEvents_) {
        *mask = keptEvents_;
        keptEvents_ = 0;
        Complete(overlapped, 0, 0);
        return true;
    }
    waitMask_ = mask;
    waitBlock_ = overlapped;
    lastWaitBlock_ = overlapped;
    WriteCompletion(*overlapped, {kCompletionPending, 0});
    // The pending path returns false with the io-pending error, so the caller waits on the block's
    // event.
    lastError = kErrorIoPending;
    return false;
}

void FakeCommApi::Complete(Overlapped* overlapped, std::uint32_t status, std::uint32_t count) {
    WriteCompletion(*overlapped, {status, count});
    // An event handle the fake does not know is ignored by SignalLocked; the completion is still
    // written.
    SignalLocked(overlapped->Event);
}

void FakeCommApi::SignalLocked(EventHandle event) {
    auto it = events_.find(event);
    if (it == events_.end()) return;
    it->second.signalled = true;
    // Wakes the real-time waiters in GetOverlappedResult, WaitForMultipleObjects and the Await
    // methods.
    changed_.notify_all();
}

// Caller holds mutex_. Takes up to count bytes from input_ and sets end to the virtual time the
// read finishes; arrivals before start count as arriving at start. Emptied arrivals are erased by
// finish, while partly taken ones keep their rest.
std::string FakeCommApi::TakeLocked(std::uint32_t count, const CommTimeouts& t, std::int64_t& end) {
    const std::int64_t start = clock_.NowMicroseconds();
    std::string taken;
    auto takeFrom = [&](Arrival& arrival) {
        const std::size_t n = std::min<std::size_t>(count - taken.size(), arrival.bytes.size());
        taken += arrival.bytes.substr(0, n);
        arrival.bytes.erase(0, n);
    };
    auto finish = [&] { std::erase_if(input_, [](const Arrival& a) { return a.bytes.empty(); }); };

    // Interval at its maximum with both totals zero: what has arrived, at once.
    if (t.ReadIntervalTimeout == kMaximum && t.ReadTotalTimeoutMultiplier == 0 && t.ReadTotalTimeoutConstant == 0) {
        for (auto& arrival : input_) {
            if (arrival.at <= start && taken.size() < count) takeFrom(arrival);
        }
        end = start;
        finish();
        return taken;
    }
    // Interval and multiplier at their maximum: what has arrived at once, else the first arrival
    // within the constant.
    if (t.ReadIntervalTimeout == kMaximum && t.ReadTotalTimeoutMultiplier == kMaximum &&
        t.ReadTotalTimeoutConstant != 0 && t.ReadTotalTimeoutConstant != kMaximum) {
        // input_.front() is the earliest arrival because Deliver keeps the queue sorted. Example
        // with constant 100: nothing arrived and bytes due at start+30 ms gives end = first and
        // takes them; bytes due at start+150 ms gives end = start+100 ms and takes nothing.
        const std::int64_t first = input_.empty() ? kNever : std::max(input_.front().at, start);
        end = first <= start + static_cast<std::int64_t>(t.ReadTotalTimeoutConstant) * 1000
                  ? first
                  : start + static_cast<std::int64_t>(t.ReadTotalTimeoutConstant) * 1000;
        for (auto& arrival : input_) {
            if (std::max(arrival.at, start) <= end && end == first && taken.size() < count) takeFrom(arrival);
        }
        finish();
        return taken;
    }
    // Example: count 10, multiplier 2, constant 50 gives total 70 ms, so the deadline is
    // start+70000 µs. With interval 20 ms, 4 bytes at start and 6 at start+30 ms, the gap of 30000
    // µs exceeds 20000 µs, so the read returns 4 bytes with end at start+20000.
    const std::uint64_t total = static_cast<std::uint64_t>(t.ReadTotalTimeoutMultiplier) * count +
                                t.ReadTotalTimeoutConstant;
    const std::int64_t deadline = total ? start + static_cast<std::int64_t>(total) * 1000 : kNever;
    // An interval at its maximum means no interval limit here, the same as 0.
    const std::int64_t interval = t.ReadIntervalTimeout == kMaximum ? 0 : t.ReadIntervalTimeout * std::int64_t{1000};
    std::int64_t last = 0;
    end = kNever;
    for (auto& arrival : input_) {
        const std::int64_t at = std::max(arrival.at, start);
        if (!taken.empty() && interval && at - last > interval) {
            end = last + interval;
            break;
        }
        if (at > deadline) break;
        takeFrom(arrival);
        last = at;
        if (taken.size() == count) {
            end = at;
            break;
        }
    }
    // Input ran out before count with bytes taken: the read ends one interval after the last
    // arrival, cut to the deadline by the next line.
    if (end == kNever && !taken.empty() && interval) end = last + interval;
    end = std::min(end, deadline);
    finish();
    // With no deadline, no interval and count never reached, no end time exists, and the read
    // fails loudly instead of hanging.
    if (end == kNever) throw std::logic_error("FakeCommApi: a read without time-outs would wait forever");
    return taken;
}

bool FakeCommApi::ReadFile(CommHandle handle, void* buffer, std::uint32_t count, Overlapped* overlapped) {
    std::unique_lock lock(mutex_);
    auto event = events_.find(overlapped->Event);
    if (event != events_.end()) event->second.signalled = false;
    // A failing read is recorded with only its count; a read that goes through is recorded after
    // taking, with the count transferred and the bytes.
    CommCallRecord record(CommCall::ReadFile, count);
    if (Faulted(CommCall::ReadFile) || !KnownPort(handle)) {
        Record(record);
        return false;
    }
    std::int64_t end = 0;
    const std::string taken = TakeLocked(count, timeouts_, end);
    record.Value2 = static_cast<std::uint32_t>(taken.size());
    record.Data = taken;
    Record(record);
    // The virtual clock moves forward to the read's end, so the time the read took shows to the
    // caller. The clock never moves back.
    if (end > clock_.NowMicroseconds()) clock_.Advance(end - clock_.NowMicroseconds());
    std::memcpy(buffer, taken.data(), taken.size());
    // Reads always complete within the call and return true; buffer must hold count bytes.
    Complete(overlapped, 0, static_cast<std::uint32_t>(taken.size()));
    return true;
}

bool FakeCommApi::WriteFile(CommHandle handle, const void* buffer, std::uint32_t count, Overlapped* overlapped) {
    // Copied before the lock, so OnWrite and the record both get their own bytes.
    std::string bytes(static_cast<const char*>(buffer), count);
    {
        std::lock_guard lock(mutex_);
        auto event = events_.find(overlapped->Event);
        if (event != events_.end()) event->second.signalled = false;
        CommCallRecord record(CommCall::WriteFile, count, count);
        record.Data = bytes;
        Record(std::move(record));
        if (Faulted(CommCall::WriteFile) || !KnownPort(handle)) return false;
        written_ += bytes;
    }
    // Runs with the lock released, so OnWrite can call Deliver, which takes the lock. A failing
    // write neither stores its bytes nor calls OnWrite.
    if (OnWrite) OnWrite(bytes);
    std::lock_guard lock(mutex_);
    // EV_TXEMPTY is raised before the write completes, so a pending event wait can end within this
    // call.
    RaiseLocked(kEvTxEmpty);
    Complete(overlapped, 0, count);
    return true;
}

bool FakeCommApi::GetOverlappedResult(CommHandle handle, Overlapped* overlapped, std::uint32_t* transferred,
                                      bool wait) {
    std::unique_lock lock(mutex_);
    // A fault here hits only blocks other than the last event-wait block. The call is not
    // recorded, and the handle is not checked.
    if (overlapped != lastWaitBlock_ && Faulted(CommCall::GetOverlappedResult)) return false;
    (void)handle;
    // With wait set, this blocks in real time until some other call completes the block.
    if (wait) changed_.wait(lock, [&] { return ReadCompletion(*overlapped).status != kCompletionPending; });
    const CompletionState state = ReadCompletion(*overlapped);
    if (state.status == kCompletionPending) return Fails(false, kErrorIoIncomplete);
    *transferred = state.count;
    // Counts the successful event-wait results taken, for AwaitEventResultsTaken.
    if (overlapped == lastWaitBlock_ && state.status == 0) {
        ++eventResultsTaken_;
        changed_.notify_all();
    }
    // A completed block reports its status as the error when that status is not 0.
    return Fails(state.status == 0, state.status);
}

bool FakeCommApi::CancelIoEx(CommHandle handle, Overlapped* overlapped) {
    std::lock_guard lock(mutex_);
    Record(CommCall::CancelIoEx);
    if (Faulted(CommCall::CancelIoEx) || !KnownPort(handle)) return false;
    // Transfers here end within their call: only an event wait can be under way.
    if (!waitBlock_ || (overlapped && overlapped != waitBlock_)) return Fails(false, kErrorNotFound);
    EndEventWait(kErrorOperationAborted);
    return true;
}

EventHandle FakeCommApi::NewEvent(bool manualReset, bool initiallySignalled) {
    std::lock_guard lock(mutex_);
    // Event calls check faults but are not recorded. Handles count up from 1000.
    if (Faulted(CommCall::NewEvent)) return kNoEvent;
    const EventHandle handle = nextEvent_++;
    events_[handle] = Event{manualReset, initiallySignalled};
    return handle;
}

bool FakeCommApi::SetEvent(EventHandle event) {
    std::lock_guard lock(mutex_);
    if (Faulted(CommCall::SetEvent)) return false;
    if (!events_.count(event)) return Fails(false, kErrorInvalidHandle);
    SignalLocked(event);
    return true;
}

bool FakeCommApi::CloseEvent(EventHandle event) {
    std::lock_guard lock(mutex_);
    if (Faulted(CommCall::CloseEvent)) return false;
    return Fails(events_.erase(event) == 1, kErrorInvalidHandle);
}

std::uint32_t FakeCommApi::WaitForSingleObject(EventHandle event, std::uint32_t ms) {
    // Goes through WaitForMultipleObjects with count 1, so it obeys the WaitForSingleObject fault.
    // A WaitForMultipleObjects call with count 1 obeys that same fault.
    return WaitForMultipleObjects(1, &event, false, ms);
}

std::uint32_t FakeCommApi::WaitForMultipleObjects(std::uint32_t count, const EventHandle* events, bool waitAll,
                                                  std::uint32_t ms) {
    std::unique_lock lock(mutex_);
    const CommCall call = count == 1 ? CommCall::WaitForSingleObject : CommCall::WaitForMultipleObjects;
    if (Faulted(call)) return kWaitFailed;
    // waitAll and an empty list are not modelled and fail with 87.
    if (waitAll || count == 0) {
        lastError = 87;
        return kWaitFailed;
    }
    // The index of the first signalled event, count when none, or -1 when one is unknown.
    auto firstSignalled = [&]() -> std::int64_t {
        for (std::uint32_t i = 0; i < count; ++i) {
            auto it = events_.find(events[i]);
            if (it == events_.end()) return -1;
            if (it->second.signalled) return i;
        }
        return count;
    };
    std::int64_t index = firstSignalled();
    // Only an infinite wait blocks in real time; an unknown handle (-1) also ends it.
    if (index == count && ms == kInfinite) {
        changed_.wait(lock, [&] { return (index = firstSignalled()) != count; });
    }
    // Fails sets the error, and the comma operator makes the call return kWaitFailed.
    if (index < 0) return Fails(false, kErrorInvalidHandle), kWaitFailed;
    if (index == count) {
        // A finite wait with nothing signalled returns at once and moves virtual time by ms. For
        // example, ms 50 adds 50000 µs, and an event signalled later from another thread is not
        // seen by this call.
        clock_.Advance(static_cast<std::int64_t>(ms) * 1000);
        return kWaitTimeout;
    }
    Event& signalled = events_[events[index]];
    // An auto-reset event is consumed by the wait that returns it; a manual-reset event stays
    // signalled.
    if (!signalled.manualReset) signalled.signalled = false;
    return kWaitObject0 + static_cast<std::uint32_t>(index);
}

}  // namespace platform::fake
