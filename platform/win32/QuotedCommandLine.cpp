#include "platform/win32/QuotedCommandLine.h"

namespace platform {
namespace {

// One word as the runtime parses it back: quoted when it is empty or holds a blank or a quote;
// inside the quotes a quote, and the backslashes before it or before the closing quote, are
// escaped with a backslash each.
void AppendWord(std::wstring& line, const std::wstring& word) {
    if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += word;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') backslashes = backslashes * 2 + 1;
        line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

}  // namespace

std::wstring QuotedCommandLine(const std::wstring& program, const std::vector<std::wstring>& arguments) {
    // The program's own word is read up to its closing quote, backslashes and all (a path holds
    // no quote).
    std::wstring line = L'"' + program + L'"';
    for (const auto& word : arguments) {
        line += L' ';
        AppendWord(line, word);
    }
    return line;
}

}  // namespace platform
