#include "platform/AppendFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/SystemErrorText.h"

namespace platform {
namespace {

[[noreturn]] void Fail(const std::string& path, int error) {
    throw FileAppendError("Cannot append to \"" + path + "\": " + SystemErrorText(error) + ".");
}

}  // namespace

void AppendToFile(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) Fail(path, errno);
    int error = 0;
    if (!bytes.empty()) {
        // One write: a regular file takes it whole at its end, or reports why not.
        ssize_t written;
        do {
            written = ::write(fd, bytes.data(), bytes.size());
        } while (written < 0 && errno == EINTR);
        if (written < 0) {
            error = errno;
        } else if (static_cast<std::size_t>(written) != bytes.size()) {
            error = ENOSPC;
        } else if (::fdatasync(fd) != 0 && errno != EINVAL) {
            error = errno;
        }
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
