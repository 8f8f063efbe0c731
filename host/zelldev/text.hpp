// Numbers and names as people read them.
#pragma once

#include <string>

namespace zelldev {

// The float's shortest decimal, as a double: 0.4f is 0.4, not
// 0.4000000059604645, and reads back as the same float.
double shortestDouble(float value);

// The text with every byte sequence that is not UTF-8 replaced by U+FFFD:
// a sample's name cut inside a character still prints, and JSON holding it
// stays valid.
std::string validUtf8(const std::string& text);

}  // namespace zelldev
