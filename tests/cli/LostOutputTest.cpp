// A command whose results cannot reach stdout (a full disk: /dev/full) does not end with 0: it
// says so (error[output]) and exits 4, as for a file it cannot use.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "FlashTool.h"

namespace {

using namespace cli_test;

TEST(LostOutput, ACommandWhoseResultsCannotBeWrittenFails) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    const auto dir = std::filesystem::path(testing::TempDir()) / ("lost-output-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(dir);
    WriteFile(dir / "r.jsonl", R"({"schema":1,"port":"/dev/a","slot":null,"result":{"code":0,"phase":"complete"}})"
                               "\n");
    std::vector<std::string> commands{"check", "report r.jsonl", "report r.jsonl --json", "--help", "--version"};
    // The port list only where this system has a port to list: an empty list loses nothing.
    if (!RunFlash(dir, "ports").out.empty()) commands.push_back("ports");
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const ToolRun printed = RunFlash(dir, command);
        EXPECT_EQ(printed.code, 0) << printed.err;
        EXPECT_FALSE(printed.out.empty());

        const int code = RunShell("cd " + Quoted(dir) + " && " + Quoted(std::getenv("MTR508_FLASH")) + " " + command +
                                  " >/dev/full 2>stderr.txt </dev/null");
        const std::string err = ReadFile(dir / "stderr.txt");
        EXPECT_EQ(code, 4) << err;
        EXPECT_NE(err.find("error[output]"), std::string::npos) << err;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
