#include "platform/AppendFile.h"

#include <windows.h>

#include "platform/SystemErrorText.h"
#include "platform/win32/WideText.h"

namespace platform {
namespace {

[[noreturn]] void Fail(const std::string& path, DWORD error) {
    throw FileAppendError("Cannot append to \"" + path + "\": " + SystemErrorText(static_cast<int>(error)) + ".");
}

}  // namespace

void AppendToFile(const std::string& path, const std::string& bytes) {
    // FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end of the file as one.
    const HANDLE file = CreateFileW(Utf8ToUtf16(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) Fail(path, GetLastError());
    DWORD error = 0;
    if (!bytes.empty()) {
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
            error = GetLastError();
        } else if (written != bytes.size()) {
            error = ERROR_DISK_FULL;
        } else if (!FlushFileBuffers(file)) {
            error = GetLastError();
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
