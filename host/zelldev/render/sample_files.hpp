// The sample voices' files during a render. A voice asks its loader for the
// file its FILE knob names only while it sounds, and the loader works beside
// the audio; so the engine sees a FILE change only where zelldev makes the
// voice ask for it and waits for the file to arrive (see loader_watch.hpp).
// Every hit then takes the same sample however busy this machine is.
//
// This is also where a render plays one drum alone, for a stem: the others
// play at LEVEL 0 for each call, so that their hits still choke and their
// files still load as in the mix.
#pragma once

#include <array>
#include <vector>

#include "host/plugin_host.hpp"
#include "host/zelldev/kits/knob_directory.hpp"
#include "host/zelldev/score/score.hpp"

namespace zelldev {

class SampleFiles {
public:
    // solo: the one drum heard, or -1. Throws if a drum has no LEVEL knob
    // to play one alone by.
    SampleFiles(const KnobDirectory& directory, zellhost::EngineSession& session, int solo);

    // A kit that picks another file than the default means that file from
    // the first hit on: the voice asks for it in one frame before the render
    // (not written), and stays muted until its first real hit.
    void prime();

    // True if a hit of `drum` now would play another file than its FILE names.
    bool needsFile(int drum) const;

    // Has each voice whose hit needs its file ask for it, in one frame of
    // the render with those voices muted, and waits until the files are
    // there; the hits follow in the next frame.
    void loadFor(const std::vector<Hit>& hits, float* left, float* right);

    // Before a hit of `drum`: a muted voice is heard again.
    void beforeHit(int drum);

    // process, with the FILE values the slots hold, a muted voice's LEVEL
    // at 0 and, for a stem, every other drum's.
    void process(float* left, float* right, int frames);

private:
    // A FILE value for each sample voice, in the order of voices_.
    using Files = std::array<float, zell::kDrumCount>;

    struct Voice {
        int drum;
        int loaded;         // the choice its slot holds
        float loadedValue;  // a FILE value that selects it
        bool muted;
    };

    float& fileValue(const Voice& voice) { return session_.drumKnob(voice.drum, 0); }
    int wanted(const Voice& voice) const;
    bool changed(const Voice& voice) const { return wanted(voice) != voice.loaded; }
    float& level(int drum) { return session_.drumKnob(drum, levels_[drum]); }
    void process(const Files& files, float* left, float* right, int frames);
    // One frame in which each chosen voice, hit and muted, asks for the
    // file its FILE names; then the wait for the loader.
    void load(const std::vector<bool>& chosen, float* left, float* right);

    const KnobDirectory& directory_;
    zellhost::EngineSession& session_;
    int solo_;
    std::vector<Voice> voices_;
    std::vector<int> levels_;  // each drum's LEVEL knob, -1 if none
};

}  // namespace zelldev
