#include "lv2/kit_engine.hpp"

#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "knobs/choice_index.hpp"
#include "knobs/knob_tables.hpp"
#include "library/sample_library.hpp"

namespace korravellin_lv2 {

namespace {

// Hosts may instantiate from several threads; the entry point's first call
// must be over before anything else touches the engine code.
const zell::PluginDescriptor& descriptor(const std::string& bundlePath) {
    static std::mutex entryMutex;
    const std::lock_guard<std::mutex> lock(entryMutex);
    const std::string samples = bundleSampleDir(bundlePath);
    const zell::HostInit init = {0, samples.c_str(), nullptr};
    const zell::PluginDescriptor* found = zell_plugin_entry(&init);
    if (found == nullptr || found->engineCount < 1) throw std::runtime_error("the plug-in offers no engine");
    return *found;
}

}  // namespace

std::string bundleSampleDir(const std::string& bundlePath) {
    std::string dir = bundlePath;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir + "samples";
}

std::string userSampleDir() {
    // The XDG base directories are absolute; a relative one is to be ignored.
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') return std::string(data) + "/korravellin/samples";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/share/korravellin/samples";
    return "";
}

std::unique_ptr<zell::Korravellin> createEngine(const std::string& bundlePath,
                                                const zell::HostServices* services) {
    descriptor(bundlePath);
    // The class itself rather than the interface the factory returns: the
    // instrument serves its sample voices and its panic through it.
    return std::make_unique<zell::Korravellin>(services);
}

std::string pluginVersion(const std::string& bundlePath) { return descriptor(bundlePath).version; }

std::array<std::string, kSampleVoices> defaultSampleFiles(zell::Engine& engine) {
    const zell::SampleLibrary& library = zell::sampleLibrary();
    std::array<std::string, kSampleVoices> files;
    for (int k = 0; k < kSampleVoices; ++k) {
        const zell::KnobInfo& file = engine.drumKnobs(zell::kSample1 + k)[0];
        files[k] = library.paths[static_cast<std::size_t>(zell::choiceIndex(file.defaultValue, library.count()))];
    }
    return files;
}

}  // namespace korravellin_lv2
