// A small LV2 UI host: finds the instrument's UI through lilv, opens its
// library, makes a parent window on the X display and instantiates the UI
// in it with the features hosts offer (parent, resize, touch, URID map,
// options with a scale factor). It keeps what the UI writes and touches,
// calls its idle function, hands it port values and notify events, and
// takes screenshots and sends pointer events through XTest as a user would.
#pragma once

// The LV2 headers first: Xlib defines Bool, a name the atom forge uses.
#include "lv2/lv2_test_host.hpp"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>
#include <cairo.h>
#include <dlfcn.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace uitest {

// ------------------------------------------------------------ display ----

class XDisplay {
public:
    XDisplay() : display_(XOpenDisplay(nullptr)) {}
    ~XDisplay() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    Display* get() const { return display_; }
    explicit operator bool() const { return display_ != nullptr; }

    // How many clients the X server has: a UI that leaves a connection
    // open after cleanup shows here.
    int clients() const {
        int count = 0;
        XResClient* clients = nullptr;
        if (XResQueryClients(display_, &count, &clients) == 0) return -1;
        XFree(clients);
        return count;
    }

    int rootChildren() const {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count);
        if (children != nullptr) XFree(children);
        return static_cast<int>(count);
    }

private:
    Display* display_;
};

// A screenshot: 0x00RRGGBB pixels, row by row.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    static int red(std::uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
    static int green(std::uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
    static int blue(std::uint32_t p) { return static_cast<int>(p & 0xFF); }

    void writePng(const std::string& path) const {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        cairo_surface_flush(surface);
        unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < height; ++y)
            std::memcpy(data + y * stride, &pixels[static_cast<std::size_t>(y) * width], width * sizeof(std::uint32_t));
        cairo_surface_mark_dirty(surface);
        cairo_surface_write_to_png(surface, path.c_str());
        cairo_surface_destroy(surface);
    }
};

// What the X server shows of a window's rectangle.
inline Image capture(Display* display, Window window, int x, int y, int width, int height) {
    XImage* shot = XGetImage(display, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                             AllPlanes, ZPixmap);
    if (shot == nullptr) throw std::runtime_error("XGetImage failed");
    Image image{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            image.pixels[static_cast<std::size_t>(row) * width + column] =
                static_cast<std::uint32_t>(XGetPixel(shot, column, row)) & 0xFFFFFFu;
    XDestroyImage(shot);
    return image;
}

// A window's _NET_WM_ICON: for each icon its width, height and pixels.
inline std::vector<unsigned long> windowIcon(Display* display, Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> icon;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), 0, 1L << 20, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
        // Xlib hands 32-bit items as longs.
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        icon.assign(items, items + count);
    }
    if (data != nullptr) XFree(data);
    return icon;
}

// Calls `step` until `done` holds or `seconds` pass; answers `done`.
inline bool waitFor(const std::function<bool()>& done, const std::function<void()>& step, double seconds = 2.0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (step) step();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// ------------------------------------------------------------- the UI ----

// The instrument's UI as lilv describes it, its library open.
class UiLibrary {
public:
    explicit UiLibrary(lv2test::World& world) {
        const LilvPlugin* plugin = world.plugin();
        LilvUIs* uis = lilv_plugin_get_uis(plugin);
        const LilvNode* x11 = world.uri(LV2_UI__X11UI);
        LILV_FOREACH(uis, i, uis) {
            const LilvUI* ui = lilv_uis_get(uis, i);
            if (!lilv_ui_is_a(ui, x11)) continue;
            uri = lilv_node_as_uri(lilv_ui_get_uri(ui));
            char* binary = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
            char* bundle = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_bundle_uri(ui)), nullptr);
            binaryPath = binary;
            bundlePath = bundle;
            lilv_free(binary);
            lilv_free(bundle);
        }
        lilv_uis_free(uis);
        if (binaryPath.empty()) throw std::runtime_error("the instrument names no X11 UI");
        library_ = dlopen(binaryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library_ == nullptr) throw std::runtime_error(dlerror());
        const auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(library_, "lv2ui_descriptor"));
        if (entry == nullptr) throw std::runtime_error("no lv2ui_descriptor");
        for (std::uint32_t i = 0; (descriptor = entry(i)) != nullptr; ++i)
            if (uri == descriptor->URI) break;
        if (descriptor == nullptr) throw std::runtime_error("the library does not offer " + uri);
    }
    ~UiLibrary() { dlclose(library_); }
    UiLibrary(const UiLibrary&) = delete;
    UiLibrary& operator=(const UiLibrary&) = delete;

    std::string uri;
    std::string binaryPath;
    std::string bundlePath;
    const LV2UI_Descriptor* descriptor = nullptr;

private:
    void* library_ = nullptr;
};

