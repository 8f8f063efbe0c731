/*
 * Cairo painting helpers for the face. Colors are 0xRRGGBB values, split into 0–1 channels for
 * cairo. A Palette takes five colors from the engine's theme, and the ink comes from the engine's
 * drawing color. paintPanel, paintKnob and paintStepper each wrap their work in cairo_save and
 * cairo_restore. roundRect only adds a path, and showText leaves its font face and size set on cr.
 * paintIcon draws through a zell::Canvas rather than cairo directly.
 */
#include "lv2/ui/face_paint.hpp"

#include <algorithm>
#include <cmath>

#include "display/display.hpp"

namespace korravellin_lv2::ui {

namespace {

constexpr double kPi = 3.14159265358979323846;
// A knob turns through 270°, from lower left to lower right.
constexpr double kKnobStart = 0.75 * kPi;
// The sweep ends at 2.25π, which is 45° below the right horizontal, because cairo's y axis points
// down.
constexpr double kKnobSweep = 1.5 * kPi;
constexpr const char* kFontFamily = "DejaVu Sans";

// For example, 0x336699 with shift 8 gives 0x66, which is 102, and 102/255 is 0.4.
double channel(std::uint32_t color, int shift) { return static_cast<double>((color >> shift) & 0xFFu) / 255.0; }

}  // namespace

Palette::Palette(const zell::Theme& theme)
    : ground(theme.colors[0]),
      panel(theme.colors[1]),
      bright(theme.colors[2]),
      dim(theme.colors[3]),
      dark(theme.colors[4]),
      ink(zell::kDrawingColor) {}

// Only the low 24 bits of color are used.
void setColor(cairo_t* cr, std::uint32_t color, double alpha) {
    cairo_set_source_rgba(cr, channel(color, 16), channel(color, 8), channel(color, 0), alpha);
}

// Each channel is interpolated linearly with t clamped to [0, 1], and the top byte of the result
// is 0. For example, mix(0x000000, 0xFFFFFF, 0.5) gives 127.5, which lround turns into 128, so
// 0x808080.
std::uint32_t mix(std::uint32_t a, std::uint32_t b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    std::uint32_t out = 0;
    for (const int shift : {0, 8, 16}) {
        const double value = (1.0 - t) * channel(a, shift) + t * channel(b, shift);
        out |= static_cast<std::uint32_t>(std::lround(value * 255.0)) << shift;
    }
    return out;
}

// Clamping the radius to half the shorter side keeps opposite corners from overlapping. The new
// sub-path starts at the top-right corner and runs clockwise, without joining any current point.
void roundRect(cairo_t* cr, const Rect& r, double radius) {
    radius = std::min({radius, 0.5 * r.w, 0.5 * r.h});
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.right() - radius, r.y + radius, radius, -0.5 * kPi, 0.0);
    cairo_arc(cr, r.right() - radius, r.bottom() - radius, radius, 0.0, 0.5 * kPi);
    cairo_arc(cr, r.x + radius, r.bottom() - radius, radius, 0.5 * kPi, kPi);
    cairo_arc(cr, r.x + radius, r.y + radius, radius, kPi, 1.5 * kPi);
    cairo_close_path(cr);
}

