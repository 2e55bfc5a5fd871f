// The station's block on a terminal: its lines fitted to the width (heads first, ports shortened
// from the middle, texts cut at their end), the final states, and the block drawn on a stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/mtr508-flash/StationBoard.h"
#include "tools/mtr508-flash/StationDisplay.h"

namespace {

using flash::BoardLines;
using flash::BoardSlot;
using flash::TextColumns;

const std::string kById = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";

TEST(ShortenMiddle, KeepsBothEnds) {
    struct Case {
        std::string text;
        std::size_t width;
        std::string expected;
    } cases[] = {
        {"/dev/ttyUSB0", 12, "/dev/ttyUSB0"},
        {"/dev/ttyUSB0", 20, "/dev/ttyUSB0"},
        {"/dev/ttyUSB0", 11, "/de…ttyUSB0"},
        {"abcdef", 2, "…f"},
        {"abcdef", 1, "…"},
        {"abcdef", 0, ""},
        {kById, 30, ""},
    };
    for (const auto& c : cases) {
        const std::string shortened = flash::ShortenMiddle(c.text, c.width);
        EXPECT_LE(TextColumns(shortened), c.width) << c.text << " in " << c.width;
        if (c.width == 30) {
            // Its beginning and its serial number and interface stay readable.
            EXPECT_EQ(shortened.rfind("/dev/seri", 0), 0u) << shortened;
            EXPECT_NE(shortened.find("A50285BI-if00-port0"), std::string::npos) << shortened;
            EXPECT_EQ(TextColumns(shortened), 30u);
        } else {
            EXPECT_EQ(shortened, c.expected) << c.text << " in " << c.width;
        }
    }
}

TEST(BoardLines, FitTheWidthWithLabelsFirst) {
    const std::vector<BoardSlot> slots{{"1", kById}, {"2", "/dev/ttyUSB1"}, {"left", "/dev/ttyUSB2"}};
    const std::vector<std::string> texts{"writing 45% [#####     ] 12.0 s", "identify", ""};
    for (const int columns : {200, 100, 80, 60, 40, 24, 10, 3}) {
        const auto lines = BoardLines(slots, texts, columns);
        ASSERT_EQ(lines.size(), 3u);
        for (const auto& line : lines) {
            // Never the last column: a line that fills it would wrap on some terminals.
            EXPECT_LT(TextColumns(line), static_cast<std::size_t>(columns)) << columns << ": " << line;
        }
        // The label whole, then as much of the port as fits.
        if (columns >= 40) {
            EXPECT_EQ(lines[0].rfind("1 /", 0), 0u) << columns << ": " << lines[0];
            EXPECT_EQ(lines[2].rfind("left /", 0), 0u) << columns << ": " << lines[2];
        }
        if (columns >= 60) {
            EXPECT_EQ(lines[2].rfind("left /dev/ttyUSB2:", 0), 0u) << columns << ": " << lines[2];
        }
    }
    // Wide enough: every head whole and aligned, every text whole.
    const auto wide = BoardLines(slots, texts, 200);
    EXPECT_EQ(wide[0], "1 " + kById + ": " + texts[0]);
    EXPECT_EQ(wide[1], "2 /dev/ttyUSB1:" + std::string(kById.size() - 12, ' ') + " identify");
    // At 80 the by-id port gives way in its middle and the progress text stays whole.
    const auto narrow = BoardLines(slots, texts, 80);
    EXPECT_NE(narrow[0].find("…"), std::string::npos) << narrow[0];
    EXPECT_NE(narrow[0].find("-if00-port0: " + texts[0]), std::string::npos) << narrow[0];
    EXPECT_EQ(TextColumns(narrow[0].substr(0, narrow[0].find(texts[0]))),
              TextColumns(narrow[1].substr(0, narrow[1].find("identify"))));
    EXPECT_EQ(narrow[0].rfind("1 /dev/ser", 0), 0u) << narrow[0];
    // A slot with no text: its head alone, unpadded.
    EXPECT_EQ(narrow[2], "left /dev/ttyUSB2:");
    // Unknown width: 80.
    EXPECT_EQ(BoardLines(slots, texts, 0), narrow);
}

TEST(BoardLines, PortsAloneWithoutLabels) {
    const auto lines = BoardLines({{"", "/dev/ttyUSB0"}, {"", "/dev/ttyACM10"}}, {"erase", "done"}, 80);
    EXPECT_EQ(lines[0], "/dev/ttyUSB0:  erase");
    EXPECT_EQ(lines[1], "/dev/ttyACM10: done");
}

TEST(FinalState, NamesHowTheSlotEnded) {
    struct Case {
        int code;
        int written;
        int failed;
        std::string expected;
    } cases[] = {
        {0, 3, 0, "done  written 3  failed 0"},
        {5, 2, 1, "failed: write it again  written 2  failed 1"},
        {6, 1, 0, "done: not recorded  written 1  failed 0"},
        {3, 0, 1, "refused  written 0  failed 1"},
        {1, 0, 1, "failed: device as it was  written 0  failed 1"},
        {4, 0, 1, "failed: port or file  written 0  failed 1"},
        {130, 1, 1, "stopped  written 1  failed 1"},
        {77, 0, 1, "failed  written 0  failed 1"},
    };
    for (const auto& c : cases) EXPECT_EQ(flash::FinalState(c.code, c.written, c.failed), c.expected) << c.code;
}

// The display drawing into memory as it would on a terminal.
class DrawnDisplay : public testing::Test {
protected:
    void SetUp() override { stream_ = open_memstream(&buffer_, &size_); }
    void TearDown() override {
        if (stream_) std::fclose(stream_);
        std::free(buffer_);
    }
    std::string Output() {
        std::fflush(stream_);
        return std::string(buffer_, size_);
    }

