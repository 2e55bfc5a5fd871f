/*
 * Writes the given bytes into a new, uniquely named file under TMPDIR (or /tmp) and deletes that
 * file when the object is destroyed. The constructor has mkostemp create and open the file, writes
 * in a loop, then closes it. On any failure it unlinks the file and throws. path_ keeps the path
 * for the destructor.
 */
#include "platform/PrivateFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "platform/SystemErrorText.h"

namespace platform {

PrivateFile::PrivateFile(const std::string& bytes) {
    const char* folder = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string name = std::string(folder && *folder ? folder : "/tmp") + "/mtr508-XXXXXX";
    // mkostemp rewrites the X's in place, so it needs a writable, NUL-terminated buffer.
    std::vector<char> path(name.begin(), name.end());
    path.push_back('\0');
    // mkstemp makes the file with mode 0600 and fails rather than open one that exists.
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("Cannot make a file in " + name + ": " + SystemErrorText(errno) + ".");
    path_ = path.data();
    std::size_t written = 0;
    int error = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (put < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as a full disk, so the loop cannot spin.
        if (put <= 0) {
            error = put < 0 ? errno : ENOSPC;
            break;
        }
        written += static_cast<std::size_t>(put);
    }
    // close may report a delayed write error; it is kept only when no earlier error was seen.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        ::unlink(path_.c_str());
        throw std::runtime_error("Cannot write \"" + path_ + "\": " + SystemErrorText(error) + ".");
    }
}

PrivateFile::~PrivateFile() {
    ::unlink(path_.c_str());
}

}  // namespace platform
