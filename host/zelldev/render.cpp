#include "host/zelldev/render.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

#include "host/plugin_host.hpp"
#include "host/zelldev/loader_watch.hpp"
#include "host/zelldev/loudness.hpp"
#include "host/zelldev/output_chain.hpp"
#include "host/zelldev/output_file.hpp"
#include "host/zelldev/sound_file.hpp"
#include "host/zelldev/text.hpp"

namespace zelldev {

namespace {

constexpr int kBlockFrames = 24;
constexpr std::int64_t kMaxFrames = std::int64_t{kMaxRenderSeconds} * kSampleRate;

float& valueOf(zellhost::EngineSession& session, KnobRef knob) {
    return knob.drum < 0 ? session.global(knob.knob) : session.drumKnob(knob.drum, knob.knob);
}

// "rendering  42%" on the terminal, once the render has taken a second.
class Progress {
public:
    explicit Progress(bool enabled, std::int64_t total) : enabled_(enabled), total_(total) {}
    ~Progress() {
        if (shown_) std::fputs("\r\033[K", stderr);
    }

    void update(std::int64_t done) {
        if (!enabled_ || done - lastCheck_ < kSampleRate / 10) return;
        lastCheck_ = done;
        const auto now = Clock::now();
        if (now - start_ < std::chrono::seconds(1) || now - lastShown_ < std::chrono::milliseconds(100))
            return;
        lastShown_ = now;
        shown_ = true;
        std::fprintf(stderr, "\rzelldev: rendering %3d%%  (%.1f of %.1f s)",
                     static_cast<int>(100 * done / total_), static_cast<double>(done) / kSampleRate,
                     static_cast<double>(total_) / kSampleRate);
        std::fflush(stderr);
    }

private:
    using Clock = std::chrono::steady_clock;
    bool enabled_;
    std::int64_t total_;
    std::int64_t lastCheck_ = 0;
    Clock::time_point start_ = Clock::now();
    Clock::time_point lastShown_{};
    bool shown_ = false;
};

// The sample voices' files. A voice asks its loader for the file its FILE
// knob names only while it sounds, and the loader works beside the audio;
// so the engine sees a FILE change only where zelldev makes the voice ask
// for it and waits for the file to arrive (see loader_watch.hpp). Every hit
// then takes the same sample however busy this machine is.
class SampleFiles {
public:
    // solo: the one drum heard (the others play at LEVEL 0, so that their
    // hits still choke and their files still load as in the mix), or -1.
    SampleFiles(const KnobDirectory& directory, zellhost::EngineSession& session, int solo)
        : directory_(directory), session_(session), solo_(solo) {
        for (int drum : directory.sampleVoices()) {
            // start fills the slots with the FILE defaults.
            const float value = directory.info({drum, 0}).defaultValue;
            voices_.push_back({drum, directory.choiceIndex({drum, 0}, value), value, false});
        }
        for (int d = 0; d < directory.drumCount(); ++d) levels_.push_back(directory.drumKnob(d, "LEVEL"));
        if (solo >= 0 && std::count(levels_.begin(), levels_.end(), -1) > 0)
            throw std::runtime_error("the plug-in's drums have no LEVEL knob to play one drum alone by");
    }

    // A kit that picks another file than the default means that file from
    // the first hit on: the voice asks for it in one frame before the render
    // (not written), and stays muted until its first real hit.
    void prime() {
        std::vector<bool> chosen;
        for (const Voice& voice : voices_) chosen.push_back(changed(voice));
        if (std::find(chosen.begin(), chosen.end(), true) == chosen.end()) return;
        float left[1];
        float right[1];
        load(chosen, left, right);
    }

    // True if a hit of `drum` now would play another file than its FILE names.
    bool needsFile(int drum) const {
        for (const Voice& voice : voices_)
            if (drum == voice.drum) return changed(voice);
        return false;
    }

    // Has each voice whose hit needs its file ask for it, in one frame of
    // the render with those voices muted, and waits until the files are
    // there; the hits follow in the next frame.
    void loadFor(const std::vector<Hit>& hits, float* left, float* right) {
        std::vector<bool> chosen;
        for (const Voice& voice : voices_)
            chosen.push_back(std::any_of(hits.begin(), hits.end(), [&](const Hit& hit) { return hit.drum == voice.drum; }));
        load(chosen, left, right);
    }

    // Before a hit of `drum`: a muted voice is heard again.
    void beforeHit(int drum) {
        for (Voice& voice : voices_)
            if (drum == voice.drum) voice.muted = false;
    }

    // process, with the FILE values the slots hold and a muted voice's
    // LEVEL at 0 for the call.
    void process(float* left, float* right, int frames) {
        Files files;
        for (size_t k = 0; k < voices_.size(); ++k) files[k] = voices_[k].loadedValue;
        process(files, left, right, frames);
    }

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
    int wanted(const Voice& voice) const {
        return directory_.choiceIndex({voice.drum, 0}, session_.drumKnob(voice.drum, 0));
    }
    bool changed(const Voice& voice) const { return wanted(voice) != voice.loaded; }
    float& level(int drum) { return session_.drumKnob(drum, levels_[drum]); }

