// A toy zell plug-in that does everything right: two global knobs, two
// drums of decaying sine through a one-pole low-pass. The deliberately
// broken plug-ins of the validator's tests each override one call of it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "plugin/zell_api.hpp"

namespace toy {

// Each drum has its own voice in voices_ and its own row of kDrumKnobs, so all three arrays must
// stay this long.
constexpr int kDrums = 2;
// process makes sound in at most this many frames of a block; with frames = 100, frames 24 to 99
// stay the zeros written first.
constexpr int kBlock = 24;

inline const char* const kModes[] = {"SOFT", "HARD"};
inline const zell::KnobInfo kGlobals[] = {
    {"TOY GAIN", "GAIN", zell::KnobKind::Plain, 0.7f, 0, nullptr},
    {"TOY MODE", "MODE", zell::KnobKind::Choice, 0.0f, 2, kModes},
};
// Indexed [drum][knob]: process reads TONE at d · kKnobsPerDrum and LEVEL at the slot after it, so
// the order here must match.
inline const zell::KnobInfo kDrumKnobs[kDrums][2] = {
    {{"LOW TONE", "TONE", zell::KnobKind::Plain, 0.5f, 0, nullptr},
     {"LOW LEVEL", "LEVEL", zell::KnobKind::Plain, 0.8f, 0, nullptr}},
    {{"HIGH TONE", "TONE", zell::KnobKind::Plain, 0.5f, 0, nullptr},
     {"HIGH LEVEL", "LEVEL", zell::KnobKind::Plain, 0.8f, 0, nullptr}},
};
inline const char* const kDrumNames[kDrums] = {"LOW", "HIGH"};

class ToyEngine : public zell::Engine {
public:
    const char* name() override { return "TOY"; }
    const char* subtitle() override { return "TWO DRUMS"; }
    const char* description() override { return "A TOY FOR THE VALIDATOR"; }
    zell::EngineTag tag() override { return {0x808080u, "toy"}; }
    const char* help() override { return "TOY|TWO DRUMS"; }
    int knobCount() override { return 2; }
    const zell::KnobInfo* knobs() override { return kGlobals; }
    int reserved9() override { return 4; }
    void start() override {
        // Puts every voice back to its defaults: silent and with no filter memory.
        for (Voice& v : voices_) v = Voice{};
    }
    void reserved11() override {}
    void reserved12() override {}

    void process(const zell::GlobalKnobValues* globals, float* left, float* right, std::int32_t frames) override {
        // Zero or negative frames leave the buffers untouched.
        if (frames < 1) return;
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
        // With no drum knob values set there is nothing to read, so the block stays silent;
        // trigger ignores hits in that state too.
        if (values_ == nullptr) return;
        const int m = std::min<int>(frames, kBlock);
        const float gain = safe(globals->values[0]);
        for (int d = 0; d < kDrums; ++d) {
            Voice& v = voices_[d];
            if (!v.active) continue;
            // A tone in 0..1 gives a low-pass coefficient from 0.05 to 0.95; the default 0.5 gives
            // 0.5.
            const float coef = 0.05f + 0.9f * safe(values_->values[d * zell::kKnobsPerDrum]);
            const float level = safe(values_->values[d * zell::kKnobsPerDrum + 1]);
            // Phase advance per frame: LOW runs one cycle every 500 frames, HIGH one every 100.
            const float step = d == 0 ? 0.002f : 0.01f;
            for (int i = 0; i < m; ++i) {
                const float x = std::sin(6.2831855f * v.phase) * v.env * v.velocity;
                // One-pole low-pass: lp moves a coef share of the way toward x each frame.
                v.lp += coef * (x - v.lp);
                v.phase += step;
                if (v.phase >= 1.0f) v.phase -= 1.0f;
                // Falling below the 1e-6 cut-off takes about 27,624 frames; at 24 frames a call,
                // that is about 1,151 calls to process.
                v.env *= 0.9995f;
                // The same mono sample goes to both channels, added to the other drum's.
                left[i] += v.lp * level * gain;
                right[i] += v.lp * level * gain;
            }
            // A finished tail is exact silence, never a subnormal.
            if (v.env < 1e-6f) v = Voice{};
        }
    }

