/*
 * Reads a whole file into a string by appending 64 KiB chunks until ReadFile reports 0 bytes. A
 * failure to open or read throws FileReadError with the system error code.
 */
#include "platform/ReadFileBytes.h"

#include <windows.h>

#include "platform/win32/WideText.h"

namespace platform {
namespace {

// Owns the read handle. Because construction throws on failure, the destructor only ever closes a
// valid handle, and it does so on every exit, including a throwing read.
class OpenFile {
public:
    explicit OpenFile(const std::string& path)
        : handle_(CreateFileW(Utf8ToUtf16(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {
        if (handle_ == INVALID_HANDLE_VALUE) throw FileReadError(static_cast<int>(GetLastError()));
    }
    ~OpenFile() { CloseHandle(handle_); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    HANDLE Handle() const { return handle_; }

private:
    HANDLE handle_;
};

}  // namespace

std::string ReadFileBytes(const std::string& path) {
    OpenFile file(path);
    std::string bytes;
    char chunk[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.Handle(), chunk, sizeof chunk, &got, nullptr)) {
            throw FileReadError(static_cast<int>(GetLastError()));
        }
        // A synchronous read of 0 bytes means end of file; an empty file returns an empty string.
        if (got == 0) return bytes;
        bytes.append(chunk, got);
    }
}

}  // namespace platform
