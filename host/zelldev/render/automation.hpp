// A kit's automation as a render reaches it: jumps and glides, frame by
// frame, on the knob values the host keeps for the engine.
#pragma once

#include <cstdint>
#include <vector>

#include "host/plugin_host.hpp"
#include "host/zelldev/kits/kit.hpp"
#include "host/zelldev/score/score.hpp"

namespace zelldev {

// The value the host keeps for a knob.
float& knobValue(zellhost::EngineSession& session, KnobRef knob);

class Automation {
public:
    Automation(const Kit& kit, zellhost::EngineSession& session) : moves_(kit.moves), session_(session) {}

    // Sets every automated knob to its value at `frame`: the glides in
    // progress advanced to it first (so a glide that begins where another
    // ends starts from that one's target), then the steps that begin there,
    // each taking over its knob from any glide still moving it.
    void advanceTo(std::int64_t frame);

    // The frame of the next step, or kNeverFrame.
    std::int64_t nextStep() const;

private:
    // A glide in progress: from the value the knob had when it began.
    struct Glide {
        KnobMove move;
        float from;
    };

    const std::vector<KnobMove>& moves_;
    zellhost::EngineSession& session_;
    size_t next_ = 0;
    std::vector<Glide> glides_;
};

}  // namespace zelldev
