/*
 * Turns the identities the platform reports for each port into the text of the long port listing,
 * then prints it. PrintPortDetails looks the ports up through platform::DescribeSerialPorts and
 * passes them to PortDetailsText, which writes one block per port through Field and Printable.
 */
#include "tools/mtr508-flash/PortDetails.h"

namespace flash {
namespace {

std::string Printable(std::string text) {
    for (auto& c : text) {
        // Newlines, tabs and other control bytes become '?', so a device string cannot break the
        // layout; bytes of 0x80 and above pass unchanged.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return text;
}

void Field(std::string& text, const char* label, const std::string& value) {
    if (value.empty()) return;
    std::string line = "  ";
    line += label;
    // Two spaces plus the label, padded to 16 columns: "manufacturer" (12 letters) takes 14 and
    // leaves 2 blanks before the value.
    line.resize(16, ' ');
    text += line + Printable(value) + "\n";
}

}  // namespace

std::string PortDetailsText(const std::vector<platform::SerialPortIdentity>& identities) {
    std::string text;
    for (const auto& identity : identities) {
        if (!text.empty()) text += "\n";
        text += Printable(identity.port) + "\n";
        // If no Field call adds text after this point, the port gets the "no device information"
        // line.
        const std::size_t start = text.size();
        Field(text, "name", identity.friendlyName);
        Field(text, "driver", identity.driver);
        if (!identity.vendorId.empty() || !identity.productId.empty()) {
            // One empty id still prints, e.g. "1a86:".
            Field(text, "usb id", identity.vendorId + ":" + identity.productId);
        }
        Field(text, "manufacturer", identity.manufacturer);
        Field(text, "product", identity.product);
        Field(text, "serial", identity.serial);
        for (const auto& link : identity.links) Field(text, "by-id", link);
        if (text.size() == start) text += "  no device information\n";
    }
    return text;
}

void PrintPortDetails(std::FILE* out, const std::vector<std::string>& ports) {
    std::fputs(PortDetailsText(platform::DescribeSerialPorts(ports)).c_str(), out);
    std::fflush(out);
}

}  // namespace flash
