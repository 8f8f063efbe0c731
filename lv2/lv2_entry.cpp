// The library's one export, lv2_descriptor, and the C callbacks behind it.
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <cstring>

#include "lv2/instrument.hpp"

namespace korravellin_lv2 {

namespace {

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char* bundlePath,
                       const LV2_Feature* const* features) {
    LV2_URID_Map* map = nullptr;
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i)
        if (std::strcmp(features[i]->URI, LV2_URID__map) == 0)
            map = static_cast<LV2_URID_Map*>(features[i]->data);
    // No exception may cross into the host: a failure is a null handle.
    try {
        return new Instrument(rate, bundlePath != nullptr ? bundlePath : "", map);
    } catch (...) {
        return nullptr;
    }
}

void connectPort(LV2_Handle handle, std::uint32_t port, void* data) {
    static_cast<Instrument*>(handle)->connectPort(port, data);
}

void activate(LV2_Handle handle) {
    try {
        static_cast<Instrument*>(handle)->activate();
    } catch (...) {
        // The engine could not start its loader: it still plays what it loaded.
    }
}

void run(LV2_Handle handle, std::uint32_t frames) { static_cast<Instrument*>(handle)->run(frames); }

void cleanup(LV2_Handle handle) { delete static_cast<Instrument*>(handle); }

const LV2_Descriptor kDescriptor = {kPluginUri, &instantiate, &connectPort, &activate,
                                    &run,       nullptr,      &cleanup,     nullptr};

}  // namespace

}  // namespace korravellin_lv2

extern "C" __attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(
    std::uint32_t index) {
    return index == 0 ? &korravellin_lv2::kDescriptor : nullptr;
}
