// `zelldev validate`: checks any zell plug-in the way a hostile host would
// drive it, one verdict line per check, each check in a child process of its
// own so that a crash is a verdict, not the end of the run.
#pragma once

#include "host/plugin_host.hpp"
#include "host/zelldev/validation/support.hpp"

namespace zelldev {

// The names of the checks, in the order they run.
const std::vector<std::string>& validationChecks();

// Runs the checks on every engine of the plug-in, printing to standard
// output; returns the exit status (0 when nothing failed).
int validatePlugin(const zellhost::Plugin& plugin, const validation::Options& options);

}  // namespace zelldev
