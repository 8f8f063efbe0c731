// Driving a LampSlot directly: knob values, test signals and block-wise runs.
#pragma once

#include <cstdint>
#include <vector>

#include "fx/lamp.hpp"

namespace lamptest {

constexpr int kBlock = 24;

struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
};

// The LAMP knob value that selects effect i: i/7.
inline float lampFor(int effect) { return static_cast<float>(effect) / 7.0f; }

inline zell::LampKnobs lampKnobs(float lamp, float smoke, float spell, float charm) {
    return {lamp, smoke, spell, charm};
}

inline Stereo silence(int frames) {
    return {std::vector<float>(static_cast<std::size_t>(frames), 0.0f),
            std::vector<float>(static_cast<std::size_t>(frames), 0.0f)};
}

// Uniform noise in [−amplitude, amplitude), the same on every run.
inline std::vector<float> noise(int frames, std::uint32_t seed, float amplitude) {
    std::vector<float> out(static_cast<std::size_t>(frames));
    std::uint32_t s = seed;
    for (float& v : out) {
        s = s * 1664525u + 1013904223u;
        v = amplitude * (static_cast<float>(s >> 8) * (2.0f / 16777216.0f) - 1.0f);
    }
    return out;
}

// Runs the slot over the whole signal in blocks of 24, in place.
inline void run(zell::LampSlot& slot, const zell::LampKnobs& knobs, Stereo& bus) {
    const int frames = static_cast<int>(bus.left.size());
    for (int start = 0; start < frames; start += kBlock) {
        const int m = frames - start < kBlock ? frames - start : kBlock;
        slot.process(knobs, bus.left.data() + start, bus.right.data() + start, m);
    }
}

// A slot whose lines start has sized.
inline zell::LampSlot& prepared(zell::LampSlot& slot) {
    slot.prepareLines();
    return slot;
}

}  // namespace lamptest
