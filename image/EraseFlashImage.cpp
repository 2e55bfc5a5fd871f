/*
 * Refills the image with erased-flash "F" characters in 1,000 chunks, pumping before the first and
 * ticking before each later one.
 */
#include "image/EraseFlashImage.h"

namespace image {
namespace {

constexpr std::size_t kAppendCharacters = 40;
constexpr std::int64_t kAppendsPerChunk = 1'000;

}  // namespace

void EraseFlashImage(const ImageBuild& build, BuildGauge& gauge, SlicedPump& pump) {
    gauge.SetMaxValue(kEraseGaugeMaximum);
    gauge.SetProgress(0);
    std::string& image = build.FlashImage;
    image.clear();  // keeps the buffer: a rebuild allocates nothing
    build.FlashImageEnd = 0;
    // Reserving all 40,000,000 characters up front means no append reallocates.
    image.reserve(2 * kImageBytes);
    for (std::int64_t done = 0; done < kEraseAppends; done += kAppendsPerChunk) {
        if (done == 0) pump.Pump();
        else pump.Tick();
        image.append(kAppendsPerChunk * kAppendCharacters, 'F');
        // Clamped at 60,000, so the gauge is full from the 60th chunk on.
        gauge.SetProgress(done + kAppendsPerChunk);
    }
}

}  // namespace image
