/*
 * Helpers that turn numbers and bytes into text for messages: they repair or check UTF-8, compare
 * names ignoring ASCII case, and format floats, counts and seconds compactly.
 */
#include "host/zelldev/text.hpp"

#include <charconv>
#include <cstdio>

namespace zelldev {

double shortestDouble(float value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    double shortest = value;
    std::from_chars(text, written.ptr, shortest);
    return shortest;
}

std::string validUtf8(const std::string& text) {
    static const std::string kReplacement = "\xEF\xBF\xBD";
    std::string out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    for (size_t i = 0; i < size;) {
        const unsigned char lead = bytes[i];
        // Length and smallest value of the sequence this byte begins.
        const int length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3
                           : (lead & 0xF8) == 0xF0 ? 4 : 0;
        bool valid = length > 0 && i + length <= size;
        char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        for (int k = 1; valid && k < length; ++k) {
            valid = (bytes[i + k] & 0xC0) == 0x80;
            code = (code << 6) | (bytes[i + k] & 0x3F);
        }
        static const char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
        // Rejects overlong forms (C0 80 decodes to 0, below 0x80), values above U+10FFFF and the
        // UTF-16 surrogates.
        valid = valid && code >= kSmallest[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (valid) {
            out.append(text, i, static_cast<size_t>(length));
            i += static_cast<size_t>(length);
        } else {
            // Only the one lead byte is replaced and skipped, so the next byte is tried as a lead.
            out += kReplacement;
            ++i;
        }
    }
    return out;
}

bool isValidUtf8(const std::string& text) { return validUtf8(text) == text; }

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Only ASCII letters fold; every other byte must match exactly.
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

std::string counted(long long count, const std::string& noun, const std::string& plural) {
    // counted(1, "bar") is "1 bar" and counted(2, "bar") is "2 bars"; a given plural replaces the
    // added "s".
    return std::to_string(count) + " " + (count == 1 ? noun : plural.empty() ? noun + "s" : plural);
}

std::string secondsText(double seconds) {
    char text[32];
    // %.6g keeps six significant digits: 0.5 prints as "0.5", 1234567 as "1.23457e+06".
    std::snprintf(text, sizeof text, "%.6g", seconds);
    return text;
}

}  // namespace zelldev