// edge only raises the border's alpha: 0 gives 0.22 and 1 gives 0.72.
void paintPanel(cairo_t* cr, const Palette& palette, const Rect& area, double radius, double edge) {
    cairo_save(cr);
    cairo_new_path(cr);
    roundRect(cr, area, radius);
    // The vertical gradient goes from slightly lighter than panel at the top, through panel at
    // 35%, to darker at the bottom.
    const std::uint32_t top = mix(palette.panel, palette.bright, 0.035);
    const std::uint32_t bottom = mix(palette.panel, palette.dark, 0.3);
    cairo_pattern_t* light = cairo_pattern_create_linear(0.0, area.y, 0.0, area.bottom());
    cairo_pattern_add_color_stop_rgb(light, 0.0, channel(top, 16), channel(top, 8), channel(top, 0));
    cairo_pattern_add_color_stop_rgb(light, 0.35, channel(palette.panel, 16), channel(palette.panel, 8),
                                     channel(palette.panel, 0));
    cairo_pattern_add_color_stop_rgb(light, 1.0, channel(bottom, 16), channel(bottom, 8), channel(bottom, 0));
    cairo_set_source(cr, light);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(light);
    cairo_set_line_width(cr, 1.0);
    setColor(cr, palette.dim, 0.22 + 0.5 * edge);
    cairo_stroke(cr);
    // A thin light along the top edge, as on a milled plate.
    cairo_new_path(cr);
    // The highlight stops short by radius at each end so it stays on the straight part of the top
    // edge.
    cairo_move_to(cr, area.x + radius, area.y + 1.5);
    cairo_line_to(cr, area.right() - radius, area.y + 1.5);
    setColor(cr, palette.bright, 0.07);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Returns the width drawn. Empty text returns 0 before the font is touched.
double showText(cairo_t* cr, const std::string& text, double x, double baseline, const TextStyle& style,
                Align align, double maxWidth) {
    if (text.empty()) return 0.0;
    cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL,
                           style.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    double size = style.size;
    double tracking = style.tracking;
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    double width = 0.0;
    // There are at most two passes; after the second the loop ends whatever the width is.
    for (int attempt = 0; attempt < 2; ++attempt) {
        cairo_set_font_size(cr, size);
        // This frees the glyphs from the previous pass.
        if (glyphs != nullptr) cairo_glyph_free(glyphs);
        glyphs = nullptr;
        count = 0;
        if (cairo_scaled_font_text_to_glyphs(cairo_get_scaled_font(cr), 0.0, 0.0, text.data(),
                                             static_cast<int>(text.size()), &glyphs, &count, nullptr,
                                             nullptr, nullptr) != CAIRO_STATUS_SUCCESS)
            return 0.0;
        // Glyph i shifts right by i × tracking, and the measured advance includes these shifts.
        for (int i = 0; i < count; ++i) glyphs[i].x += i * tracking;
        cairo_text_extents_t extents;
        cairo_glyph_extents(cr, glyphs, count, &extents);
        width = extents.x_advance;
        // The width <= 0 test also stops the division below from dividing by zero.
        if (width <= maxWidth || width <= 0.0) break;
        // Too wide: the same text, smaller, once.
        size *= maxWidth / width;
        tracking *= maxWidth / width;
    }
    // Center puts the midpoint of the measured width at x, and Right puts its end there.
    const double left = align == Align::Left ? x : align == Align::Center ? x - 0.5 * width : x - width;
    for (int i = 0; i < count; ++i) {
        glyphs[i].x += left;
        glyphs[i].y += baseline;
    }
    cairo_show_glyphs(cr, glyphs, count);
    cairo_glyph_free(glyphs);
    return width;
}

// With centred set, the lit arc starts straight up, at 1.5π, so values below 0.5 light the arc
// counter-clockwise toward the left.
void paintKnob(cairo_t* cr, const Palette& palette, const Rect& body, double value, bool centred, bool large) {
    value = std::clamp(value, 0.0, 1.0);
    const double cx = body.centerX();
    const double cy = body.centerY();
    // For a large body 48 wide: ring is 22, cap is 15.5 and the track is 3.2 wide.
    const double ring = 0.5 * body.w - (large ? 2.0 : 1.5);
    const double ringWidth = large ? 3.2 : 2.4;
    const double cap = ring - (large ? 6.5 : 4.5);
    // For example, a value of 0.5 gives 0.75π + 0.75π, which is 1.5π, so the pointer points
    // straight up.
    const double angle = kKnobStart + value * kKnobSweep;

    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);

    // The scale: a dim track through the whole sweep, lit up to the value.
    cairo_set_line_width(cr, ringWidth);
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, ring, kKnobStart, kKnobStart + kKnobSweep);
    setColor(cr, palette.dark, 0.9);
    cairo_stroke(cr);
    const double from = centred ? 1.5 * kPi : kKnobStart;
    cairo_new_path(cr);
    // cairo_arc always runs clockwise, so a value left of centre needs the negative arc to avoid
    // drawing the long way round.
    if (angle >= from) cairo_arc(cr, cx, cy, ring, from, angle);
    else cairo_arc_negative(cr, cx, cy, ring, from, angle);
    setColor(cr, palette.ink, 0.95);
    cairo_stroke(cr);

    // The cap: a dome lit from above, a shadow under it and a thin rim.
    cairo_new_path(cr);
    // The shadow is the cap's disc shifted down, drawn before the dome covers all but its lower
    // edge.
    cairo_arc(cr, cx, cy + (large ? 1.6 : 1.1), cap, 0.0, 2.0 * kPi);
    setColor(cr, 0x000000u, 0.45);
    cairo_fill(cr);
    cairo_pattern_t* dome = cairo_pattern_create_linear(cx, cy - cap, cx, cy + cap);
    const std::uint32_t top = mix(palette.panel, palette.dim, 0.22);
    cairo_pattern_add_color_stop_rgb(dome, 0.0, channel(top, 16), channel(top, 8), channel(top, 0));
    cairo_pattern_add_color_stop_rgb(dome, 1.0, channel(palette.dark, 16), channel(palette.dark, 8),
                                     channel(palette.dark, 0));
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, cap, 0.0, 2.0 * kPi);
    cairo_set_source(cr, dome);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(dome);
    cairo_set_line_width(cr, 1.0);
    setColor(cr, palette.dim, 0.4);
    cairo_stroke(cr);

    // The pointer.
    cairo_set_line_width(cr, large ? 2.6 : 2.0);
    cairo_new_path(cr);
    // The pointer runs from 30% to 88% of the cap's radius along the value's angle.
    cairo_move_to(cr, cx + 0.3 * cap * std::cos(angle), cy + 0.3 * cap * std::sin(angle));
    cairo_line_to(cr, cx + 0.88 * cap * std::cos(angle), cy + 0.88 * cap * std::sin(angle));
    setColor(cr, palette.bright);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void paintIcon(zell::Canvas& canvas, std::uint32_t color, double cx, double cy, double size) {
    zell::drawIcon(canvas, color, static_cast<float>(cx + 0.043 * size), static_cast<float>(cy + 0.04 * size),
                   static_cast<float>(size));
}

