/*
 * Keeps a value per control in port units, a file per sample voice and a light per drum, and turns
 * host reports and pointer events into repaints and writes. Host-side calls update that state and
 * queue dirty rectangles; pointer calls become set, gesture or chooseFile, with touch opened and
 * closed around each change a control gets. takeDirty hands over the queue, plus strips that still
 * glow, and paint then redraws whatever meets the area it is given. A press opens a drag that
 * motion follows and release ends.
 */
#include "lv2/ui/kit_face.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "host/cairo_canvas.hpp"
#include "knobs/choice_index.hpp"
#include "lv2/ui/face_paint.hpp"

namespace korravellin_lv2::ui {

namespace {

// A hit lights its strip at its velocity and fades with this time constant;
// below kDark it is out.
constexpr double kGlowSeconds = 0.12;
// At full velocity the level falls below this after 0.12 × ln 50, about 0.47 s.
constexpr double kDark = 0.02;

// The engine's icon on the face, beside the LAMP's knobs.
constexpr double kEmblemSize = 0.5;  // of the emblem cell's width

}  // namespace

// ports_ and layout_ are declared after engine_ and theme_, so the knob table and layout are built
// from an engine already bound; each light starts unhit.
KitFace::KitFace(zell::Engine& engine, FaceHost& host, SampleChoices samples)
    : engine_(engine),
      host_(host),
      theme_(engine.theme()),
      ports_(knobPorts(engine)),
      layout_(layoutFace(engine, ports_)),
      samples_(std::move(samples)),
      lights_(zell::kDrumCount) {
    values_.reserve(ports_.size());
    // Each control shows its port's default until the host reports a value.
    for (const KnobPort& port : ports_) values_.push_back(port.defaultValue());
    // One entry per file place, indexed by voice; both start empty.
    files_.resize(layout_.files.size());
    asked_.resize(layout_.files.size());
}

// ---------------------------------------------------------- host side ----

void KitFace::portChanged(std::uint32_t portIndex, float value) {
    // The lower bound is tested first, so the unsigned subtraction never wraps.
    if (portIndex < kFirstKnobPort || portIndex - kFirstKnobPort >= ports_.size()) return;
    const std::size_t control = portIndex - kFirstKnobPort;
    if (std::isnan(value)) return;
    // An unchanged value queues no repaint.
    if (values_[control] == value) return;
    values_[control] = value;
    markDirty(control);
}

void KitFace::hit(int drum, float velocity, double now) {
    // !(velocity > 0) turns away NaN as well as zero and below; louder hits are capped at 1.
    if (drum < 0 || drum >= zell::kDrumCount || !(velocity > 0.0f)) return;
    Light& light = lights_[static_cast<std::size_t>(drum)];
    light.start = now;
    light.velocity = std::min(velocity, 1.0f);
}

void KitFace::fileChanged(int voice, const std::string& path) {
    if (voice < 0 || static_cast<std::size_t>(voice) >= files_.size()) return;
    const auto k = static_cast<std::size_t>(voice);
    // Whatever was asked, this is what plays now; the next step goes on
    // from here.
    asked_[k].clear();
    // Only a different path repaints the voice's box.
    if (files_[k] == path) return;
    files_[k] = path;
    dirty_.push_back(layout_.files[k].cell);
}

double KitFace::glow(int drum, double now) const {
    const Light& light = lights_[static_cast<std::size_t>(drum)];
    if (light.start < 0.0) return 0.0;
    // Velocity 0.8 seen 0.12 s after the hit gives 0.8 × e⁻¹ ≈ 0.29; a clock reading before the
    // start counts as no time passed.
    const double level = light.velocity * std::exp(-std::max(now - light.start, 0.0) / kGlowSeconds);
    return level >= kDark ? level : 0.0;
}

// ------------------------------------------------------ pointer side ----

std::optional<KitFace::Target> KitFace::targetAt(double x, double y) const {
    // File boxes are tried before controls, so where one overlaps a control's cell the file wins.
    for (std::size_t i = 0; i < layout_.files.size(); ++i)
        if (layout_.files[i].body.contains(x, y)) return Target{true, i};
    for (std::size_t i = 0; i < layout_.controls.size(); ++i) {
        const ControlPlace& place = layout_.controls[i];
        // A knob is grabbed anywhere in its cell; a stepper by its box.
        const Rect& grip = place.style == ControlStyle::Knob ? place.cell : place.body;
        if (grip.contains(x, y)) return Target{false, i};
    }
    return std::nullopt;
}

const Rect& KitFace::bodyOf(const Target& target) const {
    return target.file ? layout_.files[target.index].body : layout_.controls[target.index].body;
}

float KitFace::normalized(std::size_t control) const {
    const KnobPort& port = ports_[control];
    // The range is taken as at least 1; with minimum 0 and maximum 4, a value of 3 gives 0.75.
    return (values_[control] - port.minimum()) / std::max(port.maximum() - port.minimum(), 1.0f);
}

float KitFace::fromNormalized(std::size_t control, double normalized) const {
    const KnobPort& port = ports_[control];
    // Out-of-range input is clamped, and choices are rounded: range 0 to 4 at 0.6 gives 2.4,
    // written as 2.
    const double value = port.minimum() + std::clamp(normalized, 0.0, 1.0) * (port.maximum() - port.minimum());
    return static_cast<float>(port.isChoice() ? std::round(value) : value);
}

void KitFace::set(std::size_t control, float portValue) {
    const KnobPort& port = ports_[control];
    // Out-of-range values are clamped first; a value equal to the current one writes nothing and
    // repaints nothing.
    portValue = std::clamp(portValue, port.minimum(), port.maximum());
    if (portValue == values_[control]) return;
    values_[control] = portValue;
    markDirty(control);
    host_.write(static_cast<std::uint32_t>(kFirstKnobPort + control), portValue);
}

void KitFace::gesture(std::size_t control, float portValue) {
    const auto index = static_cast<std::uint32_t>(kFirstKnobPort + control);
    // The touch opens before the write and closes after it, so the host sees one whole gesture.
    host_.touch(index, true);
    set(control, portValue);
    host_.touch(index, false);
}

const std::string& KitFace::stepFile(int voice) const {
    const auto k = static_cast<std::size_t>(voice);
    return asked_[k].empty() ? files_[k] : asked_[k];
}

float KitFace::fileIndex(int voice) const {
    const auto& files = samples_.files();
    const auto at = std::find(files.begin(), files.end(), stepFile(voice));
    // A file that is not in the samples' list gives -1, which step and motion treat as coming from
    // elsewhere.
    return at == files.end() ? -1.0f : static_cast<float>(at - files.begin());
}

void KitFace::chooseFile(int voice, const std::string& path) {
    // Asking again for the file the list already steps from sends nothing.
    if (path == stepFile(voice)) return;
    // Only asked: the box keeps the file the plug-in plays until it says
    // another plays, so it can never name a file that does not.
    asked_[static_cast<std::size_t>(voice)] = path;
    host_.chooseFile(voice, path);
}

void KitFace::step(const Target& target, int steps, bool round) {
    if (target.file) {
        const int voice = static_cast<int>(target.index);
        const auto& files = samples_.files();
        const auto count = static_cast<float>(files.size());
        // With no files listed there is nothing to step to.
        if (count < 1.0f) return;
        float at = fileIndex(voice);
        // A file from elsewhere is not in the list: the list starts afresh.
        if (at < 0.0f) at = steps > 0 ? -1.0f : count;
        // Rounding wraps, so with 5 files one step up from 4 gives fmod(10, 5) = 0; without it the
        // place is held between the first and last.
        const float next = round ? std::fmod(at + static_cast<float>(steps) + count, count)
                                 : std::clamp(at + static_cast<float>(steps), 0.0f, count - 1.0f);
        // The float place becomes an index, capped at the last file.
        chooseFile(voice, files[std::min(static_cast<std::size_t>(next), files.size() - 1)]);
        return;
    }
    const std::size_t c = target.index;
    // Choices run from 0 to the maximum here: with maximum 3, one step up from 3 wraps to fmod(8,
    // 4) = 0, while without rounding set clamps it back to 3.
    const float count = ports_[c].maximum() + 1.0f;
    const float value = values_[c] + static_cast<float>(steps);
    set(c, round ? std::fmod(value + count, count) : value);
}

void KitFace::press(double x, double y, std::uint32_t time, bool fine) {
    // A drag still open is ended first, so its touch is closed before another starts.
    release();
    const std::optional<Target> target = targetAt(x, y);
    if (!target) {
        lastPress_.reset();
        return;
    }
    const Rect& body = bodyOf(*target);
    const bool list = target->file || layout_.controls[target->index].style == ControlStyle::Stepper;
    // A list's outer thirds are its arrows: every click on one steps,
    // however quick. Its middle, like a knob, takes a double-click.
    const int arrow = !list                               ? 0
                      : x < body.x + body.w / 3.0         ? -1
                      : x >= body.right() - body.w / 3.0 ? 1
                                                          : 0;
    // Unsigned subtraction keeps the gap short even when the millisecond clock has wrapped between
    // the two clicks.
    const bool twice = arrow == 0 && lastPress_ == target && time - lastPressTime_ <= Gestures::kDoubleClickMs;
    lastPress_ = twice || arrow != 0 ? std::nullopt : target;  // a third click starts afresh
    lastPressTime_ = time;

    if (target->file) {
        const int voice = static_cast<int>(target->index);
        // A double-click on a file's name: the host's file dialog, or
        // where there is none the voice's own file.
        if (twice) {
            // The voice's default file is chosen only when the host offers no dialog and a default
            // exists.
            if (!host_.requestFile(voice) && !samples_.defaultFile(voice).empty())
                chooseFile(voice, samples_.defaultFile(voice));
            return;
        }
        // The list as the folders hold it now, for the arrows and the drag
        // that may follow.
        samples_.relist();
        if (arrow != 0) step(*target, arrow, true);
        // The drag's anchor is the file's place in the list, -1 for one from elsewhere, which
        // motion then leaves alone.
        drag_ = Drag{*target, y, fileIndex(voice), fine};
        return;
    }
    const std::size_t c = target->index;
    if (twice) {
        gesture(c, ports_[c].defaultValue());
        return;
    }
    // The touch opened here stays open through the drag and closes in release; a double-click
    // instead makes its own whole gesture.
    host_.touch(static_cast<std::uint32_t>(kFirstKnobPort + c), true);
    if (arrow != 0) step(*target, arrow, true);
    drag_ = Drag{*target, y, values_[c], fine};
}

void KitFace::motion(double, double y, bool fine) {
    if (!drag_) return;
    Drag& drag = *drag_;
    const Target target = drag.target;
    // The current place is read each time, since the value may have moved since the anchor was
    // set.
    const float current = target.file ? fileIndex(static_cast<int>(target.index)) : values_[target.index];
    if (fine != drag.fine) {
        // The modifier changed mid-drag: carry on from here at the new rate.
        drag = Drag{target, y, current, fine};
        return;
    }
    const double travel = drag.anchorY - y;  // up is more
    if (target.file || ports_[target.index].isChoice()) {
        // At 24 units a choice, 60 units of travel gives trunc(2.5) = 2 steps, or 1 with fine
        // held.
        const double steps = std::trunc(travel / (Gestures::kStepperDrag * (fine ? 2.0 : 1.0)));
        if (target.file && drag.anchorValue < 0.0f) return;  // a file from elsewhere: arrows and wheel only
        // Steps are counted from the current value so the result lands at anchor plus steps:
        // anchor 1, 2 steps and current 2 take one more step.
        step(target, static_cast<int>(drag.anchorValue + steps - current), false);
        return;
    }
    // A knob's whole range takes 200 face units of travel, or 2000 with fine held.
    const double range = Gestures::kDragRange / (fine ? Gestures::kFineFactor : 1.0);
    set(target.index, fromNormalized(target.index, drag.anchorValue + travel / range));
}

void KitFace::release() {
    if (!drag_) return;
    // Only controls opened a touch on press; file drags have none to close.
    if (!drag_->target.file) host_.touch(static_cast<std::uint32_t>(kFirstKnobPort + drag_->target.index), false);
    drag_.reset();
}

void KitFace::scroll(double x, double y, int notches, bool fine) {
    const std::optional<Target> target = targetAt(x, y);
    if (!target || notches == 0) return;
    if (target->file) {
        // The list is read afresh from the folders before stepping, as a press does.
        samples_.relist();
        step(*target, notches, false);
        return;
    }
    const std::size_t c = target->index;
    const auto index = static_cast<std::uint32_t>(kFirstKnobPort + c);
    host_.touch(index, true);
    // Choices move one per notch and stop at the ends; other knobs move 0.02 of their range a
    // notch, 0.002 fine, so 3 notches from 0.5 reach 0.56.
    if (ports_[c].isChoice()) {
        step(*target, notches, false);
    } else {
        const double size = Gestures::kWheelStep * (fine ? Gestures::kFineFactor : 1.0);
        set(c, fromNormalized(c, normalized(c) + notches * size));
    }
    host_.touch(index, false);
}

// ---------------------------------------------------------- painting ----

void KitFace::markDirty(std::size_t control) {
    // The control's whole cell is queued, label and value text included.
    dirty_.push_back(layout_.controls[control].cell);
    // The display draws from the globals (SMOKE, SPELL, the LAMP's name):
    // it shows their change at once, not only at its next frame.
    if (ports_[control].drum < 0) dirty_.push_back(layout_.display);
}

std::vector<Rect> KitFace::takeDirty(double now, bool animate) {
    std::vector<Rect> dirty;
    // Swapping hands over everything queued and leaves the queue empty for the next changes.
    dirty.swap(dirty_);
    if (animate) {
        dirty.push_back(layout_.display);
        dirty.push_back(layout_.emblem);
    }
    for (const SectionPlace& section : layout_.sections) {
        if (section.drum < 0) continue;
        Light& light = lights_[static_cast<std::size_t>(section.drum)];
        const bool lit = glow(section.drum, now) > 0.0;
        // Once more after it goes out, to paint it dark.
        if (lit || light.shown) dirty.push_back(section.header);
        // Remembered so the next call knows whether one last dark repaint is owed.
        light.shown = lit;
    }
    return dirty;
}

zell::GlobalKnobValues KitFace::globals() const {
    // Only ports not tied to a drum carry global values, and each goes to the engine in the
    // engine's own reading.
    zell::GlobalKnobValues globals{};
    for (std::size_t i = 0; i < ports_.size(); ++i)
        if (ports_[i].drum < 0) globals.values[ports_[i].knob] = ports_[i].engineValue(values_[i]);
    return globals;
}

std::string KitFace::fileText(int voice) const {
    const std::string& path = files_[static_cast<std::size_t>(voice)];
    if (path.empty()) return "";  // none told, or none playing
    // The library's own name for one of its files (what the zell host
    // shows): the bundle's list is its FILE knob's choices.
    const zell::KnobInfo& list = engine_.drumKnobs(layout_.files[static_cast<std::size_t>(voice)].drum)
                                     [layout_.files[static_cast<std::size_t>(voice)].knob];
    const auto& bundle = samples_.bundle();
    const auto at = std::find(bundle.begin(), bundle.end(), path);
    // The bundle's place is used as a choice only within the knob's choice count and while it has
    // choices.
    if (at != bundle.end() && static_cast<int>(at - bundle.begin()) < list.choiceCount && list.choices != nullptr)
        return list.choices[at - bundle.begin()];
    // Otherwise the name is cut from the path: "/dir/Kick_01.wav" reads "KICK_01"; a leading dot
    // is kept, so ".hidden" stays ".HIDDEN".
    std::string name = path.substr(path.find_last_of('/') + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

std::string KitFace::valueText(std::size_t control) const {
    const KnobPort& port = ports_[control];
    const float value = port.engineValue(values_[control]);
    const zell::KnobInfo& info = *port.info;
    switch (info.kind) {
        case zell::KnobKind::Choice:
            if (info.choiceCount < 1 || info.choices == nullptr) return "";
            // choiceIndex turns the engine's 0-to-1 value into a place in the knob's choices.
            return info.choices[zell::choiceIndex(value, info.choiceCount)];
        case zell::KnobKind::Bipolar:
        case zell::KnobKind::Pitch: {
            // Centred knobs read from −50 through 0 to +50.
            const long centred = std::lround((value - 0.5f) * 100.0f);
            if (centred == 0) return "0";
            return (centred > 0 ? "+" : "\u2212") + std::to_string(std::labs(centred));
        }
        case zell::KnobKind::Plain:
        default:
            // Plain knobs read as whole percentages: 0.456 gives "46".
            return std::to_string(std::lround(value * 100.0f));
    }
}

void KitFace::paint(cairo_t* cr, const Rect& area, double now) {
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, area.x, area.y, area.w, area.h);
    // Everything below is clipped to the area, and parts are drawn in order so later ones lie over
    // the ground and panels.
    cairo_clip(cr);
    paintBackground(cr);
    if (area.intersects(layout_.bezel)) paintDisplay(cr, now);
    // The first section is the globals'; drum strips have a drum of 0 or more.
    const SectionPlace& globals = layout_.sections.front();
    if (area.intersects(globals.area)) paintGlobals(cr, now);
    for (const SectionPlace& section : layout_.sections)
        if (section.drum >= 0 && area.intersects(section.area)) paintStrip(cr, section, now);
    for (std::size_t i = 0; i < layout_.controls.size(); ++i)
        if (area.intersects(layout_.controls[i].cell)) paintControl(cr, i);
    for (const FilePlace& file : layout_.files)
        if (area.intersects(file.cell)) paintFile(cr, file);
    cairo_restore(cr);
}

void KitFace::paintBackground(cairo_t* cr) const {
    const Palette palette(theme_);
    setColor(cr, palette.ground);
    cairo_paint(cr);
}

void KitFace::paintDisplay(cairo_t* cr, double now) const {
    const Palette palette(theme_);
    cairo_save(cr);
    cairo_new_path(cr);
    roundRect(cr, layout_.bezel, 10.0);
    setColor(cr, palette.dark);
    // The path is kept after the fill so the same outline can be stroked.
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.0);
    setColor(cr, palette.dim, 0.3);
    cairo_stroke(cr);

    const Rect& display = layout_.display;
    const zell::GlobalKnobValues knobs = globals();
    display_.paint(cr, knobs.values[zell::kSmoke], knobs.values[zell::kSpell], display, layout_.displayZoom,
                   palette.ground, now);
    cairo_new_path(cr);
    cairo_rectangle(cr, display.x, display.y, display.w, display.h);
    cairo_clip(cr);
    // After the clip, translation then scale put the text below in the display's own units.
    cairo_translate(cr, display.x, display.y);
    cairo_scale(cr, layout_.displayZoom, layout_.displayZoom);
    // The LAMP's effect, as the engine names it, low on the right where
    // the smoke never reaches.
    setColor(cr, palette.ink, 0.85);
    showText(cr, engine_.statusText(&knobs), FaceLayout::kDisplayWidth - 30.0, FaceLayout::kDisplayHeight - 24.0,
             {13.0, true, 1.6}, Align::Right);
    cairo_restore(cr);
}

void KitFace::paintGlobals(cairo_t* cr, double now) const {
    const Palette palette(theme_);
    const SectionPlace& section = layout_.sections.front();
    cairo_save(cr);
    paintPanel(cr, palette, section.area, 8.0, 0.0);

    const double baseline = section.header.y + 25.0;
    setColor(cr, palette.bright);
    // The title's width places the subtitle 14 units after it on the same baseline.
    const double title = showText(cr, engine_.name(), section.header.x + 18.0, baseline, {17.0, true, 3.2}, Align::Left);
    setColor(cr, palette.dim);
    showText(cr, engine_.subtitle(), section.header.x + 18.0 + title + 14.0, baseline, {9.5, true, 1.6},
             Align::Left);

    cairo_set_line_width(cr, 1.0);
    for (const Rect& rule : layout_.dividers) {
        cairo_new_path(cr);
        cairo_move_to(cr, rule.x, rule.y);
        cairo_line_to(cr, rule.x, rule.bottom());
        setColor(cr, palette.dim, 0.25);
        cairo_stroke(cr);
    }

    const Rect& emblem = layout_.emblem;
    const double size = kEmblemSize * emblem.w;
    {
        // The canvas lives only in this block, so it is gone before the cairo state is restored.
        zellhost::CairoContextCanvas canvas(cr);
        canvas.setAnimationTime(static_cast<float>(now));
        // A little low in its cell, level with the knobs beside it.
        paintIcon(canvas, palette.dim, emblem.centerX(), emblem.centerY() + 6.0, size);
    }
    cairo_restore(cr);
}

void KitFace::paintStrip(cairo_t* cr, const SectionPlace& strip, double now) const {
    const Palette palette(theme_);
    // The same glow brightens the panel's edge and lights the header band.
    const double lit = glow(strip.drum, now);
    cairo_save(cr);
    paintPanel(cr, palette, strip.area, 7.0, lit);

    // The header: the drum's name on a band that a hit lights up.
    const Rect band = strip.header.inset(3.0);
    cairo_new_path(cr);
    roundRect(cr, band, 5.0);
    // The band moves from dark toward ink as the strip glows, and the name moves from bright to
    // dark, so it stays readable at full glow.
    setColor(cr, mix(palette.dark, palette.ink, 0.85 * lit));
    cairo_fill(cr);
    setColor(cr, mix(palette.bright, palette.dark, lit));
    showText(cr, engine_.drumName(strip.drum), band.centerX(), band.centerY() + 3.6, {9.6, true, 0.5},
             Align::Center, band.w - 6.0);

    // A rule between the drum's own knobs and LEVEL, PAN and RUB.
    const double rule = strip.rule;
    cairo_new_path(cr);
    cairo_move_to(cr, strip.area.x + 10.0, rule);
    cairo_line_to(cr, strip.area.right() - 10.0, rule);
    setColor(cr, palette.dim, 0.22);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void KitFace::paintFile(cairo_t* cr, const FilePlace& place) const {
    const Palette palette(theme_);
    cairo_save(cr);
    setColor(cr, palette.dim);
    showText(cr, engine_.drumKnobs(place.drum)[place.knob].shortName, place.label.centerX(),
             place.label.bottom() - 3.0, {8.0, true, 0.7}, Align::Center, place.label.w - 4.0);
    paintStepper(cr, palette, place.body, fileText(place.voice), false);
    cairo_restore(cr);
}

void KitFace::paintControl(cairo_t* cr, std::size_t control) const {
    const Palette palette(theme_);
    const ControlPlace& place = layout_.controls[control];
    const KnobPort& port = ports_[control];
    cairo_save(cr);
    // Large controls get bigger, more widely spaced labels.
    const TextStyle labelStyle{place.large ? 10.0 : 8.0, true, place.large ? 1.4 : 0.7};
    setColor(cr, palette.dim);
    showText(cr, port.info->shortName, place.label.centerX(), place.label.bottom() - 3.0, labelStyle, Align::Center,
             place.label.w - 4.0);
    if (place.style == ControlStyle::Stepper) {
        paintStepper(cr, palette, place.body, valueText(control), place.large);
    } else {
        // Bipolar and pitch knobs light their arc from the top, every other kind from the start.
        const bool centred = port.info->kind == zell::KnobKind::Bipolar || port.info->kind == zell::KnobKind::Pitch;
        paintKnob(cr, palette, place.body, normalized(control), centred, place.large);
        setColor(cr, palette.bright, 0.9);
        showText(cr, valueText(control), place.value.centerX(), place.value.bottom() - 2.0,
                 {place.large ? 10.5 : 8.5, false}, Align::Center);
    }
    cairo_restore(cr);
}

}  // namespace korravellin_lv2::ui
