// The write log's lines in the window's memo.
#include <gtest/gtest.h>

#include "app/FrameLog.h"
#include "toolkit/Memo.h"

namespace app {
namespace {

TEST(LogSentFrame, EveryAttemptGetsALineOfItsOwn) {
    toolkit::Memo memo{"MemoAbout"};
    memo.SetText("171114");  // the description, its last line not closed
    LogSentFrame(memo, "Очистив", "k0400000004;");
    LogSentFrame(memo, "Очистив", "k0400000004;");
    LogSentFrame(memo, "Прошив", "k0606;");
    const std::vector<std::string> expected = {"171114", "Очистивk0400000004;", "Очистивk0400000004;", "Прошивk0606;"};
    EXPECT_EQ(memo.Lines(), expected);

    toolkit::Memo empty{"MemoAbout"};
    LogSentFrame(empty, "Записав", "k0501AABB6B;");
    EXPECT_EQ(empty.Lines(), std::vector<std::string>{"Записавk0501AABB6B;"});
}

}  // namespace
}  // namespace app
