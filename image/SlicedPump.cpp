/*
 * Pumping restarts the slice from the clock's present time, which Tick measures from.
 */
#include "image/SlicedPump.h"

namespace image {

void SlicedPump::Pump() {
    observer_.Pump();
    last_ = clock_.NowMicroseconds();
}

}  // namespace image
