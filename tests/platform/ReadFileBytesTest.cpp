// Reading a file whole, and the system's own words for why it cannot be read.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/ReadFileBytes.h"
#include "platform/SystemErrorText.h"

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr int kNotFound = 2;       // ERROR_FILE_NOT_FOUND
constexpr int kFolder = 5;         // ERROR_ACCESS_DENIED: a folder is not opened as a file
#else
constexpr int kNotFound = ENOENT;
constexpr int kFolder = EISDIR;    // opened, but not read
#endif

class ReadFileBytesTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(testing::TempDir()) / ("readfile-" + std::to_string(std::random_device()()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(ReadFileBytesTest, ReadsEveryByteOfAFileLargerThanOneRead) {
    std::string bytes;
    for (int i = 0; i < 200'000; ++i) bytes.push_back(static_cast<char>((i * 7) & 0xFF));  // CR, LF, NUL among them
    // A name with a Cyrillic letter: the path is UTF-8.
    const fs::path path = dir_ / fs::path(u8"прилад.hex");
    std::ofstream(path, std::ios::binary) << bytes;
    EXPECT_EQ(platform::ReadFileBytes(reinterpret_cast<const char*>(path.u8string().c_str())), bytes);
}

TEST_F(ReadFileBytesTest, FailureCarriesTheSystemsCodeAndItsOwnWords) {
    const struct {
        fs::path path;
        int code;
    } cases[] = {{dir_ / "missing.hex", kNotFound}, {dir_, kFolder}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        try {
            platform::ReadFileBytes(c.path.string());
            ADD_FAILURE() << "no error";
        } catch (const platform::FileReadError& error) {
            EXPECT_EQ(error.Code(), c.code);
            const std::string text = error.what();
            EXPECT_EQ(text, platform::SystemErrorText(c.code));
            ASSERT_FALSE(text.empty());
            EXPECT_NE(text.back(), '.');
            EXPECT_NE(text.back(), '\n');
#ifdef _WIN32
            // The system's message, not the C library's English one.
            EXPECT_NE(text, std::strerror(c.code));
#else
            EXPECT_EQ(text, std::strerror(c.code));
#endif
        }
    }
}

}  // namespace
