#include "platform/AppendFile.h"

#include <windows.h>

#include "platform/SystemErrorText.h"
#include "platform/win32/WideText.h"

namespace platform {
namespace {

[[noreturn]] void Fail(const std::string& path, DWORD error) {
    throw FileAppendError("Cannot append to \"" + path + "\": " + SystemErrorText(static_cast<int>(error)) + ".");
}

// The writers' lock: one byte far beyond any data, so that readers of the file are never kept out.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

// Whether the file is empty or its last line is whole.
bool EndsLine(HANDLE file, DWORD& error) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        error = GetLastError();
        return false;
    }
    if (size.QuadPart == 0) return true;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(size.QuadPart - 1);
    at.OffsetHigh = static_cast<DWORD>((size.QuadPart - 1) >> 32);
    char last = 0;
    DWORD read = 0;
    if (!ReadFile(file, &last, 1, &read, &at)) {
        error = GetLastError();
        return false;
    }
    return read == 0 || last == '\n';
}

// Writes all of bytes; the error of the write that stopped short, or 0.
DWORD WriteAll(HANDLE file, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written, nullptr)) {
            return GetLastError();
        }
        if (written == 0) return ERROR_DISK_FULL;
        done += written;
    }
    return 0;
}

}  // namespace

void AppendToFile(const std::string& path, const std::string& bytes) {
    // FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end of the file.
    const HANDLE file = CreateFileW(Utf8ToUtf16(path).c_str(), FILE_APPEND_DATA | FILE_READ_DATA | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) Fail(path, GetLastError());
    DWORD error = 0;
    if (!bytes.empty()) {
        // The lock keeps the other writers out until the record is whole (a pipe or a console
        // has no locks, and no end to find).
        const bool disk = GetFileType(file) == FILE_TYPE_DISK;
        OVERLAPPED lock{};
        lock.OffsetHigh = kLockOffsetHigh;
        if (disk && !LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &lock)) {
            error = GetLastError();
        } else {
            const bool fresh = !disk || EndsLine(file, error);
            if (error == 0) error = WriteAll(file, fresh ? bytes : "\n" + bytes);
            if (error == 0 && !FlushFileBuffers(file)) error = GetLastError();
            if (disk) UnlockFileEx(file, 0, 1, 0, &lock);
        }
    }
    CloseHandle(file);
    if (error != 0) Fail(path, error);
}

std::string HostName() {
    wchar_t name[256] = {};
    DWORD size = sizeof name / sizeof name[0];
    if (!GetComputerNameExW(ComputerNameDnsHostname, name, &size)) return {};
    return Utf16ToUtf8(std::wstring_view(name, size));
}

}  // namespace platform
