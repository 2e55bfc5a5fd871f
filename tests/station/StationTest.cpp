// mtr508-flash as a production station against mtr508-sim over pseudo-terminals: several ports
// at once, the wait loop with devices swapped behind a port, --force, and the report file, also
// when the station is killed in the middle of a write.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/Sha256.h"
#include "tests/support/SimProcess.h"
#include "tests/support/StationWorkers.h"
#include "tests/support/ToolFixture.h"

extern char** environ;

namespace {

using test_support::Eventually;
using test_support::ReadFile;
using test_support::SimProcess;
using test_support::WorkerOf;
using nlohmann::json;

// 16 pages of 4 blocks of 64 bytes (4 KiB), and a firmware of 16 bytes that fits it: a write
// costs little more than the identification.
const std::vector<std::string> kSmall{"--pages", "16", "--blocks-per-page", "4", "--block-size", "64"};
constexpr const char* kSmallHex = ":10000000000102030405060708090A0B0C0D0E0F78\n:00000001FF\n";
const std::string kWritingStatus = "Йде запис! Заборонено переривати!";

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

std::vector<std::string> With(std::vector<std::string> options, const std::vector<std::string>& more) {
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

// mtr508-flash running in the background, its stdout and stderr in files.
class Tool {
public:
    Tool(const std::filesystem::path& dir, const std::vector<std::string>& arguments)
        : out_(dir / "stdout.txt"), err_(dir / "stderr.txt") {
        const char* tool = std::getenv("MTR508_FLASH");
        if (!tool) throw std::runtime_error("MTR508_FLASH is not set");
        std::vector<std::string> words{tool};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // A group of its own, so that its workers can be killed with it.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        const int spawned = posix_spawn(&pid_, tool, &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (spawned != 0) throw std::runtime_error("cannot start mtr508-flash");
    }
    ~Tool() {
        if (pid_ > 0) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Tool(const Tool&) = delete;
    Tool& operator=(const Tool&) = delete;

    // The exit code, once it has ended (within two minutes, or it is killed and this fails).
    int Wait() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(-pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                pid_ = -1;
                ADD_FAILURE() << "mtr508-flash did not end: " << Out() << Err();
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    void Kill(int signal) { kill(pid_, signal); }
    pid_t Pid() const { return pid_; }

    std::string Out() const { return ReadFile(out_); }
    std::string Err() const { return ReadFile(err_); }

private:
    std::filesystem::path out_;
    std::filesystem::path err_;
    pid_t pid_ = -1;
};

class Station : public test_support::ToolFixture {
protected:
    void SetUp() override {
        ToolFixture::SetUp();
        std::ofstream(dir_ / "small.hex", std::ios::binary) << kSmallHex;
    }

    std::string Path(const char* name) const { return (dir_ / name).string(); }

    // The report's records; every line must be a whole JSON object ending with a line feed.
    std::vector<json> Records() const {
        const std::string text = ReadFile(dir_ / "report.jsonl");
        std::vector<json> records;
        if (text.empty()) return records;
        EXPECT_EQ(text.back(), '\n') << "a line cut short";
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            const json record = json::parse(text.substr(start, end - start), nullptr, false);
            EXPECT_TRUE(record.is_object()) << text.substr(start, end - start);
            records.push_back(record);
        }
        return records;
    }
    std::size_t RecordCount() const { return Count(ReadFile(dir_ / "report.jsonl"), "\n"); }

    // The image the small firmware makes of a device's 4 KiB, and its SHA-256.
    static std::string SmallImage() {
        std::string image(4096, '\xFF');
        for (int i = 0; i < 16; ++i) image[static_cast<std::size_t>(i)] = static_cast<char>(i);
        return image;
    }

};

const json* RecordOf(const std::vector<json>& records, const std::string& port) {
    for (const auto& record : records) {
        if (record["port"] == port) return &record;
    }
    return nullptr;
}

// Three ports at once, one device failing: the others are written all the same, every port has
// its record, and the exit code is the most serious of the ports'.
TEST_F(Station, SeveralPortsAtOnceWithOneFailing) {
    const struct {
        const char* name;
        std::vector<std::string> failing;  // the second port's device; empty: no port there at all
        int code;
        const char* tag;  // the failing port's diagnostic
    } cases[] = {
        {"hangs up mid-write", With(kSmall, {"--describe", "171001", "--hangup-after", "40"}), 5,
         "warning[partial-write]"},
        {"holds this firmware", With(kSmall, {"--describe", "171115"}), 1, "error[same-version]"},
        {"no port", {}, 4, "error[port-missing]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir_ / "report.jsonl");
        SimProcess first(With(kSmall, {"--describe", "171001"}));
        std::optional<SimProcess> failing;
        if (!c.failing.empty()) failing.emplace(c.failing);
        SimProcess third(With(kSmall, {"--describe", "170512"}));
        const std::string failingPort = failing ? failing->LinkPath() : Path("no-such-port");

        Tool tool(dir_, {"write", "-p", first.LinkPath(), "-p", failingPort, "-p", third.LinkPath(), "-H",
                         Path("small.hex"), "--report", Path("report.jsonl")});
        EXPECT_EQ(tool.Wait(), c.code) << tool.Out() << tool.Err();
        const std::string out = tool.Out();
        const std::string err = tool.Err();

        // Every line carries its port; the failing port's diagnostic is its own.
        EXPECT_NE(err.find(failingPort + ": " + c.tag + ": "), std::string::npos) << err;
        EXPECT_EQ(Count(out, first.LinkPath() + ": result:       done (exit 0)\n"), 1u) << out;
        EXPECT_EQ(Count(out, third.LinkPath() + ": result:       done (exit 0)\n"), 1u) << out;
        EXPECT_NE(out.find("station: " + first.LinkPath()), std::string::npos) << out;
        EXPECT_NE(out.find("written 0  failed 1"), std::string::npos) << out;

        const auto records = Records();
        ASSERT_EQ(records.size(), 3u);
        for (auto* sim : {&first, &third}) {
            const json* record = RecordOf(records, sim->LinkPath());
            ASSERT_NE(record, nullptr);
            EXPECT_EQ((*record)["result"]["code"], 0);
            sim->Stop();
            const auto flash = sim->Flash();
            EXPECT_TRUE(std::string(flash.begin(), flash.end()) == SmallImage())
                << sim->LinkPath() << " does not hold the image";
        }
        const json* record = RecordOf(records, failingPort);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ((*record)["result"]["code"], c.code);
        // Written means every page acknowledged: a partial write is no written device.
        EXPECT_EQ((*record)["written"], false);
        EXPECT_EQ((*record)["phase"], c.code == 5 ? "partial" : "untouched");
    }
}

// Slots with labels (-p LABEL=PORT) and one without, a device written, one refused and one
// partially written, with either engine: each slot's lines, its summary line and its record go by
// its label (or its port), and each record carries the keys of schema 1 with the attempt's values.
TEST_F(Station, LabelledSlotsAndTheRecordsOfSchemaOne) {
    const std::regex utc(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    const std::regex hex32("[0-9a-f]{32}");
    const auto version = Flash("--version");
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast" : "specified");
        std::filesystem::remove(dir_ / "report.jsonl");
        SimProcess done(With(kSmall, {"--describe", "171001"}));
        SimProcess refused(With(kSmall, {"--describe", "171115"}));
        SimProcess partial(With(kSmall, {"--describe", "171001", "--hangup-on", "04"}));
        std::vector<std::string> arguments{"write", "-p", "1=" + done.LinkPath(), "-p", "left=" + refused.LinkPath(),
                                           "-p", partial.LinkPath(), "-H", Path("small.hex"), "--report",
                                           Path("report.jsonl")};
        if (fast) arguments.push_back("--fast");
        Tool tool(dir_, arguments);
        EXPECT_EQ(tool.Wait(), 5) << tool.Out() << tool.Err();
        const std::string out = tool.Out();
        const std::string err = tool.Err();

        // Lines: the label where the port would be; the unlabelled slot keeps its port.
        EXPECT_EQ(Count(out, "\n1: result:       done (exit 0)\n"), 1u) << out;
        EXPECT_EQ(Count(out, "\nleft: result:       refused: same-version (exit 1)\n"), 1u) << out;
        EXPECT_NE(err.find("left: error[same-version]: "), std::string::npos) << err;
        EXPECT_NE(err.find(partial.LinkPath() + ": warning[partial-write]: "), std::string::npos) << err;
        EXPECT_EQ(Count(out + err, done.LinkPath()), 0u) << out << err;
        EXPECT_EQ(Count(out + err, refused.LinkPath()), 0u) << out << err;
        // The summary: one line per slot by its name, in the order of the -p.
        const std::size_t first = out.find("station: 1 ");
        const std::size_t second = out.find("station: left ");
        const std::size_t third = out.find("station: " + partial.LinkPath() + "  written 0  failed 1");
        ASSERT_NE(first, std::string::npos) << out;
        EXPECT_NE(out.find("  written 1  failed 0  ", first), std::string::npos) << out;
        EXPECT_LT(first, second) << out;
        EXPECT_LT(second, third) << out;
        EXPECT_NE(third, std::string::npos) << out;

        const auto records = Records();
        ASSERT_EQ(records.size(), 3u);
        std::set<std::string> attempts;
        for (const auto& record : records) {
            SCOPED_TRACE(record.dump());
            EXPECT_EQ(record["schema"], 1);
            EXPECT_EQ(record["tool"]["name"], "mtr508-flash");
            ASSERT_TRUE(record["tool"]["version"].is_string());
            EXPECT_EQ(version.out.rfind("mtr508-flash " + record["tool"]["version"].get<std::string>() + "\n", 0), 0u)
                << version.out;
            ASSERT_TRUE(record["attempt"].is_string());
            EXPECT_TRUE(std::regex_match(record["attempt"].get<std::string>(), hex32));
            attempts.insert(record["attempt"].get<std::string>());
            ASSERT_TRUE(record["started"].is_string());
            ASSERT_TRUE(record["ended"].is_string());
            EXPECT_TRUE(std::regex_match(record["started"].get<std::string>(), utc));
            EXPECT_TRUE(std::regex_match(record["ended"].get<std::string>(), utc));
            EXPECT_LE(record["started"].get<std::string>(), record["ended"].get<std::string>());
            EXPECT_EQ(record["ended"], record["time"]);
            EXPECT_EQ(record["engine"], fast ? "fast" : "specified");
            EXPECT_TRUE(record["blank_pages"].is_number_integer());
            EXPECT_EQ(record["result"]["phase"], record["phase"]);
        }
        EXPECT_EQ(attempts.size(), 3u) << "attempt ids repeat";

        const json* written = RecordOf(records, done.LinkPath());
        ASSERT_NE(written, nullptr);
        EXPECT_EQ((*written)["slot"], "1");
        EXPECT_EQ((*written)["result"]["code"], 0);
        EXPECT_TRUE((*written)["result"]["tag"].is_null());
        EXPECT_EQ((*written)["result"]["phase"], "complete");
        EXPECT_EQ((*written)["written"], true);
        // The fast engine only erases the 15 pages the 16-byte firmware leaves blank.
        EXPECT_EQ((*written)["blank_pages"], fast ? 15 : 0);

        const json* refusal = RecordOf(records, refused.LinkPath());
        ASSERT_NE(refusal, nullptr);
        EXPECT_EQ((*refusal)["slot"], "left");
        EXPECT_EQ((*refusal)["result"]["code"], 1);
        EXPECT_EQ((*refusal)["result"]["tag"], "same-version");
        EXPECT_EQ((*refusal)["result"]["phase"], "untouched");
        EXPECT_EQ((*refusal)["written"], false);
        EXPECT_EQ((*refusal)["blank_pages"], 0);

        const json* broken = RecordOf(records, partial.LinkPath());
        ASSERT_NE(broken, nullptr);
        EXPECT_TRUE((*broken)["slot"].is_null());
        EXPECT_EQ((*broken)["result"]["code"], 5);
        ASSERT_TRUE((*broken)["result"]["tag"].is_string());
        EXPECT_EQ((*broken)["result"]["tag"].get<std::string>().rfind("port", 0), 0u) << "a port error ended it";
        EXPECT_EQ((*broken)["result"]["phase"], "partial");
        EXPECT_EQ((*broken)["written"], false);
    }
}

// Every record names the firmware: its source, its file's and image's hashes, its extent and
// version, whatever the device; and the hash of the device's written span (also under its old
// key), null where no device answered.
TEST_F(Station, TheRecordNamesTheFirmware) {
    SimProcess sim(With(kSmall, {"--describe", "171001"}));
    const std::string missing = Path("no-such-port");
    Tool tool(dir_, {"write", "-p", sim.LinkPath(), "-p", missing, "-H", Path("small.hex"), "--report",
                     Path("report.jsonl")});
    EXPECT_EQ(tool.Wait(), 4) << tool.Out() << tool.Err();
    const auto records = Records();
    ASSERT_EQ(records.size(), 2u);
    const std::string span = platform::Sha256Hex(SmallImage());
    for (const auto& [port, spanSha] : {std::pair{sim.LinkPath(), json(span)}, std::pair{missing, json(nullptr)}}) {
        SCOPED_TRACE(port);
        const json* record = RecordOf(records, port);
        ASSERT_NE(record, nullptr);
        const json& firmware = (*record)["firmware"];
        std::vector<std::string> keys;
        for (const auto& item : firmware.items()) keys.push_back(item.key());
        EXPECT_EQ(keys, (std::vector<std::string>{"end", "file_sha256", "image_sha256", "sha256", "source",
                                                  "span_sha256", "version"}));  // as json sorts them
        EXPECT_EQ(firmware["source"], std::filesystem::absolute(Path("small.hex")).string());
        EXPECT_EQ(firmware["file_sha256"], platform::Sha256Hex(kSmallHex));
        EXPECT_EQ(firmware["image_sha256"], platform::Sha256Hex(SmallImage().substr(0, 16)));
        EXPECT_EQ(firmware["end"], 16);
        EXPECT_EQ(firmware["version"], "171115");
        EXPECT_EQ(firmware["span_sha256"], spanSha);
        EXPECT_EQ(firmware["sha256"], spanSha);
    }
}

// One port per -p: a word after it is no port; and one device named twice, under any of its
// names, is a usage error. Either way nothing reaches the device.
TEST_F(Station, OneDeviceNamedTwiceIsAUsageError) {
    SimProcess sim(With(kSmall, {"--describe", "171001", "--verbose"}));
    const std::string link = sim.LinkPath();
    const std::string terminal = std::filesystem::canonical(link).string();
    ASSERT_EQ(terminal.rfind("/dev/", 0), 0u) << terminal;
    std::filesystem::create_symlink(link, dir_ / "again");
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string named;  // the second name of the device, which the line gives
    } cases[] = {
        {"a file after -p", {"write", "-p", link, "small.hex"}, "small.hex"},
        {"the same link", {"write", "-p", link, "-p", link}, link},
        {"the link and its terminal", {"write", "-p", link, "-p", terminal}, terminal},
        {"a link to the link", {"write", "-p", Path("again"), "-p", Path("no-such-port"), "-p", link, "--wait"}, link},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tool tool(dir_, c.arguments);
        EXPECT_EQ(tool.Wait(), 2) << tool.Out() << tool.Err();
        const std::string err = tool.Err();
        EXPECT_EQ(Count(err, "\n"), 1u) << err;
        EXPECT_NE(err.find(c.named), std::string::npos) << err;
        EXPECT_NE(err.find("(see 'mtr508-flash --help')"), std::string::npos) << err;
        EXPECT_EQ(tool.Out(), "");
    }
    sim.Stop();
    EXPECT_EQ(sim.Log().find("<- "), std::string::npos) << sim.Log();
}

// --quiet: each port's summary and the station's, nothing else on stdout.
TEST_F(Station, QuietLeavesOnlyTheSummaries) {
    SimProcess first(With(kSmall, {"--describe", "171001"}));
    SimProcess second(With(kSmall, {"--describe", "171001"}));
    Tool tool(dir_, {"write", "-q", "-p", first.LinkPath(), "-p", second.LinkPath(), "-H", Path("small.hex")});
    EXPECT_EQ(tool.Wait(), 0) << tool.Out() << tool.Err();
    const std::string out = tool.Out();
    EXPECT_EQ(Count(out, "result:       done (exit 0)\n"), 2u) << out;
    std::size_t start = 0;
    for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = out.substr(start, end - start);
        EXPECT_TRUE(line.rfind("station: ", 0) == 0 || test_support::IsSummaryLine(line, first.LinkPath() + ": ") ||
                    test_support::IsSummaryLine(line, second.LinkPath() + ": "))
            << line;
    }
    EXPECT_EQ(tool.Err(), "");
}

// Two ports failing in different ways: the station's code is the more serious one, whichever
// port has it.
TEST_F(Station, TheMostSeriousCodeWins) {
    const auto refused = With(kSmall, {"--describe", "171115"});
    const auto partial = With(kSmall, {"--describe", "171001", "--hangup-after", "40"});
    const struct {
        const char* name;
        std::vector<std::string> first, second;  // empty: no port there
        int code;
    } cases[] = {
        {"refused before a missing port", {}, refused, 1},
        {"partial before refused", refused, partial, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<SimProcess> first;
        std::optional<SimProcess> second;
        if (!c.first.empty()) first.emplace(c.first);
        if (!c.second.empty()) second.emplace(c.second);
        Tool tool(dir_, {"write", "-p", first ? first->LinkPath() : Path("no-such-port"), "-p",
                         second ? second->LinkPath() : Path("no-such-port"), "-H", Path("small.hex")});
        EXPECT_EQ(tool.Wait(), c.code) << tool.Out() << tool.Err();
    }
}

// --wait: devices plugged one after another behind the same port (and the port gone between
// them, as when a USB adapter is pulled) are each written once, in turn; --count ends it.
TEST_F(Station, TheWaitLoopWritesEachDeviceOnce) {
    const std::string events = Path("events.txt");
    SimProcess sim(With(kSmall, {"--describe", "170901", "--control", Path("control"), "--events", events}));
    Tool tool(dir_, {"write", "-p", sim.LinkPath(), "--wait", "--count", "3", "-H", Path("small.hex"), "--report",
                     Path("report.jsonl")});
    const auto control = [&](const std::string& command) { std::ofstream(Path("control")) << command << "\n"; };
    for (int device = 1; device <= 3; ++device) {
        ASSERT_TRUE(Eventually([&] { return RecordCount() == static_cast<std::size_t>(device); }))
            << tool.Out() << tool.Err();
        if (device == 3) break;
        // Still plugged in, the written device keeps the station waiting for it to go.
        ASSERT_TRUE(Eventually([&] { return Count(tool.Out(), "waiting for the device to be taken away") ==
                                            static_cast<std::size_t>(device); }));
        control("unplug");
        ASSERT_TRUE(Eventually([&] {
            return Count(tool.Out(), "waiting for a device") == static_cast<std::size_t>(device + 1);
        })) << tool.Out();
        control("plug 17090" + std::to_string(device + 1));
    }
    EXPECT_EQ(tool.Wait(), 0) << tool.Err();
    control("unplug");
    ASSERT_TRUE(Eventually([&] { return Count(ReadFile(events), "unplugged") == 3; }));

    const auto records = Records();
    ASSERT_EQ(records.size(), 3u);
    const std::string digest = records[0]["firmware"]["sha256"];
    const std::string log = ReadFile(events);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::string description = "17090" + std::to_string(i + 1);
        EXPECT_EQ(records[static_cast<std::size_t>(i)]["description"], description);
        EXPECT_EQ(records[static_cast<std::size_t>(i)]["result"]["name"], "done");
        EXPECT_EQ(records[static_cast<std::size_t>(i)]["firmware"]["sha256"], digest);
        // The device's own account: written once, from page 0, and its flash is the image.
        EXPECT_NE(log.find("unplugged " + std::to_string(i + 1) + " " + description + " passes=1 sha256=" + digest),
                  std::string::npos)
            << log;
    }
    EXPECT_NE(tool.Out().find("station: " + sim.LinkPath() + "  written 3  failed 0  average "), std::string::npos)
        << tool.Out();
}

// --force writes a device that holds this very firmware; without it the device is refused.
TEST_F(Station, ForceWritesASameVersionDevice) {
    SimProcess sim(With(kSmall, {"--describe", "171115"}));
    {
        Tool refused(dir_, {"write", "-p", sim.LinkPath(), "-H", Path("small.hex")});
        EXPECT_EQ(refused.Wait(), 1) << refused.Err();
        EXPECT_TRUE(test_support::SaysOnly(refused.Err(), "error[same-version]: ", "Дана версія вже записана в прилад!"))
            << refused.Err();
    }
    Tool forced(dir_, {"write", "-p", sim.LinkPath(), "-H", Path("small.hex"), "--force", "--report",
                       Path("report.jsonl")});
    EXPECT_EQ(forced.Wait(), 0) << forced.Err();
    EXPECT_NE(forced.Err().find("note[forced]: The device held version 171115"), std::string::npos) << forced.Err();
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["forced"], true);
    EXPECT_EQ(records[0]["description"], "171115");
    sim.Stop();
    const auto flash = sim.Flash();
    EXPECT_TRUE(std::string(flash.begin(), flash.end()) == SmallImage());
}

// --count counts devices written: a refused device does not use it up, and the station goes on
// to the next device behind the port.
TEST_F(Station, ARefusedDeviceDoesNotUseUpTheCount) {
    SimProcess sim(With(kSmall, {"--describe", "171115", "--control", Path("control")}));
    Tool tool(dir_, {"write", "-p", sim.LinkPath(), "--wait", "--count", "1", "-H", Path("small.hex"), "--report",
                     Path("report.jsonl")});
    const auto control = [&](const std::string& command) { std::ofstream(Path("control")) << command << "\n"; };
    ASSERT_TRUE(Eventually([&] { return RecordCount() == 1; })) << tool.Out() << tool.Err();
    ASSERT_TRUE(Eventually([&] { return Count(tool.Out(), "waiting for the device to be taken away") == 1; }))
        << tool.Out() << tool.Err();
    control("unplug");
    ASSERT_TRUE(Eventually([&] { return Count(tool.Out(), "waiting for a device") == 2; })) << tool.Out();
    control("plug 170901");
    // One device refused, one written: the station ends after the written one, with the refusal's code.
    EXPECT_EQ(tool.Wait(), 1) << tool.Out() << tool.Err();
    const auto records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["result"]["name"], "device");
    EXPECT_EQ(records[1]["result"]["name"], "done");
    EXPECT_EQ(records[1]["description"], "170901");
}

