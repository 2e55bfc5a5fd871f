// mtr508-flash write --fast against mtr508-sim over a pseudo-terminal: lost, late and garbled
// answers, a paced line with a USB adapter's latency, hang-ups and Ctrl+C. Every success leaves the
// image in the device's flash; every failure is reported as one.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ToolFixture.h"
#include "tests/support/SimProcess.h"

namespace {

using test_support::SimProcess;

using namespace test_support;

constexpr std::size_t kFirmwareBytes = 8 * 512;

class FastWriteOverPty : public ToolFixture {
protected:
    ToolRun FastWrite(SimProcess& sim) {
        return RunScript(QuotedTool() + " write --fast --port " + Quoted(sim.LinkPath()) + " --hex firmware.hex");
    }

    // firmware.hex: the first 8 pages of 512 bytes of the built-in firmware, with pages 2 and 5
    // left blank (all FF). Returns what a device of that many pages holds after a write of it: the
    // firmware's bytes, FF beyond them.
    std::string WriteFirmwareFile(std::size_t deviceBytes) {
        const ToolRun run = RunScript(QuotedTool() + " check --dump-image image.bin");
        EXPECT_EQ(run.code, 0) << run.err;
        std::string bytes = ReadFile(dir_ / "image.bin").substr(0, kFirmwareBytes);
        for (const std::size_t page : {2u, 5u}) bytes.replace(page * 512, 512, std::string(512, '\xFF'));
        WriteHexFile(bytes);
        return bytes + std::string(deviceBytes - bytes.size(), '\xFF');
    }

