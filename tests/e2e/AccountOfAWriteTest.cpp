// What a write prints and keeps of a device stays true: a written device whose record, log or
// summary cannot be kept ends with 6 (unrecorded), which its summary gives; a device that did not
// answer its final reset is said to need switching off and on.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/SimProcess.h"
#include "tests/support/ToolFixture.h"

namespace {

using namespace test_support;
using nlohmann::json;

// 16 pages of 4 blocks of 64 bytes, and a firmware of 16 bytes.
const std::vector<std::string> kSmall{"--pages", "16", "--blocks-per-page", "4", "--block-size", "64"};
constexpr const char* kSmallHex = ":10000000000102030405060708090A0B0C0D0E0F78\n:00000001FF\n";

std::vector<std::string> With(std::vector<std::string> options, const std::vector<std::string>& more) {
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

class AccountOfAWrite : public ToolFixture {
protected:
    void SetUp() override {
        ToolFixture::SetUp();
        std::ofstream(dir_ / "small.hex", std::ios::binary) << kSmallHex;
    }

    // What the device holds after a write of small.hex.
    static std::string SmallImage() {
        std::string image(4096, '\xFF');
        for (int i = 0; i < 16; ++i) image[static_cast<std::size_t>(i)] = static_cast<char>(i);
        return image;
    }
};

// Each way the account of a command can be lost. A written device exits 6 and its summary (where
// it can be read) says so, never done; the loss is said with its tag; the device holds the
// firmware. A device that was not written keeps its own code, and an identification's loss is 4.
TEST_F(AccountOfAWrite, AWrittenDeviceWhoseAccountIsLostExitsSix) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    // Beyond the file-size limit below (8 blocks of 512 or 1024 bytes, as the shell counts them).
    std::ofstream(dir_ / "big.jsonl", std::ios::binary) << std::string(32 * 1024, '\n');
    const struct {
        const char* name;
        const char* describe;
        std::string before;  // shell words before the tool
        std::string words;   // after the port
        int code;
        const char* tag;
    } cases[] = {
        {"a record on a full disk", "171001", "", "write --report /dev/full", 6, "report"},
        // The limit's signal would end the program: the append fails instead (EFBIG).
        {"a record past the file-size limit", "171001", "ulimit -f 8 && exec ", "write --report big.jsonl", 6, "report"},
        {"a log on a full disk", "171001", "", "write --log /dev/full --report r.jsonl", 6, "file"},
        {"the summary on a full disk", "171001", "", "write >/dev/full", 6, "output"},
        {"a refused device's record on a full disk", "171115", "", "write --report /dev/full", 1, "report"},
        {"an identification on a full disk", "171001", "", "identify >/dev/full", 4, "output"},
        {"an identification's log on a full disk", "171001", "", "identify --log /dev/full", 4, "file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir_ / "r.jsonl");
        SimProcess sim(With(kSmall, {"--describe", c.describe}));
        const std::string words = c.words.substr(0, c.words.find(' '));
        const std::string rest = c.words.substr(words.size());
        const ToolRun run = RunScript("(" + c.before + QuotedTool() + " " + words + " -p " + Quoted(sim.LinkPath()) +
                                      " -H small.hex" + rest + ")");
        EXPECT_EQ(run.code, c.code) << run.out << run.err;
        EXPECT_NE(run.err.find("error[" + std::string(c.tag) + "]"), std::string::npos) << run.err;
        if (words == "write" && c.code == 6) {
            if (c.words.find(">/dev/full") == std::string::npos) {
                EXPECT_NE(run.out.find("\nresult:       written, not recorded, " + std::string(c.tag) + " (exit 6)\n"),
                          std::string::npos)
                    << run.out;
                EXPECT_EQ(run.out.find("(exit 0)"), std::string::npos) << run.out;
            }
            EXPECT_TRUE(FlashOf(sim) == SmallImage()) << "the device's flash differs from the image";
        }
    }
    // The file past its limit was not touched.
    EXPECT_EQ(std::filesystem::file_size(dir_ / "big.jsonl"), 32u * 1024);
}

// A log that cannot be written after a good write: the record, kept, says 6 and why, and report
// counts the device as written.
TEST_F(AccountOfAWrite, TheRecordOfAWriteWhoseLogIsLost) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    SimProcess sim(With(kSmall, {"--describe", "171001"}));
    const ToolRun run = Flash("write -q -p " + Quoted(sim.LinkPath()) + " -H small.hex --log /dev/full --report r.jsonl");
    EXPECT_EQ(run.code, 6) << run.out << run.err;
    const json record = json::parse(ReadFile(dir_ / "r.jsonl"));
    EXPECT_EQ(record["written"], true);
    EXPECT_EQ(record["result"]["code"], 6);
    EXPECT_EQ(record["result"]["name"], "unrecorded");
    EXPECT_EQ(record["result"]["tag"], "file");
    const ToolRun report = Flash("report r.jsonl --json");
    ASSERT_EQ(report.code, 0) << report.err;
    EXPECT_EQ(json::parse(report.out)["total"]["written"], 1) << report.out;
}

// A device that takes every page but does not answer the final reset: written, exit 0, and the
// warning that it must be switched off and on; with either engine.
TEST_F(AccountOfAWrite, AnUnansweredFinalResetIsSaid) {
    for (const std::string engine : {"", " --fast"}) {
        SCOPED_TRACE(engine);
        SimProcess sim(With(kSmall, {"--describe", "171001", "--mute-on", "01"}));
        const ToolRun run = Flash("write -p " + Quoted(sim.LinkPath()) + " -H small.hex" + engine);
        EXPECT_EQ(run.code, 0) << run.out << run.err;
        EXPECT_EQ(run.err.rfind("warning[reset-unanswered]", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.out.find("\nresult:       done (exit 0)\n"), std::string::npos) << run.out;
        EXPECT_TRUE(FlashOf(sim) == SmallImage()) << "the device's flash differs from the image";
    }
    // A device that answers its reset gets no such word.
    SimProcess sim(With(kSmall, {"--describe", "171001"}));
    const ToolRun run = Flash("write -p " + Quoted(sim.LinkPath()) + " -H small.hex");
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
}

}  // namespace
