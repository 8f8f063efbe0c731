// Korravellin: the engine class behind the host's Engine interface, and the
// glue between the host and the engine's parts. Everything it does is one
// of the parts': the kit renders the drums into the buses, the LAMP rewrites
// the send bus, the master stage (with CARPET) writes the outputs, the
// sample loader keeps the sample voices supplied, and display/ draws. Its
// operations are all defined in plugin/engine.cpp.
//
// Members in the order the render path meets them: the host's pointers,
// the kit (the twelve voices and the noise source), the CARPET filter, the
// LAMP slot, then the sample loader.
#pragma once

#include <cstdint>
#include <string>

#include "dsp/kit.hpp"
#include "fx/carpet.hpp"
#include "fx/lamp.hpp"
#include "library/sample_loader.hpp"
#include "plugin/zell_api.hpp"

namespace zell {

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

    // ------------------------- for a front end that picks its samples ----
    // What start does, except for the samples: the slots keep what they hold
    // and no loader thread is started. A front end with a decoding thread of
    // its own (the LV2 instrument's worker) hands buffers over through
    // sampleLoader() instead.
    void startWithoutLoader();
    SampleLoader& sampleLoader() { return loader; }

    // Audio thread: every voice, the LAMP and CARPET silent at once (a
    // panic); the next hit sounds as after start. Allocates, frees and waits
    // never; the voices keep their sample references.
    void silence();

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
    // -------------------------------------------------- members ----
    const HostServices* host;
    const DrumKnobValues* drumKnobValues = nullptr;
    Kit kit;
    CarpetFilter carpet;
    LampSlot lamp;
    // Last: destroyed first, so its thread has ended before anything it
    // might reach is freed.
    SampleLoader loader;
};

}  // namespace zell
