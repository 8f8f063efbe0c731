// LAMP: the kit's single effect slot. Once per block, after the voices are
// mixed, the effect the LAMP knob selects rewrites the send bus in place;
// SMOKE, SPELL and CHARM are its three controls.
//
// The slot keeps the state of all eight effects as plain members. Each
// effect lives in its own source and runs from one member function:
//   fx/gated_verb.cpp  fx/hall.cpp      fx/spring.cpp      fx/ping_pong.cpp
//   fx/flanger.cpp     fx/ring_mod.cpp  fx/overdrive.cpp   fx/compressor.cpp
// fx/reverb_network.cpp holds the network GATED VERB and HALL share.
#pragma once

#include <cstdint>

#include "dsp/block.hpp"
#include "dsp/coefficient_memo.hpp"
#include "fx/delay_line.hpp"
#include "fx/reverb_network.hpp"

namespace zell {

// The LAMP knob's choices, in order.
enum LampEffect : std::int32_t {
    kGatedVerb = 0,
    kHall = 1,
    kSpring = 2,
    kPingPong = 3,
    kFlanger = 4,
    kRingMod = 5,
    kOverdrive = 6,
    kCompressor = 7,
};
constexpr std::int32_t kLampEffectCount = 8;

// The slot's four knobs in one block, as the host sent them: LAMP picks the
// effect, SMOKE, SPELL and CHARM are its controls.
struct LampKnobs {
    float lamp;
    float smoke;
    float spell;
    float charm;
};

class LampSlot {
public:
    static constexpr std::int32_t kSpringLineLength = 4096;
    static constexpr std::int32_t kPingPongLineLength = 65536;  // holds the 1.2 s echo
    static constexpr std::int32_t kFlangerLineLength = 1024;
    static constexpr int kSpringSections = 10;  // all-pass sections per spring channel

    // Gives all twelve delay lines their lengths, every cell 0, and rewinds
    // them (engine start; a restart does it again). Allocates only the first
    // time; the effect states are left as they are.
    void prepareLines();

    // Runs the effect LAMP selects over frames 0 … m − 1 of the send bus
    // (m at most kBlockFrames).
    // Before prepareLines the bus passes unchanged and nothing moves.
    void process(const LampKnobs& knobs, float* sendLeft, float* sendRight, int m);

    // The same with every effect frame by frame as its formulas read: the
    // reference process is held to, bit for bit. (PING-PONG, FLANGER and
    // RING MOD have no other way.)
    void processPlain(const LampKnobs& knobs, float* sendLeft, float* sendRight, int m);

    // Silences the running effect at once: its lines, memories and phases
    // as after start (a panic). Real time: clears only that effect's lines.
    void silence() {
        if (currentEffect >= 0) restartEffect(currentEffect);
    }

    // Visits the twelve delay lines in member order with the length each is
    // given at start.
    template <typename Visit>
    void forEachLine(Visit&& visit) const {
        visitLines(*this, visit);
    }

private:
    // SMOKE, SPELL and CHARM of this block, each limited to [0, 1].
    struct Controls {
        float smoke;
        float spell;
        float charm;
    };

    template <typename Self, typename Visit>
    static void visitLines(Self& self, Visit& visit) {
        for (auto& line : self.reverb.lines) visit(line, ReverbNetwork::kLineLength);
        for (auto& line : self.reverb.diffusers) visit(line, ReverbNetwork::kDiffuserLength);
        for (auto& line : self.springLines) visit(line, kSpringLineLength);
        for (auto& line : self.pingPongLines) visit(line, kPingPongLineLength);
        for (auto& line : self.flangerLines) visit(line, kFlangerLineLength);
    }

    template <bool kPlain>
    void run(const LampKnobs& knobs, float* sendLeft, float* sendRight, int m);

    void startEffect(std::int32_t index);

    // After the effect has run over m frames: snaps its decayed memories
    // (and the delay cells it wrote) to 0; answers whether its whole state
    // is still made of numbers.
    template <bool kPlain>
    bool settleEffect(std::int32_t index, int m);
    // The effect's state as after start: silent lines, memories and phases 0.
    void restartEffect(std::int32_t index);

    void runGatedVerb(const Controls& controls, float* left, float* right, int m);
    void runGatedVerbPlain(const Controls& controls, float* left, float* right, int m);
    void runHall(const Controls& controls, float* left, float* right, int m);
    void runHallPlain(const Controls& controls, float* left, float* right, int m);
    void runSpring(const Controls& controls, float* left, float* right, int m);
    void runSpringPlain(const Controls& controls, float* left, float* right, int m);
    void runPingPong(const Controls& controls, float* left, float* right, int m);
    void runFlanger(const Controls& controls, float* left, float* right, int m);
    void runRingMod(const Controls& controls, float* left, float* right, int m);
    void runOverdrive(const Controls& controls, float* left, float* right, int m);
    void runOverdrivePlain(const Controls& controls, float* left, float* right, int m);
    void runCompressor(const Controls& controls, float* left, float* right, int m);
    void runCompressorPlain(const Controls& controls, float* left, float* right, int m);

    // ------------------------------------------------ effect state ----
    bool linesSized = false;  // prepareLines has sized every line; none shrinks again
    std::int32_t currentEffect = -1;  // the effect that ran last; −1: none yet
    ReverbNetwork reverb;
    OnePole hallInput;  // its state is the low end HALL removes
    CoefficientMemo hallInputMemo;  // hallInput's coefficient, from CHARM
    DelayLine springLines[2];  // left, right
    float springAllpass[2][kSpringSections] = {};  // left chain, then right
    OnePole springDamping[2];  // left, right
    CoefficientMemo springMemo;  // decay gains and damping, from SPELL and CHARM
    DelayLine pingPongLines[2];  // A (heard left), B (heard right)
    OnePole pingPongDampingB;  // on line B's output
    OnePole pingPongDampingA;  // on line A's output
    DelayLine flangerLines[2];  // left, right
    OnePole overdriveTone[2];  // left, right
    float lfoPhase = 0.0f;  // cycles, FLANGER and RING MOD
    float carrierPhase = 0.0f;  // cycles, RING MOD
    float gateGain = 0.0f;
    float gatePeak = 0.0f;
    float gateHold = 0.0f;  // samples left of the gate's hold
    float compressorEnvelope = 0.0f;
};

}  // namespace zell
