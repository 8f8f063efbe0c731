// The zell host's binary interface, as a host and a plug-in both see it.
//
// This header stands on its own: a host includes it without any of the
// engine's internals. Every record here crosses the boundary between two
// separately built objects, so field order, widths and the natural alignment
// of the 64-bit platform are binding; the static_asserts below pin them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zell {

// ---------------------------------------------------------------- knobs ----

enum class KnobKind : std::uint8_t { Plain = 0, Bipolar = 1, Choice = 2, Pitch = 3 };

struct KnobInfo {
    const char* name;            // full name, e.g. "MYRRH KICK TUNE"
    const char* shortName;       // shown on the knob, e.g. "TUNE"
    KnobKind kind;
    float defaultValue;          // normalised 0..1
    std::int32_t choiceCount;    // Choice knobs only, else 0
    const char* const* choices;  // Choice knobs only, else null
};

constexpr int kGlobalKnobCount = 10;
constexpr int kDrumCount = 12;
constexpr int kKnobsPerDrum = 12;

// Positions of the global knobs in GlobalKnobValues and in the global table.
enum GlobalKnob : int {
    kCarpet = 0,
    kTassels = 1,
    kBrass = 2,
    kSand = 3,
    kLamp = 4,
    kSmoke = 5,
    kSpell = 6,
    kCharm = 7,
    kWrath = 8,
    kWishes = 9,
};

// Passed by the host with every process, draw and statusText call.
struct GlobalKnobValues {
    float values[kGlobalKnobCount];
};

// Host-owned, long-lived: twelve floats per drum, drum d at 12·d. A drum's
// own knobs come first, then LEVEL, PAN and RUB.
struct DrumKnobValues {
    float values[kDrumCount * kKnobsPerDrum];
};

// ------------------------------------------------------- engine records ----

struct EngineTag {
    std::uint32_t color;
    const char* id;
};

struct Theme {
    std::uint32_t colors[5];
    std::int32_t styleValues[2];
};

// --------------------------------------------------------------- canvas ----

// The host's drawing surface. Twelve virtual positions; the engine calls
// positions 5, 6, 8, 9, 10 and 12 only. Colour words are the host's own
// convention (0x00RRGGBB for the development host). y grows downward; angles
// are radians growing towards +y.
class Canvas {
public:
    virtual void reserved1() {}
    virtual void reserved2() {}
    virtual void reserved3() {}
    virtual void reserved4() {}
    virtual void strokeRoundRect(std::uint32_t color, float x, float y, float width, float height,
                                 float radius, float lineWidth, float alpha) = 0;
    virtual void line(std::uint32_t color, float x0, float y0, float x1, float y1, float lineWidth,
                      float alpha) = 0;
    virtual void reserved7() {}
    virtual void fillCircle(std::uint32_t color, float cx, float cy, float radius, float alpha) = 0;
    virtual void strokeArc(std::uint32_t color, float cx, float cy, float radius, float startAngle,
                           float endAngle, float lineWidth, float alpha) = 0;
    virtual void polyline(const float* points, std::int32_t count, std::uint32_t color,
                          float lineWidth, float alpha) = 0;
    virtual void reserved11() {}
    virtual float animationTime() = 0;

protected:
    // The table has no destructor entry; nobody deletes a canvas through it.
    ~Canvas() = default;
};

// --------------------------------------------------------------- engine ----

// Driven by the host through its table of virtual functions, in this order.
// The unnamed entries keep their places; they do nothing or answer a constant.
class Engine {
public:
    virtual ~Engine() = default;                                   // 1
    virtual const char* name() = 0;                                // 2
    virtual const char* subtitle() = 0;                            // 3
    virtual const char* description() = 0;                         // 4
    virtual EngineTag tag() = 0;                                   // 5
    virtual const char* help() = 0;                                // 6
    virtual int knobCount() = 0;                                   // 7
    virtual const KnobInfo* knobs() = 0;                           // 8
    virtual int reserved9() = 0;                                   // 9
    virtual void start() = 0;                                      // 10
    virtual void reserved11() = 0;                                 // 11
    virtual void reserved12() = 0;                                 // 12
    virtual void process(const GlobalKnobValues* globals, float* left, float* right,
                         std::int32_t frames) = 0;                 // 13
    virtual int reserved14() = 0;                                  // 14
    virtual int reserved15() = 0;                                  // 15
    virtual int drumCount() = 0;                                   // 16
    virtual const char* drumName(std::int32_t drum) = 0;           // 17
    virtual const char* drumShortName(std::int32_t drum) = 0;      // 18
    virtual int drumKnobCount(std::int32_t drum) = 0;              // 19
    virtual const KnobInfo* drumKnobs(std::int32_t drum) = 0;      // 20
    virtual int drumForNote(std::int32_t note) = 0;                // 21
    virtual void setDrumKnobValues(const DrumKnobValues* values) = 0;  // 22
    virtual void trigger(std::int32_t drum, float velocity) = 0;   // 23
    virtual Theme theme() = 0;                                     // 24
    virtual void draw(Canvas* canvas, const GlobalKnobValues* globals, float x, float y,
                      float width, float height) = 0;              // 25
    virtual int trackSpan() = 0;                                   // 26
    virtual bool drawIcon(Canvas* canvas, std::uint32_t color, float x, float y,
                          float size) = 0;                         // 27
    virtual std::string statusText(const GlobalKnobValues* globals) = 0;  // 28
    virtual int reserved29() = 0;                                  // 29
    virtual void reserved30() = 0;                                 // 30
    virtual int reserved31() = 0;                                  // 31
    virtual const char* reserved32() = 0;                          // 32
    virtual void renderSilence(const GlobalKnobValues* globals, float* left, float* right,
                               std::int32_t frames) = 0;           // 33
    virtual void reserved34() = 0;                                 // 34
};

