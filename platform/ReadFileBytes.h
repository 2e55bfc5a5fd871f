#pragma once
// A whole file read as bytes.
#include <stdexcept>
#include <string>

namespace platform {

// A file that cannot be opened or read: the system's error code, and as message the system's
// reason in its own words (SystemErrorText).
class FileReadError : public std::runtime_error {
public:
    explicit FileReadError(int code);
    int Code() const { return code_; }

private:
    int code_;
};

// Reads the file at path (UTF-8): on Windows opened for reading with others allowed only to
// read it, as the framework opens a file it loads. Raises FileReadError.
std::string ReadFileBytes(const std::string& path);

}  // namespace platform
