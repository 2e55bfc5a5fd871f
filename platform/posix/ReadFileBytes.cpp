/*
 * Reads a whole file into a string in 64 KiB chunks until read returns 0. OpenFile closes the
 * descriptor on every way out, including a thrown FileReadError.
 */
#include "platform/ReadFileBytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

class OpenFile {
public:
    explicit OpenFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        // Throwing here skips the destructor, so a failed open never closes -1.
        if (fd_ < 0) throw FileReadError(errno);
    }
    ~OpenFile() { ::close(fd_); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int Fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::string ReadFileBytes(const std::string& path) {
    OpenFile file(path);
    std::string bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(file.Fd(), chunk, sizeof chunk);
        if (got < 0) {
            // Interrupted reads are retried; any other error throws with its errno.
            if (errno == EINTR) continue;
            throw FileReadError(errno);
        }
        if (got == 0) return bytes;
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
}

}  // namespace platform
