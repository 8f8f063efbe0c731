/*
 * Draws the engine's display by recording each frame's canvas calls into one of two CallRecords,
 * taken in turn. It compares the record with the previous frame's to find how many leading calls
 * match. Those matching calls are rasterized once into a cairo image surface, which is reused only
 * while the device-pixel rectangle and the transform stay the same. Each paint shows that image,
 * or plain ground when there is none, and then replays only the calls after it. DisplayLayer owns
 * the surface and destroys it in dropCache.
 */
#include "lv2/ui/display_layer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "display/display.hpp"
#include "host/cairo_canvas.hpp"
#include "lv2/ui/face_paint.hpp"

namespace korravellin_lv2::ui {

// ------------------------------------------------------------ record ----

bool CallRecord::Call::operator==(const Call& other) const {
    // Bit for bit: the same computation gives the same floats.
    return op == other.op && color == other.color && count == other.count &&
           std::memcmp(args.data(), other.args.data(), sizeof args) == 0;
}

// Records are reused on alternate frames; clear() empties both vectors but keeps their capacity.
void CallRecord::start(float time) {
    time_ = time;
    calls_.clear();
    points_.clear();
}

// firstPoint is not part of Call equality, because the same polyline can sit at different offsets
// in two records. Its point data is therefore compared separately. For example, if the first three
// calls match and the fourth differs only in alpha, the result is 3.
std::size_t CallRecord::commonStart(const CallRecord& other) const {
    std::size_t n = 0;
    for (; n < calls_.size() && n < other.calls_.size(); ++n) {
        const Call& a = calls_[n];
        const Call& b = other.calls_[n];
        if (!(a == b)) break;
        // The == test has already matched count, so both point runs have the same length.
        if (a.op == Op::Polyline &&
            std::memcmp(&points_[a.firstPoint], &other.points_[b.firstPoint],
                        2 * static_cast<std::size_t>(a.count) * sizeof(float)) != 0)
            break;
    }
    return n;
}

// `to` is capped at the record's size, and when from >= to nothing is drawn.
void CallRecord::replay(zell::Canvas& target, std::size_t from, std::size_t to) const {
    for (std::size_t i = from; i < to && i < calls_.size(); ++i) {
        const Call& c = calls_[i];
        const auto& a = c.args;
        switch (c.op) {
            case Op::RoundRect: target.strokeRoundRect(c.color, a[0], a[1], a[2], a[3], a[4], a[5], a[6]); break;
            case Op::Line: target.line(c.color, a[0], a[1], a[2], a[3], a[4], a[5]); break;
            case Op::Circle: target.fillCircle(c.color, a[0], a[1], a[2], a[3]); break;
            case Op::Arc: target.strokeArc(c.color, a[0], a[1], a[2], a[3], a[4], a[5], a[6]); break;
            case Op::Polyline: target.polyline(&points_[c.firstPoint], c.count, c.color, a[0], a[1]); break;
        }
    }
}

void CallRecord::strokeRoundRect(std::uint32_t color, float x, float y, float width, float height, float radius,
                                 float lineWidth, float alpha) {
    // The trailing zeros are firstPoint and count. Unused args are set to 0 so that the memcmp in
    // operator== compares only defined values.
    calls_.push_back({Op::RoundRect, color, {x, y, width, height, radius, lineWidth, alpha}, 0, 0});
}

void CallRecord::line(std::uint32_t color, float x0, float y0, float x1, float y1, float lineWidth, float alpha) {
    calls_.push_back({Op::Line, color, {x0, y0, x1, y1, lineWidth, alpha, 0.0f}, 0, 0});
}

void CallRecord::fillCircle(std::uint32_t color, float cx, float cy, float radius, float alpha) {
    calls_.push_back({Op::Circle, color, {cx, cy, radius, alpha, 0.0f, 0.0f, 0.0f}, 0, 0});
}

void CallRecord::strokeArc(std::uint32_t color, float cx, float cy, float radius, float startAngle, float endAngle,
                           float lineWidth, float alpha) {
    calls_.push_back({Op::Arc, color, {cx, cy, radius, startAngle, endAngle, lineWidth, alpha}, 0, 0});
}

void CallRecord::polyline(const float* points, std::int32_t count, std::uint32_t color, float lineWidth,
                          float alpha) {
    // This is the offset of the polyline's first point, taken before appending.
    const auto first = static_cast<std::uint32_t>(points_.size());
    // Null points, or a count of 0 or less, store no points. A negative count is recorded as 0.
    if (points != nullptr && count > 0) points_.insert(points_.end(), points, points + 2 * count);
    calls_.push_back({Op::Polyline, color, {lineWidth, alpha, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, first,
                      points != nullptr ? std::max(count, 0) : 0});
}

// ------------------------------------------------------------- layer ----

DisplayLayer::~DisplayLayer() { dropCache(); }

// Resetting cachedCalls_ makes keptCalls() report 0 and makes the next paint rebuild the image.
void DisplayLayer::dropCache() {
    if (cache_ != nullptr) cairo_surface_destroy(cache_);
    cache_ = nullptr;
    cachedCalls_ = 0;
}

void DisplayLayer::paint(cairo_t* cr, float smoke, float spell, const Rect& display, double zoom,
                         std::uint32_t ground, double now) {
    // frame is overwritten now and last is the previous frame's record. Flipping current_ makes
    // the next paint write into last and compare it against this frame.
    CallRecord& frame = frames_[current_];
    const CallRecord& last = frames_[1 - current_];
    current_ = 1 - current_;
    // The frame's time is what animationTime() returns while drawDisplay runs.
    frame.start(static_cast<float>(now));
    zell::drawDisplay(frame, smoke, spell, 0.0f, 0.0f, static_cast<float>(FaceLayout::kDisplayWidth),
                      static_cast<float>(FaceLayout::kDisplayHeight));

    // The display's rectangle in whole device pixels, and the transform
    // that puts it there: the kept image is valid for these alone.
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    double x0 = display.x, y0 = display.y, x1 = display.right(), y1 = display.bottom();
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    // floor and ceil widen the rectangle to every pixel it touches. For example, device x from
    // 20.3 to 428.3 gives left 20 and width 409.
    const int left = static_cast<int>(std::floor(x0));
    const int top = static_cast<int>(std::floor(y0));
    const int width = static_cast<int>(std::ceil(x1)) - left;
    const int height = static_cast<int>(std::ceil(y1)) - top;
    // The frame is already recorded and current_ already flipped, so the next paint still compares
    // against this record.
    if (width <= 0 || height <= 0) return;

    const std::size_t common = frame.commonStart(last);
    // The matrix is compared bit for bit, so any change in zoom, scroll or window size discards
    // the image.
    const bool placed = cache_ != nullptr && left == cacheX_ && top == cacheY_ && width == cacheWidth_ &&
                        height == cacheHeight_ && std::memcmp(&matrix, &cacheMatrix_, sizeof matrix) == 0;
    // When fewer calls match than the image holds, the image is stale. When more match, the image
    // is kept but not extended, so cachedCalls_ is unchanged.
    if (!placed || common < cachedCalls_) dropCache();
    // The calls that repeated the last frame's are likely to repeat the next.
    if (cache_ == nullptr && common > 0) {
        // RGB24 has no alpha, so the ground is painted opaque before any calls are drawn.
        cache_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        cairo_t* image = cairo_create(cache_);
        setColor(image, ground);
        cairo_paint(image);
        // Image pixel (0,0) corresponds to device pixel (left, top), under the same user transform
        // that cr has.
        cairo_translate(image, -left, -top);
        cairo_transform(image, &matrix);
        drawCalls(image, frame, 0, common, display, zoom);
        cairo_destroy(image);
        cachedCalls_ = common;
        cacheMatrix_ = matrix;
        cacheX_ = left;
        cacheY_ = top;
        cacheWidth_ = width;
        cacheHeight_ = height;
    }

    // Clipped to whole pixels: a stroke that reaches the display's edge (a
    // rosette does) is cut there the same way whether kept or drawn anew.
    cairo_save(cr);
    // The clip is set under the identity matrix so that it is in device pixels.
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, left, top, width, height);
    cairo_clip(cr);
    if (cache_ != nullptr) {
        // With the identity matrix, one image pixel lands on one device pixel.
        cairo_set_source_surface(cr, cache_, left, top);
        cairo_paint(cr);
    } else {
        setColor(cr, ground);
        cairo_paint(cr);
    }
    // The user transform is restored before the remaining calls are replayed.
    cairo_set_matrix(cr, &matrix);
    // Without an image, every call is drawn, starting from 0.
    drawCalls(cr, frame, cache_ != nullptr ? cachedCalls_ : 0, frame.size(), display, zoom);
    cairo_restore(cr);
}

void DisplayLayer::drawCalls(cairo_t* cr, const CallRecord& frame, std::size_t from, std::size_t to,
                             const Rect& display, double zoom) {
    // Display units map to face units through a translation to the display's origin and a scale by
    // zoom. save and restore leave the caller's transform unchanged.
    cairo_save(cr);
    cairo_translate(cr, display.x, display.y);
    cairo_scale(cr, zoom, zoom);
    {
        // The canvas goes out of scope before cairo_restore runs.
        zellhost::CairoContextCanvas canvas(cr);
        frame.replay(canvas, from, to);
    }
    cairo_restore(cr);
}

}  // namespace korravellin_lv2::ui
