// The kit's face in an X11 window of its own, on a connection of its own,
// inside the host's window (or on its own where the host gives none).
// XCB rather than Xlib: a failed request comes back as an event the window
// drops, never through the process-wide error handler the host may own.
// Everything runs in the host's UI thread, from instantiate, idle and
// cleanup; nothing waits on the X server but the set-up.
#pragma once

#include <cairo.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lv2/ui/kit_face.hpp"

namespace korravellin_lv2::ui {

class KitWindow {
public:
    // The default size at a scale of 1, and the zoom the face may be given
    // relative to it.
    static constexpr double kMinZoom = 0.6;
    static constexpr double kMaxZoom = 2.0;

    struct Options {
        std::uint32_t parent = 0;  // the host's window; 0: a window of our own
        double scale = 0.0;        // the host's scale factor; 0: from the screen's dpi
        std::string title;         // for a window of our own
    };

    // Throws std::runtime_error when the display cannot be reached.
    KitWindow(zell::Engine& engine, FaceHost& host, const Options& options, SampleChoices samples = {});
    ~KitWindow();
    KitWindow(const KitWindow&) = delete;
    KitWindow& operator=(const KitWindow&) = delete;

    KitFace& face() { return face_; }
    std::uint32_t id() const { return window_; }
    int width() const { return width_; }
    int height() const { return height_; }
    double scale() const { return scale_; }

    // Handles what the X server sent, paints what changed. False once the
    // user has closed a window of our own.
    bool idle();
    // The host asks for another size, in pixels.
    void resize(int width, int height);
    // A window of our own shows and hides on the host's word.
    void show();
    void hide();

    // The face's clock: seconds since the window was made.
    double now() const;

private:
    struct Atoms;

    void createBuffers();
    void destroyBuffers();
    void handle(const xcb_generic_event_t& event);
    void sized(int width, int height);
    void paint(const std::vector<Rect>& faceAreas);
    void present(int x, int y, int width, int height);
    void setSizeHints();
    void setIcons();
    void offerIconToTopLevel();
    // From window pixels to face units.
    double faceX(double x) const { return (x - offsetX_) / zoom_; }
    double faceY(double y) const { return (y - offsetY_) / zoom_; }

    KitFace face_;
    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    xcb_visualtype_t* visual_ = nullptr;
    std::uint32_t window_ = 0;
    bool ownWindow_ = false;  // top-level, no host parent
    bool windowGone_ = false;  // destroyed with the host's window
    bool closed_ = false;
    bool iconOffered_ = false;
    std::unique_ptr<Atoms> atoms_;

    double scale_ = 1.0;
    int width_ = 0;
    int height_ = 0;
    double zoom_ = 1.0;
    double offsetX_ = 0.0;
    double offsetY_ = 0.0;

    cairo_surface_t* back_ = nullptr;    // the whole face, painted in parts
    cairo_surface_t* windowSurface_ = nullptr;  // the window itself
    std::vector<Rect> exposed_;          // window pixels to copy from back_ again
    bool repaintAll_ = true;
    double lastFrame_ = -1.0;

    std::chrono::steady_clock::time_point start_;
};

}  // namespace korravellin_lv2::ui
