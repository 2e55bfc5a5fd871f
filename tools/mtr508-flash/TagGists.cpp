#include "tools/mtr508-flash/TagGists.h"

#include <string_view>

namespace flash {
namespace {

struct Gist {
    std::string_view tag;
    const char* gist;
};

// A new tag gets its line here; one without says its own words.
constexpr Gist kGists[] = {
    // The device, as identified and checked before anything is erased.
    {"no-device", "no device answered"},
    {"loader-refused", "the device's loader is not one this tool writes"},
    {"unknown-version", "the device's firmware version is unknown"},
    {"same-version", "same version already in the device"},
    {"newer-version", "a newer version is already in the device"},
    {"geometry-refused", "the device's memory layout is refused"},
    {"firmware-does-not-fit", "the firmware does not fit the device's memory"},
    {"not-a-number", "a number was expected"},
    {"forced", "written over the same or a newer version"},
    // The write.
    {"erase-failed", "a page erase was not acknowledged"},
    {"write-failed", "a block write was not acknowledged"},
    {"flash-failed", "a page was not acknowledged as flashed"},
    {"partial-write", "partly written: write the device again"},
    {"cancelled", "stopped"},
    {"reset-lost", "written; the port was lost during the final reset"},
    {"reset-unanswered", "written; the final reset went unanswered"},
    {"no-answer", "nothing answered the reset"},
    // The serial port.
    {"port", "serial port error"},
    {"port-missing", "no such serial port"},
    {"port-busy", "the serial port is in use by another program"},
    {"port-read", "reading from the serial port failed"},
    {"port-write", "writing to the serial port failed"},
    {"port-list", "the system's list of serial ports cannot be read"},
    {"port-not-serial", "not a serial port"},
    {"port-identity", "the port's stable name cannot be read"},
    // The firmware file.
    {"file", "a file cannot be read or written"},
    {"firmware-refused", "the firmware file is refused"},
    {"firmware-empty", "the firmware file holds no data"},
    {"firmware-mismatch", "not the firmware expected"},
    {"damaged-record", "a line looks like a damaged record"},
    // The station, its records and its board.
    {"worker", "a slot's worker ended before its device was done"},
    {"report", "the record cannot be written"},
    {"report-torn", "a record cut short"},
    {"report-invalid", "a line that is no record"},
    {"board", "the board cannot be served"},
    // The command line and the system.
    {"usage", "the command line cannot be used"},
    {"output", "the results could not be written"},
    {"unsupported", "not available on this system"},
    {"system", "system error"},
};

}  // namespace

std::string GistOf(const std::string& tag) {
    for (const Gist& known : kGists) {
        if (known.tag == tag) return known.gist;
    }
    std::string words = tag;
    for (char& c : words) {
        if (c == '-' || c == '_') c = ' ';
    }
    return words;
}

bool NeedsGist(const std::string& text) {
    // The first letter decides: the system's texts begin in Ukrainian (a device's or a port's name
    // may follow), the command line's own begin in English (a name given may follow). Cyrillic
    // (U+0400 .. U+04FF) is D0 .. D3 and a continuation byte in UTF-8; other letters count as
    // neither.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return false;
        if (c >= 0xD0 && c <= 0xD3 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            return true;
        }
    }
    return false;
}

}  // namespace flash
