#pragma once
// A -p word of a station: "PORT", or "LABEL=PORT" that names the port's slot (a socket of the
// fixture: "1", "left"). The label is what the station's lines, its summary and the records call
// the slot; without one the port is the name.
#include <string>

namespace flash {

struct PortWord {
    std::string Label;  // empty: no label
    std::string Port;
};

// A label is one or more of A-Z a-z 0-9 _ . - before the word's first "=". A word whose part
// before its first "=" holds a "/" or "\\" is a path (/dev/x=y, ./a=b, \\.\\x=y), a port as it
// stands; any other part before "=" was meant as a label. Throws std::invalid_argument with the
// reason for "=PORT" (an empty label), "LABEL=" (no port) and a label with other characters
// ("left side=COM5", "лівий=COM5").
PortWord SplitPortWord(const std::string& word);

}  // namespace flash
