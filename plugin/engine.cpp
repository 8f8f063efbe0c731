#include "plugin/engine.hpp"

#include <array>

#include "display/display.hpp"
#include "dsp/flush_to_zero.hpp"
#include "fx/master.hpp"
#include "knobs/choice_index.hpp"
#include "knobs/knob_tables.hpp"
#include "library/sample_library.hpp"
#include "library/sample_load.hpp"
#include "plugin/drum_tables.hpp"

namespace zell {

namespace {

// Drum for every note of the General MIDI percussion map the kit covers;
// -1 where the note is mapped by its pitch class instead.
constexpr int kFirstMappedNote = 35;
constexpr int kNoteDrums[] = {
    0,  1,  8,  3,  4, 2,  -1, 6, -1, 6,  -1, 7,  -1,  // 35 … 47
    -1, 11, -1, 10, 9, -1, 5,  9, 8,  11, -1, 10,      // 48 … 59
};
constexpr int kLastMappedNote = kFirstMappedNote + static_cast<int>(std::size(kNoteDrums)) - 1;

constexpr int kPitchClassDrums[12] = {1, 0, 3, 4, 2, 5, 6, 8, 7, 9, 10, 11};

}  // namespace

Korravellin::Korravellin(const HostServices* hostServices)
    : host(hostServices),
      loader([this](std::int32_t index) { return loadSample(host, index); }) {}

// The loader, the last member, is destroyed first: its thread has ended
// (after any decode in progress) before the effect lines and the voices go.
Korravellin::~Korravellin() = default;

const char* Korravellin::name() { return "KORRAVELLIN"; }
const char* Korravellin::subtitle() { return "12-VOICE DRUM KIT"; }
const char* Korravellin::description() {
    return "TWO KITS, ONE LAMP: 12 DRUMS,\nA FLYING CARPET AND THE LAMP FX";
}
EngineTag Korravellin::tag() { return {kDrawingColor, "korravellin"}; }
const char* Korravellin::help() { return kHelpText; }
int Korravellin::knobCount() { return kGlobalKnobCount; }
const KnobInfo* Korravellin::knobs() { return kGlobalKnobTable; }
int Korravellin::reserved9() { return 4; }
Theme Korravellin::theme() {
    return {{0x0015111Fu, 0x00251D33u, 0x00F0CF7Au, 0x00A8884Au, 0x000C0A12u}, {2, 2}};
}
int Korravellin::trackSpan() { return 3; }

std::string Korravellin::statusText(const GlobalKnobValues* globals) {
    const int effect = choiceIndex(globals->values[kLamp], 8);
    return std::string("LAMP: ") + kLampChoices[effect];
}

int Korravellin::drumCount() { return kDrumCount; }
const char* Korravellin::drumName(std::int32_t drum) { return kDrumNames[clampDrum(drum)]; }
const char* Korravellin::drumShortName(std::int32_t drum) {
    return kDrumShortNames[clampDrum(drum)];
}
int Korravellin::drumKnobCount(std::int32_t drum) {
    return drumKnobTables().counts[clampDrum(drum)];
}
const KnobInfo* Korravellin::drumKnobs(std::int32_t drum) {
    return drumKnobTables().knobs[clampDrum(drum)];
}

int Korravellin::drumForNote(std::int32_t note) {
    if (note >= kFirstMappedNote && note <= kLastMappedNote) {
        const int drum = kNoteDrums[note - kFirstMappedNote];
        if (drum >= 0) return drum;
    }
    int pitchClass = note % 12;
    if (pitchClass < 0) pitchClass += 12;
    return kPitchClassDrums[pitchClass];
}

// Every audio-thread call runs with flush-to-zero, as process does, so the
// host's floating-point mode is the same before and after each.
void Korravellin::setDrumKnobValues(const DrumKnobValues* values) {
    const FlushToZero flushToZero;
    drumKnobValues = values;
}

void Korravellin::startWithoutLoader() {
    kit.start();
    lamp.prepareLines();
}

void Korravellin::silence() {
    const FlushToZero flushToZero;
    kit.silence();
    lamp.silence();
    carpet.silence();
}

void Korravellin::start() {
    startWithoutLoader();

    // The FILE defaults, not the host's current values: the first sounding
    // block asks for those.
    const DrumKnobTables& tables = drumKnobTables();
    const std::int32_t entries = sampleLibrary().count();
    std::array<std::int32_t, SampleLoader::kVoices> first;
    for (int k = 0; k < SampleLoader::kVoices; ++k)
        first[k] = choiceIndex(tables.knobs[kSample1 + k][ownKnob(kSample1, "FILE")].defaultValue,
                               entries);
    loader.start(first);
}

void Korravellin::trigger(std::int32_t drum, float velocity) {
    const FlushToZero flushToZero;
    if (static_cast<std::uint32_t>(drum) > kDrumCount - 1 || drumKnobValues == nullptr) return;
    kit.trigger(drum, velocity, drum >= kSample1 ? loader.take(drum - kSample1) : nullptr);
}

void Korravellin::process(const GlobalKnobValues* globals, float* left, float* right,
                          std::int32_t frames) {
    if (frames < 1) return;
    const FlushToZero flushToZero;
    // Builds the per-drum tables if this is their first use (the only time
    // the audio path may allocate).
    drumKnobTables();
    if (drumKnobValues == nullptr) {
        for (std::int32_t i = 0; i < frames; ++i) left[i] = right[i] = 0.0f;
        return;
    }
    // One block; the rest of a longer call stays silent.
    const int m = frames < kBlockFrames ? frames : kBlockFrames;
    for (std::int32_t i = m; i < frames; ++i) left[i] = right[i] = 0.0f;

    const float* g = globals->values;
    Buses buses;
    FileRequests requests;
    kit.render({g[kBrass], g[kSand], drumKnobValues->values}, m, buses, requests);
    lamp.process({g[kLamp], g[kSmoke], g[kSpell], g[kCharm]}, buses.sendLeft, buses.sendRight, m);
    renderMaster(carpet, {g[kCarpet], g[kTassels], g[kWrath], g[kWishes]}, buses, m, left, right);

    // The loader learns what the sounding sample voices' FILE knobs select
    // (a store, never a wake-up: that would be a system call).
    for (int k = 0; requests.asked != 0 && k < SampleLoader::kVoices; ++k) {
        if ((requests.asked & (1u << k)) != 0)
            loader.request(k, choiceIndex(requests.file[k], sampleLibrary().count()));
    }
}

void Korravellin::renderSilence(const GlobalKnobValues*, float* left, float* right,
                                std::int32_t frames) {
    const FlushToZero flushToZero;
    for (std::int32_t i = 0; i < frames; ++i) {
        left[i] = 0.0f;
        right[i] = 0.0f;
    }
}

void Korravellin::draw(Canvas* canvas, const GlobalKnobValues* globals, float x, float y,
                       float width, float height) {
    drawDisplay(*canvas, globals->values[kSmoke], globals->values[kSpell], x, y, width, height);
}

bool Korravellin::drawIcon(Canvas* canvas, std::uint32_t color, float x, float y, float size) {
    zell::drawIcon(*canvas, color, x, y, size);
    return true;
}

void Korravellin::reserved11() {}
void Korravellin::reserved12() {}
int Korravellin::reserved14() { return 0; }
int Korravellin::reserved15() { return 0; }
int Korravellin::reserved29() { return 0; }
void Korravellin::reserved30() {}
int Korravellin::reserved31() { return 0; }
const char* Korravellin::reserved32() { return ""; }
void Korravellin::reserved34() {}

}  // namespace zell
