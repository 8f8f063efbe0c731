// A zell::Canvas on a cairo image surface, and the two renderings the
// development host offers: the engine's display and its icon as PNG files.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>

#include "plugin/zell_api.hpp"

namespace zellhost {

// The six canvas operations on a cairo context the caller owns, in the
// context's own transform and clip, so a window can draw the engine's
// picture at any scale. Colour words are 0x00RRGGBB, opacities run from 0
// to 1, strokes are anti-aliased with round caps and joins. Arcs run from
// the start angle towards +y: 0 to 2π is a full circle, a longer span draws
// it once, an end before the start is moved forward by whole turns. A call
// with a non-finite value, a coordinate, size or width beyond ±kMaxExtent, a
// line width of 0 or less, a circle or arc of radius 0 or less, or fewer
// than two polyline points draws nothing. A rectangle of negative size is
// the same rectangle measured the other way; its corner radius is limited to
// half its shorter side (0 or less: square corners). The context's state is
// saved when the canvas is made and restored when it goes.
class CairoContextCanvas : public zell::Canvas {
public:
    // Largest coordinate, size, radius or line width the canvas draws: well
    // inside cairo's 24.8 fixed-point range.
    static constexpr double kMaxExtent = 1.0e6;

    explicit CairoContextCanvas(cairo_t* context);
    ~CairoContextCanvas();
    CairoContextCanvas(const CairoContextCanvas&) = delete;
    CairoContextCanvas& operator=(const CairoContextCanvas&) = delete;

    // The clock animationTime answers, in seconds; the host advances it.
    void setAnimationTime(float seconds) { time_ = seconds; }

    // -------------------------------------------------- zell::Canvas ----
    void strokeRoundRect(std::uint32_t color, float x, float y, float width, float height,
                         float radius, float lineWidth, float alpha) override;
    void line(std::uint32_t color, float x0, float y0, float x1, float y1, float lineWidth,
              float alpha) override;
    void fillCircle(std::uint32_t color, float cx, float cy, float radius, float alpha) override;
    void strokeArc(std::uint32_t color, float cx, float cy, float radius, float startAngle,
                   float endAngle, float lineWidth, float alpha) override;
    void polyline(const float* points, std::int32_t count, std::uint32_t color, float lineWidth,
                  float alpha) override;
    float animationTime() override { return time_; }

protected:
    cairo_t* context() { return cr_; }

private:
    void setSource(std::uint32_t color, float alpha);
    void strokeWith(float lineWidth);

    cairo_t* cr_;
    float time_ = 0.0f;
};

namespace detail {
// The image surface and context a CairoCanvas draws on, made before the
// canvas operations that use them.
struct OwnedImage {
    OwnedImage(int width, int height, double scale);
    ~OwnedImage();
    OwnedImage(const OwnedImage&) = delete;
    OwnedImage& operator=(const OwnedImage&) = delete;
    int pixelWidth, pixelHeight;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
};
}  // namespace detail

// The canvas operations on a transparent ARGB32 image surface of its own.
class CairoCanvas final : private detail::OwnedImage, public CairoContextCanvas {
public:
    // Largest surface side: cairo's own limit is 32767.
    static constexpr int kMaxSide = 16384;

    // A transparent surface of width × height canvas units, each `scale`
    // pixels wide (so width × scale pixels, rounded). Throws
    // std::runtime_error unless the picture's sides lie in 1 … kMaxSide.
    CairoCanvas(int width, int height, double scale = 1.0);

    // Paints the whole surface opaque in one colour word.
    void clear(std::uint32_t color);
    // Writes the surface as a PNG file; throws std::runtime_error on failure.
    void writePng(const std::string& path);

    int width() const { return pixelWidth; }  // of the picture, in pixels
    int height() const { return pixelHeight; }
    cairo_surface_t* surface() { return OwnedImage::surface; }
};

// Renders the engine's display in a width × height rectangle (the whole
// image), each canvas unit `scale` pixels wide, on the engine's theme
// background (theme().colors[0]), with the canvas clock at `time` seconds
// and the global knobs as given, and writes it to `path` as a PNG. Throws
// std::runtime_error on a bad size or a failed write.
void renderDisplayPng(zell::Engine& engine, const std::string& path, int width, int height,
                      float time, const zell::GlobalKnobValues& globals, double scale = 1.0);
// The same with every global knob 0 but SMOKE and SPELL (all draw reads).
void renderDisplayPng(zell::Engine& engine, const std::string& path, int width, int height,
                      float time, float smoke, float spell);

// Renders the engine's icon in `color` (0x00RRGGBB) centred in a square
// image of size × size pixels on the theme background, the icon's own size
// being three quarters of the image so that the lamp and its wisp fit, with
// the canvas clock at `time`, each canvas unit `scale` pixels wide, and
// writes it to `path` as a PNG. Throws std::runtime_error on a bad size or
// a failed write.
void renderIconPng(zell::Engine& engine, const std::string& path, int size, std::uint32_t color,
                   float time, double scale = 1.0);

}  // namespace zellhost
