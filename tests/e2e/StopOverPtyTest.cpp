// Stops of mtr508-flash over a pseudo-terminal, against a device that went silent after its
// identification: Ctrl+C while page 0's erase is retried ends the write within seconds, once or
// twice pressed, with its warning and its record; a stop ends identify with 130 too.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/SimProcess.h"
#include "tests/support/ToolFixture.h"

namespace {

using namespace test_support;
using nlohmann::json;

// 16 pages of 4 blocks of 64 bytes, and a firmware of 16 bytes that fits it.
const std::vector<std::string> kSmall{"--pages", "16", "--blocks-per-page", "4", "--block-size", "64"};
constexpr const char* kSmallHex = ":10000000000102030405060708090A0B0C0D0E0F78\n:00000001FF\n";

std::vector<std::string> With(const std::vector<std::string>& more) {
    std::vector<std::string> options = kSmall;
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

class StopOverPty : public ToolFixture {
protected:
    // Starts the tool's command in the background, waits until the simulator's log holds frame
    // `count` times, sends the signals (20 ms apart), and waits for the tool. took.txt gets the
    // milliseconds from the first signal to the tool's end.
    ToolRun StopWhen(const std::string& command, const SimProcess& sim, const std::string& frame, int count,
                     const std::vector<std::string>& signals) {
        std::string kills;
        for (const auto& signal : signals) kills += (kills.empty() ? "" : "sleep 0.02; ") + ("kill -" + signal + " $pid; ");
        return RunScript(QuotedTool() + " " + command + " & pid=$!; " +
                         "for i in $(seq 1200); do [ \"$(grep -c -F '" + frame + "' " + Quoted(sim.LogPath()) +
                         ")\" -ge " + std::to_string(count) + " ] && break; sleep 0.05; done; " +
                         "start=$(date +%s%N); " + kills + "wait $pid; code=$?; " +
                         "echo $(( ($(date +%s%N) - start) / 1000000 )) >took.txt; exit $code");
    }
    int TookMs() {
        const std::string took = ReadFile(dir_ / "took.txt");
        return took.empty() ? std::numeric_limits<int>::max() : std::stoi(took);
    }
};

// The device answers its identification and then nothing: the write retries page 0's erase. A
// stop there, once or twice pressed, with either engine, ends the write within seconds (not the
// minute that the attempts would take): exit 130, the cancel warning, one record of a partial
// write.
TEST_F(StopOverPty, AStopWhilePageZerosEraseIsRetriedEndsTheWrite) {
    std::ofstream(dir_ / "small.hex", std::ios::binary) << kSmallHex;
    for (const std::string engine : {"", " --fast"}) {
        for (const std::vector<std::string>& signals : {std::vector<std::string>{"INT"}, {"INT", "INT"}, {"TERM"}}) {
            SCOPED_TRACE(engine + " " + signals.front() + " x" + std::to_string(signals.size()));
            std::filesystem::remove(dir_ / "report.jsonl");
            SimProcess sim(With({"--describe", "171001", "--mute-after", "2", "--verbose"}));
            const ToolRun run = StopWhen("write" + engine + " -p " + Quoted(sim.LinkPath()) +
                                             " -H small.hex --report report.jsonl",
                                         sim, "<- k04000000", 3, signals);
            EXPECT_EQ(run.code, 130) << run.out << run.err;
            // A bound, not a benchmark: the attempts left would take about a minute.
            EXPECT_LT(TookMs(), 5000);
            EXPECT_NE(run.err.find("warning[cancelled]: "), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("Мікропрограма записана частково"), std::string::npos) << run.err;
            EXPECT_NE(run.out.find("\nresult:       cancelled: partly written (exit 130)\n"), std::string::npos) << run.out;
            const std::string report = ReadFile(dir_ / "report.jsonl");
            ASSERT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
            const json record = json::parse(report);
            EXPECT_EQ(record["phase"], "partial");
            EXPECT_EQ(record["written"], false);
            EXPECT_EQ(record["result"]["code"], 130);
            EXPECT_EQ(record["result"]["tag"], "cancelled");
            EXPECT_EQ(record["result"]["phase"], "partial");
        }
    }
}

// identify stopped by SIGTERM or Ctrl+C while the device is slow to answer: 130, the warning,
// and with --json no object.
TEST_F(StopOverPty, AStopEndsIdentifyWith130) {
    for (const std::string signal : {"TERM", "INT"}) {
        for (const std::string json : {"", " --json"}) {
            SCOPED_TRACE(signal + json);
            // Every answer 450 ms late: identification has most of two seconds to go.
            SimProcess sim(With({"--describe", "171001", "--answer-after", "450", "--verbose"}));
            const ToolRun run = StopWhen("identify" + json + " -p " + Quoted(sim.LinkPath()), sim, "<- k0202;", 1,
                                         {signal});
            EXPECT_EQ(run.code, 130) << run.out << run.err;
            EXPECT_LT(TookMs(), 5000);
            EXPECT_EQ(run.err.rfind("warning[cancelled]: ", 0), 0u) << run.err;
            EXPECT_EQ(run.out.find('{'), std::string::npos) << run.out;
        }
    }
}

}  // namespace
