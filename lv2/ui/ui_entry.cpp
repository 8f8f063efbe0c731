// The UI library's one export, lv2ui_descriptor, and the C callbacks behind
// it: the kit's window in the host's, driven by the host's idle calls.
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "lv2/hit_message.hpp"
#include "lv2/kit_engine.hpp"
#include "library/sample_library.hpp"
#include "lv2/port_layout.hpp"
#include "lv2/ui/file_messages.hpp"
#include "lv2/ui/kit_window.hpp"

namespace korravellin_lv2::ui {

namespace {

// What the host offers at instantiation.
struct HostOffer {
    KitWindow::Options window;
    const LV2UI_Resize* resize = nullptr;
    const LV2UI_Touch* touch = nullptr;
    const LV2UI_Request_Value* requestValue = nullptr;
    LV2_URID_Map* map = nullptr;
    const LV2_Options_Option* options = nullptr;
};

// Walks the null-terminated feature array once, keeping what the UI uses; a null array gives an
// empty offer and so a window of our own.
HostOffer readFeatures(const LV2_Feature* const* features) {
    HostOffer offer;
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i) {
        const char* uri = features[i]->URI;
        void* data = features[i]->data;
        // The parent feature carries the host's window id in the pointer value itself, not behind
        // it.
        if (std::strcmp(uri, LV2_UI__parent) == 0)
            offer.window.parent = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data));
        else if (std::strcmp(uri, LV2_UI__resize) == 0) offer.resize = static_cast<const LV2UI_Resize*>(data);
        else if (std::strcmp(uri, LV2_UI__touch) == 0) offer.touch = static_cast<const LV2UI_Touch*>(data);
        else if (std::strcmp(uri, LV2_UI__requestValue) == 0)
            offer.requestValue = static_cast<const LV2UI_Request_Value*>(data);
        else if (std::strcmp(uri, LV2_URID__map) == 0) offer.map = static_cast<LV2_URID_Map*>(data);
        else if (std::strcmp(uri, LV2_OPTIONS__options) == 0)
            offer.options = static_cast<const LV2_Options_Option*>(data);
    }
    // The scale factor and window title, where the host gives them.
    if (offer.map != nullptr && offer.options != nullptr) {
        LV2_URID_Map& map = *offer.map;
        const LV2_URID scaleFactor = map.map(map.handle, LV2_UI__scaleFactor);
        const LV2_URID windowTitle = map.map(map.handle, LV2_UI__windowTitle);
        const LV2_URID floatType = map.map(map.handle, LV2_ATOM__Float);
        const LV2_URID stringType = map.map(map.handle, LV2_ATOM__String);
        // The array ends at a zero key. The scale is taken only as a 4-byte Float atom; the title
        // stops at its first null byte or its stated size, whichever comes first.
        for (const LV2_Options_Option* option = offer.options; option->key != 0; ++option) {
            if (option->value == nullptr) continue;
            if (option->key == scaleFactor && option->type == floatType && option->size == sizeof(float))
                offer.window.scale = *static_cast<const float*>(option->value);
            else if (option->key == windowTitle && option->type == stringType && option->size > 0)
                offer.window.title.assign(static_cast<const char*>(option->value),
                                          strnlen(static_cast<const char*>(option->value), option->size));
        }
    }
    return offer;
}

// The files a sample voice's list steps through: the bundle's samples, as
// the plug-in lists them, then the user's folder's; each voice's own is the
// one it starts with.
SampleChoices sampleChoices(zell::Engine& engine) {
    const auto defaults = defaultSampleFiles(engine);
    return {zell::sampleLibrary().paths, userSampleDir(), {defaults.begin(), defaults.end()}};
}

class KitUi final : public FaceHost {
public:
    // Members are built in declaration order, so the engine exists before the window drawn with
    // it; a window that cannot connect throws out of here before any message is sent.
    KitUi(const std::string& bundlePath, LV2UI_Write_Function write, LV2UI_Controller controller,
          const HostOffer& offer)
        : writeFunction_(write),
          controller_(controller),
          touch_(offer.touch),
          requestValue_(offer.requestValue),
          engine_(createEngine(bundlePath, nullptr)),
          window_(std::make_unique<KitWindow>(*engine_, *this, offer.window, sampleChoices(*engine_))) {
        // Without URID mapping no atom can be built: files and hits stay off and only float port
        // values flow. Whatever the mapping, a resizable host is then told the window's starting
        // size, scale included.
        if (offer.map != nullptr) {
            hitUrids_.emplace(offer.map);
            files_.emplace(offer.map);
            // The files the voices play now, which the plug-in tells on its
            // notify port.
            send(files_->askForAll());
        }
        // The host learns the size we would like; it may give another.
        if (offer.resize != nullptr) offer.resize->ui_resize(offer.resize->handle, window_->width(), window_->height());
    }

    KitWindow& window() { return *window_; }

