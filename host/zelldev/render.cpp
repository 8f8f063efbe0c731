#include "host/zelldev/render.hpp"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <vector>

#include "host/plugin_host.hpp"
#include "host/zelldev/output_file.hpp"

namespace zelldev {

namespace {

constexpr int kBlockFrames = 24;
constexpr std::int64_t kMaxFrames = std::int64_t{kMaxRenderSeconds} * kSampleRate;
constexpr int kSampleVoices[2] = {10, 11};
// Long enough for the loader to decode any sample the kit asks for.
constexpr auto kSampleLoadWait = std::chrono::milliseconds(200);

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

// What the host can know of the two sample voices' files. A voice asks its
// loader for its FILE only while it sounds, and the loader works beside the
// audio; the render waits for it wherever a file changes, so that every hit
// takes the same sample however fast this machine is.
class SampleFiles {
public:
    SampleFiles(const KnobDirectory& directory, zellhost::EngineSession& session)
        : directory_(directory), session_(session) {
        // start fills the slots with the FILE defaults.
        for (int k = 0; k < 2; ++k) {
            const KnobRef file{kSampleVoices[k], 0};
            loaded_[k] = directory.choiceIndex(file, directory.info(file).defaultValue);
        }
    }

    // A kit that picks another file than the default means that file from
    // the first hit on: a silent hit before the render makes the voice ask
    // for it, and the voice stays muted until its first real hit.
    void prime() {
        bool asked = false;
        for (int k = 0; k < 2; ++k) {
            if (wanted(k) == loaded_[k]) continue;
            session_.engine().trigger(kSampleVoices[k], 1.0f);
            loaded_[k] = wanted(k);
            muted_[k] = asked = true;
        }
        if (!asked) return;
        float left[1];
        float right[1];
        process(left, right, 1);
        std::this_thread::sleep_for(kSampleLoadWait);
    }

    // Before a hit of `drum`. True if the hit's block will ask for a new
    // file: the caller then waits after that block.
    bool beforeHit(int drum) {
        for (int k = 0; k < 2; ++k) {
            if (drum != kSampleVoices[k]) continue;
            muted_[k] = false;
            if (wanted(k) == loaded_[k]) return false;
            // Whatever it asked for while it sounded is loaded before it is hit again.
            std::this_thread::sleep_for(kSampleLoadWait);
            loaded_[k] = wanted(k);
            return true;
        }
        return false;
    }

    // process, with a muted voice's LEVEL at 0 for the call.
    void process(float* left, float* right, int frames) {
        float levels[2];
        for (int k = 0; k < 2; ++k) {
            levels[k] = session_.level(kSampleVoices[k]);
            if (muted_[k]) session_.level(kSampleVoices[k]) = 0.0f;
        }
        session_.engine().process(&session_.globals, left, right, frames);
        for (int k = 0; k < 2; ++k) session_.level(kSampleVoices[k]) = levels[k];
    }

private:
    int wanted(int k) const {
        const int drum = kSampleVoices[k];
        return directory_.choiceIndex({drum, 0}, session_.drumKnob(drum, 0));
    }

    const KnobDirectory& directory_;
    zellhost::EngineSession& session_;
    int loaded_[2];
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

        bool sampleRequested = false;
        for (; nextHit < score.hits.size() && score.hits[nextHit].frame <= frame; ++nextHit) {
            const Hit& hit = score.hits[nextHit];
            sampleRequested |= samples.beforeHit(hit.drum);
            engine.trigger(hit.drum, hit.velocity);
        }

        std::int64_t end = std::min(frame + kBlockFrames, total);
        if (nextHit < score.hits.size()) end = std::min(end, score.hits[nextHit].frame);
        if (nextMove < kit.moves.size()) end = std::min(end, kit.moves[nextMove].start);
        const int frames = static_cast<int>(end - frame);
        samples.process(left, right, frames);
        if (sampleRequested) std::this_thread::sleep_for(kSampleLoadWait);
        wav.append(left, right, frames);
        frame = end;
        progress.update(frame);
    }
    wav.finish();
    file.commit();
}

}  // namespace zelldev