    int reserved14() override { return 0; }
    int reserved15() override { return 0; }
    int drumCount() override { return kDrums; }
    const char* drumName(std::int32_t drum) override { return kDrumNames[clampDrum(drum)]; }
    const char* drumShortName(std::int32_t drum) override { return kDrumNames[clampDrum(drum)]; }
    int drumKnobCount(std::int32_t) override { return 2; }
    const zell::KnobInfo* drumKnobs(std::int32_t drum) override { return kDrumKnobs[clampDrum(drum)]; }
    // Notes are cast to unsigned before the modulo, so negative notes still map to a drum: 36
    // gives LOW, −1 gives HIGH.
    int drumForNote(std::int32_t note) override { return static_cast<int>(static_cast<unsigned>(note) % kDrums); }
    // Only the pointer is kept; process and trigger read through it each time.
    void setDrumKnobValues(const zell::DrumKnobValues* values) override { values_ = values; }
    void trigger(std::int32_t drum, float velocity) override {
        if (drum < 0 || drum >= kDrums || values_ == nullptr) return;
        Voice& v = voices_[drum];
        v.active = true;
        v.env = 1.0f;
        v.phase = 0.0f;
        // Velocities below 0.05 become 0.05 and those above 1 become 1; 1.5 gives 1.
        v.velocity = velocity >= 0.05f ? std::min(velocity, 1.0f) : 0.05f;  // NaN too
    }
    zell::Theme theme() override { return {{0, 0, 0, 0, 0}, {2, 2}}; }
    void draw(zell::Canvas* canvas, const zell::GlobalKnobValues* globals, float x, float y, float width,
              float height) override {
        // Draws nothing for non-finite or huge coordinates.
        if (!(std::isfinite(x) && std::isfinite(y) && std::isfinite(width) && std::isfinite(height))) return;
        if (std::fabs(x) > 1e6f || std::fabs(y) > 1e6f || std::fabs(width) > 1e6f || std::fabs(height) > 1e6f) return;
        const float gain = safe(globals->values[0]);
        // Radius is half the shorter side times gain: 100 by 60 at gain 0.7 gives 21.
        canvas->fillCircle(0x808080u, x + width / 2, y + height / 2, std::fabs(std::min(width, height)) * gain / 2,
                           1.0f);
    }
    int trackSpan() override { return 1; }
    bool drawIcon(zell::Canvas*, std::uint32_t, float, float, float) override { return true; }
    std::string statusText(const zell::GlobalKnobValues* globals) override {
        // A mode value above 0.5 gives HARD; NaN passes safe as 0 and gives SOFT.
        return std::string("MODE: ") + kModes[safe(globals->values[1]) > 0.5f ? 1 : 0];
    }
    int reserved29() override { return 0; }
    void reserved30() override {}
    int reserved31() override { return 0; }
    const char* reserved32() override { return ""; }
    // Writes zeros without running or changing the voices.
    void renderSilence(const zell::GlobalKnobValues*, float* left, float* right, std::int32_t frames) override {
        if (frames < 1) return;
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
    }
    void reserved34() override {}

protected:
    struct Voice {
        bool active = false;
        float env = 0.0f;
        float phase = 0.0f;
        float velocity = 1.0f;
        float lp = 0.0f;
    };

    // A knob value as the engine may use it: NaN as 0, the rest within 0..1.
    virtual float safe(float value) const { return value >= 0.0f ? std::min(value, 1.0f) : 0.0f; }
    // Drums out of range use the nearest: −3 gives LOW, 7 gives HIGH.
    static int clampDrum(std::int32_t drum) { return std::clamp<std::int32_t>(drum, 0, kDrums - 1); }

    Voice voices_[kDrums];
    const zell::DrumKnobValues* values_ = nullptr;
};

// The plug-in's one export, offering `Engine` as its only engine.
template <typename Engine>
const zell::PluginDescriptor* describe() {
    // Function-local statics, one pair for each Engine type, so the returned pointer stays valid
    // after the call.
    static const zell::EngineInfo engine = {"toy", "TOY",
                                            [](const zell::HostServices*) -> zell::Engine* { return new Engine; }};
    static const zell::PluginDescriptor descriptor = {4, "TOY", "0.1", 1, &engine, nullptr, nullptr};
    return &descriptor;
}

}  // namespace toy

// Defines the exported entry point, ignoring its HostInit argument; each plug-in file uses it once
// with its engine class.
#define TOY_PLUGIN(EngineClass) \
    extern "C" __attribute__((visibility("default"))) const zell::PluginDescriptor* zell_plugin_entry( \
        const zell::HostInit*) {                                                                         \
        return toy::describe<EngineClass>();                                                             \
    }
