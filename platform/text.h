// Text services of the framework: the volume label of a drive and proper
// case. The word rule is shared by every backend; the platform only decodes
// its text and maps the case of one character.
#pragma once

#include <string>

namespace fw {

// The label of the disc in the drive given as letter and colon ("D:"),
// or empty text.
std::string VolumeLabel(const std::string& letterColon);

// Every letter that begins a word in upper case, every other letter in
// lower case. Words begin at the start of the text and after a space, tab,
// line feed, vertical tab, form feed, carriage return or NUL; nothing else
// (underscores, hyphens, digits, punctuation) starts a word. A letter whose
// other case the platform's code page cannot hold keeps its case, and text
// the platform cannot decode comes back as it is.
std::string ProperCase(const std::string& text);

}  // namespace fw
