/*
 * Splits a -p word into an optional slot label and a port, throwing std::invalid_argument with the
 * reason when a label is malformed.
 */
#include "tools/mtr508-flash/SlotLabel.h"

#include <stdexcept>

namespace flash {
namespace {

// ASCII only: each byte of a non-ASCII letter fails.
bool IsLabelCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '-';
}

}  // namespace

PortWord SplitPortWord(const std::string& word) {
    const std::size_t equals = word.find('=');
    if (equals == std::string::npos) return {"", word};
    const std::string before = word.substr(0, equals);
    // A slash before '=' marks a path: "/dev/x=y" stays whole as the port.
    if (before.find_first_of("/\\") != std::string::npos) return {"", word};
    if (equals == 0) throw std::invalid_argument("the slot's label before \"=\" is empty: " + word);
    for (const char c : before) {
        if (!IsLabelCharacter(c)) {
            throw std::invalid_argument("a slot's label (before \"=\") is made of A-Z a-z 0-9 _ . - only: " + word);
        }
    }
    // Only the first '=' splits: "a=b=c" gives label "a" and port "b=c".
    if (equals + 1 == word.size()) {
        throw std::invalid_argument("no port after the slot's label: " + word);
    }
    return {word.substr(0, equals), word.substr(equals + 1)};
}

}  // namespace flash
