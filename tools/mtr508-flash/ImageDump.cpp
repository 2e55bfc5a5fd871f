/*
 * Writes a flash image, held as hex digit pairs, to a file as raw bytes, and turns any failure to
 * create or write it into a runtime_error naming the path.
 */
#include "tools/mtr508-flash/ImageDump.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "image/ImageBytes.h"

namespace flash {

void WriteImageBytes(const std::string& flashImage, const std::string& path) {
    const std::string bytes = image::ImageBytes(flashImage, 0, flashImage.size() / 2);
    // Taking the bytes as a u8string reads the path as UTF-8 on every platform.
    const std::filesystem::path file(std::u8string(path.begin(), path.end()));
    // Cleared first so a stale errno is not reported; a failure that sets none reads "Write
    // error".
    errno = 0;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (out) out.close();
    if (!out) {
        throw std::runtime_error("Cannot create file \"" + path + "\". " +
                                 (errno != 0 ? std::strerror(errno) : "Write error"));
    }
}

}  // namespace flash
