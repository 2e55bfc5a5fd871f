// mtr508-flash report, run as a program over report files that the test writes: the figures per
// slot and in total, old and new records side by side, a torn last line and lines that are no
// records.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <random>
#include <sstream>

#include "FlashTool.h"

namespace {

using namespace cli_test;
using json = nlohmann::json;

class ReportCommand : public testing::Test {
protected:
    void SetUp() override {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::path(testing::TempDir()) /
               ("report-" + std::string(test->name()) + "-" + std::to_string(std::random_device()()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;
};

// One record as write --report appends it. Schema 1 records name their slot, and carry the phase
// and the image's hash in result and firmware; older ones carry the phase at the top level and
// only the hash of the written span.
struct Rec {
    std::string port;
    std::optional<std::string> slot;  // a schema 1 record (even with no label: null)
    int code = 0;
    double seconds = 1;
    std::string hash = "span";
    bool schema1 = true;
    const char* phase = nullptr;  // default: complete for 0, else untouched
};

// The keys in the writers' order: a schema 1 record begins with "schema", an older one with "time".
std::string Line(const Rec& r) {
    const std::string phase = r.phase ? r.phase : r.code == 0 ? "complete" : "untouched";
    nlohmann::ordered_json line;
    if (r.schema1) line["schema"] = 1;
    line["time"] = "2026-01-01T00:00:00.000Z";
    line["port"] = r.port;
    if (r.schema1) {
        line["slot"] = r.slot ? json(*r.slot) : json(nullptr);
        line["firmware"] = {{"source", "built-in"}, {"sha256", "span-" + r.hash}, {"image_sha256", r.hash}};
        line["written"] = phase == "complete";
        line["result"] = {{"code", r.code}, {"name", "x"}, {"phase", phase}};
    } else {
        line["firmware"] = {{"source", "built-in"}, {"sha256", r.hash == "null" ? json(nullptr) : json(r.hash)}};
        line["written"] = phase != "untouched";  // the page loop began
        line["phase"] = phase;
        line["result"] = {{"code", r.code}, {"name", "x"}};
    }
    line["duration_s"] = r.seconds;
    return line.dump() + "\n";
}

std::string Lines(const std::vector<Rec>& records) {
    std::string text;
    for (const auto& r : records) text += Line(r);
    return text;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

// Two files: slot "1" moves from one port to another between them; slot "2" ends every way
// there is; an old record's port with no slot; 20 written devices for the percentiles.
TEST_F(ReportCommand, FiguresPerSlotAndInTotal) {
    std::vector<Rec> first = {
        {"/dev/a", "1", 0, 30, "H1"},
        {"/dev/a", "1", 1, 2, "H1"},
        {"/dev/a", "1", 0, 10, "H1"},
        {"/dev/b", "2", 3, 0.1, "H1"},
        {"/dev/b", "2", 5, 40, "H1", true, "partial"},
        {"/dev/b", "2", 130, 5, "H2", true, "partial"},
        {"/dev/b", "2", 4, 1, "H2"},
        {"/dev/b", "2", 0, 7, "H2"},
        // An exit 0 that is no complete write (identify's records say so): not written.
        {"/dev/b", "2", 0, 3, "H2", true, "untouched"},
        {"/dev/old", std::nullopt, 0, 12, "OLD", false},
        {"/dev/old", std::nullopt, 1, 1, "null", false},
    };
    std::vector<Rec> second = {{"/dev/c", "1", 0, 20, "H1"}};
    // 20 written devices of 1 .. 20 s, in no order: the nearest-rank median is the 10th, the
    // 95th percentile the 19th.
    std::vector<int> seconds(20);
    for (int i = 0; i < 20; ++i) seconds[static_cast<std::size_t>(i)] = i + 1;
    std::shuffle(seconds.begin(), seconds.end(), std::mt19937(7));
    for (int s : seconds) second.push_back({"/dev/d", std::nullopt, 0, static_cast<double>(s), "H3"});
    WriteFile(dir_ / "one.jsonl", Lines(first));
    WriteFile(dir_ / "two.jsonl", Lines(second));

    const ToolRun run = RunFlash(dir_, "report one.jsonl two.jsonl --json");
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const json out = json::parse(run.out);
    const json expected = json::parse(R"({
        "slots": [
            {"slot": "1", "port": "/dev/c", "attempts": 4, "written": 3, "refused": 1, "partial": 0, "cancelled": 0,
             "failed": 0, "yield": 75.0, "median_s": 20.0, "p95_s": 30.0, "firmware_sha256": ["H1"]},
            {"slot": "2", "port": "/dev/b", "attempts": 6, "written": 1, "refused": 1, "partial": 1, "cancelled": 1,
             "failed": 1, "yield": 16.7, "median_s": 7.0, "p95_s": 7.0, "firmware_sha256": ["H1", "H2"]},
            {"slot": null, "port": "/dev/old", "attempts": 2, "written": 1, "refused": 1, "partial": 0,
             "cancelled": 0, "failed": 0, "yield": 50.0, "median_s": 12.0, "p95_s": 12.0,
             "firmware_sha256": ["OLD"]},
            {"slot": null, "port": "/dev/d", "attempts": 20, "written": 20, "refused": 0, "partial": 0,
             "cancelled": 0, "failed": 0, "yield": 100.0, "median_s": 10.0, "p95_s": 19.0,
             "firmware_sha256": ["H3"]}
        ],
        "total": {"attempts": 32, "written": 25, "refused": 3, "partial": 1, "cancelled": 1, "failed": 1,
                  "yield": 78.1, "median_s": 11.0, "p95_s": 20.0, "firmware_sha256": ["H1", "H2", "OLD", "H3"]}
    })");
    EXPECT_EQ(out, expected) << out.dump(2);
    // The keys in the order given: the slot's names first.
    EXPECT_EQ(run.out.rfind(R"({"slots":[{"slot":"1","port":"/dev/c","attempts":4,)", 0), 0u) << run.out;

    // The same figures as a table: a line a slot, named by its label or its port, then the total.
    const ToolRun table = RunFlash(dir_, "report one.jsonl two.jsonl");
    ASSERT_EQ(table.code, 0) << table.err;
    EXPECT_EQ(Count(table.out, "\n"), 6u) << table.out;
    const auto lineOf = [&](const std::string& name) {
        const std::size_t at = table.out.find("\n" + name + " ");
        return at == std::string::npos ? std::string()
                                       : table.out.substr(at + 1, table.out.find('\n', at + 1) - at - 1);
    };
    const auto words = [](const std::string& line) {
        std::vector<std::string> list;
        std::istringstream in(line);
        for (std::string word; in >> word;) list.push_back(word);
        return list;
    };
    EXPECT_EQ(words(lineOf("1")),
              (std::vector<std::string>{"1", "4", "3", "1", "0", "0", "0", "75.0%", "20.0", "30.0", "H1"}));
    EXPECT_EQ(words(lineOf("/dev/old")),
              (std::vector<std::string>{"/dev/old", "2", "1", "1", "0", "0", "0", "50.0%", "12.0", "12.0", "OLD"}));
    EXPECT_EQ(words(lineOf("total")), (std::vector<std::string>{"total", "32", "25", "3", "1", "1", "1", "78.1%",
                                                                "11.0", "20.0", "H1,H2,OLD,H3"}));
}

// The diagnostics of a run, one "severity[tag] FILE:LINE" a line, in order.
std::vector<std::string> Diagnostics(const std::string& err) {
    std::vector<std::string> found;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        const std::size_t tag = line.find("]");
        const std::size_t where = line.find(" f.jsonl:");
        std::string entry = line.substr(0, tag + 1);
        if (where != std::string::npos) entry += line.substr(where, line.find(':', where + 9) - where);
        found.push_back(entry);
    }
    return found;
}

// A record whose append was cut short (a power cut, a full disk) is left out wherever it is, each
// with a warning and its line: the records after it count, whether they start on the next line
// (as the writer starts a record after a cut line) or right after the cut (as older versions
// appended). Blank lines are skipped, CR LF lines read. A line that is no record and no cut one
// is an error: exit 4 and no summary.
TEST_F(ReportCommand, CutRecordsAreLeftOutWhereverTheyAre) {
    const std::string a = Line({"/dev/a", "1", 0, 5, "H"});
    const std::string b = Line({"/dev/a", "1", 1, 1, "H"});
    const std::string old = Line({"/dev/old", std::nullopt, 0, 3, "OLD", false});
    // A record cut after n bytes (no line feed).
    const auto cut = [](const std::string& line, std::size_t n) { return line.substr(0, n); };
    // In the middle of a two-byte character: a slot label no writer makes, but a message can hold one.
    const std::string ukrainian = Line({"/dev/a", "слот", 0, 5, "H"});
    const std::size_t letter = ukrainian.find("слот") + 1;
    struct Case {
        const char* name;
        std::string text;
        int code;
        std::vector<std::string> diagnostics;
        int attempts;  // -1: no summary
    };
    const Case cases[] = {
        {"cut last line", a + b + cut(a, 40), 0, {"warning[report-torn] f.jsonl:3"}, 2},
        {"whole last line without its line feed", a + b + cut(a, a.size() - 1), 0, {}, 3},
        {"a cut line, then the next day's records", a + cut(b, 60) + "\n" + a + b, 0,
         {"warning[report-torn] f.jsonl:2"}, 3},
        {"several cut lines", cut(a, 1) + "\n" + a + cut(b, 90) + "\n" + cut(a, a.size() - 2) + "\n" + b + cut(b, 9), 0,
         {"warning[report-torn] f.jsonl:1", "warning[report-torn] f.jsonl:3", "warning[report-torn] f.jsonl:4",
          "warning[report-torn] f.jsonl:6"},
         2},
        {"a cut in the middle of a character", cut(ukrainian, letter) + "\n" + a, 0,
         {"warning[report-torn] f.jsonl:1"}, 1},
        {"older records appended right after a cut one", old + cut(old, 50) + old + cut(old, 7) + cut(old, 70) + old, 0,
         {"warning[report-torn] f.jsonl:2", "warning[report-torn] f.jsonl:3", "warning[report-torn] f.jsonl:3"}, 3},
        {"a schema 1 record right after a cut one", cut(a, 30) + a, 0, {"warning[report-torn] f.jsonl:1"}, 1},
        {"a cut record and the zeros of a file never filled", cut(a, 50) + std::string(20, '\0') + "\n" +
             std::string(8, '\0') + "\n" + b, 0,
         {"warning[report-torn] f.jsonl:1", "warning[report-torn] f.jsonl:2"}, 1},
        {"blank lines and CR LF", "\n" + a + "  \t\n\r\n" + cut(b, b.size() - 1) + "\r\n\n", 0, {}, 2},
        {"empty file", "", 0, {}, 0},
        {"object that is no record", "{\"port\":\"/dev/a\"}\n" + a, 4,
         {"error[report-invalid] f.jsonl:1"}, -1},
        {"a line of text", a + "hello\n" + a, 4, {"error[report-invalid] f.jsonl:2"}, -1},
        {"a record with more after it", a + cut(a, a.size() - 1) + "x\n", 4, {"error[report-invalid] f.jsonl:2"}, -1},
        {"a record glued to text", "hello" + a, 4, {"error[report-invalid] f.jsonl:1"}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir_ / "f.jsonl", c.text);
        const ToolRun run = RunFlash(dir_, "report f.jsonl --json");
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_EQ(Diagnostics(run.err), c.diagnostics) << run.err;
        if (c.attempts < 0) {
            EXPECT_EQ(run.out, "");
        } else {
            ASSERT_FALSE(run.out.empty());
            EXPECT_EQ(json::parse(run.out)["total"]["attempts"], c.attempts) << run.out;
        }
    }
}

// A file that cannot be read, or is a folder: exit 4 and no summary.
TEST_F(ReportCommand, MissingFiles) {
    WriteFile(dir_ / "f.jsonl", Line({"/dev/a", "1", 0, 5, "H"}));
    for (const std::string other : {"nothing.jsonl", "."}) {
        SCOPED_TRACE(other);
        const ToolRun missing = RunFlash(dir_, "report f.jsonl " + other);
        EXPECT_EQ(missing.code, 4);
        EXPECT_EQ(missing.err.rfind("error[file]: " + other + ": ", 0), 0u) << missing.err;
        EXPECT_EQ(missing.out, "");
    }

    const ToolRun none = RunFlash(dir_, "report");
    EXPECT_EQ(none.code, 2);
}

}  // namespace
