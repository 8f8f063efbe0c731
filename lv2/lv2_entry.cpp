// The library's one export, lv2_descriptor, and the C callbacks behind it.
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cstring>

#include "lv2/instrument.hpp"

namespace korravellin_lv2 {

namespace {

// Scans the host's null-terminated feature array for URID map, log and worker schedule. A null
// array counts as empty, and any feature left unfound keeps whatever HostFeatures starts with.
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
        // A null bundle path is passed on as an empty string rather than as a null pointer.
        return new Instrument(rate, bundlePath != nullptr ? bundlePath : "", offered);
    } catch (...) {
        return nullptr;
    }
}

void connectPort(LV2_Handle handle, std::uint32_t port, void* data) {
    static_cast<Instrument*>(handle)->connectPort(port, data);
}

// A throwing activate leaves the instance as it was before the call.
void activate(LV2_Handle handle) {
    try {
        static_cast<Instrument*>(handle)->activate();
    } catch (...) {
        // Out of memory for a fresh engine: the old one plays on.
    }
}

void run(LV2_Handle handle, std::uint32_t frames) { static_cast<Instrument*>(handle)->run(frames); }

void cleanup(LV2_Handle handle) { delete static_cast<Instrument*>(handle); }

// The host calls this in its worker context. The respond function and handle go to Instrument
// unchanged, so it can pass its result back to workResponse.
LV2_Worker_Status work(LV2_Handle handle, LV2_Worker_Respond_Function respond,
                       LV2_Worker_Respond_Handle respondHandle, std::uint32_t size, const void* data) {
    try {
        static_cast<Instrument*>(handle)->work(respond, respondHandle, size, data);
    } catch (...) {
        // A throw from the instance becomes an error status for the host instead of crossing the C
        // boundary.
        return LV2_WORKER_ERR_UNKNOWN;  // out of memory while decoding
    }
    return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status workResponse(LV2_Handle handle, std::uint32_t size, const void* data) {
    static_cast<Instrument*>(handle)->workResponse(size, data);
    return LV2_WORKER_SUCCESS;
}

// No end-of-run callback: the third slot stays null.
const LV2_Worker_Interface kWorker = {&work, &workResponse, nullptr};

// The flags argument goes unused; the status comes from Instrument, or is an error on any
// exception.
LV2_State_Status save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle stateHandle,
                      std::uint32_t, const LV2_Feature* const* features) {
    try {
        return static_cast<Instrument*>(handle)->save(store, stateHandle, features);
    } catch (...) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

LV2_State_Status restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle stateHandle,
                         std::uint32_t, const LV2_Feature* const* features) {
    try {
        return static_cast<Instrument*>(handle)->restore(retrieve, stateHandle, features);
    } catch (...) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

const LV2_State_Interface kState = {&save, &restore};

// Only the worker and state interfaces are offered; any other URI gets null, which tells the host
// the extension is not supported.
const void* extensionData(const char* uri) {
    if (std::strcmp(uri, LV2_WORKER__interface) == 0) return &kWorker;
    if (std::strcmp(uri, LV2_STATE__interface) == 0) return &kState;
    return nullptr;
}

// The deactivate slot is null, so nothing runs between activate and cleanup.
const LV2_Descriptor kDescriptor = {kPluginUri, &instantiate, &connectPort, &activate,
                                    &run,       nullptr,      &cleanup,     &extensionData};

}  // namespace

}  // namespace korravellin_lv2

// Exported with default visibility so the host can find it. Only index 0 returns a descriptor, and
// a host that walks indices until it gets null finds exactly one plug-in.
extern "C" __attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(
    std::uint32_t index) {
    return index == 0 ? &korravellin_lv2::kDescriptor : nullptr;
}
