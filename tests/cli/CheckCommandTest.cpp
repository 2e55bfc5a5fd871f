// mtr508-flash check, run as a program: the image it dumps against srec_cat's, the cases of the
// line test and the placement, refusals with their exit codes, and the usage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>

#include "FlashTool.h"
#include "tests/support/ToolFixture.h"

namespace {

using namespace cli_test;

constexpr std::size_t kImageBytes = 20'000'000;

// The SHA-256 of a file's first bytes (all of them when bytes is 0), by sha256sum.
std::string Sha256(const std::filesystem::path& file, std::uint64_t bytes = 0) {
    const auto digest = file.string() + ".sha256";
    const std::string source = bytes ? "head -c " + std::to_string(bytes) + " " + Quoted(file) : "cat " + Quoted(file);
    EXPECT_EQ(RunShell(source + " | sha256sum >" + Quoted(digest)), 0);
    return ReadFile(digest).substr(0, 64);
}

class CheckCommand : public testing::Test {
protected:
    void SetUp() override {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "-" + test->name();
        std::replace(name.begin(), name.end(), '/', '-');
        // Unique per run: other runs of this suite may share the temporary folder.
        dir_ = std::filesystem::path(testing::TempDir()) / ("cli-" + name + "-" + std::to_string(std::random_device()()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Writes the text to name and checks it, dumping the image to name.bin.
    ToolRun Check(const std::string& name, const std::string& text) {
        WriteFile(dir_ / name, text);
        return RunFlash(dir_, "check --hex " + Quoted(dir_ / name) + " --dump-image " + Quoted(Dump(name)));
    }
    std::filesystem::path Dump(const std::string& name) const { return dir_ / (name + ".bin"); }

    std::filesystem::path dir_;
};

// Where two images first differ, for a readable failure.
std::string FirstDifference(const std::string& actual, const std::string& expected) {
    if (actual.size() != expected.size()) {
        return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size());
    }
    const auto at = std::mismatch(actual.begin(), actual.end(), expected.begin());
    if (at.first == actual.end()) return {};
    return "first difference at byte " + std::to_string(at.first - actual.begin());
}

std::string Lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// check's stdout without its list of the lines that are no record.
std::string WithoutNoRecordList(const std::string& out) {
    std::string kept;
    for (std::size_t start = 0; start < out.size();) {
        const std::size_t end = std::min(out.find('\n', start), out.size() - 1) + 1;
        if (out.compare(start, 10, "no record:") != 0) kept += out.substr(start, end - start);
        start = end;
    }
    return kept;
}

std::vector<std::uint8_t> RandomBytes(std::mt19937& random, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random() & 0xFF);
    return bytes;
}

struct DialectCase {
    Dialect dialect;
    const char* lineEnd;
    bool lowerCase;
};

std::string DialectCaseName(const testing::TestParamInfo<DialectCase>& info) {
    static constexpr const char* kDialects[] = {"I8HEX", "I16HEX", "I32HEX"};
    const std::string end = info.param.lineEnd;
    return std::string(kDialects[static_cast<int>(info.param.dialect)]) +
           (end == "\r\n" ? "_CRLF" : end == "\n" ? "_LF" : "_CR") + (info.param.lowerCase ? "_lower" : "_upper");
}

class CheckDialect : public CheckCommand, public testing::WithParamInterface<DialectCase> {};

// Every dialect with every line end, in both letter cases between them: the dumped image is
// byte for byte what srec_cat makes of the same file on an erased background.
TEST_P(CheckDialect, DumpEqualsSrecCat) {
    const auto& param = GetParam();
    std::mt19937 random(static_cast<unsigned>(param.dialect) * 7 + static_cast<unsigned>(param.lowerCase));
    std::vector<DataRun> runs;
    switch (param.dialect) {
        case Dialect::I8HEX:
            runs = {{0x0000, RandomBytes(random, 40)}, {0x5800, RandomBytes(random, 19)},
                    {0xFFF0, RandomBytes(random, 16)}};
            break;
        case Dialect::I16HEX:
            runs = {{0x00100, RandomBytes(random, 20)}, {0x1FFF8, RandomBytes(random, 24)},
                    {0xFFFF8, RandomBytes(random, 8)}};
            break;
        case Dialect::I32HEX:
            runs = {{0x0000, RandomBytes(random, 5)}, {0x123450, RandomBytes(random, 50)},
                    {0x6FFFF0, RandomBytes(random, 33)}, {kImageBytes - 10, RandomBytes(random, 10)}};
            break;
    }
    std::string text = Joined(HexText(param.dialect, runs), param.lineEnd);
    if (param.lowerCase) text = Lower(text);

    const ToolRun run = Check("firmware.hex", text);
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");

    // srec_cat reads lines that end in LF (or CR LF): it gets the same records that way.
    WriteFile(dir_ / "srec.hex", Joined(HexText(param.dialect, runs), "\n"));
    ASSERT_EQ(RunShell("srec_cat " + Quoted(dir_ / "srec.hex") + " -intel -fill 0xFF 0 20000000 -o " +
                       Quoted(dir_ / "srec.bin") + " -binary"),
              0);
    const std::string actual = ReadFile(Dump("firmware.hex"));
    const std::string expected = ReadFile(dir_ / "srec.bin");
    EXPECT_TRUE(actual == expected) << FirstDifference(actual, expected);

    // The status line once (the message that repeats it is not printed), then what identifies
    // the firmware: the file's hash, the hash of srec_cat's image up to the last byte placed,
    // that extent, and the built-in version (these texts carry no version marker).
    std::uint64_t end = 0;
    for (const auto& data : runs) end = std::max<std::uint64_t>(end, data.address + data.bytes.size());
    char extent[64];
    std::snprintf(extent, sizeof extent, "%llu bytes (0x%llX)", static_cast<unsigned long long>(end),
                  static_cast<unsigned long long>(end));
    EXPECT_EQ(run.out, "Мікропрограма : firmware.hex - відкрита. Запишіть в прилад\n"
                       "file sha256:  " + Sha256(dir_ / "firmware.hex") + "\n"
                       "image sha256: " + Sha256(dir_ / "srec.bin", end) + " (image over the extent)\n"
                       "extent:       " + extent + "\n"
                       "version:      171115\n");
}

INSTANTIATE_TEST_SUITE_P(AllLineEnds, CheckDialect,
                         testing::Values(DialectCase{Dialect::I8HEX, "\r\n", false},
                                         DialectCase{Dialect::I8HEX, "\n", true},
                                         DialectCase{Dialect::I8HEX, "\r", false},
                                         DialectCase{Dialect::I16HEX, "\r\n", true},
                                         DialectCase{Dialect::I16HEX, "\n", false},
                                         DialectCase{Dialect::I16HEX, "\r", true},
                                         DialectCase{Dialect::I32HEX, "\r\n", false},
                                         DialectCase{Dialect::I32HEX, "\n", true},
                                         DialectCase{Dialect::I32HEX, "\r", false}),
                         DialectCaseName);

// Lines that are no record, records the placement ignores or stops at, and overlapping data:
// the whole image is compared with one built here.
TEST_F(CheckCommand, PlacementFollowsRecordTypes) {
    const struct {
        const char* name;
        std::vector<std::string> lines;
        std::vector<DataRun> placed;
    } cases[] = {
        {"comments",
         {"; made by hand", "", HexRecord(4, 0, {0x00, 0x01}), HexRecord(0, 0x0010, {0x11, 0x22, 0x33, 0x44}),
          "; a comment: 0400200055555555FF",  // neither tested nor placed
          HexRecord(3, 0, {0x12, 0x34, 0x56, 0x78}),  // start segment address: changes nothing
          HexRecord(0, 0x0012, {0xAA, 0xBB}),         // overwrites the two bytes placed before
          HexRecord(0, 0x0030, {}),                   // no bytes
          ":00000001FF", HexRecord(0, 0x0000, {0x99})},  // after the end: not placed
         {{0x10010, {0x11, 0x22, 0xAA, 0xBB}}}},
        {"type11",
         {HexRecord(2, 0, {0x10, 0x00}), HexRecord(0, 0xFFFF, {0x01, 0x02, 0x03}),  // runs on past 64 KiB
          HexRecord(0x11, 0, {}), HexRecord(0, 0x0000, {0x77})},
         {{0x1FFFF, {0x01, 0x02, 0x03}}}},
        {"noend", {HexRecord(0, 0x4000, {0x5A})}, {{0x4000, {0x5A}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string(c.name) + ".hex";
        const ToolRun run = Check(file, Joined(c.lines, "\r\n"));
        ASSERT_EQ(run.code, 0) << run.out << run.err;
        std::string expected(kImageBytes, '\xFF');
        for (const auto& data : c.placed) {
            std::copy(data.bytes.begin(), data.bytes.end(), expected.begin() + data.address);
        }
        const std::string actual = ReadFile(Dump(file));
        EXPECT_TRUE(actual == expected) << FirstDifference(actual, expected);
    }
}

// Refused texts exit 3, name the right 1-based line (blank and comment lines counted) and
// write no image.
TEST_F(CheckCommand, RefusedTextsNameTheirLine) {
    const std::string startLinear = HexRecord(5, 0, {0x00, 0x00, 0x01, 0x23});
    const std::string pastImage = HexRecord(0, 0x2CFF, {0x01, 0x02});  // base 0x1310000: bytes 19,999,999 and on
    const struct {
        const char* name;
        std::string text;
        std::string messageEnd;  // the end of the message on stderr, or "" to test no text
    } cases[] = {
        {"parity", "; x\n:0\n:00000001FF\n", "Порушення парності у строці мікропрограми: 2! (:0)"},
        {"checksum", "\n; a\n\n:020000040000FA\n\n; b\n:01000000ab00\n:00000001FF\n",
         "Помилка контрольної суми у строці мікропрограми: 7! (:01000000AB00)"},
        {"checksum-after-end", ":00000001FF\r\n:00000001FE\r\n",
         "Помилка контрольної суми у строці мікропрограми: 2! (:00000001FE)"},
        {"start-linear", HexRecord(0, 0, {1, 2}) + "\r" + startLinear + "\r:00000001FF\r",
         "Знайдено: Start Linear Address Records (MDK-ARM only): 2! (" + startLinear + ")"},
        {"past-image", HexRecord(4, 0, {0x01, 0x31}) + "\n" + pastImage + "\n:00000001FF\n",
         "у строці мікропрограми: 2! (" + pastImage + ")"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string(c.name) + ".hex";
        const ToolRun run = Check(file, c.text);
        EXPECT_EQ(run.code, 3) << run.out << run.err;
        EXPECT_FALSE(std::filesystem::exists(Dump(file)));
        // The status line, which still asks for the device, on stdout (and the lines that are no
        // record); the refusal on stderr as one tagged line.
        EXPECT_EQ(WithoutNoRecordList(run.out), "Визначте прилад\n");
        if (c.messageEnd.empty()) continue;
        const std::string tag = "error[firmware-refused]: ";
        const std::string end = c.messageEnd + "\n";
        EXPECT_EQ(run.err.rfind(tag, 0), 0u) << run.err;
        ASSERT_GE(run.err.size(), end.size()) << run.err;
        EXPECT_EQ(run.err.substr(run.err.size() - end.size()), end) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

// A text that places no byte (a file given by mistake, a text of address records alone) is
// refused with its own tag, not passed as an image of erased flash.
TEST_F(CheckCommand, TextsThatPlaceNoByteExitThree) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"end-only", ":00000001FF\r\n"},
        {"addresses-only", HexRecord(4, 0, {0x00, 0x01}) + "\n" + HexRecord(2, 0, {0x10, 0x00}) + "\n:00000001FF\n"},
        {"no-bytes", HexRecord(0, 0x0100, {}) + "\n:00000001FF\n"},
        {"binary", std::string("\x7F" "ELF\x02\x01\x01\0\0\0\n\x90\xC3\xFF:\r\x01\x02", 18)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string(c.name) + ".hex";
        const ToolRun run = Check(file, c.text);
        EXPECT_EQ(run.code, 3) << run.out << run.err;
        EXPECT_EQ(WithoutNoRecordList(run.out), "Визначте прилад\n");
        EXPECT_TRUE(test_support::SaysOnly(run.err, "error[firmware-empty]: ", "Мікропрограма не містить даних для запису!"))
            << run.err;
        EXPECT_FALSE(std::filesystem::exists(Dump(file)));
    }
}

// check lists the lines that are no record, with why; a UTF-8 byte-order mark before the first
// line is no part of it, so the first record is placed.
TEST_F(CheckCommand, ListsTheLinesThatAreNoRecord) {
    const std::string first = HexRecord(0, 0x0000, {0x11, 0x22});
    const ToolRun run = Check("listed.hex", "\xEF\xBB\xBF" + first + "\r\n; made by hand: v2\r\n\r\n \t\r\n" +
                                                HexRecord(0, 0x0010, {0x33}) + "\r\n:00000001FF\r\n\x1A");
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("\nversion:      171115\n"
                           "no record:    line 2: a comment or other text\n"
                           "no record:    line 3: empty\n"
                           "no record:    line 4: blank\n"
                           "no record:    line 7: blank\n"),
              std::string::npos)
        << run.out;
    const std::string last = "no record:    line 7: blank\n";
    EXPECT_EQ(run.out.substr(run.out.size() - last.size()), last) << run.out;
    std::string expected(kImageBytes, '\xFF');
    expected.replace(0, 2, "\x11\x22");
    expected[0x10] = '\x33';
    const std::string actual = ReadFile(Dump("listed.hex"));
    EXPECT_TRUE(actual == expected) << FirstDifference(actual, expected);

    // The built-in firmware has none.
    const ToolRun builtIn = RunFlash(dir_, "check");
    EXPECT_EQ(builtIn.out.find("no record:"), std::string::npos) << builtIn.out;
}

// A line that is no record but looks like a damaged record (hex digits alone, or a colon after
// blanks or other invisible characters) would leave a hole of erased flash: the text is refused with exit 3,
// its own tag and the first such line; the list marks each. Lines like it that are plainly no
// record pass.
TEST_F(CheckCommand, ALineThatLooksLikeADamagedRecordIsRefused) {
    const std::string first = HexRecord(0, 0x0000, {0x11, 0x22});
    const std::string second = HexRecord(0, 0x0010, {0x33, 0x44});
    const std::string end = ":00000001FF";
    const struct {
        const char* name;
        std::vector<std::string> lines;
        std::size_t damaged;  // the first such line, 0 for none
        const char* reason;
    } cases[] = {
        {"the colon lost", {first, second.substr(1), end}, 2, "hex digits without the colon"},
        {"the colon lost, lower case", {first, Lower(second.substr(1)), end}, 2, "hex digits without the colon"},
        {"the colon lost, blanks around", {first, "  " + second.substr(1) + "\t", end}, 2, "hex digits without the colon"},
        {"a blank before the colon", {first, " " + second, end}, 2, "blanks or invisible characters before the colon"},
        {"tabs before the colon", {"\t\t" + first, second, end}, 1, "blanks or invisible characters before the colon"},
        {"a lone colon after a blank", {first, " :", end}, 2, "blanks or invisible characters before the colon"},
        {"a byte-order mark in the middle", {first, "\xEF\xBB\xBF" + second, end}, 2,
         "blanks or invisible characters before the colon"},
        {"a NUL before the colon", {first, std::string(1, '\0') + second, end}, 2,
         "blanks or invisible characters before the colon"},
        {"hex digits after the end", {first, end, "0A0B"}, 3, "hex digits without the colon"},
        {"plain comments and text", {"; " + second, "# " + second.substr(1), "04000000 0102", "0x1F", first, end}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string(c.name) + ".hex";
        const ToolRun run = Check(file, Joined(c.lines, "\r\n"));
        if (c.damaged == 0) {
            EXPECT_EQ(run.code, 0) << run.out << run.err;
            EXPECT_EQ(run.out.find("(a damaged record?)"), std::string::npos) << run.out;
            continue;
        }
        const std::string line = "line " + std::to_string(c.damaged);
        EXPECT_EQ(run.code, 3) << run.out << run.err;
        EXPECT_EQ(run.err.rfind("error[damaged-record]: L" + line.substr(1) + " looks like a damaged record (" +
                                    c.reason + ")", 0),
                  0u)
            << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.out.find("no record:    " + line + ": " + c.reason + " (a damaged record?)\n"), std::string::npos)
            << run.out;
        EXPECT_FALSE(std::filesystem::exists(Dump(file)));
    }
}

// A field that is not a number is reported in the framework's words.
TEST_F(CheckCommand, ConversionErrorExitsThree) {
    const ToolRun run = Check("convert.hex", ":0G0000000000\n:00000001FF\n");
    EXPECT_EQ(run.code, 3) << run.out << run.err;
    EXPECT_EQ(run.err, "error[not-a-number]: '$0G' is not a valid integer value\n");
}

TEST_F(CheckCommand, FilesThatCannotBeReadOrWrittenAreSystemErrors) {
    const auto missing = dir_ / "missing.hex";
    const ToolRun run = RunFlash(dir_, "check --hex " + Quoted(missing));
    EXPECT_EQ(run.code, 4);
    EXPECT_EQ(run.err.rfind("error[file]: Cannot open file \"" + missing.string() + "\". ", 0), 0u) << run.err;

    // An image that cannot be written: the folder itself as the file.
    const ToolRun dump = RunFlash(dir_, "check --dump-image " + Quoted(dir_));
    EXPECT_EQ(dump.code, 4);
    EXPECT_EQ(dump.err.rfind("error[file]: Cannot create file \"" + dir_.string() + "\". ", 0), 0u) << dump.err;
}

// Without --hex: the built-in firmware, whose image equals srec_cat's of the same text.
TEST_F(CheckCommand, BuiltInFirmwareIsReady) {
    const auto source = std::filesystem::path(MTR_SOURCE_DIR) / "resources/firmware/mt-r508-171115.hex";
    const ToolRun run = RunFlash(dir_, "check --dump-image image.bin");
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    // The built-in text is the file's lines, each closed by CR LF; its image ends at 0xFFFF and
    // holds the version marker.
    ASSERT_EQ(RunShell("sed 's/$/\\r/' " + Quoted(source) + " >" + Quoted(dir_ / "built-in.hex")), 0);
    const std::string imageSha256 = Sha256(dir_ / "image.bin", 0x10000);
    EXPECT_EQ(run.out, "Мікропрограма готова до запису\n"
                       "file sha256:  " + Sha256(dir_ / "built-in.hex") + "\n"
                       "image sha256: " + imageSha256 + " (image over the extent)\n"
                       "extent:       65536 bytes (0x10000)\n"
                       "version:      171115\n");
    // The same firmware from a file of LF lines: another file, the same image.
    const ToolRun file = RunFlash(dir_, "check -H " + Quoted(source));
    ASSERT_EQ(file.code, 0) << file.err;
    EXPECT_NE(file.out.find("\nfile sha256:  " + Sha256(source) + "\n"), std::string::npos) << file.out;
    EXPECT_NE(file.out.find("\nimage sha256: " + imageSha256 + " "), std::string::npos) << file.out;
    ASSERT_EQ(RunShell("srec_cat " + Quoted(source) + " -intel -fill 0xFF 0 20000000 -o " +
                       Quoted(dir_ / "srec.bin") + " -binary"),
              0);
    const std::string actual = ReadFile(dir_ / "image.bin");
    const std::string expected = ReadFile(dir_ / "srec.bin");
    EXPECT_TRUE(actual == expected) << FirstDifference(actual, expected);
    EXPECT_EQ(actual.substr(0x6800, 12), std::string("\x55\xAA\xAA\x55" "171115\x02\x00", 12));
}

// A command line the tool cannot use: one line on stderr that points to the help, and exit 2.
TEST_F(CheckCommand, UsageErrorsExitTwoWithOneLine) {
    for (const std::string& arguments : std::vector<std::string>
         {"", "frobnicate", "check --bogus x", "check --hex", "check extra", "check --hex a --hex b", "ports --hex a",
          "write", "write -p", "write -p x -b 1234", "write -p x --progress sometimes", "reset -p a -p b",
          // One port per -p: a word after it is no second port (nor the firmware it looks like).
          "write -p x fw.hex", "write -p a -p b fw.hex", "write --port x fw.hex", "identify -p x extra",
          "reset -p x extra",
          // Quiet and verbose at once.
          "write -p x -q -v", "write -p x --quiet --verbose",
          // One device named twice: the same name, a bare name and its /dev path.
          "write -p x -p x", "write -p ttyNOSUCH -p b -p /dev/ttyNOSUCH",
          // A hash that is not 64 hex digits.
          "write -p x --expect-sha256 abc", "write -p x --expect-sha256 " + std::string(63, 'a'),
          "write -p x --expect-sha256 " + std::string(65, 'a'), "write -p x --expect-sha256 " + std::string(63, 'a') + "g",
          "write -p x --expect-sha256"}) {
        const ToolRun run = RunFlash(dir_, arguments);
        EXPECT_EQ(run.code, 2) << "'" << arguments << "': " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << arguments << ": " << run.err;
        EXPECT_NE(run.err.find("(see 'mtr508-flash --help')"), std::string::npos) << arguments << ": " << run.err;
        EXPECT_EQ(run.out, "") << arguments;
    }
    for (const std::string arguments : {"--help", "-h", "write --help"}) {
        const ToolRun help = RunFlash(dir_, arguments);
        EXPECT_EQ(help.code, 0) << arguments;
        EXPECT_NE(help.out.find("-p,--port"), std::string::npos) << arguments << ": " << help.out;
    }
    EXPECT_NE(RunFlash(dir_, "--help").out.find("Exit codes:"), std::string::npos);
}

// -p LABEL=PORT: an empty label, a label without its port, one slot's name twice (labels, or a
// label and an unlabelled port), and two labels on one device are usage errors that say so. A
// word whose part before "=" is no label (a path) is a port as it stands.
TEST_F(CheckCommand, SlotLabelErrorsExitTwo) {
    const struct {
        const char* arguments;
        const char* says;
    } cases[] = {
        {"write -p =ttyNOSUCH", "the slot's label before \"=\" is empty: =ttyNOSUCH"},
        {"identify -p =ttyNOSUCH", "the slot's label before \"=\" is empty: =ttyNOSUCH"},
        {"write -p left=", "no port after the slot's label: left="},
        {"write -p a=ttyNOSUCH1 -p a=ttyNOSUCH2", "the slot a is named twice"},
        {"write -p ttyNOSUCH1 -p ttyNOSUCH1=ttyNOSUCH2", "the slot ttyNOSUCH1 is named twice"},
        // The ports are compared, not the labels.
        {"write -p a=ttyNOSUCH -p b=/dev/ttyNOSUCH", "--port: /dev/ttyNOSUCH names the same device as ttyNOSUCH"},
    };
    for (const auto& c : cases) {
        const ToolRun run = RunFlash(dir_, c.arguments);
        EXPECT_EQ(run.code, 2) << c.arguments << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.arguments << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.arguments << ": " << run.err;
        EXPECT_EQ(run.out, "") << c.arguments;
    }
    // A label names the slot only: the port opened is what follows "="; a path keeps its "=".
    for (const auto& [arguments, port] : {std::pair{"write -p left=./no-such-port", "./no-such-port"},
                                          std::pair{"write -p ./a=b", "./a=b"}}) {
        const ToolRun run = RunFlash(dir_, arguments);
        EXPECT_EQ(run.code, 4) << arguments << ": " << run.err;
        EXPECT_NE(run.err.find(std::string("error[port-missing]: ")), std::string::npos) << run.err;
        EXPECT_EQ(run.err.substr(run.err.size() - std::string(port).size() - 1), std::string(port) + "\n") << run.err;
    }
}

// --version names the program's version and the built-in firmware's date.
TEST_F(CheckCommand, VersionNamesTheProgramAndTheFirmware) {
    for (const std::string arguments : {"--version", "-V"}) {
        const ToolRun run = RunFlash(dir_, arguments);
        EXPECT_EQ(run.code, 0) << arguments;
        EXPECT_EQ(run.out.rfind("mtr508-flash ", 0), 0u) << run.out;
        EXPECT_NE(run.out.find("15.11.17"), std::string::npos) << run.out;
        EXPECT_EQ(run.err, "");
    }
}

}  // namespace
