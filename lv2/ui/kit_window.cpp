/*
 * Shows the kit's face in an X window on a connection of its own. The constructor connects, picks
 * the scale and size, and creates the window (a child of the host's, or a top-level one) with its
 * two cairo surfaces; after that the host drives everything through idle(). Each idle call drains
 * the X events, and handle() turns clicks, drags and wheel turns into face units for the face and
 * size changes into new buffers. idle() then asks the face which areas changed; paint() redraws
 * those into back_, an image the size of the window, and present() copies only those parts to the
 * window. Exposures copy from back_ without redrawing, and the buffers are rebuilt on each size
 * change and released before the connection closes.
 */
#include "lv2/ui/kit_window.hpp"

#include <cairo-xcb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "host/cairo_canvas.hpp"
#include "lv2/ui/face_paint.hpp"

namespace korravellin_lv2::ui {

namespace {

// Repaints of the animated display, at most this many a second whatever
// rate the host calls idle at.
constexpr double kFrameRate = 30.0;

// Sizes of the window icon, in pixels.
constexpr int kIconSizes[] = {16, 32, 48, 64};

// WM_SIZE_HINTS: flags, then 17 fields, as the ICCCM lays them out.
enum SizeHintFlags : std::uint32_t {
    // Flag bits for program-specified size, minimum, maximum and base size; fields whose flag is
    // clear are ignored, so the zeros elsewhere in the array carry no meaning.
    kProgramSize = 1u << 3,
    kMinSize = 1u << 4,
    kMaxSize = 1u << 5,
    kBaseSize = 1u << 8,
};
// Indices into the 18 32-bit words of WM_SIZE_HINTS: position, increments, aspect ratios and
// gravity sit at the skipped indices and stay zero; kSizeHintFields is the count, not an index.
enum SizeHintField { kFlags = 0, kWidth = 3, kHeight = 4, kMinWidth = 5, kMinHeight = 6, kMaxWidth = 7,
                     kMaxHeight = 8, kBaseWidth = 15, kBaseHeight = 16, kSizeHintFields = 18 };

// Core X button numbers: a wheel arrives as presses of buttons 4 (up) and 5 (down).
constexpr std::uint8_t kButtonLeft = 1;
constexpr std::uint8_t kWheelUp = 4;
constexpr std::uint8_t kWheelDown = 5;

// Waits for the server's reply; only_if_exists is 0, so the atom is created if absent, and a
// failed request yields XCB_ATOM_NONE instead of an error.
xcb_atom_t intern(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// Searches every depth the screen allows for the visual with this id, which cairo needs to draw on
// the window; null when no depth lists it.
xcb_visualtype_t* findVisual(xcb_screen_t* screen, xcb_visualid_t id) {
    for (auto depth = xcb_screen_allowed_depths_iterator(screen); depth.rem; xcb_depth_next(&depth))
        for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem; xcb_visualtype_next(&visual))
            if (visual.data->visual_id == id) return visual.data;
    return nullptr;
}

// The screen's dots per inch over 96, as the desktop's Xft.dpi resource
// gives them; 1 without one.
double desktopScale(xcb_connection_t* connection, xcb_screen_t* screen) {
    // Reads at most 16384 32-bit units (64 KiB) of the root's RESOURCE_MANAGER string and uses
    // only the first Xft.dpi entry in it.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, screen->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 16384),
        nullptr);
    double scale = 1.0;
    if (reply != nullptr) {
        const std::string resources(static_cast<const char*>(xcb_get_property_value(reply)),
                                    static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        const std::size_t at = resources.find("Xft.dpi:");
        if (at != std::string::npos) {
            // The 8 skips "Xft.dpi:" itself and strtod skips the blanks after it. Example:
            // "Xft.dpi: 144" gives 144 / 96 = 1.5; a missing number parses as 0 and, like any
            // value outside 48 to 480, leaves 1.
            const double dpi = std::strtod(resources.c_str() + at + 8, nullptr);
            if (dpi >= 48.0 && dpi <= 480.0) scale = dpi / 96.0;
        }
        std::free(reply);
    }
    return scale;
}

}  // namespace

// Each atom is interned once here, one round trip to the server apiece.
struct KitWindow::Atoms {
    explicit Atoms(xcb_connection_t* c)
        : protocols(intern(c, "WM_PROTOCOLS")),
          deleteWindow(intern(c, "WM_DELETE_WINDOW")),
          wmState(intern(c, "WM_STATE")),
          netWmIcon(intern(c, "_NET_WM_ICON")),
          netWmName(intern(c, "_NET_WM_NAME")),
          utf8(intern(c, "UTF8_STRING")) {}
    xcb_atom_t protocols, deleteWindow, wmState, netWmIcon, netWmName, utf8;
};

// Set-up is the only part that waits on the server: atom lookups, the dpi read and the checked
// window creation. Each failure disconnects before throwing, since a constructor that throws never
// reaches the destructor.
KitWindow::KitWindow(zell::Engine& engine, FaceHost& host, const Options& options, SampleChoices samples)
    : face_(engine, host, std::move(samples)), start_(std::chrono::steady_clock::now()) {
    int screenNumber = 0;
    connection_ = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection_) != 0) {
        xcb_disconnect(connection_);
        throw std::runtime_error("cannot reach the X display");
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    screen_ = screens.data;
    visual_ = findVisual(screen_, screen_->root_visual);
    if (screen_ == nullptr || visual_ == nullptr) {
        xcb_disconnect(connection_);
        throw std::runtime_error("the X display has no usable screen");
    }
    atoms_ = std::make_unique<Atoms>(connection_);

    // A host scale wins over the desktop's dpi; either is held to 0.5 to 4, and the starting size
    // is the face's size at that scale, so a scale of 2 doubles each side.
    scale_ = options.scale > 0.0 ? options.scale : desktopScale(connection_, screen_);
    scale_ = std::clamp(scale_, 0.5, 4.0);
    width_ = static_cast<int>(std::lround(FaceLayout::kWidth * scale_));
    height_ = static_cast<int>(std::lround(FaceLayout::kHeight * scale_));

    ownWindow_ = options.parent == 0;
    window_ = xcb_generate_id(connection_);
    const Palette palette(engine.theme());
    // The screen's own visual, whatever the parent's: its colour map and a
    // border pixel make that legal under a parent of another depth.
    const std::uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP;
    const std::uint32_t values[] = {
        palette.ground, 0,
        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_BUTTON_PRESS |
            XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_BUTTON_MOTION | XCB_EVENT_MASK_VISIBILITY_CHANGE,
        screen_->default_colormap};
    // xcb_request_check waits for the server, so a bad parent id shows up here as an error instead
    // of as an event later.
    xcb_generic_error_t* error = xcb_request_check(
        connection_, xcb_create_window_checked(connection_, screen_->root_depth, window_,
                                               ownWindow_ ? screen_->root : options.parent, 0, 0,
                                               static_cast<std::uint16_t>(width_), static_cast<std::uint16_t>(height_),
                                               0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, mask, values));
    if (error != nullptr) {
        std::free(error);
        xcb_disconnect(connection_);
        throw std::runtime_error("cannot make a window in the host's");
    }
    // Both kinds of window get hints and icons; an embedded window's icon is only copied upward
    // later, by offerIconToTopLevel.
    setSizeHints();
    setIcons();
    if (ownWindow_) {
        const std::string title = options.title.empty() ? engine.name() : options.title;
        // Written as WM_NAME typed STRING and as _NET_WM_NAME typed UTF8_STRING, so a window
        // manager reading either finds the title.
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(title.size()), title.data());
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, atoms_->netWmName, atoms_->utf8, 8,
                            static_cast<std::uint32_t>(title.size()), title.data());
        // WM_CLASS is instance then class, each ending in a null byte; sizeof counts the array's
        // own terminating null, which ends the second one.
        const char wmClass[] = "korravellin\0Korravellin";
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            sizeof wmClass, wmClass);
        // Listing WM_DELETE_WINDOW makes the close button send a client message, which handle()
        // turns into hiding and setting closed_.
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, atoms_->protocols, XCB_ATOM_ATOM, 32, 1,
                            &atoms_->deleteWindow);
        iconOffered_ = true;  // the icon is our own window's
    } else {
        // An embedded window is mapped at once and shows with the host's; a window of our own
        // stays unmapped until show().
        xcb_map_window(connection_, window_);
    }
    // The flush sends every request above before the host's first idle call.
    createBuffers();
    xcb_flush(connection_);
}

