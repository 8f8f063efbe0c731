// JSON files a person writes, kits and note maps: read strictly, with every
// fault named by its place in the file.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace zelldev {

// Parses JSON. A syntax error is an InputError at FILE:LINE:COLUMN; a
// number too large for a double (1e400) is one at its JSON pointer. A key
// given twice in one object is a warning naming its place: the later value
// counts, as the JSON library keeps it.
nlohmann::ordered_json parseJson(const std::string& text, const std::string& file);

// A JSON pointer one member or element deeper, with "~" and "/" escaped as
// pointers need: jsonPointer("/drums", "S/1") is "/drums/S~11".
std::string jsonPointer(const std::string& parent, const std::string& key);
std::string jsonPointer(const std::string& parent, size_t index);

}  // namespace zelldev
