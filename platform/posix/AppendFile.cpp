#include "platform/AppendFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/SystemErrorText.h"

namespace platform {
namespace {

[[noreturn]] void Fail(const std::string& path, int error) {
    throw FileAppendError("Cannot append to \"" + path + "\": " + SystemErrorText(error) + ".");
}

// Opens the file for appending; a file this call creates has its folder entry synced as well, so
// that the file is still there after a power cut.
int OpenForAppend(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        // Another writer created it first.
        return errno == EEXIST ? ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC) : fd;
    }
    const std::string::size_type slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int error = folderFd < 0 ? errno : 0;
    if (folderFd >= 0) {
        if (::fsync(folderFd) != 0 && errno != EINVAL) error = errno;
        ::close(folderFd);
    }
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Whether the file is empty or its last line is whole (a pipe or a terminal always is: what went
// before has gone on).
bool EndsLine(int fd, int& error) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        error = errno;
        return false;
    }
    if (!S_ISREG(status.st_mode) || status.st_size == 0) return true;
    char last = 0;
    ssize_t n;
    do {
        n = ::pread(fd, &last, 1, status.st_size - 1);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        error = errno;
        return false;
    }
    return n == 0 || last == '\n';
}

// Writes all of bytes; the error of the write that stopped short, or 0.
int WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (written == 0) return ENOSPC;
        done += static_cast<std::size_t>(written);
    }
    return 0;
}

}  // namespace

void AppendToFile(const std::string& path, const std::string& bytes) {
    const int fd = OpenForAppend(path);
    if (fd < 0) Fail(path, errno);
    int error = 0;
    if (!bytes.empty()) {
        // The lock keeps the other writers out until the record is whole, also when the system
        // takes it in more than one write.
        while (::flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                error = errno;
                break;
            }
        }
        if (error == 0) {
            const bool fresh = EndsLine(fd, error);
            if (error == 0) error = WriteAll(fd, fresh ? bytes : "\n" + bytes);
        }
        if (error == 0 && ::fdatasync(fd) != 0 && errno != EINVAL) error = errno;
    }
    ::close(fd);
    if (error != 0) Fail(path, error);
}

std::string HostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

}  // namespace platform