// A station killed outright in the middle of its writes leaves a report of whole lines: its
// workers, told by the system that the station is gone, stop their writes and record them.
TEST_F(Station, TheReportStaysWholeWhenTheStationIsKilled) {
    // 32 pages answered 20 ms late: a write of about six seconds, ample time to kill it during.
    const auto slow = With(kSmall, {"--pages", "32", "--describe", "171001", "--answer-after", "20"});
    SimProcess a(slow);
    SimProcess b(slow);
    {
        Tool tool(dir_, {"write", "-p", a.LinkPath(), "-p", b.LinkPath(), "-H", Path("small.hex"), "--report",
                         Path("report.jsonl")});
        ASSERT_TRUE(Eventually([&] { return Count(tool.Out(), kWritingStatus) == 2; })) << tool.Out() << tool.Err();
        tool.Kill(SIGKILL);
        EXPECT_EQ(tool.Wait(), 128 + SIGKILL);
    }
    ASSERT_TRUE(Eventually([&] { return RecordCount() == 2; }));
    for (const auto& record : Records()) {
        EXPECT_EQ(record["result"]["name"], "cancelled") << record.dump();
        EXPECT_EQ(record["written"], false);
        EXPECT_EQ(record["phase"], "partial");
        EXPECT_LT(record["pages_written"].get<int>(), 32);
    }

    // A lone port's station killed during its second device: the first device's record, whole.
    std::filesystem::remove(dir_ / "report.jsonl");
    SimProcess c(With(kSmall, {"--describe", "171001", "--answer-after", "20", "--control", Path("control")}));
    Tool tool(dir_, {"write", "-p", c.LinkPath(), "--wait", "-H", Path("small.hex"), "--report",
                     Path("report.jsonl")});
    ASSERT_TRUE(Eventually([&] { return RecordCount() == 1; })) << tool.Err();
    ASSERT_TRUE(Eventually([&] { return Count(tool.Out(), "taken away") == 1; }));
    std::ofstream(Path("control")) << "plug 171002\n";
    ASSERT_TRUE(Eventually([&] { return Count(tool.Out(), kWritingStatus) == 2; })) << tool.Out();
    tool.Kill(SIGKILL);
    tool.Wait();
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["result"]["name"], "done");

    // A station stopped before it has heard its workers, and then killed, leaves no private copy
    // of the firmware behind: each worker removes its copy once it has read it.
    const auto temporary = dir_ / "tmp";
    std::filesystem::create_directories(temporary);
    const auto copies = [&] {
        return std::distance(std::filesystem::directory_iterator(temporary), std::filesystem::directory_iterator());
    };
    setenv("TMPDIR", temporary.c_str(), 1);
    std::filesystem::create_directories(dir_ / "early");
    Tool early(dir_ / "early", {"write", "-p", a.LinkPath(), "-p", b.LinkPath(), "--wait", "-H", Path("small.hex")});
    unsetenv("TMPDIR");
    ASSERT_TRUE(Eventually([&] { return copies() >= 2; }));
    early.Kill(SIGSTOP);
    EXPECT_TRUE(Eventually([&] { return copies() == 0; })) << "a copy stays while its station is stopped";
    early.Kill(SIGKILL);
    EXPECT_EQ(early.Wait(), 128 + SIGKILL);
}

