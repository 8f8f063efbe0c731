/*
 * Runs `zelldev render`: checkRenderOptions validates the output type and the levels and writes
 * them into the settings before any input is read. renderCommand then takes the knob directory
 * from an engine of its own, builds the score and kit, warns about silent sample voices, and
 * renders, reporting every file written.
 */
#include "host/zelldev/render/command.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>

#include "host/zelldev/input_error.hpp"
#include "host/zelldev/kits/kit.hpp"
#include "host/zelldev/output/report.hpp"
#include "host/zelldev/output/sound_file.hpp"
#include "host/zelldev/score/demo.hpp"

namespace zelldev {

namespace {

// "-3", "-0.5": a level in dBFS for --limit or --normalize (default -1).
double dbfsOption(const std::string& option, const std::string& text) {
    // An empty level means the default, -1 dBFS.
    if (text.empty()) return -1.0;
    double value = 0.0;
    const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must parse and lie within -60 to 0 inclusive: "-0.5" passes, while "-3x" and
    // "1" throw.
    if (read.ec != std::errc() || read.ptr != text.data() + text.size() || value > 0.0 || value < -60.0)
        throw UsageError(option + " " + text + ": expected a level from -60 to 0 dBFS");
    return value;
}

// Sample voices hit while the folders hold no sample play silence.
void warnAboutSilentSampleVoices(const Score& score, const KnobDirectory& directory, const SampleFolders& folders) {
    std::string hit;
    for (int drum : directory.sampleVoices()) {
        // A voice counts only while the folders hold no entries and agree with its first knob's
        // info.
        if (!folders.entries().empty() || !folders.agreesWith(directory.info({drum, 0}))) continue;
        if (std::any_of(score.hits.begin(), score.hits.end(), [&](const Hit& h) { return h.drum == drum; }))
            hit += (hit.empty() ? "" : " and ") + std::string(directory.engine().drumShortName(drum));
    }
    if (!hit.empty())
        warn(hit + " hit, but the sample folders hold no .wav file, so their FILE is NONE and they play "
                   "silence (--primary DIR names a folder of samples)");
}

}  // namespace

void checkRenderOptions(RenderOptions& options) {
    // Copied even when empty, which leaves the file type's default.
    options.settings.sampleType = options.format;
    try {
        // Called only so that a bad type or format throws; its runtime_error becomes a UsageError.
        soundFormatFor(options.settings.output, options.format);
    } catch (const std::runtime_error& error) {
        throw UsageError(error.what());
    }
    if (options.limitGiven) options.settings.limitDbfs = dbfsOption("--limit", options.limit);
    if (options.normalizeGiven) options.settings.normalizeDbfs = dbfsOption("--normalize", options.normalize);
}

void renderCommand(const zellhost::Plugin& plugin, const SampleFolders& folders, const RenderOptions& options) {
    const zellhost::EnginePtr engine = plugin.createEngine();
    const KnobDirectory directory(*engine);
    const Score score = grooveScore(options.groove, directory, options.settings.output);
    // The demo groove comes with its own kit, which a --kit replaces.
    const Kit kit = !options.kit.empty()          ? loadKit(options.kit, directory, folders)
                    : options.groove.input.empty() ? parseKit(kDemoKit, "demo kit", directory, folders)
                                                   : Kit{};
    warnAboutSilentSampleVoices(score, directory, folders);
    RenderSettings settings = options.settings;
    // Progress shows only when stderr is a terminal, whatever the settings held.
    settings.progress = isatty(STDERR_FILENO) == 1;
    for (const WrittenFile& file : renderToFile(plugin, score, kit, settings)) reportWritten(file);
}

}  // namespace zelldev