KitWindow::~KitWindow() {
    destroyBuffers();
    // The host may have destroyed its window, and ours with it, already:
    // destroying it again would only earn an error nobody reads.
    if (!windowGone_) xcb_destroy_window(connection_, window_);
    xcb_flush(connection_);
    xcb_disconnect(connection_);
}

double KitWindow::now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void KitWindow::createBuffers() {
    // back_ receives every paint; windowSurface_ only receives copies of back_ in present().
    back_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_);
    windowSurface_ = cairo_xcb_surface_create(connection_, window_, visual_, width_, height_);
    // zoom_ is the largest scale that fits the whole face undistorted, and the offsets centre it.
    // Example: a face of 100 by 50 units in a 300 by 100 window gets zoom min(3, 2) = 2 and
    // offsets 50 and 0.
    zoom_ = std::min(width_ / FaceLayout::kWidth, height_ / FaceLayout::kHeight);
    offsetX_ = 0.5 * (width_ - zoom_ * FaceLayout::kWidth);
    offsetY_ = 0.5 * (height_ - zoom_ * FaceLayout::kHeight);
    // A fresh back_ holds nothing yet, so the next idle repaints the whole window.
    repaintAll_ = true;
}

void KitWindow::destroyBuffers() {
    if (windowSurface_ != nullptr) {
        // cairo keeps a device per connection: it must let go of this one
        // before the connection closes.
        cairo_device_t* device = cairo_device_reference(cairo_surface_get_device(windowSurface_));
        // The extra reference keeps the device alive past the surface's destroy so it can be
        // finished explicitly.
        cairo_surface_finish(windowSurface_);
        cairo_surface_destroy(windowSurface_);
        windowSurface_ = nullptr;
        if (device != nullptr) {
            cairo_device_finish(device);
            cairo_device_destroy(device);
        }
    }
    // Both pointers end null, so a second call, or one before createBuffers, does nothing.
    if (back_ != nullptr) cairo_surface_destroy(back_);
    back_ = nullptr;
}

