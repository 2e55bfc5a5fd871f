// The command line a station gives its workers on Windows: split back by the system's own parser,
// it gives the very words, whatever blanks, quotes and backslashes they hold.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/win32/QuotedCommandLine.h"

namespace {

std::vector<std::wstring> Split(const std::wstring& line) {
    int count = 0;
    wchar_t** words = CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::wstring> result(words, words + count);
    LocalFree(words);
    return result;
}

TEST(QuotedCommandLine, TheParserGivesTheWordsBack) {
    const std::wstring program = L"C:\\Program Files\\MT-R508\\mtr508-flash.exe";
    const std::vector<std::wstring> words{
        L"write",
        L"",                                   // an empty word stays a word
        L"Z:\\station wine\\small.hex",        // a blank
        L"C:\\folder with blank\\",            // a backslash before the closing quote
        L"C:\\no\\blank\\",                    // backslashes before no quote stay as they are
        L"a\"b",                               // a quote
        L"a\\\"b",                             // a backslash before a quote
        L"a\\\\\" b",                          // two before a quote, and a blank
        L"\\\\.\\COM5",                        // a device path
        L"tab\there",
        L"left=COM5",
        L"Порт \"5\"",                         // beyond ASCII
        L"\"",
    };
    std::vector<std::wstring> expected{program};
    expected.insert(expected.end(), words.begin(), words.end());
    EXPECT_EQ(Split(platform::QuotedCommandLine(program, words)), expected);
}

}  // namespace
#endif
