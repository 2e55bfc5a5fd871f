#include "image/BuildFlashImage.h"

#include <algorithm>

#include "image/BuildGauge.h"
#include "image/CheckHexText.h"
#include "image/EraseFlashImage.h"
#include "image/FirmwareLines.h"
#include "image/LoadHexFile.h"
#include "image/PlaceHexRecords.h"
#include "image/SlicedPump.h"

namespace image {

bool BuildFlashImage(const ImageBuild& build) {
    std::string text = build.Text;
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    build.Observer.TextUpperCased(text);
    const FirmwareLines lines = SplitFirmwareLines(SplitFileLines(text));

    SlicedPump pump(build.Observer, build.Clock);
    BuildGauge gauge(build.Observer);
    if (!CheckHexText(build, gauge, lines, pump)) return false;
    EraseFlashImage(build, gauge, pump);
    // From here on the image no longer holds the firmware that enabled Write: a placing that
    // stops leaves only part of the new text in it, which must not be written as if it were whole.
    bool placed = false;
    try {
        placed = PlaceHexRecords(build, gauge, lines, pump);
    } catch (...) {
        build.Observer.WriteAllowed(false);
        throw;
    }
    if (!placed) {
        build.Observer.WriteAllowed(false);
        return false;
    }
    build.Observer.Attention();
    gauge.SetProgress(0);
    build.Observer.WriteAllowed(true);
    build.Observer.Beeped(0x40);
    return true;
}

}  // namespace image
