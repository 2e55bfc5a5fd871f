// Two port names of one device, told apart from two devices without opening either.
#include <gtest/gtest.h>

#include <string>

#include "platform/SameSerialDevice.h"

#ifndef _WIN32
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#endif

namespace {

// One pair of port names and whether they should count as the same device.
struct Pair {
    std::string a, b;
    bool same;
};

// Each pair is checked in both argument orders, so a result that depends on which name comes first
// fails; the streamed names show the failing pair.
void ExpectPairs(const std::vector<Pair>& pairs) {
    for (const auto& pair : pairs) {
        EXPECT_EQ(platform::SameSerialDevice(pair.a, pair.b), pair.same) << pair.a << " | " << pair.b;
        EXPECT_EQ(platform::SameSerialDevice(pair.b, pair.a), pair.same) << pair.b << " | " << pair.a;
    }
}

#ifdef _WIN32

// COM5 against COM15 and COM50 shows a name that begins another name is still another port.
TEST(SameSerialDevice, TheDeviceNamespaceAndTheLettersCaseDoNotCount) {
    ExpectPairs({
        {"COM5", "COM5", true},
        {"COM5", "com5", true},
        {"COM5", "\\\\.\\COM5", true},
        {"\\\\.\\com5", "Com5", true},
        {"COM5", "COM15", false},
        {"COM5", "COM6", false},
        {"\\\\.\\COM5", "\\\\.\\COM50", false},
    });
}

#else

// A pseudo-terminal for the test's length, links to it, and a folder for them.
class SameSerialDeviceTest : public testing::Test {
protected:
    // The random number in the folder name keeps test runs apart; a failing ASSERT returns from
    // SetUp at once, leaving the masters not yet opened at -1.
    void SetUp() override {
        dir_ = std::filesystem::path(testing::TempDir()) / ("same-device-" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(dir_);
        for (int& master : masters_) {
            master = posix_openpt(O_RDWR | O_NOCTTY);
            ASSERT_GE(master, 0);
            ASSERT_EQ(grantpt(master), 0);
            ASSERT_EQ(unlockpt(master), 0);
        }
    }
    // Only masters that were opened are closed; removing the folder also removes every link made
    // in it.
    void TearDown() override {
        for (const int master : masters_) {
            if (master >= 0) close(master);
        }
        std::filesystem::remove_all(dir_);
    }
    // The name of the master's terminal end, which the tests never open.
    std::string Terminal(int which) const { return ptsname(masters_[which]); }
    // create_symlink throws if the name is already taken, so each name is used once per test.
    std::string Link(const std::string& name, const std::string& to) const {
        std::filesystem::create_symlink(to, dir_ / name);
        return (dir_ / name).string();
    }

    std::filesystem::path dir_;
    // -1 marks a master that is not open.
    int masters_[2] = {-1, -1};
};

TEST_F(SameSerialDeviceTest, LinksAndBareNamesReachTheirDevice) {
    const std::string first = Terminal(0);
    const std::string second = Terminal(1);
    // rfind from position 0 is a prefix check.
    ASSERT_EQ(first.rfind("/dev/pts/", 0), 0u) << first;
    const std::string link = Link("link", first);
    // A link to a link, so more than one step of links must be followed.
    const std::string linkToLink = Link("again", link);
    const std::string other = Link("other", second);
    ExpectPairs({
        {first, first, true},
        {link, first, true},
        {linkToLink, first, true},
        {linkToLink, link, true},
        {first, second, false},
        {link, other, false},
        {linkToLink, second, false},
        // A bare name is the device of that name in /dev.
        {"null", "/dev/null", true},
        {"null", "/dev/zero", false},
        {"null", first, false},
    });
}

TEST_F(SameSerialDeviceTest, ANameThatNamesNothingIsComparedByName) {
    const std::string missing = (dir_ / "no-such-port").string();
    // The path through "." still matches, so names that reach nothing are compared after their dot
    // parts are dropped.
    ExpectPairs({
        {missing, missing, true},
        {missing, (dir_ / "." / "no-such-port").string(), true},
        {missing, (dir_ / "no-such-port-2").string(), false},
        {"ttyNOSUCH", "/dev/ttyNOSUCH", true},
        {"ttyNOSUCH", "ttyNOSUCH2", false},
        {"ttyNOSUCH", missing, false},
        // A link to nothing is not the name it points at.
        {Link("dangling", missing), Terminal(0), false},
        {missing, Terminal(0), false},
    });
}

#endif

}  // namespace
