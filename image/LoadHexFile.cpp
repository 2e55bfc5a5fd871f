/*
 * Turns a firmware file's bytes into the memo's lines. A read failure becomes EFOpenError, and a
 * leading UTF-8 byte-order mark is dropped. The rest is split at CR LF, LF or CR, and each line is
 * converted from code page 1251 to UTF-8. HexTextOf joins those lines again, each closed by CR LF.
 */
#include "image/LoadHexFile.h"

#include "platform/CodePage1251.h"
#include "platform/ReadFileBytes.h"
#include "toolkit/Errors.h"

namespace image {

std::vector<std::string> SplitFileLines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", start);
        // Without a break after start, the rest is the last line, so a text that ends without a
        // break keeps its last line.
        if (end == std::string_view::npos) {
            lines.emplace_back(bytes.substr(start));
            break;
        }
        lines.emplace_back(bytes.substr(start, end - start));
        start = end + 1;
        // CR followed by LF counts as one break. Without this step "a\r\nb" would give an empty
        // line between "a" and "b".
        if (bytes[end] == '\r' && start < bytes.size() && bytes[start] == '\n') ++start;
    }
    return lines;
}

namespace {

std::vector<std::string> LinesOf(std::string_view bytes) {
    // A UTF-8 byte-order mark before the first line is no part of it.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
    std::vector<std::string> lines = SplitFileLines(bytes);
    for (auto& line : lines) line = platform::Cp1251ToUtf8(line);
    return lines;
}

}  // namespace

std::string ReadHexFileBytes(const std::string& path) {
    try {
        return platform::ReadFileBytes(path);
    } catch (const platform::FileReadError& error) {
        throw toolkit::EFOpenError("Cannot open file \"" + path + "\". " + error.what());
    }
}

std::vector<std::string> LoadHexFile(const std::string& path) { return LinesOf(ReadHexFileBytes(path)); }

std::string HexTextOf(std::string_view bytes) {
    std::string text;
    // Every line, the last one included, gets CR LF, so a file without lines gives an empty text.
    for (const std::string& line : LinesOf(bytes)) text += line + "\r\n";
    return text;
}

std::string LoadHexText(const std::string& path) { return HexTextOf(ReadHexFileBytes(path)); }

}  // namespace image
