// The adapter's low-latency flag: turned on at open only when it was off, and then turned off
// again at close without touching the other flags.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <linux/serial.h>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/LowLatency.h"

namespace {

using platform::posix::SerialFlagsCalls;

// A driver's serial flags in memory: what Set stored, whether Get and Set are taken, how often Set
// was called.
struct Driver {
    int flags = 0;
    bool getTaken = true;
    bool setTaken = true;
    int sets = 0;
};
Driver driver;

const SerialFlagsCalls kScripted{
    [](int, int& flags) {
        if (driver.getTaken) flags = driver.flags;
        return driver.getTaken;
    },
    [](int, int flags) {
        ++driver.sets;
        if (driver.setTaken) driver.flags = flags;
        return driver.setTaken;
    },
};

TEST(LowLatency, TurnedOnWhenOffAndOffAgainAtCloseKeepingTheOtherFlags) {
    driver = Driver{ASYNC_SPD_HI};
    EXPECT_TRUE(platform::posix::RequestLowLatency(3, kScripted));
    EXPECT_EQ(driver.flags, ASYNC_SPD_HI | ASYNC_LOW_LATENCY);
    driver.flags |= ASYNC_SKIP_TEST;  // changed by someone else while the port was open
    EXPECT_TRUE(platform::posix::ReleaseLowLatency(3, kScripted));
    EXPECT_EQ(driver.flags, ASYNC_SPD_HI | ASYNC_SKIP_TEST);
}

TEST(LowLatency, NothingToPutBackWhenItWasOnOrTheDriverRefused) {
    struct Case {
        const char* what;
        Driver before;
        int setsExpected;
    };
    const Case cases[] = {
        {"on already", Driver{ASYNC_LOW_LATENCY | ASYNC_SPD_HI}, 0},
        {"no serial settings (a pseudo-terminal)", Driver{0, false}, 0},
        {"setting refused", Driver{0, true, false}, 1},
    };
    for (const Case& c : cases) {
        driver = c.before;
        EXPECT_FALSE(platform::posix::RequestLowLatency(3, kScripted)) << c.what;
        EXPECT_EQ(driver.flags, c.before.flags) << c.what;
        EXPECT_EQ(driver.sets, c.setsExpected) << c.what;
    }
}

// A pseudo-terminal has no serial settings: both calls are refused and change nothing.
TEST(LowLatency, APseudoTerminalRefusesBothCalls) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int fd = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(platform::posix::RequestLowLatency(fd));
    EXPECT_FALSE(platform::posix::ReleaseLowLatency(fd));
    close(fd);
    close(master);
}

}  // namespace
#endif
