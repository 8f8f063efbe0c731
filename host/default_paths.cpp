/*
 * Finds the plug-in and the sample folder from the running executable's own folder, read through
 * the /proc/self/exe link. A file or folder beside the executable is preferred; otherwise the
 * install-relative path from the build macros is joined to that folder and normalised.
 */
#include "host/default_paths.hpp"

#include <filesystem>
#include <system_error>

// Both relative to the installed bin folder, set by the build from the
// install directories it was configured with.
#ifndef KORRAVELLIN_INSTALLED_PLUGIN
#define KORRAVELLIN_INSTALLED_PLUGIN "../lib/zell/korravellin.so"
#endif
#ifndef KORRAVELLIN_INSTALLED_SAMPLES
#define KORRAVELLIN_INSTALLED_SAMPLES "../share/korravellin/samples"
#endif

namespace zellhost {
namespace {

namespace fs = std::filesystem;

fs::path executableDir() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    // An unreadable link gives an empty path, which callers take as "no folder known".
    return error ? fs::path() : self.parent_path();
}

}  // namespace

std::string defaultPluginPath() {
    const fs::path dir = executableDir();
    const fs::path beside = dir / "korravellin.so";
    std::error_code error;
    // With no folder known, the bare file name is returned, which is a path relative to the
    // current directory.
    if (dir.empty() || fs::exists(beside, error)) return beside.string();
    return (dir / KORRAVELLIN_INSTALLED_PLUGIN).lexically_normal().string();
}

std::string defaultSampleDir() {
    const fs::path dir = executableDir();
    if (dir.empty()) return {};
    // The build-folder layout is tried before the installed one, and the first that is a directory
    // wins; an error while checking counts as absent.
    for (const fs::path& samples : {dir / "samples", (dir / KORRAVELLIN_INSTALLED_SAMPLES).lexically_normal()}) {
        std::error_code error;
        if (fs::is_directory(samples, error)) return samples.string();
    }
    return {};
}

}  // namespace zellhost
