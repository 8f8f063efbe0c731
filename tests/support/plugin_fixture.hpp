// The plug-in as the tests' host sees it: loaded once per process from the
// build's korravellin.so, entered with no sample directories.
#pragma once

#include "host/plugin_host.hpp"

namespace testsupport {

inline const zellhost::Plugin& defaultPlugin() {
    static const zellhost::Plugin plugin(KORRAVELLIN_PLUGIN, nullptr, nullptr);
    return plugin;
}

}  // namespace testsupport