// A map of our own, for a UI opened without an instrument beside it.
class UridMap {
public:
    LV2_URID_Map* get() { return &map_; }

private:
    static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri) {
        auto& uris = static_cast<UridMap*>(handle)->uris_;
        for (std::size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri) return static_cast<LV2_URID>(i + 1);
        uris.emplace_back(uri);
        return static_cast<LV2_URID>(uris.size());
    }
    std::vector<std::string> uris_;
    LV2_URID_Map map_{this, &UridMap::mapUri};
};

struct Written {
    std::uint32_t port;
    float value;
};
// An atom the UI sent, as the host would carry it to the plug-in.
struct SentAtom {
    std::uint32_t port;
    std::vector<std::uint8_t> bytes;
};

// What hosts may offer a UI beyond the parent window and the URID map.
struct UiOffer {
    float scale = 0.0f;  // 0: no scale factor
    bool requestValue = false;
    int parentWidth = 1600;
    int parentHeight = 1000;
};
struct Touched {
    std::uint32_t port;
    bool grabbed;
};

// A patch message about a sample voice's file, as a UI sent it.
struct FilePatch {
    bool get;
    int voice;  // -1: every file
    std::string path;
};
inline std::optional<FilePatch> readFilePatch(const SentAtom& atom, LV2_URID_Map* map) {
    const auto urid = [&](const char* uri) { return map->map(map->handle, uri); };
    const auto* object = reinterpret_cast<const LV2_Atom_Object*>(atom.bytes.data());
    if (atom.bytes.size() < sizeof(LV2_Atom_Object) || object->atom.type != urid(LV2_ATOM__Object)) return std::nullopt;
    const bool get = object->body.otype == urid(LV2_PATCH__Get);
    if (!get && object->body.otype != urid(LV2_PATCH__Set)) return std::nullopt;
    const LV2_Atom* property = nullptr;
    const LV2_Atom* value = nullptr;
    lv2_atom_object_get(object, urid(LV2_PATCH__property), &property, urid(LV2_PATCH__value), &value, 0);
    FilePatch patch{get, -1, ""};
    if (property != nullptr) {
        const LV2_URID key = reinterpret_cast<const LV2_Atom_URID*>(property)->body;
        for (int k = 0; k < 2; ++k)
            if (key == urid(lv2test::kSampleFileUris[k])) patch.voice = k;
        if (patch.voice < 0) return std::nullopt;
    }
    if (!get) {
        if (value == nullptr || value->type != urid(LV2_ATOM__Path)) return std::nullopt;
        patch.path = static_cast<const char*>(LV2_ATOM_BODY_CONST(value));
    }
    return patch;
}

// One UI in a parent window of its own at the top left of the screen.
class UiInstance {
public:
    UiInstance(const UiLibrary& library, Display* display, LV2_URID_Map* map, const UiOffer& offer = {})
        : library_(library), display_(display), map_(map), scale_(offer.scale) {
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0,
                                     static_cast<unsigned>(offer.parentWidth),
                                     static_cast<unsigned>(offer.parentHeight), 0, 0, 0);
        XMapWindow(display, parent);
        XSync(display, False);

