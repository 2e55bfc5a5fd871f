/*
 * Writes the given bytes to a new, uniquely named temporary file that lasts as long as the object.
 * The constructor creates and fills the file. On failure it removes the file and throws with the
 * system's reason. The destructor deletes the file by its stored path.
 */
#include "platform/PrivateFile.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>

#include "platform/SystemErrorText.h"
#include "platform/win32/WideText.h"

namespace platform {
namespace {

std::runtime_error Failure(const std::string& what) {
    return std::runtime_error(what + ": " + SystemErrorText(static_cast<int>(GetLastError())) + ".");
}

}  // namespace

PrivateFile::PrivateFile(const std::string& bytes) {
    // The user's own folder for temporary files, which other users cannot read; GetTempFileName
    // makes an empty file of a name that no other file has.
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    // A result larger than MAX_PATH is the size the path needs, so the buffer was too small.
    if (length == 0 || length > MAX_PATH) throw Failure("Cannot find the folder for temporary files");
    wchar_t name[MAX_PATH + 1];
    if (GetTempFileNameW(folder, L"mtr", 0, name) == 0) {
        throw Failure("Cannot make a file in " + Utf16ToUtf8(folder));
    }
    path_ = Utf16ToUtf8(name);
    // TRUNCATE_EXISTING opens the file GetTempFileNameW just created. Share mode 0 keeps other
    // openers out while it is written.
    const HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_TEMPORARY,
                                    nullptr);
    bool written = file != INVALID_HANDLE_VALUE;
    std::size_t done = 0;
    while (written && done < bytes.size()) {
        // WriteFile takes a DWORD count, so the bytes go in pieces of at most 1 MiB.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        DWORD put = 0;
        // A write that puts no bytes counts as a failure, so the loop cannot spin without
        // progress.
        written = WriteFile(file, bytes.data() + done, chunk, &put, nullptr) && put > 0;
        done += put;
    }
    // The error text is built before CloseHandle and DeleteFileW run, since those can change
    // GetLastError.
    const auto failure = written ? std::runtime_error("") : Failure("Cannot write \"" + path_ + "\"");
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (!written) {
        DeleteFileW(name);
        throw failure;
    }
}

PrivateFile::~PrivateFile() {
    DeleteFileW(Utf8ToUtf16(path_).c_str());
}

}  // namespace platform
