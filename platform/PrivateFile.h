#pragma once
// A file of this user's alone, made in the system's folder for temporary files, that holds bytes a
// process hands to the programs it starts (a station's firmware, to its workers): nobody else can
// read or replace it, and it goes with the object.
#include <string>

namespace platform {

class PrivateFile {
public:
    // Makes a new file of a name no other file has, readable and writable by this user only, and
    // writes bytes into it. Raises std::runtime_error, with the system's reason, when it cannot.
    explicit PrivateFile(const std::string& bytes);
    // Removes the file.
    ~PrivateFile();
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;

    // Its path (UTF-8).
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace platform
