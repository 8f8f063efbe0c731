/*
 * Routes each block of the send bus through the effect the LAMP knob picks, and resets that
 * effect's state when the choice changes. run serves both process and processPlain; the two differ
 * only in which variant of each effect it calls and which settling follows. startEffect clears
 * every delay line on a switch. restartEffect, used after a non-finite state and by silence,
 * resets only the effect named. Nothing runs until prepareLines has sized the lines.
 */
#include "fx/lamp.hpp"

#include <cmath>

#include "dsp/clamp.hpp"
#include "knobs/choice_index.hpp"

namespace zell {

// Each line gets the length visitLines pairs with it. The reverb is then marked silent, since its
// freshly zeroed cells hold no tail.
void LampSlot::prepareLines() {
    auto prepare = [](DelayLine& line, std::int32_t length) { line.prepare(length); };
    visitLines(*this, prepare);
    reverb.markSilent();
    linesSized = true;  // only once every line has its cells
}

// A new effect starts from silence: no tail or pending echo of the one
// before may sound in it.
void LampSlot::startEffect(std::int32_t index) {
    auto clear = [](DelayLine& line, std::int32_t) { line.clear(); };
    visitLines(*this, clear);
    // The reverb's damping memories carry its tail as much as the lines do, so they are zeroed
    // with them.
    for (OnePole& filter : reverb.damping) filter.state = 0.0f;
    reverb.markSilent();
    gateGain = 0.0f;
    gatePeak = 0.0f;
    compressorEnvelope = 0.0f;
    // Recorded last, so run calls startEffect only on the first block after the choice changes.
    currentEffect = index;
}

void LampSlot::process(const LampKnobs& knobs, float* sendLeft, float* sendRight, int m) {
    run<false>(knobs, sendLeft, sendRight, m);
}

void LampSlot::processPlain(const LampKnobs& knobs, float* sendLeft, float* sendRight, int m) {
    run<true>(knobs, sendLeft, sendRight, m);
}

// The vectorised or plain variant is chosen at compile time. PING-PONG, FLANGER and RING MOD run
// the same code either way.
template <bool kPlain>
void LampSlot::run(const LampKnobs& knobs, float* sendLeft, float* sendRight, int m) {
    // Start sizes the lines before the first block; should a block come
    // sooner, the bus passes as it is and no state moves.
    if (!linesSized) return;

    // An index matching no case falls to default, which leaves the bus as it is.
    const std::int32_t index = choiceIndex(knobs.lamp, kLampEffectCount);
    // Clamped once here, so every run function sees controls within [0, 1]; a SMOKE of 1.3, for
    // example, mixes as 1.
    const Controls controls{clamp01(knobs.smoke), clamp01(knobs.spell), clamp01(knobs.charm)};
    if (index != currentEffect) startEffect(index);

    float* const l = sendLeft;
    float* const r = sendRight;
    switch (index) {
        case kGatedVerb:
            kPlain ? runGatedVerbPlain(controls, l, r, m) : runGatedVerb(controls, l, r, m);
            break;
        case kHall: kPlain ? runHallPlain(controls, l, r, m) : runHall(controls, l, r, m); break;
        case kSpring:
            kPlain ? runSpringPlain(controls, l, r, m) : runSpring(controls, l, r, m);
            break;
        case kPingPong: runPingPong(controls, l, r, m); break;
        case kFlanger: runFlanger(controls, l, r, m); break;
        case kRingMod: runRingMod(controls, l, r, m); break;
        case kOverdrive:
            kPlain ? runOverdrivePlain(controls, l, r, m) : runOverdrive(controls, l, r, m);
            break;
        case kCompressor:
            kPlain ? runCompressorPlain(controls, l, r, m) : runCompressor(controls, l, r, m);
            break;
        default: break;
    }
    // A fault nobody foresaw costs this block, not every block after it.
    if (!settleEffect<kPlain>(index, m)) restartEffect(index);
}

// Each case checks the same state that restartEffect resets for that effect, so a failed check is
// answered by resetting exactly what was checked.
template <bool kPlain>
bool LampSlot::settleEffect(std::int32_t index, int m) {
    StateCheck check;
    switch (index) {
        case kGatedVerb:
            // The plain path settles the written cells here. The vectorised run settled them as it
            // wrote them and only reports its log.
            kPlain ? reverb.settlePlain(check, m) : reverb.settle(check, m);
            check.memory(gateGain);
            check.memory(gatePeak);
            check.value(gateHold);
            break;
        case kHall:
            kPlain ? reverb.settlePlain(check, m) : reverb.settle(check, m);
            hallInput.settle(check);
            break;
        case kSpring:
            for (int ch = 0; ch < 2; ++ch) {
                springLines[ch].settleWritten(check, m);
                for (float& s : springAllpass[ch]) check.memory(s);
                springDamping[ch].settle(check);
            }
            break;
        case kPingPong:
            for (DelayLine& line : pingPongLines) line.settleWritten(check, m);
            pingPongDampingA.settle(check);
            pingPongDampingB.settle(check);
            break;
        case kFlanger:
            for (DelayLine& line : flangerLines) line.settleWritten(check, m);
            // The phase goes through value, not memory: it wraps within [0, 1) instead of
            // decaying, so nothing is snapped to 0.
            check.value(lfoPhase);
            break;
        case kRingMod:
            check.value(lfoPhase);
            check.value(carrierPhase);
            break;
        case kOverdrive:
            for (OnePole& filter : overdriveTone) filter.settle(check);
            break;
        case kCompressor:
            check.memory(compressorEnvelope);
            break;
        default:
            break;
    }
    return check.finite();
}

// Only the named effect's lines are cleared, which keeps a panic or a fault cheap. Unlike
// startEffect, this also zeroes gateHold and the HALL input memory.
void LampSlot::restartEffect(std::int32_t index) {
    switch (index) {
        case kGatedVerb:
            reverb.clear();
            gateGain = 0.0f;
            gatePeak = 0.0f;
            gateHold = 0.0f;
            break;
        case kHall:
            reverb.clear();
            hallInput.state = 0.0f;
            break;
        case kSpring:
            for (int ch = 0; ch < 2; ++ch) {
                springLines[ch].clear();
                for (float& s : springAllpass[ch]) s = 0.0f;
                springDamping[ch].state = 0.0f;
            }
            break;
        case kPingPong:
            for (DelayLine& line : pingPongLines) line.clear();
            pingPongDampingA.state = 0.0f;
            pingPongDampingB.state = 0.0f;
            break;
        case kFlanger:
            for (DelayLine& line : flangerLines) line.clear();
            lfoPhase = 0.0f;
            break;
        case kRingMod:
            lfoPhase = 0.0f;
            carrierPhase = 0.0f;
            break;
        case kOverdrive:
            for (OnePole& filter : overdriveTone) filter.state = 0.0f;
            break;
        case kCompressor:
            compressorEnvelope = 0.0f;
            break;
        default:
            break;
    }
}

}  // namespace zell