// A port held by another program while the station waits for the written device to go is a
// device still there: the device is written once, and the next one only after it was taken away.
TEST_F(Station, ABusyPortIsNoDeviceGone) {
    const std::string events = Path("events.txt");
    SimProcess sim(With(kSmall, {"--describe", "170901", "--control", Path("control"), "--events", events}));
    Tool tool(dir_, {"write", "-p", sim.LinkPath(), "--wait", "--count", "2", "-H", Path("small.hex"), "--report",
                     Path("report.jsonl")});
    const auto control = [&](const std::string& command) { std::ofstream(Path("control")) << command << "\n"; };
    ASSERT_TRUE(Eventually([&] { return RecordCount() == 1 && Count(tool.Out(), "taken away") == 1; }))
        << tool.Out() << tool.Err();
    {
        // Another program takes the port for two seconds, several of the station's probes long.
        const int held = open(sim.LinkPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(flock(held, LOCK_EX), 0);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        close(held);
    }
    EXPECT_EQ(Count(tool.Out(), "waiting for a device"), 1u) << tool.Out();
    control("unplug");
    ASSERT_TRUE(Eventually([&] { return Count(tool.Out(), "waiting for a device") == 2; })) << tool.Out();
    control("plug 170902");
    EXPECT_EQ(tool.Wait(), 0) << tool.Err();
    control("unplug");
    ASSERT_TRUE(Eventually([&] { return Count(ReadFile(events), "unplugged") == 2; }));

    const auto records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["description"], "170901");
    EXPECT_EQ(records[1]["description"], "170902");
    const std::string log = ReadFile(events);
    EXPECT_NE(log.find("unplugged 1 170901 passes=1 "), std::string::npos) << log;
    EXPECT_NE(log.find("unplugged 2 170902 passes=1 "), std::string::npos) << log;
}

