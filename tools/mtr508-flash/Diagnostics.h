#pragma once
// How mtr508-flash prints: results on stdout, diagnostics on stderr as one line each,
// "error[TAG]: text", with a short stable English tag before the system's own text and, when that
// text is Ukrainian, the tag's English gist between them (TagGists.h). The texts lose the window's
// layout: their lines are trimmed and joined with a space. Every line printed has its control
// characters escaped: a device's text (its description, its loader's version) reaches the
// terminal as "\x1b[31m", never as a sequence the terminal acts on.
#include <cstdio>
#include <string>

namespace flash {

enum class Severity { Error, Warning, Note };

// The text's lines (CR LF, LF or CR) trimmed of blanks, the empty ones dropped.
std::string TrimmedLines(const std::string& text, const char* separator);

// The text with its control characters escaped: "\r", "\n", "\t", "\x07" (C0 and DEL), "\u0085"
// (C1, as UTF-8). Backslashes stay as they are (Windows paths).
std::string EscapeControls(const std::string& text);

// "error[tag]: text" as one line; an error or warning whose text is Ukrainian as "error[tag]:
// gist — text".
std::string DiagnosticLine(Severity severity, const std::string& tag, const std::string& text);

// Runs before anything is printed (the progress line takes itself off the terminal).
void SetBeforePrint(void (*hook)(void*), void* context);

// A diagnostic on stderr, one line.
void Diagnose(Severity severity, const std::string& tag, const std::string& text);
// A result on stdout: the text's lines, trimmed.
void PrintResult(const std::string& text);
// One line as it stands (a station's worker's line, its port before it) on stdout or stderr.
void PrintLine(std::FILE* stream, const std::string& line);

// Whether anything printed to stdout (by these functions, printf or std::cout) could not be
// written: a full disk, a closed pipe, a file that reached its size limit. Flushes stdout.
bool StandardOutputLost();

}  // namespace flash
