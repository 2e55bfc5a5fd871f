#pragma once
// Choosing the port and the rate in the window's lists as the user chooses them, and telling a
// path that is no serial port before it is opened.
#include <string>

#include "app/MainForm.h"

namespace flash {

// The listed port of that name (letters' case aside), or else the name (a path, say) added to
// the list; picked as the user picks it.
void ChoosePort(app::TMainForm& form, const std::string& port);
// The rate of the list whose text is rate; the command line lets only those through.
void ChooseRate(app::TMainForm& form, const std::string& rate);

// Why a port given as a path cannot be a serial port ("…: a directory, not a serial port"), or
// "" when it may be one (a character device, a link to one, or a name that is no path).
std::string NotASerialPort(const std::string& port);

}  // namespace flash