void KitWindow::setSizeHints() {
    // The limits follow width_ and height_ as they stand when this runs, once in the constructor.
    // Example: a 400 by 200 window allows 240 by 120 up to 800 by 400.
    std::uint32_t hints[kSizeHintFields] = {};
    hints[kFlags] = kProgramSize | kMinSize | kMaxSize | kBaseSize;
    hints[kWidth] = hints[kBaseWidth] = static_cast<std::uint32_t>(width_);
    hints[kHeight] = hints[kBaseHeight] = static_cast<std::uint32_t>(height_);
    hints[kMinWidth] = static_cast<std::uint32_t>(std::lround(width_ * kMinZoom));
    hints[kMinHeight] = static_cast<std::uint32_t>(std::lround(height_ * kMinZoom));
    hints[kMaxWidth] = static_cast<std::uint32_t>(std::lround(width_ * kMaxZoom));
    hints[kMaxHeight] = static_cast<std::uint32_t>(std::lround(height_ * kMaxZoom));
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, kSizeHintFields, hints);
}

// The engine's icon, dim gold on its ground, in the sizes window managers
// and task bars ask for: _NET_WM_ICON's width, height and rows of ARGB.
void KitWindow::setIcons() {
    // Each icon is two size words then size times size pixels: 8 + 256 + 1024 + 2304 + 4096 = 7688
    // words in one property.
    std::vector<std::uint32_t> icons;
    const Palette palette(face_.engine().theme());
    for (const int size : kIconSizes) {
        zellhost::CairoCanvas canvas(size, size);
        canvas.clear(palette.ground);
        // Three quarters of the square, so that the lamp and its wisp fit.
        paintIcon(canvas, palette.bright, 0.5 * size, 0.5 * size, 0.75 * size);
        // Flushing makes cairo's pending drawing visible in the raw data read below, row by row
        // through the stride.
        cairo_surface_flush(canvas.surface());
        const unsigned char* data = cairo_image_surface_get_data(canvas.surface());
        const int stride = cairo_image_surface_get_stride(canvas.surface());
        icons.push_back(static_cast<std::uint32_t>(size));
        icons.push_back(static_cast<std::uint32_t>(size));
        for (int y = 0; y < size; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
            // Opaque: the cleared ground, so premultiplied is plain ARGB.
            for (int x = 0; x < size; ++x) icons.push_back(row[x] | 0xFF000000u);
        }
    }
    // Set on our window either way; offerIconToTopLevel reads it back from the server.
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, atoms_->netWmIcon, XCB_ATOM_CARDINAL, 32,
                        static_cast<std::uint32_t>(icons.size()), icons.data());
}

