// The face's drawing pieces: colours from the engine's theme, text, knobs
// and steppers, each drawn with cairo into a rectangle of face units.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>

#include "lv2/ui/face_layout.hpp"
#include "plugin/zell_api.hpp"

namespace korravellin_lv2::ui {

// The engine's theme by use: window ground, panels, bright and dim ink,
// the darkest shade, and the display's drawing colour.
struct Palette {
    explicit Palette(const zell::Theme& theme);
    std::uint32_t ground, panel, bright, dim, dark, ink;
};

void setColor(cairo_t* cr, std::uint32_t color, double alpha = 1.0);
// The colour a fraction t of the way from a to b.
std::uint32_t mix(std::uint32_t a, std::uint32_t b, double t);
void roundRect(cairo_t* cr, const Rect& r, double radius);

// A section's panel: a rounded plate, lit a little from above, with a
// fine edge (brighter by `edge` from 0 to 1).
void paintPanel(cairo_t* cr, const Palette& palette, const Rect& area, double radius, double edge);

enum class Align { Left, Center, Right };

struct TextStyle {
    double size;
    bool bold;
    double tracking = 0.0;  // extra space after each character, in face units
};

// Writes `text` in the current source on `baseline`, aligned on x, shrunk
// to fit `maxWidth` when it is wider. Answers the width written.
double showText(cairo_t* cr, const std::string& text, double x, double baseline, const TextStyle& style,
                Align align, double maxWidth = 1e9);

// A knob in `body` (a square), its arc lit from the start, or from the top
// for a centred knob, to `value` (0 to 1).
void paintKnob(cairo_t* cr, const Palette& palette, const Rect& body, double value, bool centred, bool large);

// The engine's icon of `size` centred on (cx, cy), in `color`: its lamp
// and wisp span some 1.23 sizes across and 0.82 down, centred 0.043 of its
// size left of and 0.04 above the point the icon is drawn at.
void paintIcon(zell::Canvas& canvas, std::uint32_t color, double cx, double cy, double size);

// A stepper's box with its choice's text between two arrows.
void paintStepper(cairo_t* cr, const Palette& palette, const Rect& box, const std::string& text, bool large);

}  // namespace korravellin_lv2::ui
