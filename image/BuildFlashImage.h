#pragma once
// Testing Intel HEX text and building the image of device memory that a write sends.
#include <cstdint>
#include <string>

#include "image/BuildObserver.h"
#include "platform/Clock.h"

namespace image {

// The image: 20,000,000 bytes of device memory as 40,000,000 upper-case hex characters.
inline constexpr std::size_t kImageBytes = 20'000'000;

// What the passes work on: the observer that is told how they go, the firmware text, the image
// and the end of what it places, and the clock that times the pumping (the passes pump once per
// time slice, not per line).
struct ImageBuild {
    BuildObserver& Observer;
    const std::string& Text;
    std::string& FlashImage;
    // One past the highest byte address that the firmware's data records place (0 when they
    // place none): a device must hold at least this much for the firmware to fit. Set to 0 with
    // the erase and grown by every record placed, so it always describes FlashImage.
    std::uint64_t& FlashImageEnd;
    platform::Clock& Clock = platform::RealClock();
    // Refuse, in the line test, a line that is no record but looks like a damaged one (NoRecordOf):
    // stepped over, it would leave a hole in the firmware. The window steps over it, as over any
    // line that is no record.
    bool RefuseDamagedRecords = false;
};

// Upper-cases the text, tests it line by line, erases the image and places the records. True
// on success; a refused text has been reported (beep and message) when it returns false. Errors
// of the system (a field that is not a number, the gauge's range error) are raised.
bool BuildFlashImage(const ImageBuild& build);

}  // namespace image
