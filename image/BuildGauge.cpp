/*
 * Keeps the passes' gauge as a maximum and a clamped progress, reporting every change to the
 * observer.
 */
#include "image/BuildGauge.h"

#include <algorithm>
#include <string>

#include "toolkit/Errors.h"

namespace image {

void BuildGauge::SetMaxValue(std::int64_t value) {
    if (value < 0) throw toolkit::EInvalidOperation("Value must be between 1 and 2147483647");
    maximum_ = value;
    // Lowering the maximum pulls progress down with it; a maximum of 0 is accepted.
    progress_ = std::min(progress_, maximum_);
    observer_.GaugeMaximum(value);
}

void BuildGauge::SetProgress(std::int64_t value) {
    progress_ = std::clamp<std::int64_t>(value, 0, maximum_);
    observer_.GaugeProgress(progress_);
}

}  // namespace image
