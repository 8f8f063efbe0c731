// The plug-in's one exported symbol, its descriptor and the engine factory.
#include "library/sample_library.hpp"
#include "plugin/engine.hpp"

namespace zell {

namespace {

Engine* createKorravellin(const HostServices* host) { return new Korravellin(host); }

constexpr EngineInfo kEngineInfo = {"korravellin", "DRUM KIT", &createKorravellin};

constexpr PluginDescriptor kDescriptor = {4, "KORRAVELLIN", "1.2.0", 1, &kEngineInfo, nullptr,
                                          nullptr};

}  // namespace

}  // namespace zell

extern "C" __attribute__((visibility("default"))) const zell::PluginDescriptor* zell_plugin_entry(
    const zell::HostInit* init) {
    zell::sampleLibrary();
    zell::fillSampleLibrary(init);
    return &zell::kDescriptor;
}
