// The drum kit as an LV2 instrument: MIDI and patch messages in, stereo
// out, notifications out (the files played, and a Hit for every note-on, so
// a window can light the drum), one control port per knob, at any host rate.
//
// The engine always runs at 48 kHz in pieces of at most 24 frames, and a
// note starts a new piece on its own frame, exactly as the development host
// renders a score. Where each piece ends matters to the sound (a voice stops
// at a piece's end, and its oscillators and filters carry on from there into
// its next hit), so the host's block ends must not cut pieces short: the
// engine renders ahead into a queue and the output trails it by a fixed
// latency. At 48 kHz that latency is kLookahead frames and the output is the
// development host's render, delayed; at any other rate the pieces go into
// the resampler, whose output trails them by a little more.
//
// The sample voices play files chosen by path (a patch:Set on the control
// port, or the host's saved state). The worker decodes them and hands them
// to the engine's sample slots, so run() never waits for a file; state
// restore and instantiation decode at once, so the first hit after either
// plays the file.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/log/logger.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include "lv2/handoff.hpp"
#include "lv2/hit_message.hpp"
#include "lv2/port_layout.hpp"
#include "dsp/block.hpp"
#include "lv2/sample_files.hpp"
#include "plugin/engine.hpp"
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
    // The engine renders in its own fixed blocks, whatever the host's.
    static constexpr int kPieceFrames = zell::kBlockFrames;
    // Engine frames the output trails the rendering by: a piece may still
    // be waiting for its end (up to 23 frames) when the host's block ends.
    static constexpr int kLookahead = kPieceFrames - 1;
    // Host frames handled at a time, so the queue has a fixed size whatever
    // block length the host chooses.
    static constexpr int kChunkFrames = 256;
    static constexpr int kMinHostRate = 8000;
    static constexpr int kMaxHostRate = 768000;
    // Longest sample path a patch:Set may carry: it travels through the
    // host's worker queue, which may hold only a few kilobytes.
    static constexpr std::size_t kMaxPathBytes = 2047;

    // Everything that may block or allocate happens here: the sample list,
    // the engine, the two default samples, the resampler and every buffer.
    // Throws on failure.
    Instrument(double hostRate, const std::string& bundlePath, const HostFeatures& features);
    ~Instrument();
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;

    void connectPort(std::uint32_t port, void* data);
    // A fresh engine, as if just instantiated, with the voices' files in
    // its slots: every render after an activation starts alike.
    void activate();
    // Real time: no allocation, lock or system call of its own.
    void run(std::uint32_t frames);

    // The worker: decodes files and reports what run() refused, outside
    // the audio thread; the response reaches run()'s thread.
    void work(LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle,
              std::uint32_t size, const void* data);
    void workResponse(std::uint32_t size, const void* data);

    // LV2 state: the two sample files, by path through the host's mapping.
    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle,
                          const LV2_Feature* const* features);
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                             const LV2_Feature* const* features);

    // The latency the output adds, in host frames.
    std::uint32_t latency() const { return latency_; }