// A worker killed or hung is a failed port: 5 once its write had erased, 4 before; the station
// writes the port's record itself, and its exit code stays in the table. Under --wait the record
// is written while the station runs on, and a new worker serves the port until Ctrl+C.
TEST_F(Station, AWorkerThatDiesOrHangsIsAFailedPort) {
    const auto slow = With(kSmall, {"--pages", "32", "--describe", "171001", "--answer-after", "20", "--verbose"});
    const struct {
        const char* name;
        bool erased;  // stopped once the sim has seen the first erase; else while it waits for a device
        int signal;   // SIGSTOP: the worker hangs
        int code;
    } cases[] = {
        {"killed during its write", true, SIGKILL, 5},
        {"killed while it waits for a device", false, SIGKILL, 4},
        {"hung during its write", true, SIGSTOP, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir_ / "report.jsonl");
        SimProcess victim(slow);
        SimProcess other(With(kSmall, {"--describe", "171001"}));
        const std::string port = c.erased ? victim.LinkPath() : Path("no-port-yet");
        std::vector<std::string> arguments{"write", "-p", port, "-p", other.LinkPath(), "-H", Path("small.hex"),
                                           "--report", Path("report.jsonl")};
        if (!c.erased) arguments.insert(arguments.end(), {"--wait", "--count", "1"});
        // A short limit for a silent worker, so that the hung one is found in seconds.
        if (c.signal == SIGSTOP) setenv("MTR508_WORKER_SILENCE_MS", "8000", 1);
        Tool tool(dir_, arguments);
        unsetenv("MTR508_WORKER_SILENCE_MS");
        if (c.erased) {
            ASSERT_TRUE(Eventually([&] { return victim.Log().find("<- k04000000") != std::string::npos; }))
                << tool.Err();
        } else {
            ASSERT_TRUE(Eventually([&] { return Count(tool.Out(), port + ": waiting for a device") == 1; }))
                << tool.Out();
        }
        const pid_t worker = WorkerOf(tool.Pid(), port);
        ASSERT_GT(worker, 0);
        kill(worker, c.signal);
        if (!c.erased) {
            ASSERT_TRUE(Eventually([&] { return RecordCount() == 2; })) << tool.Err();
            ASSERT_TRUE(Eventually([&] {
                const pid_t next = WorkerOf(tool.Pid(), port);
                return next > 0 && next != worker;
            })) << tool.Err();
            tool.Kill(SIGINT);
        }
        EXPECT_EQ(tool.Wait(), c.code) << tool.Out() << tool.Err();
        const std::string out = tool.Out();
        const std::size_t summary = out.find("station: " + port + " ");
        ASSERT_NE(summary, std::string::npos) << out;
        EXPECT_NE(out.substr(summary, out.find('\n', summary) - summary).find("  written 0  failed 1  "),
                  std::string::npos)
            << out;
        EXPECT_NE(tool.Err().find(port + ": error[worker]: "), std::string::npos) << tool.Err();

        const auto records = Records();
        ASSERT_EQ(records.size(), 2u);
        const json* record = RecordOf(records, port);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ((*record)["result"]["code"], c.code);
        // The station's own record: how far the device got, and the diagnostic it printed.
        EXPECT_EQ((*record)["written"], false);
        EXPECT_EQ((*record)["phase"], c.erased ? "partial" : "untouched");
        EXPECT_EQ((*record)["result"]["phase"], (*record)["phase"]);
        EXPECT_EQ((*record)["result"]["tag"], "worker");
        EXPECT_EQ((*record)["schema"], 1);
        EXPECT_TRUE((*record)["slot"].is_null());
        EXPECT_LE((*record)["started"].get<std::string>(), (*record)["ended"].get<std::string>());
        const json* written = RecordOf(records, other.LinkPath());
        ASSERT_NE(written, nullptr);
        EXPECT_EQ((*written)["result"]["code"], 0);
        // The station's own record names the firmware as the worker's does.
        EXPECT_EQ((*record)["firmware"]["image_sha256"], (*written)["firmware"]["image_sha256"]);
        EXPECT_EQ((*record)["firmware"]["file_sha256"], (*written)["firmware"]["file_sha256"]);
        EXPECT_EQ((*record)["firmware"]["span_sha256"], nullptr);
    }
}

