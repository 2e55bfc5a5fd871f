#pragma once
// Appending whole records to a file that several processes may append to at once: each record
// goes to the end of the file in one system call (O_APPEND on Linux, FILE_APPEND_DATA on
// Windows), so two writers never interleave and a writer killed between calls leaves no part of
// a record behind. The record reaches the disk before the call returns.
#include <stdexcept>
#include <string>

namespace platform {

// A file that cannot be opened or written; the message names the file and gives the system's
// reason in its own words.
class FileAppendError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Creates the file at path (UTF-8) when it is missing, and appends bytes (nothing when empty,
// which only checks that the file can be appended to). Raises FileAppendError.
void AppendToFile(const std::string& path, const std::string& bytes);

// The machine's name on the network ("" when the system gives none).
std::string HostName();

}  // namespace platform
