#include "lv2/kit_engine.hpp"

#include <cstdlib>
#include <mutex>
#include <stdexcept>

namespace korravellin_lv2 {

std::string bundleSampleDir(const std::string& bundlePath) {
    std::string dir = bundlePath;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir + "samples";
}

std::string userSampleDir() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && *data != '\0') return std::string(data) + "/korravellin/samples";
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return std::string(home) + "/.local/share/korravellin/samples";
    return "";
}

std::unique_ptr<zell::Engine> createEngine(const std::string& primarySampleDir,
                                           const std::string& secondarySampleDir,
                                           const zell::HostServices* services) {
    // Hosts may instantiate from several threads; the entry point's first
    // call must be over before anything else touches the engine code.
    static std::mutex entryMutex;
    const zell::PluginDescriptor* descriptor = nullptr;
    {
        const std::lock_guard<std::mutex> lock(entryMutex);
        const zell::HostInit init = {0, primarySampleDir.c_str(),
                                     secondarySampleDir.empty() ? nullptr : secondarySampleDir.c_str()};
        descriptor = zell_plugin_entry(&init);
    }
    if (descriptor == nullptr || descriptor->engineCount < 1)
        throw std::runtime_error("the plug-in offers no engine");
    return std::unique_ptr<zell::Engine>(descriptor->engines[0].create(services));
}

}  // namespace korravellin_lv2
