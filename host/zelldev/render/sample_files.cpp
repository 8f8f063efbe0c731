/*
 * Keeps the engine's sample voices on a known file during a render. For each sample voice it
 * records which FILE choice the slot holds and a FILE value that selects it. prime and loadFor
 * pick the voices that must ask for a file; load runs one frame in which those voices are hit
 * while muted, then waits for the loader. Every engine call goes through the private process,
 * which sets the session's FILE and LEVEL knobs for that one call and puts them back afterwards,
 * so the knobs keep the values the kit and automation gave them. The constructor comes first, then
 * prime before the render, then beforeHit, loadFor and process per block.
 */
#include "host/zelldev/render/sample_files.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "host/zelldev/render/loader_watch.hpp"

namespace zelldev {

SampleFiles::SampleFiles(const KnobDirectory& directory, zellhost::EngineSession& session, int solo)
    : directory_(directory), session_(session), solo_(solo) {
    // Each voice starts as a fresh engine does: its slot holds the FILE default's choice, and it
    // is not muted.
    for (int drum : directory.sampleVoices()) {
        // start fills the slots with the FILE defaults.
        const float value = directory.info({drum, 0}).defaultValue;
        voices_.push_back({drum, directory.choiceIndex({drum, 0}, value), value, false});
    }
    for (int d = 0; d < directory.drumCount(); ++d) levels_.push_back(directory.drumKnob(d, "LEVEL"));
    // Soloing works only by LEVEL, so every drum must have one; without a solo, drums with no
    // LEVEL are still allowed, and mute skips them.
    if (solo >= 0 && std::count(levels_.begin(), levels_.end(), -1) > 0)
        throw std::runtime_error("the plug-in's drums have no LEVEL knob to play one drum alone by");
}

void SampleFiles::prime() {
    std::vector<bool> chosen;
    for (const Voice& voice : voices_) chosen.push_back(changed(voice));
    // When no voice's FILE names another choice than its slot holds, no frame is run at all.
    if (std::find(chosen.begin(), chosen.end(), true) == chosen.end()) return;
    float left[1];
    float right[1];
    load(chosen, left, right);
}

bool SampleFiles::needsFile(int drum) const {
    for (const Voice& voice : voices_)
        if (drum == voice.drum) return changed(voice);
    // A drum that is not a sample voice never needs a file.
    return false;
}

void SampleFiles::loadFor(const std::vector<Hit>& hits, float* left, float* right) {
    std::vector<bool> chosen;
    // A voice is chosen when any hit in `hits` is on its drum, whether or not its FILE has
    // changed.
    for (const Voice& voice : voices_)
        chosen.push_back(std::any_of(hits.begin(), hits.end(), [&](const Hit& hit) { return hit.drum == voice.drum; }));
    load(chosen, left, right);
}

void SampleFiles::beforeHit(int drum) {
    for (Voice& voice : voices_)
        if (drum == voice.drum) voice.muted = false;
}

void SampleFiles::process(float* left, float* right, int frames) {
    Files files;
    // The engine gets each slot's loadedValue, not the knob's current value, so a FILE change is
    // heard only after load has recorded it.
    for (size_t k = 0; k < voices_.size(); ++k) files[k] = voices_[k].loadedValue;
    process(files, left, right, frames);
}

int SampleFiles::wanted(const Voice& voice) const {
    return directory_.choiceIndex({voice.drum, 0}, session_.drumKnob(voice.drum, 0));
}

void SampleFiles::process(const Files& files, float* left, float* right, int frames) {
    float levels[zell::kDrumCount];
    float kept[zell::kDrumCount];
    const int drums = static_cast<int>(levels_.size());
    // Every LEVEL is saved before any is zeroed, so the restore after the call also undoes the
    // zeroing of muted voices below.
    for (int d = 0; d < drums; ++d) {
        if (levels_[d] < 0) continue;
        levels[d] = level(d);
        if (solo_ >= 0 && d != solo_) level(d) = 0.0f;
    }
    for (size_t k = 0; k < voices_.size(); ++k) {
        kept[k] = fileValue(voices_[k]);
        if (voices_[k].muted && levels_[voices_[k].drum] >= 0) level(voices_[k].drum) = 0.0f;
        fileValue(voices_[k]) = files[k];
    }
    session_.engine().process(&session_.globals, left, right, frames);
    for (int d = 0; d < drums; ++d)
        if (levels_[d] >= 0) level(d) = levels[d];
    for (size_t k = 0; k < voices_.size(); ++k) fileValue(voices_[k]) = kept[k];
}

void SampleFiles::load(const std::vector<bool>& chosen, float* left, float* right) {
    Files files;
    // The loader's count must grow by one for each chosen voice before waitForLoads returns;
    // `what` names them for its messages, as in "SAMPLE 1 kick and SAMPLE 2 snare".
    int target = loadCount();
    std::string what;
    for (size_t k = 0; k < voices_.size(); ++k) {
        Voice& voice = voices_[k];
        files[k] = voice.loadedValue;
        if (!chosen[k]) continue;
        files[k] = fileValue(voice);
        session_.engine().trigger(voice.drum, 1.0f);
        voice.muted = true;
        ++target;
        const KnobRef file{voice.drum, 0};
        what += (what.empty() ? "" : " and ") + directory_.name(file) + " " +
                directory_.info(file).choices[wanted(voice)];
    }
    // One frame: the chosen voices sound muted with their new FILE values, the others keep the
    // files their slots hold.
    process(files, left, right, 1);
    waitForLoads(target, what);
    // Only after the wait is the new file recorded, so a failed wait leaves each slot's record as
    // it was.
    for (size_t k = 0; k < voices_.size(); ++k) {
        if (!chosen[k]) continue;
        voices_[k].loadedValue = files[k];
        voices_[k].loaded = wanted(voices_[k]);
    }
}

}  // namespace zelldev