// ------------------------------------------------------ host-facing glue ----

// Owned by the host, kept by each engine for its whole life. The plug-in
// reads only the fourth and fifth entries; either may be null.
struct HostServices {
    void* reserved1;
    void* reserved2;
    void* reserved3;
    // Decodes the WAV file at path into interleaved floats; returns the frame
    // count and overwrites channels and sampleRate with the file's own.
    std::int32_t (*decodeWav)(const char* path, float** samples, std::int32_t* channels,
                              std::int32_t* sampleRate);
    // Frees what decodeWav stored in *samples.
    void (*freeDecoded)(float* samples);
};

struct HostInit {
    std::uint64_t reserved;
    const char* primarySampleDir;    // may be null; ride samples listed first
    const char* secondarySampleDir;  // may be null
};

struct EngineInfo {
    const char* id;
    const char* label;
    Engine* (*create)(const HostServices* host);
};

struct PluginDescriptor {
    std::uint32_t apiVersion;
    const char* name;
    const char* version;
    std::uint32_t engineCount;
    const EngineInfo* engines;
    void* reserved1;
    void* reserved2;
};

using PluginEntryFunction = const PluginDescriptor* (*)(const HostInit* init);

// ------------------------------------------------------- layout checks ----

static_assert(sizeof(void*) == 8, "the zell interface is defined for 64-bit platforms");
static_assert(sizeof(KnobKind) == 1);

static_assert(sizeof(KnobInfo) == 40 && alignof(KnobInfo) == 8);
static_assert(offsetof(KnobInfo, name) == 0);
static_assert(offsetof(KnobInfo, shortName) == 8);
static_assert(offsetof(KnobInfo, kind) == 16);
static_assert(offsetof(KnobInfo, defaultValue) == 20);
static_assert(offsetof(KnobInfo, choiceCount) == 24);
static_assert(offsetof(KnobInfo, choices) == 32);

static_assert(sizeof(GlobalKnobValues) == kGlobalKnobCount * sizeof(float));
static_assert(sizeof(DrumKnobValues) == 144 * sizeof(float));

static_assert(sizeof(EngineTag) == 16);
static_assert(offsetof(EngineTag, color) == 0);
static_assert(offsetof(EngineTag, id) == 8);

static_assert(sizeof(Theme) == 28);
static_assert(offsetof(Theme, colors) == 0);
static_assert(offsetof(Theme, styleValues) == 20);

static_assert(sizeof(HostServices) == 40);
static_assert(offsetof(HostServices, decodeWav) == 24);
static_assert(offsetof(HostServices, freeDecoded) == 32);

static_assert(sizeof(HostInit) == 24);
static_assert(offsetof(HostInit, reserved) == 0);
static_assert(offsetof(HostInit, primarySampleDir) == 8);
static_assert(offsetof(HostInit, secondarySampleDir) == 16);

static_assert(sizeof(EngineInfo) == 24);
static_assert(offsetof(EngineInfo, id) == 0);
static_assert(offsetof(EngineInfo, label) == 8);
static_assert(offsetof(EngineInfo, create) == 16);

static_assert(sizeof(PluginDescriptor) == 56);
static_assert(offsetof(PluginDescriptor, apiVersion) == 0);
static_assert(offsetof(PluginDescriptor, name) == 8);
static_assert(offsetof(PluginDescriptor, version) == 16);
static_assert(offsetof(PluginDescriptor, engineCount) == 24);
static_assert(offsetof(PluginDescriptor, engines) == 32);
static_assert(offsetof(PluginDescriptor, reserved1) == 40);
static_assert(offsetof(PluginDescriptor, reserved2) == 48);

// One table pointer each, no data of their own.
static_assert(sizeof(Engine) == sizeof(void*));
static_assert(sizeof(Canvas) == sizeof(void*));

}  // namespace zell

extern "C" const zell::PluginDescriptor* zell_plugin_entry(const zell::HostInit* init);
