/*
 * Formats and prints the tool's diagnostics and results. Every output path ends in Emit, which
 * escapes control characters in each line while keeping the line feeds between lines, runs the
 * hook registered by SetBeforePrint, and flushes at once. DiagnosticLine trims a text's lines into
 * one, adds severity, tag and, for errors and warnings that NeedsGist accepts, the tag's gist. The
 * hook and its context are file-wide state shared by all printing functions.
 */
#include "tools/mtr508-flash/Diagnostics.h"

#include <iostream>

#include "tools/mtr508-flash/TagGists.h"

namespace flash {
namespace {

void (*beforePrint)(void*) = nullptr;
void* beforePrintContext = nullptr;

// Lines, each escaped and closed by a line feed.
void Emit(std::FILE* stream, const std::string& lines) {
    std::string text;
    std::size_t start = 0;
    // Each piece up to a line feed is escaped separately and the line feed is put back. For
    // example "a\x1b\nb\n" becomes "a\\x1b", LF, "b", LF, and an empty tail.
    for (std::size_t end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1) {
        text += EscapeControls(lines.substr(start, end - start)) + "\n";
    }
    text += EscapeControls(lines.substr(start));
    // The hook runs immediately before writing, so anything it clears from the terminal is gone
    // before the new text appears.
    if (beforePrint) beforePrint(beforePrintContext);
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
}

}  // namespace

std::string TrimmedLines(const std::string& text, const char* separator) {
    std::string joined;
    std::size_t start = 0;
    // The <= also visits the empty remainder after a final CR or LF. A CR LF pair yields an empty
    // line between CR and LF, which is dropped like any blank line.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::size_t first = text.find_first_not_of(" \t", start);
        // Because first < end, end is at least 1, so end - 1 cannot wrap. With separator " ", the
        // text " a \r\n\tb" gives "a b".
        if (first != std::string::npos && first < end) {
            const std::size_t last = text.find_last_not_of(" \t", end - 1);
            if (!joined.empty()) joined += separator;
            joined.append(text, first, last - first + 1);
        }
        start = end + 1;
    }
    return joined;
}

std::string EscapeControls(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    char code[8];
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\r') {
            escaped += "\\r";
        } else if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\t') {
            escaped += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(code, sizeof code, "\\x%02x", c);
            escaped += code;
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned char>(text[++i]));
            escaped += code;
        } else {
            escaped += static_cast<char>(c);
        }
    }
    return escaped;
}

std::string DiagnosticLine(Severity severity, const std::string& tag, const std::string& text) {
    const char* word = severity == Severity::Error ? "error" : severity == Severity::Warning ? "warning" : "note";
    const std::string trimmed = TrimmedLines(text, " ");
    const bool gist = severity != Severity::Note && NeedsGist(trimmed);
    // The whole line, tag included, is escaped, so a control character in the tag cannot reach the
    // terminal either.
    return EscapeControls(std::string(word) + "[" + tag + "]: " + (gist ? GistOf(tag) + kGistSeparator : "") +
                          trimmed);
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
    // cout is flushed first so its buffered bytes reach stdout. A failure reported by fflush,
    // stdout's error flag, or cout's fail state counts as lost.
    std::cout.flush();
    const bool stream = std::cout.fail();
    return std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || stream;
}

void PrintResult(const std::string& text) {
    const std::string lines = TrimmedLines(text, "\n");
    // A text with only blank lines prints nothing, and the hook does not run.
    if (!lines.empty()) Emit(stdout, lines + "\n");
}

}  // namespace flash
