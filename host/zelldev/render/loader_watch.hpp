// What zelldev can see of the plug-in's sample loader, so that a render waits
// for a file to arrive instead of guessing how long that takes.
//
// The loader runs on a thread of the plug-in's own. The host sees it only
// through the decoder it serves: the decode call for a file, its return, and
// the decoded block handed back to be freed. After that the loader puts the
// sample into the voice's slot and goes back to waiting for the next request;
// that last step makes no call the host sees, so the watch takes the loader
// thread parked in its wait (blocked, using no processor time) as the sign
// that the hand-over is done.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "plugin/zell_api.hpp"

namespace zelldev {

// libsndfile's decoder, with every call noted. The plug-in keeps the
// services for the engine's life; there is one watch per process.
const zell::HostServices& watchedServices();

// Files the watched decoder refuses, as if they could not be read: the
// plug-in plays them as silence. Call before the plug-in is loaded.
void keepFromLoader(const std::vector<std::string>& paths);

// How many files have been decoded and handed back so far: taken before a
// request, and the wait is for that many more.
int loadCount();

// Waits until `target` files have been loaded (decoded and handed back)
// and the loader has finished with the last. Throws std::runtime_error
// naming `what` (the choices asked for) if that takes longer than `limit`.
void waitForLoads(int target, const std::string& what,
                  std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace zelldev