    void process(const Files& files, float* left, float* right, int frames) {
        float levels[zell::kDrumCount];
        float kept[zell::kDrumCount];
        const int drums = static_cast<int>(levels_.size());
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

    // One frame in which each chosen voice, hit and muted, asks for the
    // file its FILE names; then the wait for the loader.
    void load(const std::vector<bool>& chosen, float* left, float* right) {
        Files files;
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
        process(files, left, right, 1);
        waitForLoads(target, what);
        for (size_t k = 0; k < voices_.size(); ++k) {
            if (!chosen[k]) continue;
            voices_[k].loadedValue = files[k];
            voices_[k].loaded = wanted(voices_[k]);
        }
    }

    const KnobDirectory& directory_;
    zellhost::EngineSession& session_;
    int solo_;
    std::vector<Voice> voices_;
    std::vector<int> levels_;  // each drum's LEVEL knob
};

// A glide in progress: from the value the knob had when it began.
struct Glide {
    KnobMove move;
    float from;
};

bool sameKnob(KnobRef a, KnobRef b) { return a.drum == b.drum && a.knob == b.knob; }

// The kit's automation as the render reaches it: jumps and glides, each
// step taking over a knob from any glide still moving it.
class Automation {
public:
    Automation(const Kit& kit, zellhost::EngineSession& session) : moves_(kit.moves), session_(session) {}

    // Sets every automated knob to its value at `frame`.
    void advanceTo(std::int64_t frame) {
        for (const Glide& glide : glides_) {
            const double along = std::min(1.0, static_cast<double>(frame - glide.move.start) /
                                                   static_cast<double>(glide.move.end - glide.move.start));
            valueOf(session_, glide.move.target.knob) =
                static_cast<float>(glide.from + (glide.move.target.value - glide.from) * along);
        }
        std::erase_if(glides_, [&](const Glide& glide) { return glide.move.end <= frame; });
        for (; next_ < moves_.size() && moves_[next_].start <= frame; ++next_) {
            const KnobMove& move = moves_[next_];
            std::erase_if(glides_, [&](const Glide& glide) { return sameKnob(glide.move.target.knob, move.target.knob); });
            float& value = valueOf(session_, move.target.knob);
            if (move.end > move.start) glides_.push_back({move, value});
            else value = move.target.value;
        }
    }

