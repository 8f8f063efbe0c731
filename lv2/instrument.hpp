// The drum kit as an LV2 instrument: MIDI in, stereo out, one control port
// per knob, at any host rate.
//
// The engine always runs at 48 kHz in pieces of at most 24 frames, and a
// note starts a new piece on its own frame, exactly as the development host
// renders a score. Where each piece ends matters to the sound (a voice stops
// at a piece's end, and its oscillators and filters carry on from there into
// its next hit), so the host's block ends must not cut pieces short: the engine renders ahead into a queue and the output trails
// it by a fixed latency. At 48 kHz that latency is kLookahead frames and the
// output is the development host's render, delayed; at any other rate the
// pieces go into the resampler, whose output trails them by a little more.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/log/logger.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include "lv2/hit_message.hpp"
#include "lv2/port_layout.hpp"
#include "plugin/zell_api.hpp"
#include "resample/resampler.hpp"

namespace korravellin_lv2 {

// What the host offers at instantiation; only the map is required.
struct HostFeatures {
    LV2_URID_Map* map = nullptr;
    LV2_Log_Log* log = nullptr;
    LV2_Worker_Schedule* schedule = nullptr;
};

class Instrument {
public:
    static constexpr int kEngineRate = 48000;
    static constexpr int kPieceFrames = 24;
    // Engine frames the output trails the rendering by: a piece may still
    // be waiting for its end (up to 23 frames) when the host's block ends.
    static constexpr int kLookahead = kPieceFrames - 1;
    // Host frames handled at a time, so the queue has a fixed size whatever
    // block length the host chooses.
    static constexpr int kChunkFrames = 256;
    static constexpr int kMinHostRate = 8000;
    static constexpr int kMaxHostRate = 768000;

    // Everything that may block or allocate happens here: the sample list,
    // the engine, the resampler and every buffer. Throws on failure.
    Instrument(double hostRate, const std::string& bundlePath, const HostFeatures& features);
    ~Instrument();
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;

    void connectPort(std::uint32_t port, void* data);
    // Starts the engine (loads its two first samples, starts its loader).
    void activate();
    // Real time: no allocation, lock or system call of its own.
    void run(std::uint32_t frames);

    // The worker: reports, outside the audio thread, what run() refused.
    void work(std::uint32_t size, const void* data);

    // The latency the output adds, in host frames.
    std::uint32_t latency() const { return latency_; }

private:
    struct Note {
        std::int64_t frame;  // engine frame
        std::int32_t drum;
        float velocity;
    };

    void readKnobs(bool all = false);
    bool stampedInFrames(const LV2_Atom_Sequence& sequence) const;
    void reportRefusedSequence();
    bool beginNotify();
    void endNotify();
    void queueNotes(std::uint32_t frames);
    void insertNote(const Note& note);
    std::int64_t engineFrameOf(std::int64_t hostFrame) const;
    void renderUntil(std::int64_t horizon);
    void emit(float* left, float* right, std::uint32_t frames);

    const std::uint32_t hostRate_;
    std::unique_ptr<zell::Engine> engine_;
    std::vector<KnobPort> knobPorts_;
    zell::GlobalKnobValues globals_{};
    zell::DrumKnobValues drums_{};

    LV2_URID midiEvent_;
    LV2_URID frameUnit_;
    HitUrids hitUrids_;
    LV2_Log_Logger logger_{};
    LV2_Worker_Schedule* schedule_;
    bool refusalReported_ = false;  // since activate
    const LV2_Atom_Sequence* midiIn_ = nullptr;
    LV2_Atom_Sequence* notify_ = nullptr;
    LV2_Atom_Forge forge_{};
    LV2_Atom_Forge_Frame notifyFrame_{};
    bool notifying_ = false;  // this run writes hits to notify_
    float* out_[2] = {nullptr, nullptr};
    float* latencyOut_ = nullptr;
    std::vector<const float*> knobIn_;     // each port's value, or its default
    std::vector<float> knobDefaults_;
    std::vector<std::uint32_t> knobBits_;  // each port's value when last read, as bits
    std::vector<float*> knobValue_;        // where each port's engine value goes

    std::unique_ptr<korravellin_resample::Resampler> resampler_;  // null at 48 kHz
    std::uint32_t latency_ = 0;

    // Notes read but not yet reached by the engine, notes_[noteHead_] to
    // notes_[noteEnd_ - 1], in time order (equal times in arrival order).
    std::vector<Note> notes_;
    std::size_t noteHead_ = 0;
    std::size_t noteEnd_ = 0;

    // At 48 kHz: rendered engine frames not yet handed to the host, the
    // first kLookahead of them silence at activate.
    std::vector<float> queued_[2];
    std::size_t queuedFrames_ = 0;

    std::int64_t hostFrame_ = 0;    // host frames played since activate
    std::int64_t engineFrame_ = 0;  // engine frames rendered since activate
};

}  // namespace korravellin_lv2
