// zelldev info: what a plug-in offers, as text or JSON.
#pragma once

#include <nlohmann/json.hpp>

#include "host/plugin_host.hpp"

namespace zelldev {

// The descriptor, the drums with codes and notes, every knob with its
// default and choices, and the sample list (the FILE knob's choices).
nlohmann::json describePlugin(const zellhost::Plugin& plugin);

// The same, laid out for a person to read.
std::string formatDescription(const nlohmann::json& description);

// `zelldev info [--json]`: the description on standard output.
void infoCommand(const zellhost::Plugin& plugin, bool asJson);

}  // namespace zelldev