private:
    struct Note {
        std::int64_t frame;  // engine frame
        std::int32_t drum;
        float velocity;
    };

    // A note-on of this block, to be reported as a Hit at its frame.
    struct BlockHit {
        std::int64_t offset;
        std::int32_t drum;
        float velocity;
    };

    struct Uris {
        LV2_URID midiEvent, beatUnit, atomPath, atomUrid, atomFloat;
        LV2_URID timePosition, timeSpeed;
        LV2_URID patchSet, patchGet, patchProperty, patchValue;
        LV2_URID sampleFile[kSampleVoices];
    };

    // A sample voice's file as run() knows it: the path to answer a
    // patch:Get with, and whether to announce it in the next block.
    struct AnnouncedPath {
        char bytes[kMaxPathBytes + 1] = {};
        std::uint32_t size = 0;  // without the terminating 0
        bool announce = false;

        // Real time: copies (the first kMaxPathBytes of) the path.
        void set(std::string_view path) {
            size = static_cast<std::uint32_t>(std::min(path.size(), kMaxPathBytes));
            std::memcpy(bytes, path.data(), size);
            bytes[size] = '\0';
        }
    };

    // Panics (All Sound Off, All Notes Off, MIDI reset) one block may hold
    // apart; more merge into the last.
    static constexpr int kMaxPanics = 8;

    void readKnobs(bool all = false);
    bool accepts(std::uint8_t status) const;
    bool stampedInFrames(const LV2_Atom_Sequence& sequence) const;
    void scheduleWork(std::uint32_t kind, int voice, const char* bytes, std::uint32_t size);
    void reportRefusedSequence();
    void handlePatch(const LV2_Atom_Object& message);
    void beginNotifications();
    void announcePaths();
    void insertHit(const BlockHit& hit);
    void reportHits();
    bool readMessages();
    void readPosition(const LV2_Atom_Object& position, std::int64_t stamp);
    static std::int64_t blockOffset(const LV2_Atom_Event& event, std::uint32_t frames);
    bool isNoteOn(const LV2_Atom_Event& event) const;
    std::uint32_t firstNote(std::uint32_t frames) const;
    void queueMidi(std::uint32_t start, std::uint32_t frames);
    void addPanic(std::uint32_t offset);
    void insertNote(const Note& note);
    std::int64_t engineFrameOf(std::int64_t hostFrame) const;
    void play(std::uint32_t from, std::uint32_t to);
    void silenceAt(std::int64_t hostFrame);
    void renderUntil(std::int64_t horizon);
    void emit(float* left, float* right, std::uint32_t frames);
    void silenceOutput();

    const std::uint32_t hostRate_;
    const std::string bundlePath_;
    std::unique_ptr<zell::Korravellin> engine_;
    std::vector<KnobPort> knobPorts_;
    zell::GlobalKnobValues globals_{};
    zell::DrumKnobValues drums_{};

    Uris uris_{};
    HitUrids hitUrids_;
    LV2_Log_Logger logger_{};
    LV2_Worker_Schedule* schedule_;
    LV2_Atom_Forge forge_{};  // writes the notifications
    LV2_Atom_Forge_Frame notifyFrame_{};  // the notification sequence, open during run()
    bool refusalReported_ = false;  // since activate
    const LV2_Atom_Sequence* controlIn_ = nullptr;
    LV2_Atom_Sequence* notifyOut_ = nullptr;
    float* out_[2] = {nullptr, nullptr};
    float* latencyOut_ = nullptr;
    const float* channelIn_ = nullptr;
    int channel_ = 0;  // 0: omni
    std::vector<const float*> knobIn_;     // each port's value, or its default
    std::vector<float> knobDefaults_;
    std::vector<std::uint32_t> knobBits_;  // each port's value when last read, as bits
    std::vector<float*> knobValue_;        // where each port's engine value goes

    // Everything but run() and workResponse(): instantiation, activation,
    // the worker and state save and restore, which hosts may overlap.
    std::mutex control_;
    SampleFiles files_;
    AnnouncedPath announced_[kSampleVoices];  // run()'s
    // The files a state restore chose, on their way to run(): Ardour 7
    // restores presets while the instrument runs.
    Handoff<AnnouncedPath> restored_[kSampleVoices];

    std::unique_ptr<korravellin_resample::Resampler> resampler_;  // none at 48 kHz
    std::uint32_t latency_ = 0;

    // Notes read but not yet reached by the engine, notes_[noteHead_] to
    // notes_[noteEnd_ - 1], in time order (equal times in arrival order).
    std::vector<Note> notes_;
    std::size_t noteHead_ = 0;
    std::size_t noteEnd_ = 0;
    std::vector<BlockHit> hits_;  // this block's, hits_[0] to hits_[hitCount_ - 1], in time order
    std::size_t hitCount_ = 0;
    std::uint32_t panics_[kMaxPanics] = {};
    int panicCount_ = 0;

    // At 48 kHz: rendered engine frames not yet handed to the host, the
    // first kLookahead of them silence at activate.
    std::vector<float> queued_[2];
    std::size_t queuedFrames_ = 0;

    // After an activation the kit waits, silent, for its first note or for
    // the host's transport to roll, and starts there: a fresh engine, the
    // queue and the resampler as activation left them. So what comes out is
    // the same however long a host ran it before (Ardour runs it for a time
    // that differs from one export to the next), and a song from its start
    // sounds as `zelldev render` renders it.
    bool waiting_ = true;
    std::uint32_t transportStart_ = 0;  // this block's frame where the transport rolls, if it does
    std::int64_t hostFrame_ = 0;    // host frames played since the start
    std::int64_t engineFrame_ = 0;  // engine frames rendered since the start
};

}  // namespace korravellin_lv2