// Inside a host's window our icon can only show on the host's top-level
// window, and only if the host gave it none. Looked for once, when the
// window is first seen: by then the host has placed it in its own.
void KitWindow::offerIconToTopLevel() {
    // Set first, so the search runs only once even when a failed query ends it early.
    iconOffered_ = true;
    xcb_window_t topLevel = XCB_NONE;
    xcb_window_t managed = XCB_NONE;
    // Walks upward one query_tree round trip per level until the parent is the root; topLevel ends
    // as the outermost window below the root, managed as the highest ancestor carrying WM_STATE.
    for (xcb_window_t at = window_;;) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, at), nullptr);
        if (tree == nullptr) return;
        const xcb_window_t parent = tree->parent;
        const xcb_window_t root = tree->root;
        std::free(tree);
        if (parent == XCB_NONE || parent == root) break;
        at = parent;
        topLevel = at;
        // A window manager marks the application's own window with WM_STATE.
        xcb_get_property_reply_t* state = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, at, atoms_->wmState, XCB_ATOM_ANY, 0, 0), nullptr);
        // A length of 0 fetches only the type, which is NONE where the property is absent.
        if (state != nullptr && state->type != XCB_ATOM_NONE) managed = at;
        std::free(state);
    }
    // The window manager's marked window is preferred; without one, the outermost window below the
    // root.
    const xcb_window_t target = managed != XCB_NONE ? managed : topLevel;
    if (target == XCB_NONE) return;
    xcb_get_property_reply_t* icon = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, target, atoms_->netWmIcon, XCB_ATOM_ANY, 0, 0), nullptr);
    // A failed query counts as having an icon, so an icon is written only where one is known to be
    // missing and never replaces one.
    const bool hasIcon = icon == nullptr || icon->type != XCB_ATOM_NONE;
    std::free(icon);
    if (hasIcon) return;
    // Reads up to 1 << 20 32-bit units of our icon; the value length is in bytes, hence the
    // division by 4.
    xcb_get_property_reply_t* ours = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window_, atoms_->netWmIcon, XCB_ATOM_CARDINAL, 0, 1u << 20),
        nullptr);
    if (ours != nullptr && ours->format == 32)
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, target, atoms_->netWmIcon, XCB_ATOM_CARDINAL, 32,
                            static_cast<std::uint32_t>(xcb_get_property_value_length(ours) / 4),
                            xcb_get_property_value(ours));
    std::free(ours);
}

