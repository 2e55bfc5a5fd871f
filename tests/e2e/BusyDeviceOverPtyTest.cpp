// mtr508-flash against mtr508-sim over a pseudo-terminal, the device busy for a while after its
// identify answer: it keeps the frames it hears meanwhile and answers each of them in one burst
// when its work is done. Both engines identify and write it.
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/SimProcess.h"
#include "tests/support/ToolFixture.h"

namespace {

using namespace test_support;

// 16 pages of 4 blocks of 64 bytes.
constexpr std::size_t kDeviceBytes = 16 * 4 * 64;

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class BusyDeviceOverPty : public ToolFixture {
protected:
    // small.hex: 16 bytes at address 0; what a device holds after a write of it.
    std::string WriteSmallFirmware() {
        std::ofstream(dir_ / "small.hex", std::ios::binary)
            << ":10000000000102030405060708090A0B0C0D0E0F78\n:00000001FF\n";
        std::string flash(kDeviceBytes, '\xFF');
        for (int i = 0; i < 16; ++i) flash[static_cast<std::size_t>(i)] = static_cast<char>(i);
        return flash;
    }
};

TEST_F(BusyDeviceOverPty, BothEnginesWriteADeviceBusyAfterItsIdentifyAnswer) {
    const std::string expected = WriteSmallFirmware();
    for (const char* busyMs : {"100", "300", "1000"}) {
        for (const std::string engine : {"", " --fast"}) {
            SCOPED_TRACE(std::string(busyMs) + " ms," + (engine.empty() ? " specified" : engine));
            SimProcess sim({"--pages", "16", "--blocks-per-page", "4", "--block-size", "64", "--describe", "171001",
                            "--fill", "00", "--busy-ms", busyMs, "--busy-on", "02", "--busy-keep", "--verbose"});
            const ToolRun run = Flash("write -H small.hex -p " + Quoted(sim.LinkPath()) + engine);
            EXPECT_EQ(run.code, 0) << run.out << run.err;
            EXPECT_EQ(run.err, "");
            EXPECT_NE(run.out.find("\ndevice:       171001\n"), std::string::npos) << run.out;
            const std::string log = sim.Log();
            // The fast engine sent the describe frame again while nothing answered; the device
            // kept the frames and answered each.
            if (!engine.empty() && std::string(busyMs) != "100") {
                EXPECT_GE(Count(log, "(kept: the device is busy)"), 2u) << log;
            }
            EXPECT_TRUE(FlashOf(sim) == expected) << "the device's flash differs from the image";
        }
    }
}

}  // namespace