    // The frame of the next step, or kNeverFrame.
    std::int64_t nextStep() const { return next_ < moves_.size() ? moves_[next_].start : kNeverFrame; }

private:
    const std::vector<KnobMove>& moves_;
    zellhost::EngineSession& session_;
    size_t next_ = 0;
    std::vector<Glide> glides_;
};

// One pass through the groove with a fresh engine: sets the kit's values,
// starts the engine and calls process in blocks of at most 24 frames, each
// ending where the next hit or automation step falls.
void renderPass(const zellhost::Plugin& plugin, const Score& score, const Kit& kit,
                std::int64_t total, int solo, OutputChain& output, Progress* progress) {
    const zellhost::EnginePtr created = plugin.createEngine(&watchedServices());
    zell::Engine& engine = *created;
    const KnobDirectory directory(engine);
    zellhost::EngineSession session(engine);
    for (const KnobSetting& setting : kit.settings) valueOf(session, setting.knob) = setting.value;
    engine.start();
    SampleFiles samples(directory, session, solo);
    samples.prime();
    Automation automation(kit, session);

    size_t nextHit = 0;
    std::vector<Hit> delayed;
    float left[kBlockFrames];
    float right[kBlockFrames];
    for (std::int64_t frame = 0; frame < total;) {
        automation.advanceTo(frame);

        // Hits whose sample voice must first load its file come one frame
        // later, after the frame in which it asks for it.
        for (const Hit& hit : delayed) {
            samples.beforeHit(hit.drum);
            engine.trigger(hit.drum, hit.velocity);
        }
        delayed.clear();
        for (; nextHit < score.hits.size() && score.hits[nextHit].frame <= frame; ++nextHit) {
            const Hit& hit = score.hits[nextHit];
            if (samples.needsFile(hit.drum)) {
                delayed.push_back(hit);
                continue;
            }
            samples.beforeHit(hit.drum);
            engine.trigger(hit.drum, hit.velocity);
        }

        std::int64_t end = std::min({frame + kBlockFrames, total, automation.nextStep()});
        if (nextHit < score.hits.size()) end = std::min(end, score.hits[nextHit].frame);
        if (!delayed.empty()) end = frame + 1;
        const int frames = static_cast<int>(end - frame);
        if (delayed.empty()) samples.process(left, right, frames);
        else samples.loadFor(delayed, left, right);
        output.append(left, right, frames);
        frame = end;
        if (progress != nullptr) progress->update(frame);
    }
    output.finish();
}

// The stages from the engine to the file: the limiter keeps its ceiling on
// what is written, so it comes after the resampler.
std::vector<std::unique_ptr<OutputStage>> outputStages(int rate, const std::optional<float>& ceiling, float gain) {
    std::vector<std::unique_ptr<OutputStage>> stages;
    if (rate != kSampleRate) stages.push_back(resamplerStage(rate));
    if (ceiling) stages.push_back(limiterStage(*ceiling, rate));
    if (gain != 1.0f) stages.push_back(gainStage(gain));
    return stages;
}

// A render never hands on a sample that is not a number: a plug-in that
// puts one out fails the render, whatever the stages after it would make of it.
void requireFinite(const PeakMeter& engineOutput, const std::string& name) {
    if (engineOutput.nonFinite() == 0) return;
    const std::int64_t frame = engineOutput.firstNonFiniteFrame();
    const std::int64_t count = engineOutput.nonFinite();
    throw std::runtime_error(name + ": the plug-in put out " + counted(count, "sample") +
                             (count == 1 ? " that is" : " that are") + " NaN or infinite, the first at " +
                             secondsText(static_cast<double>(frame) / kSampleRate) + " s (frame " +
                             std::to_string(frame) + "); nothing is written");
}

// Renders into a pending file of the set.
RenderResult renderFile(const zellhost::Plugin& plugin, const Score& score, const Kit& kit,
                        std::int64_t total, int solo, PendingFile& file, const SoundFormat& format,
                        int rate, std::vector<std::unique_ptr<OutputStage>> stages, Progress* progress) {
    SoundWriter writer(file, format, rate);
    OutputChain output(std::move(stages), &writer);
    renderPass(plugin, score, kit, total, solo, output, progress);
    requireFinite(output.engineMeter(), file.target());
    // What a player hears of a lossy file is what it decodes.
    const PeakMeter written =
        format.lossy ? measureDecoded(file.path(), file.target()) : output.writtenMeter();
    return {file.target(), written.peak(), format.fixedPoint ? written.beyondFullScale() : 0,
            format.fixedPoint, format.lossy};
}

}  // namespace

std::vector<RenderResult> renderToFile(const zellhost::Plugin& plugin, const Score& score,
                                       const Kit& kit, const RenderSettings& settings) {
    const std::int64_t total = score.length + frameAt(settings.tailSeconds);
    if (total > kMaxFrames)
        throw std::runtime_error(settings.output + ": the render would last more than an hour");
    warnAboutLateAutomation(kit, total);
    const SoundFormat format = soundFormatFor(settings.output, settings.sampleType);
    const std::optional<float> ceiling =
        settings.limitDbfs ? std::optional<float>(fromDbfs(*settings.limitDbfs)) : std::nullopt;

    // Every file of the render appears together, once all are complete.
    OutputSet outputs;
    if (!settings.stemsDir.empty()) outputs.makeFolder(settings.stemsDir);
    Progress progress(settings.progress, std::max<std::int64_t>(total, 1));

    // Normalising needs the peak first: renders are the same every time, so
    // a pass that only measures finds the peak the written pass will have.
    float gain = 1.0f;
    if (settings.normalizeDbfs) {
        OutputChain measure(outputStages(settings.sampleRate, ceiling, 1.0f), nullptr);
        renderPass(plugin, score, kit, total, -1, measure, nullptr);
        requireFinite(measure.engineMeter(), settings.output);
        if (measure.writtenMeter().peak() > 0.0f)
            gain = fromDbfs(*settings.normalizeDbfs) / measure.writtenMeter().peak();
    }

    std::vector<RenderResult> results;
    results.push_back(renderFile(plugin, score, kit, total, -1, outputs.add(settings.output), format,
                                 settings.sampleRate, outputStages(settings.sampleRate, ceiling, gain),
                                 &progress));
    if (!settings.stemsDir.empty()) {
        // A drum that is never hit has no stem. Each stem is the drum alone
        // with the mix's gain and no limiter, so the stems add up to the mix
        // wherever the master chain is linear.
        bool sounds[zell::kDrumCount] = {};
        for (const Hit& hit : score.hits) sounds[hit.drum] = true;
        const std::string extension = std::filesystem::path(settings.output).extension().string();
        const zellhost::EnginePtr names = plugin.createEngine(&watchedServices());
        for (int d = 0; d < KnobDirectory(*names).drumCount(); ++d) {
            if (!sounds[d]) continue;
            const std::string path =
                (std::filesystem::path(settings.stemsDir) / (names->drumShortName(d) + extension)).string();
            results.push_back(renderFile(plugin, score, kit, total, d, outputs.add(path), format,
                                         settings.sampleRate,
                                         outputStages(settings.sampleRate, std::nullopt, gain), nullptr));
        }
    }
    outputs.commit();
    return results;
}

}  // namespace zelldev
