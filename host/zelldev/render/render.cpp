#include "host/zelldev/render/render.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

#include "host/plugin_host.hpp"
#include "host/zelldev/output/loudness.hpp"
#include "host/zelldev/output/output_chain.hpp"
#include "host/zelldev/output/output_file.hpp"
#include "host/zelldev/output/sound_file.hpp"
#include "host/zelldev/render/automation.hpp"
#include "host/zelldev/render/loader_watch.hpp"
#include "host/zelldev/render/progress.hpp"
#include "host/zelldev/render/sample_files.hpp"
#include "host/zelldev/text.hpp"

namespace zelldev {

namespace {

constexpr int kBlockFrames = 24;
constexpr std::int64_t kMaxFrames = std::int64_t{kMaxRenderSeconds} * kSampleRate;

// One pass through the groove with a fresh engine: sets the kit's values,
// starts the engine and calls process in blocks of at most 24 frames, each
// ending where the next hit or automation step falls.
void renderPass(const zellhost::Plugin& plugin, const Score& score, const Kit& kit,
                std::int64_t total, int solo, OutputChain& output, Progress* progress) {
    const zellhost::EnginePtr created = plugin.createEngine(&watchedServices());
    zell::Engine& engine = *created;
    const KnobDirectory directory(engine);
    zellhost::EngineSession session(engine);
    for (const KnobSetting& setting : kit.settings) knobValue(session, setting.knob) = setting.value;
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
WrittenFile renderFile(const zellhost::Plugin& plugin, const Score& score, const Kit& kit,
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

std::vector<WrittenFile> renderToFile(const zellhost::Plugin& plugin, const Score& score,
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

    std::vector<WrittenFile> results;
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
