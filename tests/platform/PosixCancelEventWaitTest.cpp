// The Linux comm calls over a pseudo-terminal: cancelling the pending event wait ends it at once
// with the abort error, and a cancel with nothing under way says so.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "platform/CommApi.h"

namespace {

TEST(PosixCommApi, CancelEndsThePendingEventWaitWithTheAbortError) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    platform::CommApi& comm = platform::SystemCommApi();
    const platform::CommHandle port = comm.OpenDevice(ptsname(master));
    ASSERT_NE(port, platform::kInvalidCommHandle);
    ASSERT_TRUE(comm.SetCommMask(port, platform::kEvRing));  // an event a pseudo-terminal never has

    platform::Overlapped wait;
    wait.Event = comm.NewEvent(true, false);
    std::uint32_t mask = 0xFF;
    ASSERT_FALSE(comm.WaitCommEvent(port, &mask, &wait));
    ASSERT_EQ(comm.LastError(), platform::kErrorIoPending);
    EXPECT_EQ(comm.WaitForSingleObject(wait.Event, 0), platform::kWaitTimeout);

    platform::Overlapped other;
    EXPECT_FALSE(comm.CancelIoEx(port, &other));  // not the block under way
    EXPECT_EQ(comm.LastError(), platform::kErrorNotFound);
    EXPECT_TRUE(comm.CancelIoEx(port, &wait));
    EXPECT_EQ(comm.WaitForSingleObject(wait.Event, 5000), platform::kWaitObject0);
    std::uint32_t transferred = 1;
    EXPECT_FALSE(comm.GetOverlappedResult(port, &wait, &transferred, false));
    EXPECT_EQ(comm.LastError(), platform::kErrorOperationAborted);
    EXPECT_EQ(mask, 0u);
    EXPECT_FALSE(comm.CancelIoEx(port, nullptr));  // nothing left under way
    EXPECT_EQ(comm.LastError(), platform::kErrorNotFound);

    comm.CloseEvent(wait.Event);
    EXPECT_TRUE(comm.CloseHandle(port));
    close(master);
}

}  // namespace
#endif
