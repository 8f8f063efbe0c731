// `zelldev kit` and `zelldev samples convert`.
#pragma once

#include <string>

#include "host/plugin_host.hpp"
#include "host/zelldev/kits/sample_list.hpp"

namespace zelldev {

// Writes the plug-in's default kit to `output` ("-": standard output).
void kitCommand(const zellhost::Plugin& plugin, const SampleFolders& folders, const std::string& output);

// Converts a folder's unlisted sound files and says how many.
void convertCommand(const std::string& from, const std::string& to);

}  // namespace zelldev
