// The version a firmware carries at 0x6800: the marker 55 AA AA 55 and six ASCII digits.
#include <gtest/gtest.h>

#include <string>

#include "image/VersionMarker.h"

namespace {

// An erased image of bytes with text (as hex pairs) at 0x6800.
std::string ImageWith(const std::string& hexAt6800, std::size_t bytes = 0x8000) {
    std::string image(2 * bytes, 'F');
    image.replace(2 * 0x6800, hexAt6800.size(), hexAt6800);
    return image;
}

TEST(VersionMarker, SixDigitsAfterTheMarkerAreTheVersion) {
    const struct {
        const char* name;
        std::string image;
        std::optional<std::string> version;
    } cases[] = {
        {"built-in form", ImageWith("55AAAA553137313131350200"), "171115"},
        {"lower-case pairs", ImageWith("55aaaa55313830313031"), "180101"},
        {"erased", ImageWith(""), std::nullopt},
        {"marker, then a letter", ImageWith("55AAAA5531373131314102"), std::nullopt},
        {"another marker", ImageWith("55AAAA543137313131350200"), std::nullopt},
        {"digits one byte late", ImageWith("FF55AAAA55313731313135"), std::nullopt},
        {"image ends inside the digits", ImageWith("55AAAA553137313131", 0x6809), std::nullopt},
        {"image ends after the digits", ImageWith("55AAAA55313731313135", 0x680A), "171115"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(image::MarkedVersion(c.image), c.version);
    }
}

}  // namespace