// Two Ctrl+C during a write, from the terminal to the station's process group: the workers stop
// their writes and record them, and the station waits for them and ends with 130.
TEST_F(Station, ASecondCtrlCLeavesEveryRecord) {
    const auto slow = With(kSmall, {"--pages", "32", "--describe", "171001", "--answer-after", "20", "--verbose"});
    SimProcess a(slow);
    SimProcess b(slow);
    Tool tool(dir_, {"write", "-p", a.LinkPath(), "-p", b.LinkPath(), "-H", Path("small.hex"), "--report",
                     Path("report.jsonl")});
    ASSERT_TRUE(Eventually([&] {
        return a.Log().find("<- k04000000") != std::string::npos && b.Log().find("<- k04000000") != std::string::npos;
    })) << tool.Err();
    kill(-tool.Pid(), SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(-tool.Pid(), SIGINT);
    EXPECT_EQ(tool.Wait(), 130) << tool.Out() << tool.Err();
    const auto records = Records();
    ASSERT_EQ(records.size(), 2u) << tool.Err();
    for (const auto& record : records) {
        EXPECT_EQ(record["result"]["name"], "cancelled") << record.dump();
        EXPECT_EQ(record["written"], false);
        EXPECT_EQ(record["phase"], "partial");
        EXPECT_EQ(record["result"]["tag"], "cancelled");
    }
}

// Two devices that went silent after their identification: Ctrl+C while both workers retry page
// 0's erase ends each write within seconds (not the minute their attempts would take), each
// recorded as a partial write that was stopped; the station ends with 130.
TEST_F(Station, AStopWhileEveryWorkerRetriesEndsEachWrite) {
    const auto mute = With(kSmall, {"--describe", "171001", "--mute-after", "2", "--verbose"});
    SimProcess a(mute);
    SimProcess b(mute);
    Tool tool(dir_, {"write", "-p", a.LinkPath(), "-p", b.LinkPath(), "-H", Path("small.hex"), "--report",
                     Path("report.jsonl")});
    ASSERT_TRUE(Eventually([&] {
        return Count(a.Log(), "<- k04000000") >= 3 && Count(b.Log(), "<- k04000000") >= 3;
    })) << tool.Err();
    const auto stopped = std::chrono::steady_clock::now();
    tool.Kill(SIGINT);
    EXPECT_EQ(tool.Wait(), 130) << tool.Out() << tool.Err();
    // A bound, not a benchmark.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(5));
    EXPECT_EQ(Count(tool.Err(), "warning[cancelled]: "), 2u) << tool.Err();
    EXPECT_EQ(Count(tool.Err(), "error[worker]"), 0u) << tool.Err();
    const auto records = Records();
    ASSERT_EQ(records.size(), 2u) << tool.Err();
    for (const auto& record : records) {
        EXPECT_EQ(record["result"]["name"], "cancelled") << record.dump();
        EXPECT_EQ(record["result"]["tag"], "cancelled") << record.dump();
        EXPECT_EQ(record["phase"], "partial") << record.dump();
        EXPECT_EQ(record["written"], false) << record.dump();
    }
}

// SIGTERM to a station while its devices are still being identified: it passes the stop on to
// its workers, which end before their first erase; every device is untouched and says so.
TEST_F(Station, AStopDuringIdentificationReachesEveryWorkerBeforeAnyErase) {
    const auto blank = With(kSmall, {"--describe", "171001", "--fill", "00", "--verbose"});
    SimProcess a(blank);
    SimProcess b(blank);
    Tool tool(dir_, {"write", "-p", a.LinkPath(), "-p", b.LinkPath(), "-H", Path("small.hex"), "--report",
                     Path("report.jsonl")});
    // Both devices have heard their identify frame: more than a second of identification is left.
    ASSERT_TRUE(Eventually([&] { return Count(a.Log(), "<- k0202;") > 0 && Count(b.Log(), "<- k0202;") > 0; }))
        << tool.Err();
    tool.Kill(SIGTERM);
    EXPECT_EQ(tool.Wait(), 130) << tool.Out() << tool.Err();
    const std::string err = tool.Err();
    EXPECT_EQ(Count(err, "warning[cancelled]: The write was stopped before anything was erased: the device was not "
                         "touched."),
              2u)
        << err;
    EXPECT_EQ(Count(err, "partial-write"), 0u) << err;
    EXPECT_EQ(Count(tool.Out(), kWritingStatus), 0u) << tool.Out();
    const auto records = Records();
    ASSERT_EQ(records.size(), 2u);
    for (const auto& record : records) {
        EXPECT_EQ(record["result"]["name"], "cancelled") << record.dump();
        EXPECT_EQ(record["phase"], "untouched") << record.dump();
        EXPECT_EQ(record["written"], false) << record.dump();
        EXPECT_EQ(record["result"]["tag"], "cancelled") << record.dump();
    }
    for (auto* sim : {&a, &b}) {
        sim->Stop();
        const auto flash = sim->Flash();
        EXPECT_EQ(flash.size(), 4096u);
        EXPECT_EQ(std::count(flash.begin(), flash.end(), 0), 4096) << "the device was erased";
        EXPECT_EQ(Count(sim->Log(), "<- k04"), 0u) << sim->Log();
    }
}

// The station reads the firmware once, before any worker starts: replaced, rewritten or removed
// while a slot still waits for its device, the file reaches no device. Both slots write the bytes
// read at the start, every record names that one firmware, and the station's private copies of
// it are gone as soon as the workers have read them.
TEST_F(Station, OneFirmwareForTheWholeRun) {
    // Another firmware of the same extent.
    const std::string otherHex = ":10000000F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF78\n:00000001FF\n";
    const auto temporary = dir_ / "tmp";
    std::filesystem::create_directories(temporary);
    // Slot a's device is there from the start; each of the others comes after a change of the file.
    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        {"replaced by another file",
         [&] {
             std::ofstream(dir_ / "other.hex", std::ios::binary) << otherHex;
             std::filesystem::rename(dir_ / "other.hex", dir_ / "small.hex");
         }},
        {"cut short", [&] { std::ofstream(dir_ / "small.hex", std::ios::binary | std::ios::trunc) << ":1000"; }},
        {"removed", [&] { std::filesystem::remove(dir_ / "small.hex"); }},
    };
    std::vector<std::unique_ptr<SimProcess>> sims;
    std::vector<std::string> arguments{"write", "--wait", "--count", "1", "-H", Path("small.hex"), "--report",
                                       Path("report.jsonl")};
    for (const char* label : {"a", "b", "c", "d"}) {
        const std::string control = Path(label) + ".control";
        const std::string events = Path(label) + ".events";
        sims.push_back(std::make_unique<SimProcess>(
            With(kSmall, {"--describe", "171001", "--control", control, "--events", events})));
        arguments.insert(arguments.end(), {"-p", std::string(label) + "=" + sims.back()->LinkPath()});
        if (std::string(label) == "a") continue;
        std::ofstream(control) << "unplug\n";
        ASSERT_TRUE(Eventually([&] { return Count(ReadFile(events), "unplugged") == 1; }));
    }
    setenv("TMPDIR", temporary.c_str(), 1);
    Tool tool(dir_, arguments);
    unsetenv("TMPDIR");
    ASSERT_TRUE(Eventually([&] { return RecordCount() == 1 && Count(tool.Out(), ": waiting for a device") == 4; }))
        << tool.Out() << tool.Err();
    // Each worker was handed a private copy in the folder for temporary files, gone once it has
    // built its firmware from it.
    std::string words = ReadFile("/proc/" + std::to_string(WorkerOf(tool.Pid(), "b=" + sims[1]->LinkPath())) + "/cmdline");
    std::replace(words.begin(), words.end(), '\0', ' ');
    EXPECT_NE(words.find("--firmware-copy " + temporary.string() + "/"), std::string::npos) << words;
    EXPECT_TRUE(std::filesystem::is_empty(temporary));
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(changes[i].name);
        changes[i].change();
        std::ofstream(Path(i == 0 ? "b" : i == 1 ? "c" : "d") + ".control") << "plug 171001\n";
        ASSERT_TRUE(Eventually([&] { return RecordCount() == i + 2; })) << tool.Out() << tool.Err();
    }
    EXPECT_EQ(tool.Wait(), 0) << tool.Out() << tool.Err();
    EXPECT_TRUE(std::filesystem::is_empty(temporary)) << "a private copy was left behind";

    const auto records = Records();
    ASSERT_EQ(records.size(), 4u);
    for (const auto& record : records) {
        SCOPED_TRACE(record.dump());
        EXPECT_EQ(record["result"]["code"], 0);
        EXPECT_EQ(record["firmware"]["image_sha256"], platform::Sha256Hex(SmallImage().substr(0, 16)));
        EXPECT_EQ(record["firmware"]["file_sha256"], platform::Sha256Hex(kSmallHex));
        EXPECT_EQ(record["firmware"]["source"], std::filesystem::absolute(Path("small.hex")).string());
    }
    for (auto& sim : sims) {
        EXPECT_TRUE(FlashOf(*sim) == SmallImage()) << sim->LinkPath() << " does not hold the station's firmware";
    }
}

