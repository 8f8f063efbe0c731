// Where everything sits on the kit's face, in face units: one fixed design
// of kWidth × kHeight that the window scales to whatever size it is given.
// Across the top the engine's own display in its bezel and the section of
// the ten global knobs; below, one strip per drum, its own knobs at the top
// and LEVEL, PAN and RUB at the foot, level with every other strip's.
#pragma once

#include <cstddef>
#include <vector>

#include "lv2/port_layout.hpp"

namespace korravellin_lv2::ui {

struct Rect {
    double x = 0.0, y = 0.0, w = 0.0, h = 0.0;

    double right() const { return x + w; }
    double bottom() const { return y + h; }
    double centerX() const { return x + 0.5 * w; }
    double centerY() const { return y + 0.5 * h; }
    bool contains(double px, double py) const { return px >= x && px < right() && py >= y && py < bottom(); }
    bool intersects(const Rect& other) const {
        return x < other.right() && other.x < right() && y < other.bottom() && other.y < bottom();
    }
    Rect inset(double d) const { return {x + d, y + d, w - 2.0 * d, h - 2.0 * d}; }
};

enum class ControlStyle {
    Knob,     // a value from 0 to 1, turned
    Stepper,  // one of a list of choices, its text in a box
};

struct ControlPlace {
    std::size_t port;  // position among knobPorts(); its LV2 index is kFirstKnobPort + port
    ControlStyle style;
    bool large;        // the globals are drawn larger than the drums' knobs
    Rect cell;         // all the control covers: label, knob or box, value
    Rect label;        // its short name
    Rect body;         // the knob's square or the stepper's box
    Rect value;        // a knob's value under it; a stepper shows its choice in its box
};

// A sample voice's file: its name shown and chosen as a list's choice is.
struct FilePlace {
    int voice;  // 0 for SAMPLE 1, 1 for SAMPLE 2
    int drum;
    int knob;   // the FILE knob's place in the drum's table
    Rect cell, label, body;
};

struct SectionPlace {
    int drum;     // -1 for the globals
    Rect area;
    Rect header;  // the band with the drum's name (the kit's name for the globals)
    double rule;  // a drum's: the height of the line above LEVEL, PAN and RUB
};

struct FaceLayout {
    static constexpr double kWidth = 1180.0;
    static constexpr double kHeight = 720.0;
    // The rectangle the engine's display is drawn for, in its own units.
    static constexpr double kDisplayWidth = 480.0;
    static constexpr double kDisplayHeight = 270.0;

    Rect bezel;          // the dark surround of the display
    Rect display;        // the display itself
    double displayZoom;  // face units per display unit
    Rect emblem;         // the engine's icon, beside the LAMP's knobs
    std::vector<Rect> dividers;          // thin rules between the globals' pairs
    std::vector<SectionPlace> sections;  // the globals, then each drum in order
    std::vector<ControlPlace> controls;  // one per knob port, in port order
    std::vector<FilePlace> files;        // one per sample voice, where its FILE knob would be
};

// The face of this engine for these ports (its knobPorts()).
FaceLayout layoutFace(zell::Engine& engine, const std::vector<KnobPort>& ports);

}  // namespace korravellin_lv2::ui
