#pragma once
// mtr508-flash run as a program (found through MTR508_FLASH) in a folder of its own per test,
// with the simulated device's flash read back after it has stopped. Linux only, as the simulator.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/support/SimProcess.h"

namespace test_support {

inline const std::string kWritingStatus = "Йде запис! Заборонено переривати!";
inline const std::string kWrittenStatus = "Мікропрограма : успішно завантажена в ";

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Waits until condition holds, looking every 20 ms; false after a minute.
inline bool Eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Single-quoted for the shell.
inline std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Whether err is one diagnostic line: head ("error[same-version]: "), then, before the system's
// Ukrainian text, the tag's English gist and " — " (whatever its words), then text.
inline bool SaysOnly(const std::string& err, const std::string& head, const std::string& text) {
    const std::string separator = " \xe2\x80\x94 ";
    if (err.rfind(head, 0) != 0 || err.size() < head.size() + text.size() + 1 ||
        err.compare(err.size() - text.size() - 1, std::string::npos, text + "\n") != 0 ||
        err.find('\n') != err.size() - 1) {
        return false;
    }
    const std::string gist = err.substr(head.size(), err.size() - text.size() - 1 - head.size());
    return gist.empty() || (gist.size() > separator.size() &&
                            gist.compare(gist.size() - separator.size(), std::string::npos, separator) == 0);
}

// The same, the line given as "error[TAG]: text".
inline bool SaysOnly(const std::string& err, const std::string& line) {
    const std::size_t head = line.find("]: ");
    return head != std::string::npos && SaysOnly(err, line.substr(0, head + 3), line.substr(head + 3));
}

// The lines of a write's closing summary on stdout ("device:       171001", "result:  ..."); a
// line of a station's worker carries its port first (prefix).
inline bool IsSummaryLine(const std::string& line, const std::string& prefix = "") {
    if (line.rfind(prefix, 0) != 0) return false;
    for (const char* key : {"device:", "loader:", "geometry:", "written:", "exchanges:", "duration:", "sha256:",
                            "result:"}) {
        if (line.compare(prefix.size(), std::string(key).size(), key) == 0) return true;
    }
    return false;
}

struct ToolRun {
    int code = -1;
    std::string out;
    std::string err;
};

class ToolFixture : public testing::Test {
protected:
    void SetUp() override {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::path(testing::TempDir()) / (std::string(test->test_suite_name()) + "-" + test->name() +
                                                            "-" + std::to_string(std::random_device()()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // The tool's path, quoted for the shell.
    static std::string QuotedTool() {
        const char* tool = std::getenv("MTR508_FLASH");
        if (!tool) throw std::runtime_error("MTR508_FLASH is not set");
        return Quoted(tool);
    }

    // Runs a shell script in the test's folder, whose last command's status is the tool's; a run
    // that does not end within a minute is killed (and then fails with 124).
    ToolRun RunScript(const std::string& script) {
        const auto out = dir_ / "stdout.txt";
        const auto err = dir_ / "stderr.txt";
        const std::string command = "cd " + Quoted(dir_.string()) + " && { " + script + "; } >" +
                                    Quoted(out.string()) + " 2>" + Quoted(err.string()) + " </dev/null";
        const int status = std::system(("timeout 60 sh -c " + Quoted(command)).c_str());
        return {status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
    }
    ToolRun Flash(const std::string& arguments) { return RunScript(QuotedTool() + " " + arguments); }

    // The simulated device's flash, once it has stopped.
    static std::string FlashOf(test_support::SimProcess& sim) {
        sim.Stop();
        const auto bytes = sim.Flash();
        return {bytes.begin(), bytes.end()};
    }

    std::filesystem::path dir_;
};

}  // namespace test_support
