#pragma once
// Appending line records to a file that several processes may append to at once. Each record goes
// to the end of the file (O_APPEND on Linux, FILE_APPEND_DATA on Windows) under an exclusive lock
// on the file, so two writers never interleave, also when the system takes a record in more than
// one write. A record that cannot be written whole fails the call; the piece that did land stays
// as a line of its own, because a record that finds the file ending in a cut line starts with a
// line break. The record reaches the disk before the call returns; a file the call creates has
// its folder synced too (on Linux).
#include <stdexcept>
#include <string>

namespace platform {

// A file that cannot be opened or written; the message names the file and gives the system's
// reason in its own words.
class FileAppendError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Creates the file at path (UTF-8) when it is missing, and appends bytes, whole lines ending in
// '\n' (nothing when empty, which only checks that the file can be appended to). Raises
// FileAppendError.
void AppendToFile(const std::string& path, const std::string& bytes);

// The machine's name on the network ("" when the system gives none).
std::string HostName();

}  // namespace platform
