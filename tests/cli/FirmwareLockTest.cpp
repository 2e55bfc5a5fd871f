// What identifies a firmware, against mtr508-sim: write --expect-sha256 takes the file's or the
// image's hash and refuses another firmware before any device hears a frame; the version that the
// write's gate compares comes from the firmware's own version marker, else the built-in one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <random>

#include "FlashTool.h"
#include "tests/support/SimProcess.h"

namespace {

using namespace cli_test;
using test_support::SimProcess;

// 16 pages of 4 blocks of 64 bytes: 4 KiB, and a firmware of 16 bytes that fits it.
const std::vector<std::string> kSmall{"--pages", "16", "--blocks-per-page", "4", "--block-size", "64"};
// 128 pages of 4 blocks of 64 bytes: 32 KiB, enough for the version marker at 0x6800.
const std::vector<std::string> kMarkerSized{"--pages", "128", "--blocks-per-page", "4", "--block-size", "64"};

std::vector<std::string> With(std::vector<std::string> options, const std::vector<std::string>& more) {
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

// The value of a "label  value" line of check's output (the first word after the label).
std::string Field(const std::string& out, const std::string& label) {
    const std::size_t at = out.find("\n" + label);
    if (at == std::string::npos) return {};
    const std::size_t start = out.find_first_not_of(' ', at + 1 + label.size());
    return out.substr(start, out.find_first_of(" \n", start) - start);
}

std::string Upper(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

class FirmwareLock : public testing::Test {
protected:
    void SetUp() override {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::path(testing::TempDir()) /
               ("lock-" + std::string(test->name()) + "-" + std::to_string(std::random_device()()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        std::vector<std::uint8_t> bytes(16);
        for (int i = 0; i < 16; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
        WriteFile(dir_ / "small.hex", Joined(HexText(Dialect::I8HEX, {{0, bytes}}), "\n"));
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // check's file and image hashes of a firmware (the built-in one when file is empty).
    std::pair<std::string, std::string> Hashes(const std::string& file) {
        const ToolRun run = RunFlash(dir_, "check" + (file.empty() ? "" : " -H " + Quoted(dir_ / file)));
        EXPECT_EQ(run.code, 0) << run.err;
        const std::string fileSha = Field(run.out, "file sha256:");
        const std::string imageSha = Field(run.out, "image sha256:");
        EXPECT_EQ(fileSha.size(), 64u) << run.out;
        EXPECT_EQ(imageSha.size(), 64u) << run.out;
        EXPECT_NE(fileSha, imageSha);
        return {fileSha, imageSha};
    }

    std::filesystem::path dir_;
};

// Either of check's two hashes lets the write go on, in either letter case.
TEST_F(FirmwareLock, TheFileOrTheImageHashIsAccepted) {
    const auto [fileSha, imageSha] = Hashes("small.hex");
    for (const std::string& expected : {Upper(fileSha), imageSha}) {
        SCOPED_TRACE(expected);
        SimProcess sim(With(kSmall, {"--describe", "171001"}));
        const ToolRun run = RunFlash(dir_, "write -p " + Quoted(sim.LinkPath()) + " -H small.hex --expect-sha256 " +
                                               expected);
        EXPECT_EQ(run.code, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("\nresult:       done (exit 0)\n"), std::string::npos) << run.out;
        sim.Stop();
        const auto flash = sim.Flash();
        ASSERT_GE(flash.size(), 16u);
        for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(flash[i], i) << "byte " << i;
    }
}

// Another firmware's hash (here the built-in firmware's, while the file is written): exit 3 with
// one line that names both of the file's hashes, and no device hears a frame, in a single write,
// in a station of two ports and in a wait loop. The identify that follows is the first thing each
// device hears.
TEST_F(FirmwareLock, AnotherFirmwareTouchesNoDevice) {
    const auto [fileSha, imageSha] = Hashes("small.hex");
    const std::string builtInImageSha = Hashes("").second;
    const auto simOptions = With(kSmall, {"--describe", "171001", "--verbose"});
    const struct {
        const char* name;
        int ports;
        std::string more;
    } cases[] = {
        {"single", 1, ""},
        {"station", 2, " --report report.jsonl"},
        {"wait loop", 1, " --wait --count 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<SimProcess>> sims;
        std::string ports;
        for (int i = 0; i < c.ports; ++i) {
            sims.push_back(std::make_unique<SimProcess>(simOptions));
            ports += " -p " + Quoted(sims.back()->LinkPath());
        }
        const ToolRun run =
            RunFlash(dir_, "write" + ports + " -H small.hex --expect-sha256 " + builtInImageSha + c.more);
        EXPECT_EQ(run.code, 3) << run.out << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("error[firmware-mismatch]: ", 0), 0u) << run.err;
        EXPECT_EQ(Count(run.err, "\n"), 1u) << run.err;
        EXPECT_NE(run.err.find(fileSha), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(imageSha), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(builtInImageSha), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir_ / "report.jsonl"));
        for (auto& sim : sims) {
            EXPECT_EQ(RunFlash(dir_, "identify -p " + Quoted(sim->LinkPath())).code, 0);
            sim->Stop();
            const std::string log = sim->Log();
            EXPECT_EQ(Count(log, "host opened the port"), 1u) << log;
            EXPECT_EQ(Count(log, "<- k0202;"), 1u) << log;
            EXPECT_EQ(Count(log, "<- k04"), 0u) << log;
        }
    }
}

// A firmware text with a line that looks like a damaged record (here a record that lost its
// colon; skipped, it would leave its bytes erased) is refused with exit 3 and its own tag, naming
// the line, before any device hears a frame: by a write with either engine, by identify (whose
// verdict needs the firmware; with --json it prints no object), and by a station.
TEST_F(FirmwareLock, ADamagedRecordTouchesNoDevice) {
    WriteFile(dir_ / "damaged.hex", ":0400000001020304F2\n0400040005060708DE\n:00000001FF\n");
    const struct {
        const char* command;
        int ports;
    } cases[] = {{"write", 1}, {"write --fast", 1}, {"identify", 1}, {"identify --json", 1}, {"write", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " with " + std::to_string(c.ports) + " ports");
        std::vector<std::unique_ptr<SimProcess>> sims;
        std::string ports;
        for (int i = 0; i < c.ports; ++i) {
            sims.push_back(std::make_unique<SimProcess>(With(kSmall, {"--describe", "171001", "--verbose"})));
            ports += " -p " + Quoted(sims.back()->LinkPath());
        }
        const ToolRun run = RunFlash(dir_, std::string(c.command) + ports + " -H damaged.hex");
        EXPECT_EQ(run.code, 3) << run.out << run.err;
        EXPECT_NE(run.err.find("error[damaged-record]: Line 2 "), std::string::npos) << run.err;
        EXPECT_EQ(Count(run.err, "error["), Count(run.err, "error[damaged-record]")) << run.err;
        if (std::string(c.command) == "identify --json") {
            EXPECT_EQ(run.out, "");
        }
        for (auto& sim : sims) {
            sim->Stop();
            EXPECT_EQ(Count(sim->Log(), "<- k"), 0u) << sim->Log();
        }
    }
}

// The firmware's version marker (55 AA AA 55 and six digits at 0x6800) is the version that the
// write compares the device's with; without a marker, the built-in firmware's 171115.
TEST_F(FirmwareLock, TheMarkerSetsTheVersionGate) {
    std::vector<std::uint8_t> marker{0x55, 0xAA, 0xAA, 0x55};
    for (char c : std::string("171120")) marker.push_back(static_cast<std::uint8_t>(c));
    marker.insert(marker.end(), {0x02, 0x00});
    const std::vector<std::uint8_t> start{0x01, 0x02, 0x03, 0x04};
    WriteFile(dir_ / "marked.hex", Joined(HexText(Dialect::I8HEX, {{0, start}, {0x6800, marker}}), "\r\n"));
    // The same extent without the marker.
    WriteFile(dir_ / "plain.hex",
              Joined(HexText(Dialect::I8HEX, {{0, start}, {0x6800, std::vector<std::uint8_t>(12, 0x5A)}}), "\r\n"));
    for (const auto& [file, version] : {std::pair{"marked.hex", "171120"}, std::pair{"plain.hex", "171115"}}) {
        const ToolRun check = RunFlash(dir_, std::string("check -H ") + file);
        EXPECT_NE(check.out.find("\nversion:      " + std::string(version) + "\n"), std::string::npos) << check.out;
    }

    const struct {
        const char* file;
        const char* device;
        int code;
        const char* tag;  // the refusal's diagnostic; nullptr when written
    } cases[] = {
        {"marked.hex", "171116", 0, nullptr},  // newer than the built-in firmware, older than the file's
        {"marked.hex", "171120", 1, "error[same-version]: "},
        {"marked.hex", "171121", 1, "error[newer-version]: "},
        {"plain.hex", "171116", 1, "error[newer-version]: "},
        {"plain.hex", "171115", 1, "error[same-version]: "},
        {"plain.hex", "171114", 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " on " + c.device);
        SimProcess sim(With(kMarkerSized, {"--describe", c.device}));
        const ToolRun run =
            RunFlash(dir_, "write -p " + Quoted(sim.LinkPath()) + " -H " + c.file + " --fast --report report.jsonl");
        EXPECT_EQ(run.code, c.code) << run.out << run.err;
        if (c.tag) {
            EXPECT_EQ(run.err.rfind(c.tag, 0), 0u) << run.err;
        }
        sim.Stop();
        EXPECT_EQ(sim.Flash().at(0), c.code == 0 ? 0x01 : 0xFF);
    }
    // The record names the version the gate used.
    const std::string report = ReadFile(dir_ / "report.jsonl");
    EXPECT_EQ(Count(report, "\"version\":\"171120\""), 3u) << report;
    EXPECT_EQ(Count(report, "\"version\":\"171115\""), 3u) << report;
}

}  // namespace
