// The development host's canvas: the zell drawing operations on cairo.
#include "host/cairo_canvas.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <stdexcept>

namespace zellhost {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Every value finite and no further from zero than the canvas draws.
bool drawable(std::initializer_list<float> values) {
    // Each value is widened to double before the comparison with kMaxExtent, and a NaN or infinity
    // fails isfinite first. Callers return without drawing when any one value fails, so a single
    // bad coordinate drops the whole shape.
    return std::all_of(values.begin(), values.end(), [](float v) {
        return std::isfinite(v) && std::fabs(static_cast<double>(v)) <= CairoContextCanvas::kMaxExtent;
    });
}

// Takes the byte at the given shift and scales it to 0 … 1. For example, 0x00FF8000 at shift 8
// gives 0x80 = 128, and 128/255 ≈ 0.502. Callers use shifts 16, 8 and 0, so the top byte is never
// read.
double channel(std::uint32_t color, int shift) {
    return static_cast<double>((color >> shift) & 0xFFu) / 255.0;
}

std::string sizeText(int width, int height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

namespace detail {

// The pixel sizes are rounded in the initializers before anything is checked. For example, 100 at
// scale 1.5 gives 150. A tiny scale can round a side to 0, which the check then rejects, and
// !(scale > 0.0) also rejects a NaN scale.
OwnedImage::OwnedImage(int width, int height, double scale)
    : pixelWidth(static_cast<int>(std::lround(width * scale))),
      pixelHeight(static_cast<int>(std::lround(height * scale))) {
    if (!(scale > 0.0) || width < 1 || height < 1 || pixelWidth < 1 || pixelHeight < 1 ||
        pixelWidth > CairoCanvas::kMaxSide || pixelHeight > CairoCanvas::kMaxSide) {
        throw std::runtime_error("canvas size " + sizeText(pixelWidth, pixelHeight) + " is outside 1 … " +
                                 std::to_string(CairoCanvas::kMaxSide) + " pixels");
    }
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight);
    cr = cairo_create(surface);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        // The status text is taken while the context still exists, because both objects are
        // destroyed before the throw.
        const std::string reason = cairo_status_to_string(cairo_status(cr));
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        throw std::runtime_error("cannot create a " + sizeText(pixelWidth, pixelHeight) +
                                 " canvas: " + reason);
    }
    // From here on, drawing coordinates are in width × height units, and cairo maps them onto the
    // pixelWidth × pixelHeight grid.
    cairo_scale(cr, scale, scale);
}

// The context is destroyed before the surface it draws on.
OwnedImage::~OwnedImage() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

}  // namespace detail

// This save is paired with the restore in the destructor. The round caps and joins and the
// antialias setting therefore hold only for this canvas's lifetime, and the caller gets its
// context state back afterwards.
CairoContextCanvas::CairoContextCanvas(cairo_t* context) : cr_(context) {
    cairo_save(cr_);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_GOOD);
}

CairoContextCanvas::~CairoContextCanvas() { cairo_restore(cr_); }

// OwnedImage must be constructed first so that its cr exists when it is handed over. Teardown runs
// in reverse, so the restore happens before the context is destroyed.
CairoCanvas::CairoCanvas(int width, int height, double scale)
    : OwnedImage(width, height, scale), CairoContextCanvas(OwnedImage::cr) {}

void CairoCanvas::clear(std::uint32_t color) {
    cairo_t* cr = context();
    cairo_save(cr);
    // SOURCE replaces pixels instead of blending with them, so the canvas becomes exactly the
    // opaque colour. The surrounding save/restore keeps the default operator for later draws.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr, channel(color, 16), channel(color, 8), channel(color, 0));
    cairo_paint(cr);
    cairo_restore(cr);
}

void CairoCanvas::writePng(const std::string& path) {
    cairo_t* cr = context();
    // Cairo keeps the first drawing error in the context, so a failure anywhere earlier in the
    // drawing is reported here rather than silently giving a blank PNG.
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error("cannot write " + path + ": drawing failed: " +
                                 cairo_status_to_string(cairo_status(cr)));
    }
    cairo_surface_flush(surface());
    const cairo_status_t status = cairo_surface_write_to_png(surface(), path.c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error("cannot write PNG file " + path + ": " +
                                 cairo_status_to_string(status));
    }
}

void CairoContextCanvas::setSource(std::uint32_t color, float alpha) {
    cairo_set_source_rgba(cr_, channel(color, 16), channel(color, 8), channel(color, 0),
                          std::clamp(static_cast<double>(alpha), 0.0, 1.0));
}

void CairoContextCanvas::strokeWith(float lineWidth) {
    cairo_set_line_width(cr_, lineWidth);
    cairo_stroke(cr_);
}

void CairoContextCanvas::strokeRoundRect(std::uint32_t color, float x, float y, float width,
                                  float height, float radius, float lineWidth, float alpha) {
    if (!drawable({x, y, width, height, radius, lineWidth, alpha}) || lineWidth <= 0.0f) {
        return;
    }
    double left = x;
    double top = y;
    double w = width;
    double h = height;
    // A negative size is flipped around its edge. For example, x = 10 and width = −4 become left =
    // 6 and w = 4.
    if (w < 0.0) {
        left += w;
        w = -w;
    }
    if (h < 0.0) {
        top += h;
        h = -h;
    }
    // The radius is limited to half the shorter side. For example, with w = 4, h = 10 and radius
    // 3, r becomes 2, so the opposite corner arcs meet without overlapping.
    const double r = std::clamp(static_cast<double>(radius), 0.0, 0.5 * std::min(w, h));

    cairo_new_path(cr_);
    if (r > 0.0) {
        cairo_new_sub_path(cr_);
        // The corners are traced clockwise on screen, where y grows downward, starting at the top
        // right. cairo_arc joins each arc to the previous one with a straight segment, and those
        // segments form the four edges.
        cairo_arc(cr_, left + w - r, top + r, r, -0.5 * kPi, 0.0);
        cairo_arc(cr_, left + w - r, top + h - r, r, 0.0, 0.5 * kPi);
        cairo_arc(cr_, left + r, top + h - r, r, 0.5 * kPi, kPi);
        cairo_arc(cr_, left + r, top + r, r, kPi, 1.5 * kPi);
        cairo_close_path(cr_);
    } else {
        cairo_rectangle(cr_, left, top, w, h);
    }
    setSource(color, alpha);
    strokeWith(lineWidth);
}

