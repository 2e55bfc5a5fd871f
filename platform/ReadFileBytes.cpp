/*
 * The error keeps the system's code and takes that code's text as its message.
 */
#include "platform/ReadFileBytes.h"

#include "platform/SystemErrorText.h"

namespace platform {

FileReadError::FileReadError(int code) : std::runtime_error(SystemErrorText(code)), code_(code) {}

}  // namespace platform
