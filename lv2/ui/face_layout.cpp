#include "lv2/ui/face_layout.hpp"

#include "plugin/zell_api.hpp"

namespace korravellin_lv2::ui {

namespace {

constexpr double kMargin = 12.0;
constexpr double kGap = 10.0;  // between the top band and the strips

// The display at 0.85 of its own size, in a bezel 8 units wide.
constexpr double kDisplayZoom = 0.85;
constexpr double kBezel = 8.0;

// The globals: two rows of six cells. The first row holds the kit's
// filter, noise and master pairs; the second the LAMP, its three knobs and
// the engine's emblem.
constexpr double kGlobalCellWidth = 112.0;
constexpr double kGlobalCellHeight = 96.0;
constexpr double kGlobalHeader = 36.0;
constexpr double kGlobalRowGap = 6.0;

struct GlobalPlace {
    int row, column, span;
};
constexpr GlobalPlace kGlobalPlaces[zell::kGlobalKnobCount] = {
    {0, 0, 1},  // CARPET
    {0, 1, 1},  // TASSELS
    {0, 2, 1},  // BRASS
    {0, 3, 1},  // SAND
    {1, 0, 2},  // LAMP
    {1, 2, 1},  // SMOKE
    {1, 3, 1},  // SPELL
    {1, 4, 1},  // CHARM
    {0, 4, 1},  // WRATH
    {0, 5, 1},  // WISHES
};
constexpr int kEmblemColumn = 5;  // on the LAMP's row

// A drum strip: its name, up to four knobs of its own, then LEVEL and PAN
// and RUB at the same height in every strip.
constexpr double kStripGap = 6.0;
constexpr double kStripHeader = 30.0;
constexpr double kSlot = 58.0;
constexpr double kOwnTop = 36.0;
constexpr double kRule = kOwnTop + 4.0 * kSlot + 4.0;  // under the fourth of a drum's own knobs
constexpr double kCommonTop = kRule + 4.0;
constexpr double kRubHeight = 34.0;
constexpr int kCommonKnobs = 3;  // LEVEL, PAN, RUB close every drum's table

ControlPlace knobPlace(std::size_t port, const Rect& cell, bool large) {
    const double labelHeight = large ? 16.0 : 12.0;
    const double side = large ? 48.0 : 30.0;
    const Rect body{cell.centerX() - 0.5 * side, cell.y + labelHeight + (large ? 2.0 : 1.0), side, side};
    const Rect value{cell.x, body.bottom() + (large ? 4.0 : 1.0), cell.w, large ? 14.0 : 11.0};
    return {port, ControlStyle::Knob, large, cell, {cell.x, cell.y, cell.w, labelHeight}, body, value};
}

ControlPlace stepperPlace(std::size_t port, const Rect& cell, bool large) {
    const double labelHeight = large ? 16.0 : 12.0;
    const double inset = large ? 22.0 : 6.0;
    const double height = large ? 30.0 : 21.0;
    const Rect body{cell.x + inset, cell.y + labelHeight + (large ? 11.0 : 1.0), cell.w - 2.0 * inset, height};
    return {port, ControlStyle::Stepper, large, cell, {cell.x, cell.y, cell.w, labelHeight}, body, body};
}

ControlPlace place(std::size_t port, const KnobPort& knob, const Rect& cell, bool large) {
    return knob.isChoice() ? stepperPlace(port, cell, large) : knobPlace(port, cell, large);
}

}  // namespace

FaceLayout layoutFace(zell::Engine& engine, const std::vector<KnobPort>& ports) {
    FaceLayout face;
    face.displayZoom = kDisplayZoom;
    face.display = {kMargin + kBezel, kMargin + kBezel, FaceLayout::kDisplayWidth * kDisplayZoom,
                    FaceLayout::kDisplayHeight * kDisplayZoom};
    face.bezel = face.display.inset(-kBezel);

    const double globalsX = face.bezel.right() + kMargin;
    const SectionPlace globals{-1,
                               {globalsX, kMargin, FaceLayout::kWidth - kMargin - globalsX, face.bezel.h},
                               {globalsX, kMargin, FaceLayout::kWidth - kMargin - globalsX, kGlobalHeader},
                               0.0};
    face.sections.push_back(globals);
    const double cellsX = globals.area.centerX() - 3.0 * kGlobalCellWidth;
    const auto globalCell = [&](int row, int column, int span) {
        return Rect{cellsX + column * kGlobalCellWidth,
                    globals.header.bottom() + row * (kGlobalCellHeight + kGlobalRowGap), span * kGlobalCellWidth,
                    kGlobalCellHeight};
    };
    face.emblem = globalCell(1, kEmblemColumn, 1);
    for (const int column : {2, 4}) {
        const Rect cell = globalCell(0, column, 1);
        face.dividers.push_back({cell.x, cell.y + 8.0, 0.0, cell.h - 16.0});
    }

    const double stripsY = face.bezel.bottom() + kGap;
    const double stripHeight = FaceLayout::kHeight - kMargin - stripsY;
    const double stripWidth = (FaceLayout::kWidth - 2.0 * kMargin - (zell::kDrumCount - 1) * kStripGap) /
                              zell::kDrumCount;
    for (int d = 0; d < zell::kDrumCount; ++d) {
        const Rect area{kMargin + d * (stripWidth + kStripGap), stripsY, stripWidth, stripHeight};
        face.sections.push_back({d, area, {area.x, area.y, area.w, kStripHeader}, area.y + kRule});
    }


    // A sample voice's file has no port: it is a path the plug-in is sent.
    for (int d = 0; d < zell::kDrumCount; ++d)
        for (int k = 0; k < engine.drumKnobCount(d) - kCommonKnobs; ++k)
            if (isSampleList(engine, d, k)) {
                const Rect& strip = face.sections[static_cast<std::size_t>(d) + 1].area;
                const ControlPlace box = stepperPlace(0, {strip.x, strip.y + kOwnTop + k * kSlot, strip.w, kSlot}, false);
                face.files.push_back({static_cast<int>(face.files.size()), d, k, box.cell, box.label, box.body});
            }

    for (std::size_t i = 0; i < ports.size(); ++i) {
        const KnobPort& port = ports[i];
        if (port.drum < 0) {
            const GlobalPlace& at = kGlobalPlaces[port.knob];
            face.controls.push_back(place(i, port, globalCell(at.row, at.column, at.span), true));
            continue;
        }
        const Rect& strip = face.sections[static_cast<std::size_t>(port.drum) + 1].area;
        // Each drum's table ends with LEVEL, PAN and RUB; its own knobs come first.
        const int own = engine.drumKnobCount(port.drum) - kCommonKnobs;
        Rect cell{strip.x, 0.0, strip.w, kSlot};
        if (port.knob < own) {
            cell.y = strip.y + kOwnTop + port.knob * kSlot;
        } else {
            const int common = port.knob - own;  // 0 LEVEL, 1 PAN, 2 RUB
            cell.y = strip.y + kCommonTop + common * kSlot;
            if (common == 2) cell.h = kRubHeight;
        }
        face.controls.push_back(place(i, port, cell, false));
    }
    return face;
}

}  // namespace korravellin_lv2::ui
