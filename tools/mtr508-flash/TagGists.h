#pragma once
// What each diagnostic's tag means, in a few English words, for a technician who reads no
// Ukrainian: one table, keyed by tag. The command line puts the gist between a line's tag and the
// system's own text; the board shows it beside the tag.
#include <string>

namespace flash {

// The tag's gist ("same-version": "same version already in the device"). A tag not in the table
// is said in its own words ("reset-unanswered": "reset unanswered").
std::string GistOf(const std::string& tag);

// Whether a diagnostic's text needs the gist: it is the system's Ukrainian text (its first letter
// is Cyrillic: "Спроба відкрити неіснуючий СОМ-порт: /dev/ttyUSB3", "03 - невідома версія ...").
// A text in English says enough by itself, names in other scripts after its start or not.
bool NeedsGist(const std::string& text);

// Between the gist and the text: "error[same-version]: same version already in the device — Дана
// версія вже записана в прилад!".
inline constexpr const char* kGistSeparator = " \xe2\x80\x94 ";

}  // namespace flash
