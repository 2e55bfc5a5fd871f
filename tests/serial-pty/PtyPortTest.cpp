// The port on real pseudo-terminals, through the system's own comm calls: time-outs in real time,
// queues, whole writes, and closing while the line-event thread waits for its dispatch.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "platform/CommApi.h"
#include "serial/TBComPort.h"
#include "tests/serial-pty/LinkedPorts.h"

namespace serial::testing {
namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void SetAllTimeouts(TBComPort& port, std::int32_t interval, std::int32_t multiplier, std::int32_t constant) {
    TComTimeouts timeouts;
    timeouts.SetReadInterval(interval);
    timeouts.SetReadTotalMultiplier(multiplier);
    timeouts.SetReadTotalConstant(constant);
    timeouts.SetWriteTotalMultiplier(multiplier);
    timeouts.SetWriteTotalConstant(constant);
    port.SetTimeouts(timeouts);
}

// Ends the program if a step hangs, so that a hang is a failure and not a stuck suite.
class Watchdog {
public:
    explicit Watchdog(const char* what, std::chrono::seconds limit = std::chrono::seconds(10))
        : thread_([this, what, limit] {
              std::unique_lock lock(mutex_);
              if (!done_.wait_for(lock, limit, [this] { return finished_; })) {
                  std::fprintf(stderr, "hung: %s\n", what);
                  std::_Exit(3);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

class PtyPort : public ::testing::Test {
protected:
    void SetUp() override {
        const LinkedPorts& ports = TestPorts();
        if (ports.Host.empty()) GTEST_SKIP() << "no linked pseudo-terminals (MTR508_SERIAL_PAIR)";
        host.SetPort(ports.Host);
        host.SetBaudRate(br115200);
        SetAllTimeouts(host, 1, 1, 1);  // the main window's settings
        device.SetPort(ports.Device);
        device.SetBaudRate(br115200);
        SetAllTimeouts(device, 50, 1, 1000);
        ASSERT_TRUE(host.Open());
        ASSERT_TRUE(device.Open());
    }

    // Waits until the host's input queue holds count characters.
    void AwaitReceived(std::int32_t count) {
        const auto start = Clock::now();
        while (host.ReceivedCount() < count && MillisecondsSince(start) < 3000)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(host.ReceivedCount(), count);
    }

    TBComPort host{platform::SystemCommApi()};
    TBComPort device{platform::SystemCommApi()};
};

TEST_F(PtyPort, ReadOfSilenceReturnsNothingAtTheTotalTimeOut) {
    for (const auto& [count, total] : {std::pair{20, 21.0}, std::pair{40, 41.0}}) {
        std::string text = "previous";
        const auto start = Clock::now();
        EXPECT_EQ(host.ReadString(text, count), 0);
        const double took = MillisecondsSince(start);
        EXPECT_EQ(text, "");
        EXPECT_GE(took, total - 1.5) << "count " << count;
        EXPECT_LE(took, total + 80.0) << "count " << count;
        RecordProperty("silent_read_" + std::to_string(count) + "_ms", std::to_string(took));
    }
}

TEST_F(PtyPort, WaitingCharactersComeAsCountThenTheRest) {
    device.WriteString("ABCDEFGHIJKLMNOPQRSTUVWXY");
    AwaitReceived(25);
    std::string text;
    EXPECT_EQ(host.ReadString(text, 20), 20);
    EXPECT_EQ(text, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(host.ReadString(text, 20), 5);
    EXPECT_EQ(text, "UVWXY");
}

TEST_F(PtyPort, ReplyInTwoBurstsEndsTheReadAfterTheFirst) {
    device.WriteString("k82");
    AwaitReceived(3);
    std::thread later([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        device.WriteString("0102");
    });
    std::string text;
    const auto start = Clock::now();
    const int first = host.ReadString(text, 40);
    const double took = MillisecondsSince(start);
    later.join();
    EXPECT_EQ(first, 3);
    EXPECT_EQ(text, "k82");
    EXPECT_LT(took, 30.0);  // the 1 ms interval ended it, long before its total of 41 ms
    RecordProperty("first_burst_read_ms", std::to_string(took));
    std::string rest;
    ASSERT_EQ(host.ReadString(rest, 20), 4);
    EXPECT_EQ(rest, "0102");
}

TEST_F(PtyPort, WriteIsReceivedWhole) {
    std::string frame;
    for (int i = 0; i < 600; ++i) frame += static_cast<char>(i % 256);  // every byte value, NUL included
    EXPECT_EQ(host.WriteString(frame), 600);
    std::string received, part;
    for (int tries = 0; tries < 20 && received.size() < frame.size(); ++tries) {
        device.ReadString(part, static_cast<std::int32_t>(frame.size() - received.size()));
        received += part;
    }
    EXPECT_EQ(received, frame);
}

TEST_F(PtyPort, CloseWhileTheThreadWaitsForItsDispatchDoesNotHangAndEmptiesTheQueues) {
    std::atomic<int> announced{0};
    host.OnRxChar = [&](TBComPort&, std::int32_t count) { announced = count; };
    device.WriteString("unread characters");
    AwaitReceived(17);
    // The line-event thread now waits for this thread to run its dispatch; this thread does not
    // pump, so only Close's wait can run it.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(announced, 0);
    {
        Watchdog watchdog("Close while a dispatch waits");
        EXPECT_TRUE(host.Close());
    }
#ifndef _WIN32
    // The waiting dispatch ran inside Close, before the queues were cleared. (Wine clears the
    // input queue already on PURGE_RXABORT, Close's step before the wait, so there the dispatch
    // finds nothing; Windows keeps the queue until the thread's own clean-up.)
    EXPECT_EQ(announced, 17);
#endif
    EXPECT_FALSE(host.IsOpen());

    host.OnRxChar = nullptr;
    ASSERT_TRUE(host.Open());
    EXPECT_EQ(host.ReceivedCount(), 0);
    std::string text;
    EXPECT_EQ(host.ReadString(text, 20), 0);
}

TEST_F(PtyPort, UnreadCharactersDoNotKeepTheLineEventThreadBusy) {
    // With smNone every event the driver reports is dispatched in the thread itself.
    ASSERT_TRUE(host.Close());
    host.SetSyncMethod(smNone);
    std::atomic<int> dispatches{0};
    host.OnRxChar = [&](TBComPort&, std::int32_t) { ++dispatches; };
    ASSERT_TRUE(host.Open());
    device.WriteString("left unread");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Linux reports the arrival once; Wine repeats the event for as long as characters wait
    // (it looks every millisecond), and the layer paces the repeats.
    EXPECT_GE(dispatches, 1);
    EXPECT_LE(dispatches, 80);
    RecordProperty("dispatches", dispatches.load());
}

#ifndef _WIN32
// Wine lets a second open of one COM port through; on Linux the lock refuses it, as Windows does.
TEST_F(PtyPort, SecondOpenOfAPortInUseIsRefused) {
    TBComPort other{platform::SystemCommApi()};
    other.SetPort(TestPorts().Host);
    try {
        other.Open();
        FAIL() << "opened a port in use";
    } catch (const EComPort& error) {
        EXPECT_STREQ(error.what(), kPortInUseMessage);
    }
    EXPECT_FALSE(other.IsOpen());
}
#endif

TEST_F(PtyPort, EveryRateIsAccepted) {
    for (int rate = br110; rate <= br256000; ++rate) {
        EXPECT_NO_THROW(host.SetBaudRate(static_cast<TBaudRate>(rate))) << BaudRateValue(static_cast<TBaudRate>(rate));
    }
    // The line still carries data at a rate that needs the non-standard path.
    host.SetBaudRate(br128000);
    device.SetBaudRate(br128000);
    device.WriteString("abc");
    AwaitReceived(3);
}

TEST_F(PtyPort, AWriteTheLineCannotTakeEndsAtItsTotalTimeOutWithThePartSent) {
    // Last of the suite: it leaves the far end full. Nobody reads the far end, so the line fills up; the write total (here 200 ms) ends the
    // write, which returns what went out without raising.
    TComTimeouts timeouts;
    timeouts.Assign(host.Timeouts());
    timeouts.SetWriteTotalMultiplier(0);
    timeouts.SetWriteTotalConstant(200);
    host.SetTimeouts(timeouts);
    const std::string flood(1 << 20, 'x');
    Watchdog watchdog("a write into a full line");
    const auto start = Clock::now();
    const int written = host.WriteString(flood);
    const double took = MillisecondsSince(start);
    EXPECT_GT(written, 0);
    EXPECT_LT(written, static_cast<int>(flood.size()));
    EXPECT_GE(took, 190.0);
    EXPECT_LE(took, 1000.0);
    RecordProperty("written", written);
}

}  // namespace
}  // namespace serial::testing

#ifndef _WIN32
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace serial::testing {
namespace {

// The far end hangs up (the master of a pty closes, as when the simulated device ends): the
// transfers raise their errors at once instead of hanging, and the port still closes.
// A pseudo-terminal of its own with the port open on its slave, set up as the main window's.
class PtyHangUp : public ::testing::Test {
protected:
    void SetUp() override {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        port.SetPort(ptsname(master));
        SetAllTimeouts(port, 1, 1, 1);
        ASSERT_TRUE(port.Open());
    }
    void TearDown() override {
        if (master >= 0) close(master);
    }

    int master = -1;
    TBComPort port{platform::SystemCommApi()};
};

TEST_F(PtyHangUp, TransfersRaiseAndThePortStillCloses) {
    close(master);
    master = -1;

    Watchdog watchdog("transfers after a hang-up");
    std::string text;
    try {
        port.ReadString(text, 20);
        ADD_FAILURE() << "read after hang-up";
    } catch (const EComPort& error) {
        EXPECT_STREQ(error.what(), kReadErrorMessage);
    }
    try {
        port.WriteString("k01;");
        ADD_FAILURE() << "write after hang-up";
    } catch (const EComPort& error) {
        EXPECT_STREQ(error.what(), kWriteErrorMessage);
    }
    EXPECT_TRUE(port.Close());
}

double CpuMillisecondsOfThisProcess() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The terminal itself hangs up, as when a USB adapter is pulled out (the terminal then reports
// itself readable and hung up for ever): the line-event watcher stops watching instead of
// spinning on it, the transfers raise, and the port closes.
TEST_F(PtyHangUp, ATerminalHangUpStopsTheWatcherAndThePortStillCloses) {
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(slave, 0);
    const bool hungUp = ioctl(slave, TIOCVHANGUP) == 0;
    close(slave);
    if (!hungUp) GTEST_SKIP() << "TIOCVHANGUP needs CAP_SYS_ADMIN";

    Watchdog watchdog("a port after a terminal hang-up");
    // With no transfer running, the process uses next to no processor time; a watcher polling
    // the hung-up terminal again and again would use most of a core over this half second.
    const double cpuBefore = CpuMillisecondsOfThisProcess();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_LT(CpuMillisecondsOfThisProcess() - cpuBefore, 100.0);
    std::string text;
    EXPECT_THROW(port.ReadString(text, 20), EComPort);
    EXPECT_TRUE(port.Close());
}

// A name without a device behind it: a path in a directory of our own that does not exist
// (never a name that could reach a real serial device).
TEST(PtyMissing, APortThatDoesNotExistIsReportedSo) {
    char directory[] = "/tmp/mtr508-missing-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    TBComPort port{platform::SystemCommApi()};
    port.SetPort(std::string(directory) + "/ttyGone");
    try {
        port.Open();
        ADD_FAILURE() << "opened a missing device";
    } catch (const EComPort& error) {
        EXPECT_STREQ(error.what(), kPortNotFoundMessage);
    }
    EXPECT_FALSE(port.IsOpen());
    rmdir(directory);
}

}  // namespace
}  // namespace serial::testing
#endif
