// A private file handed to programs this one starts: it holds the bytes exactly, no other file
// has its name, only its owner may read it, and it goes with the object.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#include "platform/PrivateFile.h"

namespace {

namespace fs = std::filesystem;

// A UTF-8 path as the system takes it.
fs::path PathOf(const std::string& path) {
    return fs::path(std::u8string(path.begin(), path.end()));
}

std::string Read(const std::string& path) {
    std::ifstream in(PathOf(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PrivateFile, HoldsTheBytesAndGoesWithTheObject) {
    const std::string bytes = std::string("line\r\nnext\n\0\xFF", 13) + std::string(200000, 'x');
    std::string path;
    {
        platform::PrivateFile file(bytes);
        platform::PrivateFile other("");
        path = file.Path();
        EXPECT_NE(path, other.Path());
        EXPECT_EQ(Read(path), bytes);
        EXPECT_EQ(Read(other.Path()), "");
        EXPECT_TRUE(PathOf(path).is_absolute()) << path;
#ifndef _WIN32
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
#endif
    }
    EXPECT_FALSE(fs::exists(PathOf(path)));
}

#ifndef _WIN32
// In the folder that TMPDIR names; a folder that cannot take it is an error that names it.
TEST(PrivateFile, TakesTheFolderForTemporaryFiles) {
    const fs::path folder = fs::path(testing::TempDir()) / ("private-" + std::to_string(std::random_device()()));
    fs::create_directories(folder);
    const char* before = std::getenv("TMPDIR");
    const std::string kept = before ? before : "";
    setenv("TMPDIR", folder.c_str(), 1);
    {
        platform::PrivateFile file("abc");
        EXPECT_EQ(fs::path(file.Path()).parent_path(), folder);
    }
    setenv("TMPDIR", (folder / "missing").c_str(), 1);
    try {
        platform::PrivateFile file("abc");
        ADD_FAILURE() << "made " << file.Path();
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find((folder / "missing").string()), std::string::npos) << error.what();
    }
    if (before) {
        setenv("TMPDIR", kept.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    EXPECT_TRUE(fs::is_empty(folder));
    fs::remove_all(folder);
}
#endif

}  // namespace