bool KitWindow::idle() {
    // Once the host's window took ours with it, no request is sent; idle only reports whether the
    // user closed it.
    if (windowGone_) return !closed_;
    // Motion comes in bursts: only the last of a run of moves matters.
    std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> pendingMotion(nullptr, &std::free);
    // xcb_poll_for_event never blocks, so only events already arrived are handled.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
        if ((event->response_type & 0x7F) == XCB_MOTION_NOTIFY) {
            pendingMotion = std::move(owned);
            continue;
        }
        // A held move is delivered before the next other event, so order is kept: a release still
        // follows the drag's last position.
        if (pendingMotion) handle(*pendingMotion);
        pendingMotion.reset();
        handle(*event);
    }
    if (pendingMotion) handle(*pendingMotion);
    // An event in this batch may have destroyed the window; nothing is painted then.
    if (windowGone_) return !closed_;

    const double t = now();
    const bool frameDue = lastFrame_ < 0.0 || t - lastFrame_ >= 1.0 / kFrameRate;
    std::vector<Rect> areas = face_.takeDirty(t, frameDue);
    // lastFrame_ moves only when a frame was due, so due frames are at least 1/30 s (about 33 ms)
    // apart however often idle runs.
    if (frameDue) lastFrame_ = t;
    if (repaintAll_) {
        // The whole window in face units: pixel 0 lies at -offset / zoom and the window spans
        // width / zoom, so the margins beside a centred face are repainted too.
        areas.assign(1, Rect{-offsetX_ / zoom_, -offsetY_ / zoom_, width_ / zoom_, height_ / zoom_});
        repaintAll_ = false;
    }
    paint(areas);
    xcb_flush(connection_);
    return !closed_;
}

void KitWindow::handle(const xcb_generic_event_t& event) {
    // The top bit marks events sent by another client; masking it treats them like the server's
    // own.
    switch (event.response_type & 0x7F) {
        case XCB_EXPOSE: {
            const auto& expose = reinterpret_cast<const xcb_expose_event_t&>(event);
            present(expose.x, expose.y, expose.width, expose.height);
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto& configure = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
            if (configure.window == window_) sized(configure.width, configure.height);
            break;
        }
        case XCB_VISIBILITY_NOTIFY:
            // A window of our own starts with iconOffered_ set, so only an embedded one searches,
            // on its first visibility notice.
            if (!iconOffered_) offerIconToTopLevel();
            break;
        case XCB_DESTROY_NOTIFY:
            // From here on idle returns early and the destructor skips destroying the window.
            if (reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window == window_) windowGone_ = true;
            break;
        case XCB_CLIENT_MESSAGE: {
            const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
            // Hidden rather than destroyed, so show() can bring it back; idle then reports the
            // close to the host.
            if (message.type == atoms_->protocols && message.data.data32[0] == atoms_->deleteWindow) {
                closed_ = true;
                hide();
            }
            break;
        }
        case XCB_BUTTON_PRESS: {
            const auto& press = reinterpret_cast<const xcb_button_press_event_t&>(event);
            // Either Shift or Control sets fine for the face; positions convert through the same
            // zoom and offsets paint uses.
            const bool fine = (press.state & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL)) != 0;
            const double x = faceX(press.event_x);
            const double y = faceY(press.event_y);
            if (press.detail == kButtonLeft) face_.press(x, y, press.time, fine);
            else if (press.detail == kWheelUp) face_.scroll(x, y, 1, fine);
            else if (press.detail == kWheelDown) face_.scroll(x, y, -1, fine);
            break;
        }
        case XCB_MOTION_NOTIFY: {
            const auto& motion = reinterpret_cast<const xcb_motion_notify_event_t&>(event);
            face_.motion(faceX(motion.event_x), faceY(motion.event_y),
                         (motion.state & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL)) != 0);
            break;
        }
        case XCB_BUTTON_RELEASE:
            // Wheel buttons also send releases; only the left button's ends a press.
            if (reinterpret_cast<const xcb_button_release_event_t&>(event).detail == kButtonLeft) face_.release();
            break;
        default:
            break;  // errors included: a request on a window already gone
    }
}