// A slot whose new worker cannot be started (its firmware's private copy cannot be made) is not
// given up: the station says so and tries again after the back-off, until it can.
TEST_F(Station, ASlotWhoseWorkerCannotStartIsTriedAgain) {
    SimProcess sim(With(kSmall, {"--describe", "171001"}));
    SimProcess other(With(kSmall, {"--describe", "171001"}));
    const auto temporary = dir_ / "tmp";
    std::filesystem::create_directories(temporary);
    const std::string x = "x=" + sim.LinkPath();
    setenv("TMPDIR", temporary.c_str(), 1);
    Tool tool(dir_, {"write", "-p", x, "-p", "y=" + other.LinkPath(), "--wait", "-H", Path("small.hex"), "--report",
                     Path("report.jsonl")});
    unsetenv("TMPDIR");
    ASSERT_TRUE(Eventually([&] { return RecordCount() == 2; })) << tool.Err();
    std::filesystem::rename(temporary, dir_ / "away");
    const pid_t worker = WorkerOf(tool.Pid(), x);
    ASSERT_GT(worker, 0);
    kill(worker, SIGKILL);
    ASSERT_TRUE(Eventually([&] { return Count(tool.Err(), "x: error[system]: ") >= 1; })) << tool.Err();
    std::filesystem::rename(dir_ / "away", temporary);
    ASSERT_TRUE(Eventually([&] {
        const pid_t next = WorkerOf(tool.Pid(), x);
        return next > 0 && next != worker;
    })) << tool.Err();
    // The new worker serves: it waits for the written device to be taken away.
    ASSERT_TRUE(Eventually([&] { return Count(tool.Out(), "x: waiting for the device to be taken away") == 2; }))
        << tool.Out() << tool.Err();
    tool.Kill(SIGINT);
    EXPECT_EQ(tool.Wait(), 4) << tool.Err();
}

