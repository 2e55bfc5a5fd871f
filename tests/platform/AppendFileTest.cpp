// Appending line records to a report file: a record that cannot be written whole fails loudly,
// and the record after it still starts on a line of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "platform/AppendFile.h"
#include "platform/SystemErrorText.h"

#ifndef _WIN32
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#endif

namespace {

namespace fs = std::filesystem;

class AppendFileTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(testing::TempDir()) / ("append-" + std::to_string(std::random_device()()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::string Contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::string Utf8(const fs::path& path) {
        const std::u8string text = path.u8string();
        return std::string(text.begin(), text.end());
    }
    static void Put(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    fs::path dir_;
};

TEST_F(AppendFileTest, CreatesTheFileAndAppendsRecordsInTurn) {
    const fs::path path = dir_ / fs::path(u8"звіт.jsonl");
    const std::string name = Utf8(path);
    platform::AppendToFile(name, "");  // only checks, and creates the file
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(fs::file_size(path), 0u);
    platform::AppendToFile(name, "{\"n\":1}\n");
    platform::AppendToFile(name, "{\"n\":2}\n");
    EXPECT_EQ(Contents(path), "{\"n\":1}\n{\"n\":2}\n");
}

// A file whose last line was cut short (a writer that ran out of room or was killed between its
// writes): the next record begins on a fresh line instead of finishing the broken one.
TEST_F(AppendFileTest, ARecordAfterACutLineStartsOnAFreshLine) {
    const fs::path path = dir_ / "report.jsonl";
    Put(path, "{\"n\":1}\n{\"n\":2,\"ha");
    platform::AppendToFile(Utf8(path), "{\"n\":3}\n");
    EXPECT_EQ(Contents(path), "{\"n\":1}\n{\"n\":2,\"ha\n{\"n\":3}\n");
}

TEST_F(AppendFileTest, AFileThatCannotBeOpenedNamesItAndTheReason) {
    const fs::path path = dir_ / "missing" / "report.jsonl";
    try {
        platform::AppendToFile(Utf8(path), "x\n");
        ADD_FAILURE() << "appended to a file in a missing folder";
    } catch (const platform::FileAppendError& error) {
        EXPECT_NE(std::string(error.what()).find("\"" + Utf8(path) + "\""), std::string::npos) << error.what();
    }
}

#ifndef _WIN32
// The file size limit makes the write that crosses it short and the next one fail with EFBIG:
// the record is carried on after the short write, the real reason is given, and the piece that
// did land does not swallow the next record.
TEST_F(AppendFileTest, AShortWriteIsCarriedOnAndAFailureLeavesNoLineForTheNextRecordToJoin) {
    const fs::path path = dir_ / "report.jsonl";
    Put(path, "{\"n\":1}\n");
    const std::string second = "{\"n\":2,\"padding\":\"" + std::string(64, 'p') + "\"}\n";

    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    limited.rlim_cur = fs::file_size(path) + 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::string message;
    try {
        platform::AppendToFile(Utf8(path), second);
    } catch (const platform::FileAppendError& error) {
        message = error.what();
    }
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(message, "Cannot append to \"" + Utf8(path) + "\": " + platform::SystemErrorText(EFBIG) + ".");
    ASSERT_EQ(Contents(path), "{\"n\":1}\n" + second.substr(0, 10)) << "the write crossing the limit was not short";

    platform::AppendToFile(Utf8(path), "{\"n\":3}\n");
    EXPECT_EQ(Contents(path), "{\"n\":1}\n" + second.substr(0, 10) + "\n{\"n\":3}\n");
}
#endif

}  // namespace