    std::FILE* stream_ = nullptr;
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
    int columns_ = 120;
};

TEST_F(DrawnDisplay, RedrawsOnAResizeAndLeavesTheFinalBlock) {
    flash::StationDisplay display(stream_, true, {{"1", kById}, {"", "/dev/ttyUSB1"}}, [this] { return columns_; });
    EXPECT_EQ(display.Label(0), "1:");
    EXPECT_EQ(display.Label(1), "/dev/ttyUSB1:");
    display.Set(0, "writing 10%");
    display.Set(1, "identify");
    display.Refresh();
    const std::string first = Output();
    EXPECT_EQ(first, "\x1b[K1 " + kById + ": writing 10%\n\x1b[K/dev/ttyUSB1:" + std::string(kById.size() - 10, ' ') +
                         " identify\n");
    // Nothing changed and the width is the same: nothing drawn.
    display.Refresh();
    EXPECT_EQ(Output(), first);

    // Narrower: the block goes (both its lines, 78 and 75 wide, now wrap in two rows each) and
    // comes back fitted.
    columns_ = 50;
    display.Refresh();
    const std::string second = Output().substr(first.size());
    ASSERT_EQ(second.rfind("\x1b[4A\r\x1b[J", 0), 0u) << second;
    const auto fitted = BoardLines({{"1", kById}, {"", "/dev/ttyUSB1"}}, {"writing 10%", "identify"}, 50);
    EXPECT_LT(TextColumns(fitted[0]), 50u);
    EXPECT_EQ(second.substr(8), "\x1b[K" + fitted[0] + "\n\x1b[K" + fitted[1] + "\n");

    // Wider again for the end: the heads give way to the final states, which stay whole.
    columns_ = 70;
    display.Finish({flash::FinalState(5, 0, 1), flash::FinalState(0, 2, 0)});
    const std::string last = Output().substr(first.size() + second.size());
    ASSERT_EQ(last.rfind("\x1b[2A\r\x1b[J", 0), 0u) << last;
    EXPECT_NE(last.find("failed: write it again  written 0  failed 1\n"), std::string::npos) << last;
    EXPECT_NE(last.find("done  written 2  failed 0\n"), std::string::npos) << last;
    // The final block stays: later output does not take it away.
    const std::string total = Output();
    display.Clear();
    display.Set(0, "again");
    display.Refresh();
    EXPECT_EQ(Output(), total);
}

TEST_F(DrawnDisplay, AwayFromATerminalALinePerChange) {
    flash::StationDisplay display(stream_, false, {{"left", "/dev/ttyUSB0"}}, [this] { return columns_; });
    display.Set(0, "identify");
    display.Set(0, "identify");
    display.Refresh();
    display.Set(0, "writing 50%");
    display.Finish({"done  written 1  failed 0"});
    EXPECT_EQ(Output(), "left: identify\nleft: writing 50%\n");
}

}  // namespace
