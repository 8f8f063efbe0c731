// The library's one export, lv2_descriptor, and the C callbacks behind it.
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cstring>

#include "lv2/instrument.hpp"

namespace korravellin_lv2 {

namespace {

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char* bundlePath,
                       const LV2_Feature* const* features) {
    HostFeatures offered;
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i) {
        const char* uri = features[i]->URI;
        if (std::strcmp(uri, LV2_URID__map) == 0) offered.map = static_cast<LV2_URID_Map*>(features[i]->data);
        if (std::strcmp(uri, LV2_LOG__log) == 0) offered.log = static_cast<LV2_Log_Log*>(features[i]->data);
        if (std::strcmp(uri, LV2_WORKER__schedule) == 0)
            offered.schedule = static_cast<LV2_Worker_Schedule*>(features[i]->data);
    }
    // No exception may cross into the host: a failure is a null handle.
    try {
        return new Instrument(rate, bundlePath != nullptr ? bundlePath : "", offered);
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

LV2_Worker_Status work(LV2_Handle handle, LV2_Worker_Respond_Function, LV2_Worker_Respond_Handle,
                       std::uint32_t size, const void* data) {
    static_cast<Instrument*>(handle)->work(size, data);
    return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status workResponse(LV2_Handle, std::uint32_t, const void*) { return LV2_WORKER_SUCCESS; }

const LV2_Worker_Interface kWorker = {&work, &workResponse, nullptr};

const void* extensionData(const char* uri) {
    return std::strcmp(uri, LV2_WORKER__interface) == 0 ? &kWorker : nullptr;
}

const LV2_Descriptor kDescriptor = {kPluginUri, &instantiate, &connectPort, &activate,
                                    &run,       nullptr,      &cleanup,     &extensionData};

}  // namespace

}  // namespace korravellin_lv2

extern "C" __attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(
    std::uint32_t index) {
    return index == 0 ? &korravellin_lv2::kDescriptor : nullptr;
}
