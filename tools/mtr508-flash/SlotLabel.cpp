#include "tools/mtr508-flash/SlotLabel.h"

#include <stdexcept>

namespace flash {
namespace {

bool IsLabelCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '-';
}

}  // namespace

PortWord SplitPortWord(const std::string& word) {
    const std::size_t equals = word.find('=');
    if (equals == std::string::npos) return {"", word};
    if (equals == 0) throw std::invalid_argument(word + ": the slot's label before \"=\" is empty");
    for (std::size_t i = 0; i < equals; ++i) {
        if (!IsLabelCharacter(word[i])) return {"", word};
    }
    if (equals + 1 == word.size()) {
        throw std::invalid_argument(word + ": no port after the slot's label");
    }
    return {word.substr(0, equals), word.substr(equals + 1)};
}

}  // namespace flash