void CairoContextCanvas::line(std::uint32_t color, float x0, float y0, float x1, float y1,
                       float lineWidth, float alpha) {
    if (!drawable({x0, y0, x1, y1, lineWidth, alpha}) || lineWidth <= 0.0f) {
        return;
    }
    cairo_new_path(cr_);
    cairo_move_to(cr_, x0, y0);
    cairo_line_to(cr_, x1, y1);
    setSource(color, alpha);
    strokeWith(lineWidth);
}

void CairoContextCanvas::fillCircle(std::uint32_t color, float cx, float cy, float radius,
                             float alpha) {
    if (!drawable({cx, cy, radius, alpha}) || radius <= 0.0f) {
        return;
    }
    cairo_new_path(cr_);
    cairo_arc(cr_, cx, cy, radius, 0.0, 2.0 * kPi);
    cairo_close_path(cr_);
    setSource(color, alpha);
    cairo_fill(cr_);
}

void CairoContextCanvas::strokeArc(std::uint32_t color, float cx, float cy, float radius,
                            float startAngle, float endAngle, float lineWidth, float alpha) {
    if (!drawable({cx, cy, radius, lineWidth, alpha}) || !std::isfinite(startAngle) ||
        !std::isfinite(endAngle) || radius <= 0.0f || lineWidth <= 0.0f) {
        return;
    }
    // An end before the start is wrapped forward by whole turns, a span of
    // more than one turn is one full circle, and the start is reduced to one
    // turn so that a huge angle keeps the span it was given.
    constexpr double kTurn = 2.0 * kPi;
    // For example, start 0 and end −π/2 give fmod −π/2, which becomes 3π/2 after adding a turn. An
    // end of 7 gives a span capped at 2π. A start of 100 is reduced to about 5.75 while keeping
    // its span.
    double span = static_cast<double>(endAngle) - static_cast<double>(startAngle);
    if (span < 0.0) {
        span = std::fmod(span, kTurn);
        if (span < 0.0) span += kTurn;
    }
    span = std::min(span, kTurn);
    const double start = std::fmod(static_cast<double>(startAngle), kTurn);
    cairo_new_path(cr_);
    cairo_arc(cr_, cx, cy, radius, start, start + span);
    setSource(color, alpha);
    strokeWith(lineWidth);
}

void CairoContextCanvas::polyline(const float* points, std::int32_t count, std::uint32_t color,
                           float lineWidth, float alpha) {
    // A single point draws nothing, so fewer than two points returns early.
    if (points == nullptr || count < 2 || !drawable({lineWidth, alpha}) || lineWidth <= 0.0f) {
        return;
    }
    // 2·count is computed in 64 bits so that it cannot overflow. Every coordinate is checked
    // before the path is begun, so an invalid point never leaves a partial line drawn.
    const std::int64_t values = 2 * static_cast<std::int64_t>(count);
    for (std::int64_t i = 0; i < values; ++i) {
        if (!drawable({points[i]})) {
            return;
        }
    }
    cairo_new_path(cr_);
    cairo_move_to(cr_, points[0], points[1]);
    for (std::int32_t i = 1; i < count; ++i) {
        cairo_line_to(cr_, points[2 * i], points[2 * i + 1]);
    }
    setSource(color, alpha);
    strokeWith(lineWidth);
}

void renderDisplayPng(zell::Engine& engine, const std::string& path, int width, int height,
                      float time, const zell::GlobalKnobValues& globals, double scale) {
    // A size the canvas cannot hold throws before the engine is touched. A failed PNG write also
    // throws, from writePng.
    CairoCanvas canvas(width, height, scale);
    canvas.clear(engine.theme().colors[0]);
    canvas.setAnimationTime(time);
    engine.draw(&canvas, &globals, 0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
    canvas.writePng(path);
}

void renderDisplayPng(zell::Engine& engine, const std::string& path, int width, int height,
                      float time, float smoke, float spell) {
    // Every other global knob is left zeroed by the value-initialization, and the scale falls to
    // the other overload's default.
    zell::GlobalKnobValues globals{};
    globals.values[zell::kSmoke] = smoke;
    globals.values[zell::kSpell] = spell;
    renderDisplayPng(engine, path, width, height, time, globals);
}

void renderIconPng(zell::Engine& engine, const std::string& path, int size, std::uint32_t color,
                   float time, double scale) {
    CairoCanvas canvas(size, size, scale);
    canvas.clear(engine.theme().colors[0]);
    canvas.setAnimationTime(time);
    // The icon of size s spans about 1.23·s across and 0.82·s down, centred
    // 0.043·s left of and 0.04·s above its anchor point.
    const float side = static_cast<float>(size);
    // For example, with size 64, s = 48. The icon then spans about 59 × 39 pixels, and its anchor
    // moves to about (34.06, 33.92), which centres it in the 64 × 64 image.
    const float s = 0.75f * side;
    engine.drawIcon(&canvas, color, 0.5f * side + 0.043f * s, 0.5f * side + 0.04f * s, s);
    canvas.writePng(path);
}

}  // namespace zellhost
