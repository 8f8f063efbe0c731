// The engine's display on the face, drawn every frame without redrawing
// what did not change. The engine paints a fixed carpet, frame and lamp and
// then the smoke, which moves with the clock: each frame's canvas calls are
// recorded, the calls that repeat the last frame's from the start are kept
// as an image, and only the rest are drawn again. What reaches the screen is
// the same, pixel for pixel, as drawing every call every time.
#pragma once

#include <cairo.h>

#include <array>
#include <cstdint>
#include <vector>

#include "lv2/ui/face_layout.hpp"
#include "plugin/zell_api.hpp"

namespace korravellin_lv2::ui {

// A canvas that keeps every call of one picture, to replay and compare.
class CallRecord final : public zell::Canvas {
public:
    void start(float time);
    std::size_t size() const { return calls_.size(); }
    // How many calls from the first two records have in common.
    std::size_t commonStart(const CallRecord& other) const;
    // Draws calls [from, to) on another canvas.
    void replay(zell::Canvas& target, std::size_t from, std::size_t to) const;

    void strokeRoundRect(std::uint32_t color, float x, float y, float width, float height, float radius,
                         float lineWidth, float alpha) override;
    void line(std::uint32_t color, float x0, float y0, float x1, float y1, float lineWidth, float alpha) override;
    void fillCircle(std::uint32_t color, float cx, float cy, float radius, float alpha) override;
    void strokeArc(std::uint32_t color, float cx, float cy, float radius, float startAngle, float endAngle,
                   float lineWidth, float alpha) override;
    void polyline(const float* points, std::int32_t count, std::uint32_t color, float lineWidth,
                  float alpha) override;
    float animationTime() override { return time_; }

private:
    enum class Op : std::uint8_t { RoundRect, Line, Circle, Arc, Polyline };
    struct Call {
        Op op;
        std::uint32_t color;
        std::array<float, 7> args;  // the float parameters in order, unused ones 0
        std::uint32_t firstPoint;   // a polyline's points in points_
        std::int32_t count;
        bool operator==(const Call& other) const;
    };

    float time_ = 0.0f;
    std::vector<Call> calls_;
    std::vector<float> points_;
};

class DisplayLayer {
public:
    DisplayLayer() = default;
    ~DisplayLayer();
    DisplayLayer(const DisplayLayer&) = delete;
    DisplayLayer& operator=(const DisplayLayer&) = delete;

    // Paints the engine's display with these SMOKE and SPELL values into
    // `display` (face units, in cr's transform) at `zoom` face units per
    // display unit, on `ground`, clipped to the whole device pixels the
    // rectangle touches.
    void paint(cairo_t* cr, float smoke, float spell, const Rect& display, double zoom, std::uint32_t ground,
               double now);
    // How many of the last frame's calls came from the kept image.
    std::size_t keptCalls() const { return cache_ != nullptr ? cachedCalls_ : 0; }

private:
    void dropCache();
    // Calls [from, to) of a frame, in the display's place.
    static void drawCalls(cairo_t* cr, const CallRecord& frame, std::size_t from, std::size_t to,
                          const Rect& display, double zoom);

    CallRecord frames_[2];
    int current_ = 0;
    // The first cachedCalls_ calls of the frames, drawn on the ground, at
    // the device pixels (cacheX_, cacheY_) under the transform cacheMatrix_.
    cairo_surface_t* cache_ = nullptr;
    std::size_t cachedCalls_ = 0;
    cairo_matrix_t cacheMatrix_{};
    int cacheX_ = 0, cacheY_ = 0, cacheWidth_ = 0, cacheHeight_ = 0;
};

}  // namespace korravellin_lv2::ui