        std::vector<const LV2_Feature*> features;
        parentFeature_ = {LV2_UI__parent, reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent))};
        resizeFeature_ = {LV2_UI__resize, &resize_};
        touchFeature_ = {LV2_UI__touch, &touch_};
        mapFeature_ = {LV2_URID__map, map_};
        features = {&parentFeature_, &resizeFeature_, &touchFeature_, &mapFeature_};
        if (scale_ > 0.0f) {
            options_[0] = {LV2_OPTIONS_INSTANCE, 0, map_->map(map_->handle, LV2_UI__scaleFactor), sizeof(float),
                           map_->map(map_->handle, LV2_ATOM__Float), &scale_};
            options_[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
            optionsFeature_ = {LV2_OPTIONS__options, options_};
            features.push_back(&optionsFeature_);
        }
        if (offer.requestValue) {
            requestFeature_ = {LV2_UI__requestValue, &request_};
            features.push_back(&requestFeature_);
        }
        features.push_back(nullptr);

        LV2UI_Widget widget = nullptr;
        handle_ = library.descriptor->instantiate(library.descriptor, lv2test::kUri, library.bundlePath.c_str(),
                                                  &UiInstance::writeCallback, this, &widget, features.data());
        if (handle_ == nullptr) throw std::runtime_error("the UI did not instantiate");
        this->widget = static_cast<Window>(reinterpret_cast<std::uintptr_t>(widget));
        idleInterface_ = static_cast<const LV2UI_Idle_Interface*>(
            library.descriptor->extension_data(LV2_UI__idleInterface));
        if (idleInterface_ == nullptr) throw std::runtime_error("the UI has no idle interface");
    }

    ~UiInstance() {
        if (handle_ != nullptr) library_.descriptor->cleanup(handle_);
        if (parent != 0) XDestroyWindow(display_, parent);
        XSync(display_, False);
    }
    UiInstance(const UiInstance&) = delete;
    UiInstance& operator=(const UiInstance&) = delete;

    // As a host that tears its window down before it cleans the UI up.
    void destroyParent() {
        XDestroyWindow(display_, parent);
        XSync(display_, False);
        parent = 0;
    }

    int idle() { return idleInterface_->idle(handle_); }
    void idleFor(double seconds) {
        waitFor([] { return false; }, [this] { idle(); }, seconds);
    }

    void portEvent(std::uint32_t port, float value) {
        library_.descriptor->port_event(handle_, port, sizeof value, 0, &value);
    }
    void atomEvent(std::uint32_t port, const std::vector<std::uint8_t>& atom) {
        library_.descriptor->port_event(handle_, port, static_cast<std::uint32_t>(atom.size()),
                                        map_->map(map_->handle, LV2_ATOM__eventTransfer), atom.data());
    }

    LV2UI_Handle handle() const { return handle_; }

    // The widget's size as the X server has it.
    std::pair<int, int> widgetSize() const {
        Window root = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        XGetGeometry(display_, widget, &root, &x, &y, &width, &height, &border, &depth);
        return {static_cast<int>(width), static_cast<int>(height)};
    }

    Image screenshot() {
        const auto [width, height] = widgetSize();
        return capture(display_, widget, 0, 0, width, height);
    }

    // ------------------------------------------------- pointer (XTest) ----
    // Window coordinates of the widget; the parent sits at the screen's origin.
    void moveTo(int x, int y) {
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XFlush(display_);
    }
    void button(unsigned int button, bool down) {
        XTestFakeButtonEvent(display_, button, down ? True : False, CurrentTime);
        XFlush(display_);
    }
    void key(KeySym symbol, bool down) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, symbol), down ? True : False, CurrentTime);
        XFlush(display_);
    }
    void click(int x, int y) {
        moveTo(x, y);
        button(1, true);
        button(1, false);
    }
    // Press at (x, y), move to (x, y + dy) in steps, release.
    void drag(int x, int y, int dy) {
        moveTo(x, y);
        button(1, true);
        const int steps = 10;
        for (int i = 1; i <= steps; ++i) {
            moveTo(x, y + dy * i / steps);
            idle();
        }
        button(1, false);
    }
    // Idles until the UI has written `count` values in all, or a while has passed.
    bool settle(std::size_t count) {
        return waitFor([&] { return written.size() >= count; }, [this] { idle(); });
    }
    // The same for the atoms it sends.
    bool settleSent(std::size_t count) {
        return waitFor([&] { return sent.size() >= count; }, [this] { idle(); });
    }

    Window parent = 0;
    Window widget = 0;
    std::vector<Written> written;
    std::vector<SentAtom> sent;
    std::vector<LV2_URID> requested;  // the parameters the UI asked the host to have chosen
    int badWrites = 0;  // writes in any form but one float or one whole atom
    std::vector<Touched> touched;
    std::vector<std::pair<int, int>> requestedSizes;

private:
    static void writeCallback(LV2UI_Controller controller, std::uint32_t port, std::uint32_t size,
                              std::uint32_t protocol, const void* buffer) {
        auto* self = static_cast<UiInstance*>(controller);
        if (protocol == self->map_->map(self->map_->handle, LV2_ATOM__eventTransfer) && size >= sizeof(LV2_Atom) &&
            size == sizeof(LV2_Atom) + static_cast<const LV2_Atom*>(buffer)->size) {
            const auto* bytes = static_cast<const std::uint8_t*>(buffer);
            self->sent.push_back({port, {bytes, bytes + size}});
            return;
        }
        if (protocol != 0 || size != sizeof(float)) {
            ++self->badWrites;
            return;
        }
        self->written.push_back({port, *static_cast<const float*>(buffer)});
    }
    static int resizeCallback(LV2UI_Feature_Handle handle, int width, int height) {
        static_cast<UiInstance*>(handle)->requestedSizes.emplace_back(width, height);
        return 0;
    }
    static void touchCallback(LV2UI_Feature_Handle handle, std::uint32_t port, bool grabbed) {
        static_cast<UiInstance*>(handle)->touched.push_back({port, grabbed});
    }
    static LV2UI_Request_Value_Status requestCallback(LV2UI_Feature_Handle handle, LV2_URID key, LV2_URID,
                                                      const LV2_Feature* const*) {
        static_cast<UiInstance*>(handle)->requested.push_back(key);
        return LV2UI_REQUEST_VALUE_SUCCESS;
    }

    const UiLibrary& library_;
    Display* display_;
    LV2_URID_Map* map_;
    float scale_;
    LV2UI_Handle handle_ = nullptr;
    const LV2UI_Idle_Interface* idleInterface_ = nullptr;
    LV2UI_Resize resize_{this, &UiInstance::resizeCallback};
    LV2UI_Touch touch_{this, &UiInstance::touchCallback};
    LV2UI_Request_Value request_{this, &UiInstance::requestCallback};
    LV2_Options_Option options_[2] = {};
    LV2_Feature parentFeature_{}, resizeFeature_{}, touchFeature_{}, mapFeature_{}, optionsFeature_{},
        requestFeature_{};
};

}  // namespace uitest
