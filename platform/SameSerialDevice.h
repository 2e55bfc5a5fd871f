#pragma once
// Whether two port names given by the user name one device. A name without a slash is a port
// of the port list (ttyUSB0, COM5). On Linux every name is taken as the path it opens (a bare
// name as /dev/NAME), links followed: two character devices are one when their device numbers
// are; two other files when they are the same file. On Windows "\\.\COM5" is COM5 and the
// letters' case does not count. A name that names nothing (yet) is compared by its name. Opens
// no port.
#include <string>

namespace platform {

bool SameSerialDevice(const std::string& a, const std::string& b);

}  // namespace platform
