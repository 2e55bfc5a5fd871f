// Lines that are no record: why each is, which look like a damaged record, and the command line's
// build that refuses a text with such a line where the window's steps over it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ImageFixture.h"
#include "image/BuildFlashImage.h"
#include "image/NoRecordLines.h"

namespace imagetest {
namespace {

using image::NoRecord;

TEST(NoRecordOf, TellsWhyALineIsNoRecord) {
    const std::string bom = "\xEF\xBB\xBF";
    const struct {
        std::string line;
        std::optional<NoRecord> kind;
    } cases[] = {
        {":00000001FF", std::nullopt},
        {":", std::nullopt},  // a record line, refused by the line test
        {"", NoRecord::Empty},
        {" \t\v\f", NoRecord::Blank},
        {bom, NoRecord::Blank},
        {"\x1A", NoRecord::Blank},  // an old end-of-file mark
        {"; made by hand: 2024", NoRecord::Text},
        {"# 10000000", NoRecord::Text},
        {"0400000001020304G2", NoRecord::Text},  // not hex digits alone
        {"04000000 01020304F2", NoRecord::Text},
        {"0400000001020304F2", NoRecord::HexWithoutColon},
        {"0400000001020304f2", NoRecord::HexWithoutColon},
        {"\t0400000001020304F2  ", NoRecord::HexWithoutColon},
        {"ABCD", NoRecord::HexWithoutColon},
        {bom + "00000001FF", NoRecord::HexWithoutColon},
        {" :0400000001020304F2", NoRecord::LeadBeforeColon},
        {"\t:0400000001020304F2", NoRecord::LeadBeforeColon},
        {" :", NoRecord::LeadBeforeColon},
        {bom + ":0400000001020304F2", NoRecord::LeadBeforeColon},
        {" " + bom + "\t:00000001FF", NoRecord::LeadBeforeColon},
        {std::string(1, '\0') + ":00000001FF", NoRecord::LeadBeforeColon},
        {"\xA0:00000001FF", NoRecord::LeadBeforeColon},  // a no-break space
        {"\x7F" "00000001FF\x1A", NoRecord::HexWithoutColon},
        {"\xD0:00000001FF", NoRecord::Text},  // a letter before the colon
        // Blanks and invisible characters as a UTF-8 text holds them (text pasted from a page or a
        // mail): no-break, narrow no-break, ideographic and zero-width spaces, a word joiner.
        {"\xC2\xA0:00000001FF", NoRecord::LeadBeforeColon},
        {"\xE2\x80\xAF:00000001FF", NoRecord::LeadBeforeColon},
        {"\xE3\x80\x80:00000001FF", NoRecord::LeadBeforeColon},
        {"\xE2\x80\x8B:00000001FF", NoRecord::LeadBeforeColon},
        {"\xE2\x81\xA0:00000001FF", NoRecord::LeadBeforeColon},
        {"\xE2\x80\x83" "00000001FF\xC2\xA0", NoRecord::HexWithoutColon},
        {"\xC2\xA0\xE2\x80\x8B", NoRecord::Blank},
        {"\xE2\x80\x94:00000001FF", NoRecord::Text},  // a dash is no blank
    };
    for (const auto& c : cases) {
        EXPECT_EQ(image::NoRecordOf(c.line), c.kind) << testing::PrintToString(c.line);
        if (c.kind) {
            const bool damaged = *c.kind == NoRecord::HexWithoutColon || *c.kind == NoRecord::LeadBeforeColon;
            EXPECT_EQ(image::LooksLikeDamagedRecord(*c.kind), damaged) << testing::PrintToString(c.line);
        }
    }
}

class Refusals : public image::BuildObserver {
public:
    void Refused(image::TextRefusal refusal, const std::string& message) override { seen.emplace_back(refusal, message); }
    std::vector<std::pair<image::TextRefusal, std::string>> seen;
};

// The command line's build refuses a text with a line that looks like a damaged record, naming
// the first such line, before the image is touched; the window's build steps over the line as
// over any that is no record, and the record's bytes stay erased: the hole the refusal prevents.
TEST(DamagedRecords, TheCommandLinesBuildRefusesThemWhereTheWindowsStepsOverThem) {
    const std::string first = ":0400000001020304F2";
    const std::string second = "0400040005060708DE";  // its bytes at 4..7, its colon lost
    const std::string end = ":00000001FF";
    const struct {
        const char* what;
        std::vector<std::string> lines;
        std::string message;  // the refusal's start
    } cases[] = {
        {"the colon lost", {first, second, end}, "Line 2 looks like a damaged record (hex digits without the colon)"},
        {"lower case", {first, "; x", "0400040005060708de", end}, "Line 3 looks like a damaged record (hex digits"},
        {"a blank before the colon", {first, " :" + second, end}, "Line 2 looks like a damaged record (blanks or invisible"},
        {"a tab before the colon", {first, "\t:" + second, end}, "Line 2 looks like a damaged record (blanks or invisible"},
        // As the memo holds it: the file's bytes EF BB BF read as 1251 text.
        {"a byte-order mark in the middle", {first, "п»ї:" + second, end}, "Line 2 looks like a damaged"},
        {"the first of two", {first, "", second, " :" + second, end}, "Line 3 looks like a damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text;
        for (const auto& line : c.lines) text += line + "\r\n";
        for (const bool refuse : {true, false}) {
            Refusals refusals;
            std::string flash = "old";
            std::uint64_t flashEnd = 0;
            platform::fake::VirtualClock clock;
            const bool built = image::BuildFlashImage({.Observer = refusals, .Text = text, .FlashImage = flash,
                                                       .FlashImageEnd = flashEnd, .Clock = clock,
                                                       .RefuseDamagedRecords = refuse});
            EXPECT_EQ(built, !refuse);
            if (refuse) {
                ASSERT_EQ(refusals.seen.size(), 1u);
                EXPECT_EQ(refusals.seen[0].first, image::TextRefusal::DamagedRecord);
                EXPECT_EQ(refusals.seen[0].second.rfind(c.message, 0), 0u) << refusals.seen[0].second;
                EXPECT_EQ(flash, "old");
            } else {
                EXPECT_TRUE(refusals.seen.empty());
                EXPECT_EQ(flash.substr(0, 16), "01020304FFFFFFFF");
            }
        }
    }
}

// The refused line is shown with its control characters escaped: what makes it no record shows.
TEST(DamagedRecords, TheRefusalShowsTheLinesInvisibleCharacters) {
    EXPECT_EQ(image::DamagedRecordMessage(3, NoRecord::LeadBeforeColon, std::string("\t\0\x7F :00", 7)),
              "Line 3 looks like a damaged record (blanks or invisible characters before the colon): it would be "
              "skipped, leaving a hole in the firmware (\\x09\\x00\\x7F :00)");
}

// The refusal takes its turn in the line test: a fault on an earlier line is the one reported.
TEST(DamagedRecords, AnEarlierLinesFaultIsReportedFirst) {
    Refusals refusals;
    std::string flash;
    std::uint64_t flashEnd = 0;
    const std::string text = ":0400000001020304F2\r\n:0\r\n0400040005060708DE\r\n";
    EXPECT_FALSE(image::BuildFlashImage(
        {.Observer = refusals, .Text = text, .FlashImage = flash, .FlashImageEnd = flashEnd, .RefuseDamagedRecords = true}));
    ASSERT_EQ(refusals.seen.size(), 1u);
    EXPECT_EQ(refusals.seen[0].first, image::TextRefusal::Fault);
    EXPECT_EQ(refusals.seen[0].second, "Порушення парності у строці мікропрограми: 2! (:0)");
}

}  // namespace
}  // namespace imagetest