// A worker writes the firmware its station read or none: a copy whose image is another, or that
// cannot be read, ends it before any device hears a frame.
TEST_F(Station, AWorkerRefusesAnyOtherFirmware) {
    std::ofstream(dir_ / "other.hex", std::ios::binary) << ":10000000F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF78\n:00000001FF\n";
    const std::string imageSha = platform::Sha256Hex(SmallImage().substr(0, 16));
    SimProcess sim(With(kSmall, {"--describe", "171001", "--verbose"}));
    const struct {
        const char* copy;
        int code;
        const char* tag;
    } cases[] = {
        {"other.hex", 3, "error[firmware-changed]: "},
        {"no-such-copy.hex", 4, "error[file]: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copy);
        const auto run = Flash("write --worker --wait -p " + test_support::Quoted(sim.LinkPath()) +
                               " -H small.hex --firmware-copy " + c.copy + " --firmware-sha256 " + imageSha +
                               " --report report.jsonl");
        EXPECT_EQ(run.code, c.code) << run.out << run.err;
        EXPECT_NE(run.err.find(c.tag), std::string::npos) << run.err;
    }
    // The same worker with its station's own copy writes it.
    std::ofstream(dir_ / "copy.hex", std::ios::binary) << kSmallHex;
    EXPECT_EQ(RecordCount(), 0u);
    EXPECT_EQ(sim.Log().find("<- "), std::string::npos) << sim.Log();
    const auto run = Flash("write --worker -p " + test_support::Quoted(sim.LinkPath()) +
                           " -H small.hex --firmware-copy copy.hex --firmware-sha256 " + imageSha);
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_TRUE(FlashOf(sim) == SmallImage());
}

// A refused or failed device never ends a slot's loop, with or without --count: the slot waits
// for the device to be taken away (a refused one stays, answering) and writes the next one; the
// station ends by Ctrl+C or --count with the most serious code.
TEST_F(Station, ARefusedOrFailedDeviceNeverEndsTheLoop) {
    const auto slow = With(kSmall, {"--pages", "32", "--answer-after", "20"});
    const struct {
        const char* name;
        bool refused;  // else the port is pulled out in the middle of the write
        bool twoSlots;
        bool count;  // --count 1, else Ctrl+C ends it
        int code;
    } cases[] = {
        {"refused, one port", true, false, false, 1},
        {"failed, two slots", false, true, false, 5},
        {"failed, one port, --count 1", false, false, true, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir_ / "report.jsonl");
        const std::string events = Path("events.txt");
        std::filesystem::remove(events);
        SimProcess sim(With(c.refused ? kSmall : slow, {"--describe", c.refused ? "171115" : "171001", "--control",
                                                        Path("control"), "--events", events, "--verbose"}));
        std::optional<SimProcess> other;
        std::vector<std::string> arguments{"write", "-p", "x=" + sim.LinkPath()};
        if (c.twoSlots) {
            other.emplace(With(kSmall, {"--describe", "171001"}));
            arguments.insert(arguments.end(), {"-p", "y=" + other->LinkPath()});
        }
        arguments.insert(arguments.end(), {"--wait", "-H", Path("small.hex"), "--report", Path("report.jsonl")});
        if (c.count) arguments.insert(arguments.end(), {"--count", "1"});
        Tool tool(dir_, arguments);
        // A lone port's loop runs in the tool itself, without the slot's name before its lines.
        const std::string x = c.twoSlots ? "x: " : "";
        const auto control = [&](const std::string& command) { std::ofstream(Path("control")) << command << "\n"; };
        const auto recordsOfX = [&] {
            std::vector<json> mine;
            for (const auto& record : Records()) {
                if (record["slot"] == "x") mine.push_back(record);
            }
            return mine;
        };

        if (c.refused) {
            ASSERT_TRUE(Eventually([&] {
                return recordsOfX().size() == 1 && Count(tool.Out(), x + "waiting for the device to be taken away") == 1;
            })) << tool.Out() << tool.Err();
            // The refused device stays: the slot keeps looking at it, and neither ends nor tries it again.
            const std::size_t probes = Count(sim.Log(), "<- k0202;");
            ASSERT_TRUE(Eventually([&] { return Count(sim.Log(), "<- k0202;") >= probes + 4; })) << tool.Err();
            EXPECT_EQ(Count(sim.Log(), "<- k0303;"), 1u) << "described again";
            EXPECT_EQ(recordsOfX().size(), 1u);
            control("unplug");
        } else {
            ASSERT_TRUE(Eventually([&] { return sim.Log().find("<- k04000000") != std::string::npos; })) << tool.Err();
            control("unplug");
            ASSERT_TRUE(Eventually([&] { return recordsOfX().size() == 1; })) << tool.Out() << tool.Err();
        }
        ASSERT_TRUE(Eventually([&] { return Count(tool.Out(), x + "waiting for a device") == 2; }))
            << tool.Out() << tool.Err();
        control("plug 170901");
        ASSERT_TRUE(Eventually([&] { return recordsOfX().size() == 2; })) << tool.Out() << tool.Err();
        if (c.twoSlots) {
            ASSERT_TRUE(Eventually([&] { return RecordCount() == 3; })) << tool.Err();
        }
        if (!c.count) tool.Kill(SIGINT);
        EXPECT_EQ(tool.Wait(), c.code) << tool.Out() << tool.Err();

        const auto mine = recordsOfX();
        ASSERT_EQ(mine.size(), 2u);
        EXPECT_EQ(mine[0]["result"]["code"], c.code);
        EXPECT_EQ(mine[1]["result"]["name"], "done");
        EXPECT_EQ(mine[1]["description"], "170901");
        EXPECT_NE(tool.Out().find("station: x  written 1  failed 1  "), std::string::npos) << tool.Out();
    }
}

// A worker that dies is noticed at once: its record is written while the station runs on, its
// slot shows the failure, and a new worker serves the slot. A partly written device left in the
// socket is not written again until it has been taken away. A worker that dies again and again,
// killed or hung, is recorded each time and replaced less and less often; the end's tally counts
// each failure once.
TEST_F(Station, ADeadWorkerIsRecordedAtOnceAndItsSlotServedAgain) {
    const std::string events = Path("events.txt");
    SimProcess sim(With(kSmall, {"--pages", "32", "--describe", "171001", "--answer-after", "20", "--control",
                                 Path("control"), "--events", events, "--verbose"}));
    SimProcess other(With(kSmall, {"--describe", "171001"}));
    const std::string x = "x=" + sim.LinkPath();
    // A short limit for a silent worker, so that the hung one is found in seconds.
    setenv("MTR508_WORKER_SILENCE_MS", "8000", 1);
    Tool tool(dir_, {"write", "-p", x, "-p", "y=" + other.LinkPath(), "--wait", "-H", Path("small.hex"), "--report",
                     Path("report.jsonl"), "--progress", "always"});
    unsetenv("MTR508_WORKER_SILENCE_MS");
    const auto control = [&](const std::string& command) { std::ofstream(Path("control")) << command << "\n"; };
    const auto failures = [&] {
        std::size_t count = 0;
        for (const auto& record : Records()) count += record["slot"] == "x" && record["result"]["tag"] == "worker";
        return count;
    };

    ASSERT_TRUE(Eventually([&] { return sim.Log().find("<- k04000000") != std::string::npos; })) << tool.Err();
    pid_t worker = WorkerOf(tool.Pid(), x);
    ASSERT_GT(worker, 0);
    kill(worker, SIGKILL);
    ASSERT_TRUE(Eventually([&] { return failures() == 1; })) << tool.Err();
    EXPECT_NE(tool.Err().find("x: error[worker]: "), std::string::npos) << tool.Err();
    // The slot's progress line says so.
    ASSERT_TRUE(Eventually([&] { return tool.Err().find("x: failed: write it again (worker)") != std::string::npos; }))
        << tool.Err();
    for (const auto& record : Records()) {
        if (record["slot"] != "x") continue;
        EXPECT_EQ(record["result"]["code"], 5);
        EXPECT_EQ(record["phase"], "partial");
    }

    // The new worker waits for the partly written device to be taken away, and writes the next one.
    ASSERT_TRUE(Eventually([&] {
        const pid_t next = WorkerOf(tool.Pid(), x);
        return next > 0 && next != worker;
    })) << tool.Err();
    ASSERT_TRUE(Eventually([&] { return Count(tool.Out(), "x: waiting for the device to be taken away") == 1; }))
        << tool.Out() << tool.Err();
    const std::size_t probes = Count(sim.Log(), "<- k0202;");
    ASSERT_TRUE(Eventually([&] { return Count(sim.Log(), "<- k0202;") >= probes + 3; })) << tool.Err();
    control("unplug");
    ASSERT_TRUE(Eventually([&] { return Count(tool.Out(), "x: waiting for a device") == 2; })) << tool.Out();
    control("plug 170901");
    ASSERT_TRUE(Eventually([&] { return Count(tool.Out(), "x: result:       done (exit 0)") == 1; })) << tool.Out();
    ASSERT_TRUE(Eventually([&] { return Count(tool.Out(), "x: waiting for the device to be taken away") == 2; }))
        << tool.Out();

    // Killed and then hung, each new worker as soon as it is there (before its first word): each
    // recorded, each replaced no sooner than its back-off.
    std::vector<double> starts{test_support::StartedAt(WorkerOf(tool.Pid(), x))};
    for (const int signal : {SIGKILL, SIGSTOP}) {
        worker = WorkerOf(tool.Pid(), x);
        ASSERT_GT(worker, 0);
        const std::size_t before = failures();
        kill(worker, signal);
        ASSERT_TRUE(Eventually([&] { return failures() == before + 1; })) << tool.Err();
        ASSERT_TRUE(Eventually([&] {
            const pid_t next = WorkerOf(tool.Pid(), x);
            return next > 0 && next != worker;
        })) << tool.Err();
        starts.push_back(test_support::StartedAt(WorkerOf(tool.Pid(), x)));
    }
    // Workers that die soon after their start: 1 s and then 2 s between two starts at least.
    for (std::size_t i = 1; i < starts.size(); ++i) {
        EXPECT_GE(starts[i] - starts[i - 1], (1 << (i - 1)) - 0.02) << i;
    }
    // The last worker, as every one before it, waits for the written device to go; so it was
    // written once.
    const std::size_t leaving = Count(tool.Out(), "x: waiting for the device to be taken away");
    const std::size_t waiting = Count(tool.Out(), "x: waiting for a device");
    ASSERT_TRUE(Eventually([&] {
        return Count(tool.Out(), "x: waiting for the device to be taken away") > leaving ||
               Count(tool.Out(), "x: waiting for a device") > waiting;
    })) << tool.Out();
    EXPECT_EQ(Count(tool.Out(), "x: waiting for a device"), waiting) << tool.Out();
    control("unplug");
    ASSERT_TRUE(Eventually([&] { return Count(ReadFile(events), "unplugged") == 2; }));
    const std::string log = ReadFile(events);
    EXPECT_NE(log.find("unplugged 1 171001 passes=1 "), std::string::npos) << log;
    EXPECT_NE(log.find("unplugged 2 170901 passes=1 "), std::string::npos) << log;

    tool.Kill(SIGINT);
    EXPECT_EQ(tool.Wait(), 5) << tool.Err();
    EXPECT_EQ(failures(), 3u);
    EXPECT_NE(tool.Out().find("station: x  written 1  failed 3  "), std::string::npos) << tool.Out();
    EXPECT_NE(tool.Out().find("station: y  written 1  failed 0  "), std::string::npos) << tool.Out();
    EXPECT_EQ(Count(tool.Err(), "x: error[worker]: "), 3u) << tool.Err();
}

// A written device that stays in its socket on a line that loses a quarter of its answers is
// written once: it counts as gone only once it has answered nothing for two seconds (taken out of
// its socket, its port staying) or its port has gone.
TEST_F(Station, AWrittenDeviceOnALossyLineIsWrittenOnce) {
    const std::string events = Path("events.txt");
    // Seed 70 loses three answers in a row three times among the first twenty ("..x.xxx..xxx..x.xxx..."),
    // and never four.
    SimProcess sim(With(kSmall, {"--describe", "170901", "--seed", "70", "--control", Path("control"), "--events",
                                 events, "--verbose"}));
    Tool tool(dir_, {"write", "-p", sim.LinkPath(), "--wait", "--count", "2", "-H", Path("small.hex"), "--report",
                     Path("report.jsonl")});
    const auto control = [&](const std::string& command) { std::ofstream(Path("control")) << command << "\n"; };
    ASSERT_TRUE(Eventually([&] { return RecordCount() == 1 && Count(tool.Out(), "taken away") == 1; }))
        << tool.Out() << tool.Err();
    // The line turns lossy once the device is written, and stays so for twenty identify frames.
    control("drop-rate 0.25");
    ASSERT_TRUE(Eventually([&] { return sim.Log().find("drop rate 0.25") != std::string::npos; }));
    const std::size_t probes = Count(sim.Log(), "<- k0202;");
    ASSERT_TRUE(Eventually([&] { return Count(sim.Log(), "<- k0202;") >= probes + 20 || RecordCount() > 1; }))
        << tool.Err();
    EXPECT_EQ(Count(tool.Out(), "waiting for a device"), 1u) << tool.Out();
    EXPECT_EQ(RecordCount(), 1u);
    // Taken out, the port staying: gone after its silence.
    control("remove");
    ASSERT_TRUE(Eventually([&] { return Count(tool.Out(), "waiting for a device") == 2; })) << tool.Out();
    control("drop-rate 0");
    control("insert 170902");
    EXPECT_EQ(tool.Wait(), 0) << tool.Out() << tool.Err();
    control("unplug");
    ASSERT_TRUE(Eventually([&] { return Count(ReadFile(events), "unplugged") == 2; }));

    const std::string log = ReadFile(events);
    EXPECT_NE(log.find("unplugged 1 170901 passes=1 "), std::string::npos) << log;
    EXPECT_NE(log.find("unplugged 2 170902 passes=1 "), std::string::npos) << log;
    const auto records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["description"], "170901");
    EXPECT_EQ(records[1]["description"], "170902");
}

