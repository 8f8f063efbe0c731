// Telling a groove file by its contents rather than its name: a Standard
// MIDI File is one whatever it is called, and a sound file or a picture
// given as a groove is named for what it is instead of failing as a
// pattern with its bytes in the message.
#pragma once

#include <string>

namespace zelldev {

// "a WAV file", "a JSON file", … for files that are neither MIDI nor a
// pattern; empty for anything that may be a pattern.
std::string otherKind(const std::string& bytes);

// Whether the path ends in an extension MIDI files carry (.mid, .midi,
// .kar, .smf; any case).
bool hasMidiExtension(const std::string& path);

}  // namespace zelldev