    void write(std::uint32_t portIndex, float value) override {
        // A control port takes a bare float, protocol 0.
        writeFunction_(controller_, portIndex, sizeof value, 0, &value);
    }
    void touch(std::uint32_t portIndex, bool grabbed) override {
        if (touch_ != nullptr) touch_->touch(touch_->handle, portIndex, grabbed);
    }
    void chooseFile(int voice, const std::string& path) override {
        if (files_) send(files_->choose(voice, path));
    }
    // True when the host accepted the request or already has its dialog open.
    bool requestFile(int voice) override {
        if (requestValue_ == nullptr || !files_) return false;
        const LV2UI_Request_Value_Status status =
            requestValue_->request(requestValue_->handle, files_->fileKey(voice), 0, nullptr);
        // Busy: the host's dialog is open already.
        return status == LV2UI_REQUEST_VALUE_SUCCESS || status == LV2UI_REQUEST_VALUE_BUSY;
    }

    void portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer) {
        if (buffer == nullptr) return;
        // Format 0 is a control port's float; an atom counts only from the notify port in the
        // event-transfer type, read first as a hit, then as a file report, else dropped.
        if (format == 0) {
            if (size == sizeof(float)) window_->face().portChanged(port, *static_cast<const float*>(buffer));
            return;
        }
        if (port != kNotifyPort || !files_ || format != files_->eventTransfer()) return;
        const auto* atom = static_cast<const LV2_Atom*>(buffer);
        if (const auto hit = readHit(atom, size, *hitUrids_))
            window_->face().hit(hit->drum, hit->velocity, window_->now());
        else if (const auto file = files_->read(atom, size))
            window_->face().fileChanged(file->voice, file->path);
    }

private:
    // An atom to the plug-in's control port, as the host carries events.
    void send(const std::vector<std::uint64_t>& atom) {
        // Reached only after files_ is set, which supplies both the byte count and the event type.
        writeFunction_(controller_, kControlPort, FileMessages::bytes(atom), files_->eventTransfer(), atom.data());
    }

    LV2UI_Write_Function writeFunction_;
    LV2UI_Controller controller_;
    const LV2UI_Touch* touch_;
    const LV2UI_Request_Value* requestValue_;
    std::optional<HitUrids> hitUrids_;
    std::optional<FileMessages> files_;
    // The window's face draws with the engine: the engine goes last.
    std::unique_ptr<zell::Engine> engine_;
    std::unique_ptr<KitWindow> window_;
};

KitUi& ui(LV2UI_Handle handle) { return *static_cast<KitUi*>(handle); }

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                         LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                         const LV2_Feature* const* features) {
    // Refuses any plug-in but this kit and a host with no write function.
    if (pluginUri == nullptr || std::strcmp(pluginUri, kPluginUri) != 0 || write == nullptr) return nullptr;
    // No exception may cross into the host: a failure is a null handle.
    try {
        auto* kit = new KitUi(bundlePath != nullptr ? bundlePath : "", write, controller, readFeatures(features));
        // An X11 UI's widget is its window id cast to a pointer.
        if (widget != nullptr) *widget = reinterpret_cast<LV2UI_Widget>(static_cast<std::uintptr_t>(kit->window().id()));
        return kit;
    } catch (...) {
        return nullptr;
    }
}

// Deleting the KitUi destroys the window before the engine, its members going in reverse order.
void cleanup(LV2UI_Handle handle) { delete &ui(handle); }

void portEvent(LV2UI_Handle handle, std::uint32_t port, std::uint32_t size, std::uint32_t format,
               const void* buffer) {
    ui(handle).portEvent(port, size, format, buffer);
}

// Nonzero tells the host the UI closed: 1 once the user closed a window of our own.
int idle(LV2UI_Handle handle) { return ui(handle).window().idle() ? 0 : 1; }

int show(LV2UI_Handle handle) {
    ui(handle).window().show();
    return 0;
}

int hide(LV2UI_Handle handle) {
    ui(handle).window().hide();
    return 0;
}

int resize(LV2UI_Feature_Handle handle, int width, int height) {
    ui(handle).window().resize(width, height);
    return 0;
}

const LV2UI_Idle_Interface kIdle = {&idle};
const LV2UI_Show_Interface kShow = {&show, &hide};
// resize treats the handle it receives as the UI's own and turns it back into the KitUi.
const LV2UI_Resize kResize = {nullptr, &resize};

const void* extensionData(const char* uri) {
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &kIdle;
    if (std::strcmp(uri, LV2_UI__showInterface) == 0) return &kShow;
    if (std::strcmp(uri, LV2_UI__resize) == 0) return &kResize;
    return nullptr;
}

const LV2UI_Descriptor kDescriptor = {kUiUri, &instantiate, &cleanup, &portEvent, &extensionData};

}  // namespace

}  // namespace korravellin_lv2::ui

// Exported with default visibility; index 0 is the one UI, and any other returns null, ending the
// host's enumeration.
extern "C" __attribute__((visibility("default"))) const LV2UI_Descriptor* lv2ui_descriptor(std::uint32_t index) {
    return index == 0 ? &korravellin_lv2::ui::kDescriptor : nullptr;
}
