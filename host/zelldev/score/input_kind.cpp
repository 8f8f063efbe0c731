/*
 * Names common file kinds by their leading bytes so a wrong file given as a groove gets a clear
 * message. Container formats are checked by their tag at offset 0 and their type at offset 8;
 * single-tag formats at offset 0 only. What is left is taken for JSON when its first non-space
 * byte opens an object or array, for binary when it holds a NUL, and otherwise returns empty,
 * meaning it may be a pattern.
 */
#include "host/zelldev/score/input_kind.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace zelldev {

namespace {

// The size check comes first, so input shorter than the prefix at `at` is never a match.
bool startsWith(const std::string& bytes, const std::string& prefix, size_t at = 0) {
    return bytes.size() >= at + prefix.size() && bytes.compare(at, prefix.size(), prefix) == 0;
}

}  // namespace

std::string otherKind(const std::string& bytes) {
    // In a RIFF file the form type follows the tag and a four-byte size, at offset 8.
    if (startsWith(bytes, "RIFF") && startsWith(bytes, "WAVE", 8)) return "a WAV file";
    if (startsWith(bytes, "RIFF") && startsWith(bytes, "RMID", 8)) return "a RIFF MIDI file";
    if (startsWith(bytes, "FORM") && (startsWith(bytes, "AIFF", 8) || startsWith(bytes, "AIFC", 8)))
        return "an AIFF file";
    if (startsWith(bytes, "fLaC")) return "a FLAC file";
    if (startsWith(bytes, "OggS")) return "an Ogg file";
    // An MP3 starts either with an ID3 tag or with a frame sync: byte 0xFF followed by a byte with
    // its top three bits set.
    if (startsWith(bytes, "ID3") || (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                                     (static_cast<unsigned char>(bytes[1]) & 0xE0) == 0xE0))
        return "an MP3 file";
    if (startsWith(bytes, "\x89PNG")) return "a PNG picture";
    const auto first = std::find_if(bytes.begin(), bytes.end(),
                                    [](unsigned char c) { return !std::isspace(c); });
    if (first != bytes.end() && (*first == '{' || *first == '['))
        return "a JSON file (a kit goes with --kit)";
    // Text has no NUL bytes; anything else binary is no pattern either.
    if (bytes.find('\0') != std::string::npos) return "a binary file";
    // Empty input also lands here, and is left for the pattern parser.
    return "";
}

bool hasMidiExtension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The extension is lowercased, so "SONG.MID" matches.
    return extension == ".mid" || extension == ".midi" || extension == ".kar" || extension == ".smf";
}

}  // namespace zelldev
