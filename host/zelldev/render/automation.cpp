/*
 * Applies a kit's knob moves to the session's knob values as a render advances: advanceTo moves
 * each running glide and starts every move now due, and nextStep says where the next block must
 * end so a step lands on its own frame.
 */
#include "host/zelldev/render/automation.hpp"

#include <algorithm>

namespace zelldev {

namespace {

bool sameKnob(KnobRef a, KnobRef b) { return a.drum == b.drum && a.knob == b.knob; }

}  // namespace

float& knobValue(zellhost::EngineSession& session, KnobRef knob) {
    // A negative drum selects a global knob.
    return knob.drum < 0 ? session.global(knob.knob) : session.drumKnob(knob.drum, knob.knob);
}

void Automation::advanceTo(std::int64_t frame) {
    for (const Glide& glide : glides_) {
        // Fraction of the glide covered, capped at 1: start 0, end 100, from 0.2 to 1.0, frame 25
        // gives 0.25 and value 0.4.
        const double along = std::min(1.0, static_cast<double>(frame - glide.move.start) /
                                               static_cast<double>(glide.move.end - glide.move.start));
        knobValue(session_, glide.move.target.knob) =
            static_cast<float>(glide.from + (glide.move.target.value - glide.from) * along);
    }
    std::erase_if(glides_, [&](const Glide& glide) { return glide.move.end <= frame; });
    // Stops at the first move not yet due, so moves must be ordered by start.
    for (; next_ < moves_.size() && moves_[next_].start <= frame; ++next_) {
        const KnobMove& move = moves_[next_];
        std::erase_if(glides_, [&](const Glide& glide) { return sameKnob(glide.move.target.knob, move.target.knob); });
        float& value = knobValue(session_, move.target.knob);
        if (move.end > move.start) glides_.push_back({move, value});
        else value = move.target.value;
    }
}

std::int64_t Automation::nextStep() const { return next_ < moves_.size() ? moves_[next_].start : kNeverFrame; }

}  // namespace zelldev
