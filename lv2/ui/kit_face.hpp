// The kit's face: the engine's display, its name and emblem, and every knob
// grouped by drum, drawn with cairo in face units and played with the
// pointer. It knows nothing of windows: the window hands it pointer events
// and the values the host reports, asks it what needs painting and paints
// it; what the user changes goes out through a FaceHost.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lv2/port_layout.hpp"
#include "lv2/ui/display_layer.hpp"
#include "lv2/ui/face_layout.hpp"
#include "lv2/ui/sample_choices.hpp"
#include "plugin/zell_api.hpp"

namespace korravellin_lv2::ui {

// Where the face's changes go: the host's write function and, around a
// gesture, its touch notification (so automation holds off meanwhile).
class FaceHost {
public:
    virtual void write(std::uint32_t portIndex, float value) = 0;
    virtual void touch(std::uint32_t portIndex, bool grabbed) = 0;
    // Sample voice `voice` is to play the file at `path`.
    virtual void chooseFile(int voice, const std::string& path) = 0;
    // Asks the host to let the user pick the voice's file (a file dialog);
    // false where the host cannot.
    virtual bool requestFile(int voice) = 0;

protected:
    ~FaceHost() = default;
};

// How the pointer moves a control.
struct Gestures {
    static constexpr double kDragRange = 200.0;        // face units of vertical drag for a knob's whole range
    static constexpr double kFineFactor = 0.1;         // with Shift or Ctrl held
    static constexpr double kStepperDrag = 24.0;       // face units of drag per choice
    static constexpr double kWheelStep = 0.02;         // of a knob's range per wheel notch
    static constexpr std::uint32_t kDoubleClickMs = 400;
};

class KitFace {
public:
    // The engine supplies the knob tables, names, theme and drawing; it must
    // outlive the face.
    KitFace(zell::Engine& engine, FaceHost& host, SampleChoices samples = {});

    zell::Engine& engine() const { return engine_; }
    const FaceLayout& layout() const { return layout_; }
    const std::vector<KnobPort>& ports() const { return ports_; }

    // ------------------------------------------------ from the host ----
    // A control port's value in its own units; other ports are ignored.
    void portChanged(std::uint32_t portIndex, float value);
    // A note-on the plug-in reported: the drum's strip lights up.
    void hit(int drum, float velocity, double now);
    // The file a sample voice plays, as the plug-in reported it: the only
    // name a voice's box shows (none until the plug-in has said).
    void fileChanged(int voice, const std::string& path);

    // -------------------------------------------- from the pointer ----
    // In face units; `time` in milliseconds (the window system's clock),
    // `fine` while a modifier asks for fine control.
    void press(double x, double y, std::uint32_t time, bool fine);
    void motion(double x, double y, bool fine);
    void release();
    void scroll(double x, double y, int notches, bool fine);  // notches > 0: up

    // ---------------------------------------------------- painting ----
    // What must be painted again at `now` (seconds of the face's clock):
    // whatever changed since the last call, strips while they glow, and
    // with `animate` the display and emblem, which move with the clock.
    std::vector<Rect> takeDirty(double now, bool animate);
    // Paints every part of the face that meets `area`, at `now`.
    void paint(cairo_t* cr, const Rect& area, double now);

    // A control's value in its port's units, its value as the engine reads
    // it (0 to 1), and the text it shows.
    float portValue(std::size_t control) const { return values_[control]; }
    std::string valueText(std::size_t control) const;
    // A sample voice's file as the face names it: the library's name for
    // it, else its file name without the extension, in capitals; "" while
    // the plug-in has not said or plays none.
    std::string fileText(int voice) const;

private:
    // What the pointer acts on: a knob port's control, or a voice's file.
    struct Target {
        bool file;
        std::size_t index;
        bool operator==(const Target&) const = default;
    };
    struct Drag {
        Target target;
        double anchorY;
        float anchorValue;  // in the port's units; for a file its place in the list
        bool fine;
    };

    std::optional<Target> targetAt(double x, double y) const;
    const Rect& bodyOf(const Target& target) const;
    // Steps a list: a control's choices or a voice's files.
    void step(const Target& target, int steps, bool round);
    // The file the voice's list steps on from: the one asked for last while
    // the plug-in has not yet said, else the one it plays.
    const std::string& stepFile(int voice) const;
    float fileIndex(int voice) const;  // stepFile's place in the list, or -1
    void chooseFile(int voice, const std::string& path);
    float normalized(std::size_t control) const;
    float fromNormalized(std::size_t control, double normalized) const;
    void set(std::size_t control, float portValue);
    void gesture(std::size_t control, float portValue);  // touch, write, release
    void markDirty(std::size_t control);
    zell::GlobalKnobValues globals() const;
    double glow(int drum, double now) const;

    void paintBackground(cairo_t* cr) const;
    void paintDisplay(cairo_t* cr, double now) const;
    void paintGlobals(cairo_t* cr, double now) const;
    void paintStrip(cairo_t* cr, const SectionPlace& strip, double now) const;
    void paintControl(cairo_t* cr, std::size_t control) const;
    void paintFile(cairo_t* cr, const FilePlace& place) const;

    zell::Engine& engine_;
    FaceHost& host_;
    zell::Theme theme_;
    std::vector<KnobPort> ports_;
    FaceLayout layout_;
    std::vector<float> values_;  // per control, in the port's units
    SampleChoices samples_;
    std::vector<std::string> files_;  // per voice, as last reported
    std::vector<std::string> asked_;  // per voice, chosen here and not yet reported; "" for none

    struct Light {
        double start = -1.0;
        float velocity = 0.0f;
        bool shown = false;  // still lit when last painted
    };
    std::vector<Light> lights_;  // per drum

    std::optional<Drag> drag_;
    std::optional<Target> lastPress_;
    std::uint32_t lastPressTime_ = 0;

    std::vector<Rect> dirty_;
    mutable DisplayLayer display_;  // what painting the display keeps between frames
};

}  // namespace korravellin_lv2::ui
