#include "tools/mtr508-flash/Diagnostics.h"

#include <iostream>

namespace flash {
namespace {

void (*beforePrint)(void*) = nullptr;
void* beforePrintContext = nullptr;

void Emit(std::FILE* stream, const std::string& text) {
    if (beforePrint) beforePrint(beforePrintContext);
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
}

}  // namespace

std::string TrimmedLines(const std::string& text, const char* separator) {
    std::string joined;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::size_t first = text.find_first_not_of(" \t", start);
        if (first != std::string::npos && first < end) {
            const std::size_t last = text.find_last_not_of(" \t", end - 1);
            if (!joined.empty()) joined += separator;
            joined.append(text, first, last - first + 1);
        }
        start = end + 1;
    }
    return joined;
}

std::string DiagnosticLine(Severity severity, const std::string& tag, const std::string& text) {
    const char* word = severity == Severity::Error ? "error" : severity == Severity::Warning ? "warning" : "note";
    return std::string(word) + "[" + tag + "]: " + TrimmedLines(text, " ");
}

void SetBeforePrint(void (*hook)(void*), void* context) {
    beforePrint = hook;
    beforePrintContext = context;
}

void Diagnose(Severity severity, const std::string& tag, const std::string& text) {
    Emit(stderr, DiagnosticLine(severity, tag, text) + "\n");
}

void PrintLine(std::FILE* stream, const std::string& line) {
    Emit(stream, line + "\n");
}

bool StandardOutputLost() {
    std::cout.flush();
    const bool stream = std::cout.fail();
    return std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || stream;
}

void PrintResult(const std::string& text) {
    const std::string lines = TrimmedLines(text, "\n");
    if (!lines.empty()) Emit(stdout, lines + "\n");
}

}  // namespace flash