// A station whose records cannot be kept (a full disk): the written device's port ends with 6
// (written, its record lost), which outranks a refused device's 1; the written device counts as
// written in the station's summary, its own summary says 6, and each loss is said on its port.
TEST_F(Station, AWrittenDeviceWhoseRecordIsLostOutranksARefusedOne) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    SimProcess written(With(kSmall, {"--describe", "171001"}));
    SimProcess refused(With(kSmall, {"--describe", "171115"}));
    Tool tool(dir_, {"write", "-p", "w=" + written.LinkPath(), "-p", "r=" + refused.LinkPath(), "-H", Path("small.hex"),
                     "--report", "/dev/full"});
    EXPECT_EQ(tool.Wait(), 6) << tool.Out() << tool.Err();
    const std::string out = tool.Out();
    const std::string err = tool.Err();
    EXPECT_EQ(Count(out, "w: result:       written, not recorded, report (exit 6)\n"), 1u) << out;
    EXPECT_EQ(Count(out, "(exit 0)"), 0u) << out;
    EXPECT_NE(out.find("station: w  written 1  failed 0"), std::string::npos) << out;
    EXPECT_NE(out.find("station: r  written 0  failed 1"), std::string::npos) << out;
    EXPECT_EQ(Count(err, "w: error[report]"), 1u) << err;
    EXPECT_EQ(Count(err, "r: error[report]"), 1u) << err;
    written.Stop();
    const auto flash = written.Flash();
    EXPECT_TRUE(std::string(flash.begin(), flash.end()) == SmallImage()) << "the device does not hold the image";
}

}  // namespace
