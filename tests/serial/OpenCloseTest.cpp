// Opening and closing step by step, and the refusals on the way.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/MainThreadCalls.h"
#include "tests/serial/PortFixture.h"

namespace serial::testing {
namespace {

using OpenClose = PortFixture;

// The recorded calls without the line-event thread's event waits and queue queries.
std::vector<std::string> PortSteps(const platform::fake::FakeCommApi& comm) {
    std::vector<std::string> steps;
    for (const std::string& text : comm.CallTexts()) {
        if (text != "WaitCommEvent" && text != "ClearCommError") steps.push_back(text);
    }
    return steps;
}

TEST_F(OpenClose, OpenAppliesEverySettingAndStartsTheThread) {
    ASSERT_TRUE(port.Open());
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(PortSteps(comm), (std::vector<std::string>{"OpenDevice(\\\\.\\COM2)", "SetupComm(2048,2048)",
                                                         "SetCommState(9600,0x1011,8,0,0)",
                                                         "SetCommTimeouts(1,1,1,1,1)", "SetCommMask(0x5BD)"}));
    EXPECT_TRUE(comm.AwaitEventWait(5000));
    EXPECT_TRUE(comm.Dtr());
    EXPECT_TRUE(comm.Rts());

    comm.ClearCalls();
    EXPECT_TRUE(port.Open());  // already open: nothing happens
    EXPECT_TRUE(comm.Calls().empty());
}

TEST_F(OpenClose, CloseDropsTheLinesStopsTheThreadAndReleasesTheDevice) {
    for (const bool wineStyle : {false, true}) {
        comm.MaskChangeAbortsWait = wineStyle;
        ASSERT_TRUE(port.Open());
        ASSERT_TRUE(comm.AwaitEventWait(5000));
        comm.ClearCalls();
        EXPECT_TRUE(port.Close());
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(port.PortHandle(), platform::kInvalidCommHandle);
        EXPECT_EQ(PortSteps(comm), (std::vector<std::string>{"EscapeCommFunction(6)", "EscapeCommFunction(4)",
                                                             "PurgeComm(0x3)", "SetCommMask(0x0)", "PurgeComm(0xC)",
                                                             "CloseHandle"}))
            << "mask change aborts the wait: " << wineStyle;
        EXPECT_FALSE(comm.PortOpen());
        EXPECT_FALSE(comm.Dtr());
        EXPECT_FALSE(comm.Rts());
        EXPECT_EQ(comm.LiveEvents(), 0u);  // stop event, completion event and transfers all closed
    }
    comm.ClearCalls();
    EXPECT_TRUE(port.Close());  // already closed: nothing happens
    EXPECT_TRUE(comm.Calls().empty());
}

TEST_F(OpenClose, OpenRefusalsRaiseTheirMessagesAndLeaveThePortClosed) {
    struct Case {
        CommCall call;
        std::uint32_t error;
        const char* message;
    };
    const Case cases[] = {
        {CommCall::OpenDevice, 2, "Спроба відкрити неіснуючий СОМ-порт"},
        {CommCall::OpenDevice, 5, "Порт зайнятий іншою програмою"},
        // Any other open error shows first where the invalid handle is used.
        {CommCall::OpenDevice, 31, "Помилка функції SetupComm\nНеобхідно повторно відкрити програму!"},
        {CommCall::SetupComm, 87, "Помилка функції SetupComm\nНеобхідно повторно відкрити програму!"},
        {CommCall::SetCommState, 87, "Помилка функції SetCommState\nНеобхідно повторно відкрити програму!"},
        {CommCall::SetCommTimeouts, 87, "Помилка функції SetCommTimeouts\nНеобхідно повторно відкрити програму!"},
    };
    for (const Case& c : cases) {
        comm.Fail(c.call, c.error, 1);
        comm.ClearCalls();
        try {
            port.Open();
            ADD_FAILURE() << "opened despite " << CallName(c.call) << " error " << c.error;
        } catch (const EComPort& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(port.PortHandle(), platform::kInvalidCommHandle);
        EXPECT_FALSE(comm.PortOpen()) << "device still held after " << CallName(c.call);
        EXPECT_TRUE(comm.Calls(CommCall::SetCommMask).empty()) << "thread started";
    }
    ASSERT_TRUE(port.Open());  // nothing left behind
}

TEST_F(OpenClose, AFailedCloseStepLeavesThePortOpenAndALaterCloseStartsAgain) {
    struct Case {
        CommCall call;
        const char* message;
    };
    for (const Case c : {Case{CommCall::EscapeCommFunction,
                              "Помилка функції EscapeCommFunction\nНеобхідно повторно відкрити програму!"},
                         Case{CommCall::PurgeComm, "Помилка функції PurgeComm\nНеобхідно повторно відкрити програму!"}}) {
        ASSERT_TRUE(port.Open());
        comm.Fail(c.call, 50, 1);
        try {
            port.Close();
            ADD_FAILURE() << "closed despite " << CallName(c.call);
        } catch (const EComPort& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        EXPECT_TRUE(port.IsOpen());
        EXPECT_TRUE(comm.PortOpen());
        EXPECT_TRUE(comm.AwaitEventWait(5000)) << "the thread still waits for events";
        comm.ClearCalls();
        EXPECT_TRUE(port.Close());
        EXPECT_EQ(comm.CallTexts().front(), "EscapeCommFunction(6)");
        EXPECT_FALSE(comm.PortOpen());
    }
}

TEST_F(OpenClose, DestroyingAnOpenPortClosesIt) {
    {
        TBComPort other{comm};
        other.SetPort("COM9");
        ASSERT_TRUE(other.Open());
        comm.ClearCalls();
    }
    const auto steps = PortSteps(comm);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front(), "EscapeCommFunction(6)");
    EXPECT_EQ(steps.back(), "CloseHandle");
    EXPECT_FALSE(comm.PortOpen());
    EXPECT_FALSE(comm.Dtr());
}

TEST_F(OpenClose, CloseRunsTheDispatchTheThreadWaitsForAndThenEnds) {
    std::vector<std::int32_t> counts;
    port.OnRxChar = [&](TBComPort&, std::int32_t count) { counts.push_back(count); };
    ASSERT_TRUE(port.Open());
    ASSERT_TRUE(comm.AwaitEventWait(5000));
    comm.Deliver("abc");
    // Once the thread has taken the event it hands its dispatch to this thread and waits.
    ASSERT_TRUE(comm.AwaitEventResultsTaken(1, 5000));
    EXPECT_TRUE(counts.empty());
    ASSERT_TRUE(port.Close());
    EXPECT_EQ(counts, std::vector<std::int32_t>{3});  // abort does not clear the queue
    EXPECT_EQ(comm.EventMask(), 0u);
    EXPECT_EQ(comm.InputWaiting(), 0u);
}

// Ends the test program when the scope is not left within the limit: a hang fails the suite
// at once instead of at the test runner's time-out.
class HangGuard {
public:
    explicit HangGuard(const char* what) {
        watch_ = std::thread([what, ended = ended_.get_future()] {
            if (ended.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
                std::fprintf(stderr, "hung: %s\n", what);
                std::_Exit(1);
            }
        });
    }
    ~HangGuard() {
        ended_.set_value();
        watch_.join();
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    std::promise<void> ended_;
    std::thread watch_;
};

// An adapter pulled out while the port is open: the pending event wait ends with the last events,
// and the next one is refused at once and never completes. The thread stops watching, and
// neither Close nor destroying the open port waits for that wait.
TEST_F(OpenClose, AnEventWaitRefusedAtOnceHangsNeitherCloseNorTheEndOfThePort) {
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed open" : "closed");
        comm.Heal(CommCall::WaitCommEvent);
        auto other = std::make_unique<TBComPort>(comm);
        ASSERT_TRUE(other->Open());
        ASSERT_TRUE(comm.AwaitEventWait(5000));
        comm.ClearCalls();
        comm.Fail(CommCall::WaitCommEvent, 22);  // ERROR_BAD_COMMAND, as a pulled USB adapter gives
        comm.Deliver("x");
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (comm.Calls(CommCall::WaitCommEvent).empty() && std::chrono::steady_clock::now() < until) {
            platform::MainThreadCalls::Instance().RunPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(comm.Calls(CommCall::WaitCommEvent).size(), 1u);
        {
            HangGuard guard(destroy ? "destroying the open port" : "Close");
            if (destroy) {
                other.reset();
            } else {
                EXPECT_TRUE(other->Close());
            }
        }
        EXPECT_FALSE(comm.PortOpen());
        // No second refused wait: the thread stopped watching instead of trying again.
        EXPECT_EQ(comm.Calls(CommCall::WaitCommEvent).size(), 1u);
    }
}

// A driver that leaves the pending event wait pending when the mask is cleared (a device pulled
// out): after the wait for its end runs out, Close cancels it, waits again and frees its block.
// Only a wait that not even the cancel ends is left behind, with its completion event.
TEST_F(OpenClose, AnEventWaitTheMaskChangeLeavesIsCancelledAndOnlyThenLeftBehind) {
    struct Case {
        bool cancelRefused;
        std::size_t eventsLeft;
        std::int64_t waitedMs;  // virtual time that Close spent waiting for the end of the wait
    };
    for (const Case c : {Case{false, 0, 2000}, Case{true, 1, 2000}}) {
        SCOPED_TRACE(c.cancelRefused ? "cancel refused" : "cancel taken");
        comm.MaskChangeLeavesWait = true;
        if (c.cancelRefused) comm.Fail(CommCall::CancelIoEx, platform::kErrorNotFound);
        const std::size_t events = comm.LiveEvents();
        ASSERT_TRUE(port.Open());
        ASSERT_TRUE(comm.AwaitEventWait(5000));
        comm.ClearCalls();
        const std::int64_t start = clock.NowMicroseconds();
        {
            HangGuard guard("Close");
            EXPECT_TRUE(port.Close());
        }
        EXPECT_EQ(clock.NowMicroseconds() - start, c.waitedMs * 1000);
        EXPECT_EQ(PortSteps(comm), (std::vector<std::string>{"EscapeCommFunction(6)", "EscapeCommFunction(4)",
                                                             "PurgeComm(0x3)", "SetCommMask(0x0)", "CancelIoEx",
                                                             "PurgeComm(0xC)", "CloseHandle"}));
        EXPECT_FALSE(comm.PortOpen());
        EXPECT_EQ(comm.LiveEvents() - events, c.eventsLeft);
    }
}

}  // namespace
}  // namespace serial::testing