void KitWindow::sized(int width, int height) {
    // Unchanged or empty sizes keep the buffers; any other size rebuilds both surfaces and
    // repaints everything.
    if (width == width_ && height == height_) return;
    if (width < 1 || height < 1) return;
    destroyBuffers();
    width_ = width;
    height_ = height;
    createBuffers();
}

void KitWindow::resize(int width, int height) {
    // The new size reaches the buffers only when the resulting ConfigureNotify arrives in sized().
    if (width < 1 || height < 1 || width > 32767 || height > 32767) return;
    const std::uint32_t size[] = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    xcb_flush(connection_);
}

void KitWindow::show() {
    // An embedded window shows and hides with the host's window, so this does nothing there.
    if (!ownWindow_) return;
    // Clearing closed_ stops idle from reporting the earlier close.
    closed_ = false;
    xcb_map_window(connection_, window_);
    xcb_flush(connection_);
}

void KitWindow::hide() {
    if (!ownWindow_) return;
    xcb_unmap_window(connection_, window_);
    xcb_flush(connection_);
}

void KitWindow::paint(const std::vector<Rect>& faceAreas) {
    if (faceAreas.empty()) return;
    cairo_t* cr = cairo_create(back_);
    const double t = now();
    std::vector<std::array<int, 4>> painted;
    for (const Rect& area : faceAreas) {
        // Whole pixels around the area, so antialiased edges are redrawn too.
        const int x0 = std::max(0, static_cast<int>(std::floor(offsetX_ + area.x * zoom_)) - 1);
        const int y0 = std::max(0, static_cast<int>(std::floor(offsetY_ + area.y * zoom_)) - 1);
        const int x1 = std::min(width_, static_cast<int>(std::ceil(offsetX_ + area.right() * zoom_)) + 1);
        const int y1 = std::min(height_, static_cast<int>(std::ceil(offsetY_ + area.bottom() * zoom_)) + 1);
        if (x1 <= x0 || y1 <= y0) continue;
        cairo_save(cr);
        cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
        cairo_clip(cr);
        // Clip in pixels first, then scale, so the face draws in its own units while the clip
        // stays on whole pixels.
        cairo_translate(cr, offsetX_, offsetY_);
        cairo_scale(cr, zoom_, zoom_);
        // The face gets the clipped pixel box converted back to face units, a little larger than
        // the area asked for, matching all the clip lets through.
        face_.paint(cr, {(x0 - offsetX_) / zoom_, (y0 - offsetY_) / zoom_, (x1 - x0) / zoom_, (y1 - y0) / zoom_}, t);
        cairo_restore(cr);
        painted.push_back({x0, y0, x1 - x0, y1 - y0});
    }
    cairo_destroy(cr);
    cairo_surface_flush(back_);
    // Each part on its own: the display and a knob far below it would
    // otherwise send the whole face for every frame.
    for (const auto& [x, y, w, h] : painted) present(x, y, w, h);
}

void KitWindow::present(int x, int y, int width, int height) {
    // Nothing to copy before the first buffers exist or while they are being rebuilt.
    if (windowSurface_ == nullptr || back_ == nullptr) return;
    cairo_t* cr = cairo_create(windowSurface_);
    // SOURCE replaces the window's pixels with back_'s instead of blending over them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, back_, 0.0, 0.0);
    cairo_rectangle(cr, x, y, width, height);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(windowSurface_);
}

}  // namespace korravellin_lv2::ui
