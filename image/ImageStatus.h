#pragma once
// The status lines that say which firmware the image holds, and the file name they show.
#include <string>

namespace image {

inline constexpr const char* kStatusIdentifyDevice = "Визначте прилад";
inline constexpr const char* kStatusReady = "Мікропрограма готова до запису";
inline constexpr const char* kStatusFilePrefix = "Мікропрограма : ";
inline constexpr const char* kOpenedStatusSuffix = " - відкрита. Запишіть в прилад";

// The file name without its folders ("/" or "\" separated).
inline std::string FileNameOnly(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The status once the file's firmware is the image.
inline std::string OpenedStatus(const std::string& path) {
    return kStatusFilePrefix + FileNameOnly(path) + kOpenedStatusSuffix;
}

}  // namespace image
