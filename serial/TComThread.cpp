#include "serial/TComThread.h"

#include <memory>
#include <mutex>
#include <vector>

#include "platform/MainThreadCalls.h"
#include "serial/TBComPort.h"

namespace serial {

TComThread::TComThread(TBComPort& ownerPort) : ownerPort_(ownerPort) {
    platform::CommApi& comm = ownerPort_.Comm();
    stopEvent_ = comm.NewEvent(true, false);
    comm.SetCommMask(ownerPort_.PortHandle(), EventsToMask(ownerPort_.MonitoredEvents()));
    thread_ = std::thread([this] { Execute(); });
}

TComThread::~TComThread() {
    platform::CommApi& comm = ownerPort_.Comm();
    comm.SetEvent(stopEvent_);
    std::this_thread::yield();
    // A thread held in a dispatch finishes it here, then finds StopEvent set and ends.
    platform::MainThreadCalls::Instance().RunPendingUntil([this] {
        if (platform::MessageWindow* window = ownerPort_.NotifyWindow()) window->DeliverSentMessages();
        return Finished();
    });
    thread_.join();
    comm.CloseEvent(stopEvent_);
}

void TComThread::DispatchEvents() {
    ownerPort_.DispatchEvents(receivedEvents_);
}

void TComThread::SendEventMessages() {
    platform::MessageWindow* window = ownerPort_.NotifyWindow();
    for (TLineEvent event : {leError, leRxChar, leTxEmpty, leRing, leCTS, leDSR, leRLSD, leRx80Full}) {
        if (receivedEvents_.Contains(event) && window) window->Send(EventBit(event), 0);
    }
}

namespace {

// How long the clean-up waits for a pending event wait to end after the mask is cleared, and
// again after it has asked for the wait to be cancelled. A driver whose device was pulled out may
// end it neither way; its block is then left to the system instead of being freed under a wait
// that may still write into it.
constexpr std::uint32_t kEndOfWaitLimitMs = 2000;

// One event wait: the mask it fills and its completion block, on the heap so that a wait the
// driver never ends can be left behind.
struct EventWait {
    std::uint32_t Mask = 0;
    platform::Overlapped Completion;
};

// Keeps an event wait the driver never ended, with its completion event, for as long as the
// program runs.
void LeaveBehind(std::unique_ptr<EventWait> wait) {
    static std::mutex mutex;
    static auto* const leftBehind = new std::vector<std::unique_ptr<EventWait>>;
    std::lock_guard lock(mutex);
    leftBehind->push_back(std::move(wait));
}

}  // namespace

void TComThread::Execute() {
    platform::CommApi& comm = ownerPort_.Comm();
    const platform::CommHandle handle = ownerPort_.PortHandle();
    auto wait = std::make_unique<EventWait>();
    wait->Completion.Event = comm.NewEvent(true, true);
    const platform::EventHandle waitList[2] = {stopEvent_, wait->Completion.Event};
    bool pending = false;
    bool cleanUp = true;
    try {
        for (;;) {
            // The mask keeps the last wait's events until the next wait fills it. A wait that the
            // driver refuses at once (a device that is gone) will never complete: stop watching.
            pending = comm.WaitCommEvent(handle, &wait->Mask, &wait->Completion) ||
                      comm.LastError() == platform::kErrorIoPending;
            if (!pending) break;
            if (comm.WaitForMultipleObjects(2, waitList, false, platform::kInfinite) != platform::kWaitObject0 + 1) break;
            pending = false;
            std::uint32_t unused = 0;
            if (!comm.GetOverlappedResult(handle, &wait->Completion, &unused, false)) continue;
            receivedEvents_ = MaskToEvents(wait->Mask);
            switch (ownerPort_.SyncMethod()) {
                case smThreadSync:
                    platform::MainThreadCalls::Instance().Synchronize([this] { DispatchEvents(); });
                    break;
                case smWindowSync:
                    SendEventMessages();
                    break;
                case smNone:
                    DispatchEvents();
                    break;
            }
        }
    } catch (...) {
        // A dispatch that raised ends the body at once; no more line events until the port reopens.
        error_ = std::current_exception();
        cleanUp = false;
    }
    if (cleanUp) {
        comm.SetCommMask(handle, 0);
        // The mask change ends a pending event wait; let it complete before its block goes away.
        // A wait still pending is cancelled, and given the same time again.
        if (pending) {
            if (comm.WaitForSingleObject(wait->Completion.Event, kEndOfWaitLimitMs) != platform::kWaitObject0 &&
                comm.CancelIoEx(handle, &wait->Completion)) {
                comm.WaitForSingleObject(wait->Completion.Event, kEndOfWaitLimitMs);
            }
            std::uint32_t unused = 0;
            if (!comm.GetOverlappedResult(handle, &wait->Completion, &unused, false) &&
                comm.LastError() == platform::kErrorIoIncomplete) {
                LeaveBehind(std::move(wait));
            }
        }
        comm.PurgeComm(handle, platform::kPurgeTxClear | platform::kPurgeRxClear);
    }
    if (wait) comm.CloseEvent(wait->Completion.Event);
    finished_ = true;
    platform::MainThreadCalls::Instance().Wake();
}

}  // namespace serial
