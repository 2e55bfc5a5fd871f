/*
 * Copies each of the argc command-line arguments into a string, in order.
 */
#include "platform/CommandLineWords.h"

namespace platform {

std::vector<std::string> CommandLineWords(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

}  // namespace platform
