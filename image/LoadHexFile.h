#pragma once
// The Open command's file loading: a file's lines as the memo that holds the firmware text
// takes them.
#include <string>
#include <string_view>
#include <vector>

namespace image {

// Splits bytes into lines at CR LF, a lone LF or a lone CR; a final line break makes no extra
// line, so an empty text has no lines.
std::vector<std::string> SplitFileLines(std::string_view bytes);

// Reads the file at path (UTF-8) as bytes and returns its lines, each converted from code page
// 1251 to UTF-8; a UTF-8 byte-order mark at the file's start is left out. A file that cannot be opened or read raises toolkit::EFOpenError
// "Cannot open file \"<path>\". <the system's reason>", the reason in the system's own words
// (the Windows message of the error code on Windows, strerror on Linux).
std::vector<std::string> LoadHexFile(const std::string& path);

// The file's lines (LoadHexFile) as the memo that holds the firmware text holds them: each closed
// by CR LF.
std::string LoadHexText(const std::string& path);

// The same in two steps, for a caller that also keeps the file's bytes (to hash them): the bytes,
// raising EFOpenError as LoadHexFile does, and the memo's text of bytes.
std::string ReadHexFileBytes(const std::string& path);
std::string HexTextOf(std::string_view bytes);

}  // namespace image
