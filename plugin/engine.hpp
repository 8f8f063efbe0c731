// Korravellin: the engine class behind the host's Engine interface.
//
// One object holds all per-engine state as plain member records, in the
// order the render path meets them: the host's pointers, the twelve voices,
// the noise source, the CARPET filter, the LAMP slot, then the sample
// loader. The interface operations are defined by subsystem:
//   plugin/engine.cpp          constants, texts, tables, note map, start,
//                              trigger
//   dsp/render.cpp             process: noise, voices, mixing, master stage
//   dsp/sample_voice.cpp       the SAMPLE 1 / SAMPLE 2 drum model
//   display/display.cpp        draw
//   display/icon.cpp           drawIcon
#pragma once

#include <cstdint>
#include <string>

#include "dsp/noise.hpp"
#include "dsp/voice.hpp"
#include "fx/carpet.hpp"
#include "fx/lamp.hpp"
#include "library/sample_loader.hpp"
#include "plugin/zell_api.hpp"

namespace zell {

constexpr int kMaxBlockFrames = 24;
constexpr std::uint32_t kDrawingColor = 0x00E3B341u;

class Korravellin final : public Engine {
public:
    explicit Korravellin(const HostServices* hostServices);
    ~Korravellin() override;
    Korravellin(const Korravellin&) = delete;
    Korravellin& operator=(const Korravellin&) = delete;

    // ------------------------------------------------ information ----
    const char* name() override;
    const char* subtitle() override;
    const char* description() override;
    EngineTag tag() override;
    const char* help() override;
    int knobCount() override;
    const KnobInfo* knobs() override;
    int reserved9() override;
    Theme theme() override;
    int trackSpan() override;
    std::string statusText(const GlobalKnobValues* globals) override;

    // ----------------------------------------------------- drums ----
    int drumCount() override;
    const char* drumName(std::int32_t drum) override;
    const char* drumShortName(std::int32_t drum) override;
    int drumKnobCount(std::int32_t drum) override;
    const KnobInfo* drumKnobs(std::int32_t drum) override;
    int drumForNote(std::int32_t note) override;
    void setDrumKnobValues(const DrumKnobValues* values) override;

    // ----------------------------------------------------- audio ----
    void start() override;
    void process(const GlobalKnobValues* globals, float* left, float* right,
                 std::int32_t frames) override;
    void trigger(std::int32_t drum, float velocity) override;
    void renderSilence(const GlobalKnobValues* globals, float* left, float* right,
                       std::int32_t frames) override;

    // --------------------------------------------------- display ----
    void draw(Canvas* canvas, const GlobalKnobValues* globals, float x, float y, float width,
              float height) override;
    bool drawIcon(Canvas* canvas, std::uint32_t color, float x, float y, float size) override;

    // -------------------------------------------- unnamed entries ----
    void reserved11() override;
    void reserved12() override;
    int reserved14() override;
    int reserved15() override;
    int reserved29() override;
    void reserved30() override;
    int reserved31() override;
    const char* reserved32() override;
    void reserved34() override;

private:
    // SAMPLE 1 (k = 0) or SAMPLE 2 (k = 1): renders m frames of the voice
    // into out and answers whether it is still alive.
    bool renderSampleVoice(int k, Voice& voice, const float* knobValues, int m, float* out);

    // -------------------------------------------------- members ----
    const HostServices* host;
    const DrumKnobValues* drumKnobValues = nullptr;
    Voice voices[kDrumCount];
    NoiseSource noise;
    CarpetFilter carpet;
    LampSlot lamp;
    // Last: destroyed first, so its thread has ended before anything it
    // might reach is freed.
    SampleLoader loader;
};

}  // namespace zell
