// Numbers and names as people read them.
#pragma once

#include <string>
#include <string_view>

namespace zelldev {

// The float's shortest decimal, as a double: 0.4f is 0.4, not
// 0.4000000059604645, and reads back as the same float.
double shortestDouble(float value);

// The text with every byte sequence that is not UTF-8 replaced by U+FFFD:
// a sample's name cut inside a character still prints, and JSON holding it
// stays valid.
std::string validUtf8(const std::string& text);

// Whether the text is valid UTF-8 already.
bool isValidUtf8(const std::string& text);

// Names as the plug-in shows them and people type them: equal when they
// differ only in the case of ASCII letters ("tassels" is "TASSELS").
bool sameName(std::string_view a, std::string_view b);

// "1 file", "2 files", "0 notes": the count and the noun, in the plural
// unless the count is one. `plural` for nouns that do not just take an s.
std::string counted(long long count, const std::string& noun, const std::string& plural = "");

// Seconds as people write them: "2", "0.5", "1e+300".
std::string secondsText(double seconds);

}  // namespace zelldev
