#include "host/zelldev/render.hpp"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "host/plugin_host.hpp"
#include "host/zelldev/loader_watch.hpp"
#include "host/zelldev/output_file.hpp"

namespace zelldev {

namespace {

constexpr int kBlockFrames = 24;
constexpr std::int64_t kMaxFrames = std::int64_t{kMaxRenderSeconds} * kSampleRate;
constexpr int kSampleVoices[2] = {10, 11};

float& valueOf(zellhost::EngineSession& session, KnobRef knob) {
    return knob.drum < 0 ? session.global(knob.knob) : session.drumKnob(knob.drum, knob.knob);
}

// Interleaved frames gathered into chunks and written with libsndfile.
class WavWriter {
public:
    WavWriter(PendingFile& file, const std::string& name, WavFormat format) : name_(name) {
        SF_INFO info{};
        info.samplerate = kSampleRate;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | (format == WavFormat::Pcm16   ? SF_FORMAT_PCM_16
                                       : format == WavFormat::Pcm24 ? SF_FORMAT_PCM_24
                                                                    : SF_FORMAT_FLOAT);
        sndfile_ = sf_open_fd(file.descriptor(), SFM_WRITE, &info, SF_FALSE);
        if (sndfile_ == nullptr) throw std::runtime_error(name + ": cannot write WAV: " + sf_strerror(nullptr));
        // No PEAK chunk: it carries the time of writing, and the same render
        // must write the same bytes.
        sf_command(sndfile_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
        // Integer formats clip at full scale rather than wrap around.
        sf_command(sndfile_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        chunk_.reserve(2 * kChunkFrames);
    }
    ~WavWriter() {
        if (sndfile_ != nullptr) sf_close(sndfile_);
    }

    void append(const float* left, const float* right, int frames) {
        for (int i = 0; i < frames; ++i) {
            chunk_.push_back(left[i]);
            chunk_.push_back(right[i]);
        }
        if (chunk_.size() >= 2 * kChunkFrames) flush();
    }

    void finish() {
        flush();
        const int error = sf_close(sndfile_);
        sndfile_ = nullptr;
        if (error != 0) throw std::runtime_error(name_ + ": cannot write WAV: " + sf_error_number(error));
    }

private:
    static constexpr size_t kChunkFrames = 8192;

    void flush() {
        const sf_count_t frames = static_cast<sf_count_t>(chunk_.size() / 2);
        if (sf_writef_float(sndfile_, chunk_.data(), frames) != frames)
            throw std::runtime_error(name_ + ": cannot write WAV: " + sf_strerror(sndfile_));
        chunk_.clear();
    }

    std::string name_;
    SNDFILE* sndfile_ = nullptr;
    std::vector<float> chunk_;
};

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

// The two sample voices' files. A voice asks its loader for the file its
// FILE knob names only while it sounds, and the loader works beside the
// audio; so the engine sees a FILE change only where zelldev makes the voice
// ask for it and waits for the file to arrive (see loader_watch.hpp). Every
// hit then takes the same sample however busy this machine is.
class SampleFiles {
public:
    SampleFiles(const KnobDirectory& directory, zellhost::EngineSession& session)
        : directory_(directory), session_(session) {
        // start fills the slots with the FILE defaults.
        for (int k = 0; k < 2; ++k) {
            const KnobRef file{kSampleVoices[k], 0};
            loadedValue_[k] = directory.info(file).defaultValue;
            loaded_[k] = directory.choiceIndex(file, loadedValue_[k]);
        }
    }

    // A kit that picks another file than the default means that file from
    // the first hit on: the voice asks for it in one frame before the render
    // (not written), and stays muted until its first real hit.
    void prime() {
        bool voices[2] = {changed(0), changed(1)};
        if (!voices[0] && !voices[1]) return;
        float left[1];
        float right[1];
        load(voices, left, right);
    }

    // True if a hit of `drum` now would play another file than its FILE names.
    bool needsFile(int drum) const {
        for (int k = 0; k < 2; ++k)
            if (drum == kSampleVoices[k]) return changed(k);
        return false;
    }

    // Has each voice whose hit needs its file ask for it, in one frame of
    // the render with those voices muted, and waits until the files are
    // there; the hits follow in the next frame.
    void loadFor(const std::vector<Hit>& hits, float* left, float* right) {
        bool voices[2] = {false, false};
        for (const Hit& hit : hits)
            for (int k = 0; k < 2; ++k) voices[k] |= hit.drum == kSampleVoices[k];
        load(voices, left, right);
    }

    // Before a hit of `drum`: a muted voice is heard again.
    void beforeHit(int drum) {
        for (int k = 0; k < 2; ++k)
            if (drum == kSampleVoices[k]) muted_[k] = false;
    }

    // process, with the FILE values the slots hold and a muted voice's
    // LEVEL at 0 for the call.
    void process(float* left, float* right, int frames) { process(loadedValue_, left, right, frames); }

private:
    float& fileValue(int k) { return session_.drumKnob(kSampleVoices[k], 0); }
    int wanted(int k) const {
        const int drum = kSampleVoices[k];
        return directory_.choiceIndex({drum, 0}, session_.drumKnob(drum, 0));
    }
    bool changed(int k) const { return wanted(k) != loaded_[k]; }

    void process(const float* files, float* left, float* right, int frames) {
        float levels[2];
        float kept[2];
        for (int k = 0; k < 2; ++k) {
            const int drum = kSampleVoices[k];
            levels[k] = session_.level(drum);
            kept[k] = fileValue(k);
            if (muted_[k]) session_.level(drum) = 0.0f;
            fileValue(k) = files[k];
        }
        session_.engine().process(&session_.globals, left, right, frames);
        for (int k = 0; k < 2; ++k) {
            session_.level(kSampleVoices[k]) = levels[k];
            fileValue(k) = kept[k];
        }
    }

    // One frame in which each chosen voice, hit and muted, asks for the
    // file its FILE names; then the wait for the loader.
    void load(const bool (&voices)[2], float* left, float* right) {
        float files[2] = {loadedValue_[0], loadedValue_[1]};
        int target = loadCount();
        std::string what;
        for (int k = 0; k < 2; ++k) {
            if (!voices[k]) continue;
            files[k] = fileValue(k);
            session_.engine().trigger(kSampleVoices[k], 1.0f);
            muted_[k] = true;
            ++target;
            const KnobRef file{kSampleVoices[k], 0};
            what += (what.empty() ? "" : " and ") + directory_.name(file) + " " +
                    directory_.info(file).choices[wanted(k)];
        }
        process(files, left, right, 1);
        waitForLoads(target, what);
        for (int k = 0; k < 2; ++k) {
            if (!voices[k]) continue;
            loadedValue_[k] = files[k];
            loaded_[k] = wanted(k);
        }
    }

    const KnobDirectory& directory_;
    zellhost::EngineSession& session_;
    int loaded_[2];
    float loadedValue_[2];
    bool muted_[2] = {false, false};
};

// A ramp in progress: from the value the knob had when it began.
struct Ramp {
    KnobMove move;
    float from;
};

}  // namespace

void renderToWav(const KnobDirectory& directory, const Score& score, const Kit& kit,
                 const RenderSettings& settings) {
    const std::int64_t total = score.length + frameAt(settings.tailSeconds);
    if (total > kMaxFrames)
        throw std::runtime_error(settings.output + ": the render would last more than an hour");

    zell::Engine& engine = directory.engine();
    zellhost::EngineSession session(engine);
    for (const KnobSetting& setting : kit.settings) valueOf(session, setting.knob) = setting.value;
    engine.start();
    SampleFiles samples(directory, session);
    samples.prime();

    PendingFile file(settings.output);
    WavWriter wav(file, settings.output, settings.format);
    Progress progress(settings.progress, std::max<std::int64_t>(total, 1));

    size_t nextHit = 0;
    size_t nextMove = 0;
    std::vector<Ramp> ramps;
    std::vector<Hit> delayed;
    float left[kBlockFrames];
    float right[kBlockFrames];
    for (std::int64_t frame = 0; frame < total;) {
        for (; nextMove < kit.moves.size() && kit.moves[nextMove].start <= frame; ++nextMove) {
            const KnobMove& move = kit.moves[nextMove];
            float& value = valueOf(session, move.target.knob);
            if (move.end > move.start) ramps.push_back({move, value});
            else value = move.target.value;
        }
        for (const Ramp& ramp : ramps) {
            const double along = std::min(1.0, static_cast<double>(frame - ramp.move.start) /
                                                   static_cast<double>(ramp.move.end - ramp.move.start));
            valueOf(session, ramp.move.target.knob) =
                static_cast<float>(ramp.from + (ramp.move.target.value - ramp.from) * along);
        }
        std::erase_if(ramps, [&](const Ramp& ramp) { return ramp.move.end <= frame; });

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

        std::int64_t end = std::min(frame + kBlockFrames, total);
        if (nextHit < score.hits.size()) end = std::min(end, score.hits[nextHit].frame);
        if (nextMove < kit.moves.size()) end = std::min(end, kit.moves[nextMove].start);
        if (!delayed.empty()) end = frame + 1;
        const int frames = static_cast<int>(end - frame);
        if (delayed.empty()) samples.process(left, right, frames);
        else samples.loadFor(delayed, left, right);
        wav.append(left, right, frames);
        frame = end;
        progress.update(frame);
    }
    wav.finish();
    file.commit();
}

}  // namespace zelldev
