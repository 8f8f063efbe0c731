#include "host/plugin_host.hpp"

#include <dlfcn.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace zellhost {

namespace {

// Bytes per sample of the fixed-width sample formats, 0 for the others.
int sampleBytes(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
            return 1;
        case SF_FORMAT_PCM_16:
            return 2;
        case SF_FORMAT_PCM_24:
            return 3;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
            return 4;
        case SF_FORMAT_DOUBLE:
            return 8;
        default:
            return 0;
    }
}

// libsndfile quietly shortens a file whose data chunk runs past the end of
// the file; such a file was cut off and is not played at all.
bool cutShort(SNDFILE* file, const SF_INFO& info) {
    const int width = sampleBytes(info.format);
    if (width == 0) return false;
    SF_CHUNK_INFO wanted{};
    std::snprintf(wanted.id, sizeof wanted.id, "data");
    wanted.id_size = 4;
    SF_CHUNK_ITERATOR* chunk = sf_get_chunk_iterator(file, &wanted);
    if (chunk == nullptr) return false;
    SF_CHUNK_INFO found{};
    if (sf_get_chunk_size(chunk, &found) != SF_ERR_NO_ERROR) return false;
    if (found.datalen == UINT32_MAX) return false;  // written as a stream: length unknown
    const sf_count_t declared = found.datalen / (static_cast<sf_count_t>(width) * info.channels);
    return info.frames < declared;
}

}  // namespace

std::int32_t sndfileDecodeWav(const char* path, float** samples, std::int32_t* channels,
                              std::int32_t* sampleRate) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (file == nullptr) return 0;

    const sf_count_t frames = info.frames;
    const bool sane = info.channels >= 1 && info.samplerate >= 1 && frames >= 1 &&
                      frames <= INT32_MAX / info.channels && !cutShort(file, info);
    float* data = nullptr;
    if (sane) data = static_cast<float*>(std::malloc(sizeof(float) * frames * info.channels));
    // A file that ends early is treated as unreadable rather than half-played.
    if (data == nullptr || sf_readf_float(file, data, frames) != frames) {
        std::free(data);
        sf_close(file);
        return 0;
    }
    sf_close(file);
    *samples = data;
    *channels = info.channels;
    *sampleRate = info.samplerate;
    return static_cast<std::int32_t>(frames);
}

void sndfileFreeDecoded(float* samples) { std::free(samples); }

const zell::HostServices& sndfileServices() {
    static const zell::HostServices services = {nullptr, nullptr, nullptr, &sndfileDecodeWav,
                                                &sndfileFreeDecoded};
    return services;
}

Plugin::Plugin(const std::string& path, const char* primarySampleDir,
               const char* secondarySampleDir)
    : path_(path) {
    const zell::HostInit init = {0, primarySampleDir, secondarySampleDir};
    load(&init);
}

Plugin::Plugin(const std::string& path, const zell::HostInit* init) : path_(path) { load(init); }

void Plugin::load(const zell::HostInit* init) {
    void* handle = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) throw std::runtime_error(path_ + ": cannot load plug-in: " + dlerror());
    entry_ = reinterpret_cast<zell::PluginEntryFunction>(dlsym(handle, "zell_plugin_entry"));
    if (entry_ == nullptr)
        throw std::runtime_error(path_ + ": not a zell plug-in (no zell_plugin_entry)");
    descriptor_ = entry_(init);
    if (descriptor_ == nullptr || descriptor_->engineCount < 1 || descriptor_->engines == nullptr)
        throw std::runtime_error(path_ + ": the plug-in offers no engine");
}

EnginePtr Plugin::createEngine(const zell::HostServices* services) const {
    return EnginePtr(descriptor_->engines[0].create(services));
}

EngineSession::EngineSession(zell::Engine& engine) : engine_(engine) {
    const zell::KnobInfo* globalTable = engine.knobs();
    for (int i = 0; i < zell::kGlobalKnobCount; ++i) globals.values[i] = globalTable[i].defaultValue;
    for (int d = 0; d < zell::kDrumCount; ++d) {
        knobCounts_[d] = engine.drumKnobCount(d);
        const zell::KnobInfo* table = engine.drumKnobs(d);
        for (int k = 0; k < knobCounts_[d]; ++k) drumKnob(d, k) = table[k].defaultValue;
    }
    engine.setDrumKnobValues(&drums);
}

void EngineSession::render(int frames, std::vector<float>& left, std::vector<float>& right) {
    float blockLeft[24];
    float blockRight[24];
    for (int done = 0; done < frames;) {
        const int n = std::min(24, frames - done);
        engine_.process(&globals, blockLeft, blockRight, n);
        left.insert(left.end(), blockLeft, blockLeft + n);
        right.insert(right.end(), blockRight, blockRight + n);
        done += n;
    }
}

std::string pluginBesideExecutable() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return "korravellin.so";
    return (self.parent_path() / "korravellin.so").string();
}

}  // namespace zellhost
