#pragma once
// The gauge of the image's passes, kept as the window's gauge keeps it (progress clamped into
// 0 .. maximum, a maximum below 0 refused with the gauge's range error), each change told to the
// observer.
#include <cstdint>

#include "image/BuildObserver.h"

namespace image {

class BuildGauge {
public:
    explicit BuildGauge(BuildObserver& observer) : observer_(observer) {}

    // Raises toolkit::EInvalidOperation "Value must be between 1 and 2147483647" below 0.
    void SetMaxValue(std::int64_t value);
    void SetProgress(std::int64_t value);
    void AddProgress(std::int64_t step) { SetProgress(progress_ + step); }

private:
    BuildObserver& observer_;
    std::int64_t maximum_ = 100;
    std::int64_t progress_ = 0;
};

}  // namespace image