    // firmware.hex: bytes from address 0 as Intel HEX records of 16 bytes (none for blank runs).
    void WriteHexFile(const std::string& bytes) {
        std::string text;
        for (std::size_t at = 0; at < bytes.size(); at += 16) {
            const std::string run16 = bytes.substr(at, 16);
            if (run16 == std::string(16, '\xFF')) continue;
            unsigned sum = 16 + (at >> 8) + (at & 0xFF);
            char field[16];
            std::snprintf(field, sizeof field, ":10%04X00", static_cast<unsigned>(at));
            text += field;
            for (const char c : run16) {
                std::snprintf(field, sizeof field, "%02X", static_cast<unsigned char>(c));
                text += field;
                sum += static_cast<unsigned char>(c);
            }
            std::snprintf(field, sizeof field, "%02X\n", (256 - sum % 256) % 256);
            text += field;
        }
        std::ofstream(dir_ / "firmware.hex", std::ios::binary) << text << ":00000001FF\n";
    }
};

// The flash starts programmed (00), so a page left unerased would show. The firmware leaves two
// of its pages and every page beyond its 4 KiB blank, so the fast write only erases them. The
// seeds are ones whose losses and noise spare identification, which does not retry the
// description.
TEST_F(FastWriteOverPty, EverySuccessLeavesTheImageInFlash) {
    const struct {
        const char* name;
        int pages;
        std::vector<std::string> misbehaviour;
    } cases[] = {
        {"willing", 64, {}},
        {"drops 10%", 32, {"--drop-rate", "0.1", "--seed", "7"}},
        {"garbles 10%", 32, {"--garbage-rate", "0.1", "--seed", "3"}},
        // Later than the first time-outs: the time-outs grow, and every late answer comes while
        // the next attempt of the same frame waits, or is thrown away before the next frame.
        {"answers after 40 ms", 8, {"--answer-after", "40"}},
        {"115200 baud behind a USB adapter", 16, {"--line-rate", "115200", "--usb-latency", "16"}},
        {"all at once", 16,
         {"--line-rate", "57600", "--usb-latency", "1", "--drop-rate", "0.05", "--garbage-rate", "0.05", "--answer-after",
          "3", "--seed", "12"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options{"--pages", std::to_string(c.pages), "--blocks-per-page", "4", "--block-size",
                                         "128", "--describe", "171001", "--fill", "00"};
        options.insert(options.end(), c.misbehaviour.begin(), c.misbehaviour.end());
        SimProcess sim(options);
        const std::string expected = WriteFirmwareFile(static_cast<std::size_t>(c.pages) * 512);
        const ToolRun run = FastWrite(sim);
        EXPECT_EQ(run.code, 0) << run.out << run.err;
        EXPECT_NE(run.out.find(kWritingStatus + "\n" + kWrittenStatus), std::string::npos) << run.out;
        const std::string flash = FlashOf(sim);
        ASSERT_EQ(flash.size(), expected.size());
        EXPECT_TRUE(flash == expected) << "the device's flash differs from the image";
    }
}

// A device that works a while after each frame and loses the frames that come meanwhile, whose
// answers come late, in order, and now and then not at all; a firmware with data in its first and
// last page only, so that erases follow each other and their answers ("k84...;" but for the
// address) look alike. A write that ends with exit 0 has left the image in the device's flash;
// one that does not end so has said so. The seeds fix the device's draws; how the host's attempts
// meet them depends on timing, so each run is held only to that rule.
TEST_F(FastWriteOverPty, ABusyLateLossyDeviceIsNeverReportedWrittenWhenItIsNot) {
    constexpr std::size_t kPages = 16, kPageBytes = 2 * 64;
    std::string firmware(kPages * kPageBytes, '\xFF');
    for (std::size_t i = 0; i < kPageBytes; ++i) {
        firmware[i] = static_cast<char>(0x10 + i % 0x60);
        firmware[firmware.size() - kPageBytes + i] = static_cast<char>(0x80 - i % 0x60);
    }
    WriteHexFile(firmware);
    const ToolRun check = Flash("check -H firmware.hex --dump-image image.bin");
    ASSERT_EQ(check.code, 0) << check.err;
    const std::string image = ReadFile(dir_ / "image.bin").substr(0, firmware.size());
    ASSERT_EQ(image, firmware);

    int written = 0;
    for (const char* seed : {"1", "2", "3", "4", "5", "6"}) {
        SCOPED_TRACE(std::string("seed ") + seed);
        SimProcess sim({"--pages", std::to_string(kPages), "--blocks-per-page", "2", "--block-size", "64", "--describe",
                        "171001", "--fill", "00", "--busy-ms", "20", "--answer-after", "10:40", "--drop-rate", "0.03",
                        "--seed", seed});
        const ToolRun run = FastWrite(sim);
        const std::string flash = FlashOf(sim);
        ASSERT_EQ(flash.size(), image.size());
        if (run.code == 0) {
            ++written;
            EXPECT_TRUE(flash == image) << "exit 0, but the device's flash differs from the image\n" << run.out << run.err;
        } else {
            EXPECT_NE(run.err.find("error["), std::string::npos) << run.code << "\n" << run.out << run.err;
        }
    }
    // The seeds spare identification, which does not retry the description, and 400 failed
    // attempts are far off: the rule is held to writes that succeed.
    EXPECT_GT(written, 0);
}

// The device hangs up in the middle of the write: a partial write, never the success. Right after
// its last answer of the page loop, the firmware is in the device: exit 0 with the warning that
// the reset was lost, and no success status.
TEST_F(FastWriteOverPty, AHangUpIsNeverASuccess) {
    // 8 pages take 1 erase each and 8 exchanges for each of the 6 pages written; identification
    // sends 1 identify and 1 describe frame: the 40th frame comes mid-write, however many
    // attempts it took. The first reset frame follows the page loop.
    const struct {
        const char* name;
        std::vector<std::string> hangUp;
        int code;
        const char* warning;
    } cases[] = {
        {"mid-write", {"--hangup-after", "40"}, 5, "warning[partial-write]: "},
        {"after the page loop", {"--hangup-on", "01"}, 0, "warning[reset-lost]: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options{"--pages", "8", "--describe", "171001"};
        options.insert(options.end(), c.hangUp.begin(), c.hangUp.end());
        SimProcess sim(options);
        const std::string expected = WriteFirmwareFile(kFirmwareBytes);
        const ToolRun run = FastWrite(sim);
        EXPECT_EQ(run.code, c.code) << run.out << run.err;
        EXPECT_NE(run.out.find(kWritingStatus), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find(kWrittenStatus), std::string::npos) << run.out;
        if (c.code == 0) {
            EXPECT_EQ(run.err.find("error["), std::string::npos) << "the lost reset is warned of, no error: " << run.err;
            EXPECT_TRUE(FlashOf(sim) == expected) << "the device's flash differs from the image";
        }
    }
}

// The version gate of the Write command, before anything is erased.
TEST_F(FastWriteOverPty, TheVersionGateRefusesBeforeAnyErase) {
    SimProcess sim({"--pages", "8", "--describe", "171115", "--fill", "00"});
    WriteFirmwareFile(kFirmwareBytes);
    const ToolRun run = FastWrite(sim);
    EXPECT_EQ(run.code, 1) << run.out << run.err;
    EXPECT_TRUE(SaysOnly(run.err, "error[same-version]: ", "Дана версія вже записана в прилад!")) << run.err;
    EXPECT_EQ(FlashOf(sim), std::string(8 * 512, '\0')) << "the device was erased";
}

TEST_F(FastWriteOverPty, InterruptCancelsTheWrite) {
    SimProcess sim({"--pages", "64", "--describe", "171001", "--line-rate", "38400"});
    WriteFirmwareFile(64 * 512);
    const ToolRun run = RunScript(QuotedTool() + " write --fast --port " + Quoted(sim.LinkPath()) + " --hex firmware.hex" +
                                  " & pid=$!; "
                                  "for i in $(seq 400); do grep -q 'Йде запис' stdout.txt && break; sleep 0.05; done; "
                                  "sleep 0.5; kill -INT $pid; wait $pid");
    EXPECT_EQ(run.code, 130) << run.out << run.err;
    EXPECT_NE(run.out.find("Зупинено користувачем"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(kWrittenStatus), std::string::npos) << run.out;
}

}  // namespace
