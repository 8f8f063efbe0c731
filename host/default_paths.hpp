// Where the development host finds the plug-in and the demo samples when the
// command line names none: beside itself in a build folder, or where
// `cmake --install` put them, found from its own bin folder so that an
// install under any prefix or DESTDIR finds its own files.
#pragma once

#include <string>

namespace zellhost {

// korravellin.so beside the running executable if it is there, else the
// installed plug-in (lib/.../zell/korravellin.so), whether or not it exists.
std::string defaultPluginPath();

// The demo samples beside the executable (build/samples) or installed
// (share/korravellin/samples); "" when neither folder exists.
std::string defaultSampleDir();

}  // namespace zellhost