// Draws a dark rounded box with a dim border, then an arrow at each end, then the text centred in
// bold, shrunk if needed to fit between the arrows.
void paintStepper(cairo_t* cr, const Palette& palette, const Rect& box, const std::string& text, bool large) {
    cairo_save(cr);
    cairo_new_path(cr);
    roundRect(cr, box, large ? 5.0 : 4.0);
    setColor(cr, palette.dark);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.0);
    setColor(cr, palette.dim, 0.45);
    cairo_stroke(cr);

    // An arrow at each end: the way to the previous and the next choice.
    const double arrow = large ? 4.5 : 3.2;
    const double inset = large ? 11.0 : 7.0;
    for (const double side : {-1.0, 1.0}) {
        // For a large box (inset 11, arrow 4.5), the left tip is at x + 6.5 and its base at x +
        // 11.9. The right arrow mirrors this.
        const double tipX = side < 0 ? box.x + inset - arrow : box.right() - inset + arrow;
        const double baseX = tipX - side * 1.2 * arrow;
        cairo_new_path(cr);
        cairo_move_to(cr, tipX, box.centerY());
        cairo_line_to(cr, baseX, box.centerY() - arrow);
        cairo_line_to(cr, baseX, box.centerY() + arrow);
        cairo_close_path(cr);
        setColor(cr, palette.dim, 0.8);
        cairo_fill(cr);
    }

    setColor(cr, palette.bright);
    const TextStyle style{large ? 12.0 : 8.5, true, large ? 1.2 : 0.4};
    // Placing the baseline 0.36 × size below the centre puts the text near the box's middle. The
    // width limit leaves out both arrows and 2 units of margin beside each.
    showText(cr, text, box.centerX(), box.centerY() + 0.36 * style.size, style, Align::Center,
             box.w - 2.0 * (inset + arrow) - 4.0);
    cairo_restore(cr);
}

}  // namespace korravellin_lv2::ui
