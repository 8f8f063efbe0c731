// zelldev: the development host for zell plug-ins.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>

#include "host/cairo_canvas.hpp"
#include "host/default_paths.hpp"
#include "host/zelldev/demo.hpp"
#include "host/zelldev/info.hpp"
#include "host/zelldev/input_error.hpp"
#include "host/zelldev/input_kind.hpp"
#include "host/zelldev/json_file.hpp"
#include "host/zelldev/kit.hpp"
#include "host/zelldev/loudness.hpp"
#include "host/zelldev/loader_watch.hpp"
#include "host/zelldev/midi.hpp"
#include "host/zelldev/note_map.hpp"
#include "host/zelldev/output_file.hpp"
#include "host/zelldev/pattern.hpp"
#include "host/zelldev/render.hpp"
#include "host/zelldev/sample_folders.hpp"
#include "host/zelldev/sound_file.hpp"
#include "host/zelldev/text.hpp"
#include "host/zelldev/validate.hpp"

namespace {

using namespace zelldev;

// A mistake on the command line that only shows once the values are read.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct RenderOptions {
    std::string input;
    std::string kit;
    std::vector<std::string> channels;  // "1" … "16" or "all"; none: channel 10
    std::string noteMap;
    std::string format;
    std::string limit;      // given: the ceiling in dBFS, or empty for the default
    std::string normalize;  // given: the peak in dBFS, or empty for the default
    bool limitGiven = false;
    bool normalizeGiven = false;
    std::optional<double> tempo;
    std::optional<int> bars;
    std::optional<double> seconds;
    RenderSettings settings;
};

struct DrawOptions {
    std::string output;
    int width = 480;
    int height = 270;
    double scale = 1.0;
    float time = 0.0f;
    std::string kit;
    std::optional<float> smoke;
    std::optional<float> spell;
    bool icon = false;
    int size = 64;
    std::string color;
};

// Ends the groove at `frame`: later hits are not played, and the tail
// follows from there.
void cutAt(Score& score, std::int64_t frame) {
    std::erase_if(score.hits, [&](const Hit& hit) { return hit.frame >= frame; });
    score.length = frame;
}

// The MIDI channels chosen by --channel, as a mask (bit c: channel c + 1).
std::uint16_t channelMask(const std::vector<std::string>& channels) {
    if (channels.empty()) return kDrumChannel;
    std::uint16_t mask = 0;
    for (const std::string& channel : channels) mask |= channel == "all" ? 0xFFFF : 1u << (std::stoi(channel) - 1);
    return mask;
}

// "--channel 1 --channel 4", the options that choose these channels.
std::string channelOptions(std::uint16_t channels) {
    std::string text;
    for (int c = 0; c < 16; ++c)
        if (channels >> c & 1) text += (text.empty() ? "" : " ") + std::string("--channel ") + std::to_string(c + 1);
    return text;
}

// A MIDI file's groove, with a line on what it played and what it left out.
// A file with nothing to play on the chosen channels is refused: the
// render would be silence.
Score midiScore(const RenderOptions& options, const std::string& bytes,
                const KnobDirectory& directory) {
    if (options.tempo || options.bars)
        throw UsageError("--tempo and --bars are for patterns; a MIDI file has its own");
    const NoteMap map = options.noteMap.empty() ? engineNoteMap(directory.engine())
                                                : loadNoteMap(options.noteMap, directory);
    const std::uint16_t channels = channelMask(options.channels);
    MidiScore midi = loadMidi(options.input, bytes, map, channels);
    for (const std::string& warning : midi.warnings) warn(options.input + ": " + warning);
    std::uint16_t leftOut = 0;
    int leftOutNotes = 0;
    for (int c = 0; c < 16; ++c) {
        if (midi.leftOut[c] > 0) leftOut |= 1u << c;
        leftOutNotes += midi.leftOut[c];
    }
    const std::string chosen = channels == 0xFFFF ? "all channels" : channelList(channels);
    if (midi.score.hits.empty()) {
        std::string problem = "no notes to play on " + chosen;
        if (midi.mappedOut > 0)
            problem += ": the note map leaves out all " + counted(midi.mappedOut, "note") + " there";
        else if (leftOut != 0)
            problem += "; there are notes on " + channelList(leftOut) + " (" + channelOptions(leftOut) +
                       ", or --channel all)";
        else
            problem += "; the file holds no notes at all";
        throw InputError(options.input, "", problem);
    }
    std::string said = options.input + ": " + counted(static_cast<long long>(midi.score.hits.size()), "note") +
                       " on " + chosen;
    std::string left;
    if (leftOut) left += counted(leftOutNotes, "note") + " on " + channelList(leftOut) + " (--channel chooses)";
    if (midi.mappedOut > 0)
        left += (left.empty() ? "" : " and ") + counted(midi.mappedOut, "note") + " the note map leaves out";
    std::cout << said << (left.empty() ? "" : "; left out " + left) << "\n";
    if (options.seconds) cutAt(midi.score, frameAt(*options.seconds));
    return std::move(midi.score);
}

// The groove a render plays: the demo, a MIDI file or a pattern file, told
// apart by their contents.
Score scoreFor(const RenderOptions& options, const KnobDirectory& directory) {
    std::string bytes;
    if (!options.input.empty()) {
        bytes = readInputFile(options.input);
        if (isMidiFile(bytes)) return midiScore(options, bytes, directory);
        if (hasMidiExtension(options.input))
            throw InputError(options.input, "", "not a Standard MIDI File (it does not begin with MThd)");
        const std::string kind = otherKind(bytes);
        if (!kind.empty()) throw InputError(options.input, "", kind + ", not a MIDI file or a pattern");
    }
    if (!options.channels.empty() || !options.noteMap.empty())
        throw UsageError("--channel and --note-map are for MIDI files");
    const Pattern pattern = options.input.empty()
                                ? parsePattern(kDemoPattern, "demo groove", directory)
                                : parsePattern(bytes, options.input, directory);
    const double tempo = options.tempo.value_or(pattern.tempo);
    const double barSeconds = 240.0 / tempo;
    const double bars = options.seconds ? std::max(1.0, std::ceil(*options.seconds / barSeconds))
                                        : options.bars.value_or(pattern.bars());
    // Checked before the hits are laid out, which would take as long.
    if (bars * barSeconds > kMaxRenderSeconds)
        throw std::runtime_error(options.settings.output + ": the render would last more than an hour");
    Score score = scorePattern(pattern, tempo, static_cast<int>(bars));
    if (options.seconds) cutAt(score, frameAt(*options.seconds));
    return score;
}

// "-3", "-0.5": a level in dBFS for --limit or --normalize (default -1).
double dbfsOption(const std::string& option, const std::string& text) {
    if (text.empty()) return -1.0;
    double value = 0.0;
    const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
    if (read.ec != std::errc() || read.ptr != text.data() + text.size() || value > 0.0 || value < -60.0)
        throw UsageError(option + " " + text + ": expected a level from -60 to 0 dBFS");
    return value;
}

// One line per file written, its peak and, for fixed-point files, what
// clipped; a warning for a file beyond full scale.
void report(const RenderResult& result) {
    std::cout << result.path << ": peak " << dbfsText(result.peak) << (result.decoded ? " (decoded)" : "");
    if (result.fixedPoint) std::cout << ", " << counted(result.clipped, "sample") << " clipped";
    std::cout << "\n";
    if (result.peak <= 1.0f) return;
    warn(result.path + ": peak " + dbfsText(result.peak) + " is above full scale" +
         (result.fixedPoint ? "; " + counted(result.clipped, "sample") + " clipped"
                            : std::string("; most players will clip it")) +
         " (--normalize or --limit keeps it below)");
}

// The render's options that need no input to be checked, checked before
// any input is read: a mistake there is the command line's.
void checkRenderOptions(RenderOptions& options) {
    options.settings.sampleType = options.format;
    try {
        soundFormatFor(options.settings.output, options.format);
    } catch (const std::runtime_error& error) {
        throw UsageError(error.what());
    }
    if (options.limitGiven) options.settings.limitDbfs = dbfsOption("--limit", options.limit);
    if (options.normalizeGiven) options.settings.normalizeDbfs = dbfsOption("--normalize", options.normalize);
}

// Sample voices hit while the folders hold no sample play silence.
void warnAboutSilentSampleVoices(const Score& score, const KnobDirectory& directory, const SampleFolders& folders) {
    std::string hit;
    for (int drum : directory.sampleVoices()) {
        if (!folders.entries().empty() || !folders.agreesWith(directory.info({drum, 0}))) continue;
        if (std::any_of(score.hits.begin(), score.hits.end(), [&](const Hit& h) { return h.drum == drum; }))
            hit += (hit.empty() ? "" : " and ") + std::string(directory.engine().drumShortName(drum));
    }
    if (!hit.empty())
        warn(hit + " hit, but the sample folders hold no .wav file, so their FILE is NONE and they play "
                   "silence (--primary DIR names a folder of samples)");
}

void render(const zellhost::Plugin& plugin, const SampleFolders& folders, RenderOptions options) {
    const zellhost::EnginePtr engine = plugin.createEngine();
    const KnobDirectory directory(*engine);
    const Score score = scoreFor(options, directory);
    const Kit kit = !options.kit.empty() ? loadKit(options.kit, directory, folders)
                    : options.input.empty() ? parseKit(kDemoKit, "demo kit", directory, folders)
                                            : Kit{};
    warnAboutSilentSampleVoices(score, directory, folders);
    options.settings.progress = isatty(STDERR_FILENO) == 1;
    for (const RenderResult& result : renderToFile(plugin, score, kit, options.settings)) report(result);
}

void writeDefaultKit(const zellhost::Plugin& plugin, const SampleFolders& folders, const std::string& output) {
    const zellhost::EnginePtr engine = plugin.createEngine();
    const std::string text = defaultKit(KnobDirectory(*engine), folders).dump(2) + "\n";
    if (output == "-") {
        std::cout << text;
        return;
    }
    PendingFile file(output);
    file.write(text);
    file.commit();
}

std::uint32_t parseColor(const std::string& text) {
    std::string digits = text;
    if (digits.starts_with("0x") || digits.starts_with("0X")) digits = digits.substr(2);
    else if (digits.starts_with("#")) digits = digits.substr(1);
    std::uint32_t color = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), color, 16);
    if (digits.empty() || digits.size() > 6 || result.ec != std::errc() ||
        result.ptr != digits.data() + digits.size())
        throw UsageError("--color " + text + ": expected a colour such as 0xE8C070");
    return color;
}

void checkDrawOptions(const DrawOptions& options) {
    std::string extension = std::filesystem::path(options.output).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".png")
        throw UsageError(options.output + ": draw writes PNG pictures; name the file .png");
    const int widest = options.icon ? options.size : std::max(options.width, options.height);
    if (widest * options.scale > zellhost::CairoCanvas::kMaxSide)
        throw UsageError("--scale " + secondsText(options.scale) + ": the picture would be wider than " +
                         std::to_string(zellhost::CairoCanvas::kMaxSide) + " pixels");
    if (!options.color.empty()) parseColor(options.color);
}

void draw(const zellhost::Plugin& plugin, const SampleFolders& folders, const DrawOptions& options) {
    const zellhost::EnginePtr engine = plugin.createEngine();
    PendingFile file(options.output);
    if (options.icon) {
        const std::uint32_t color = options.color.empty() ? engine->tag().color : parseColor(options.color);
        zellhost::renderIconPng(*engine, file.path(), options.size, color, options.time, options.scale);
    } else {
        // The knobs at their defaults, then the kit's, then --smoke and --spell.
        zellhost::EngineSession session(*engine);
        if (!options.kit.empty()) {
            const KnobDirectory directory(*engine);
            for (const KnobSetting& setting : loadKit(options.kit, directory, folders).settings)
                if (setting.knob.drum < 0) session.global(setting.knob.knob) = setting.value;
        }
        if (options.smoke) session.global(zell::kSmoke) = *options.smoke;
        if (options.spell) session.global(zell::kSpell) = *options.spell;
        zellhost::renderDisplayPng(*engine, file.path(), options.width, options.height, options.time,
                                   session.globals, options.scale);
    }
    file.commit();
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"zelldev: render, draw and inspect a zell plug-in without the hardware", "zelldev"};
    app.require_subcommand(1);
    app.fallthrough();  // --plugin, --primary and --secondary also after the command

    std::string pluginPath = zellhost::defaultPluginPath();
    std::string primaryDir = zellhost::defaultSampleDir();
    std::string secondaryDir;
    app.add_option("--plugin", pluginPath, "plug-in shared object")->capture_default_str();
    // A mistyped folder would quietly leave the FILE knobs on NONE.
    app.add_option("--primary", primaryDir, "primary sample directory (ride samples first)")
        ->check(CLI::ExistingDirectory)
        ->capture_default_str();
    app.add_option("--secondary", secondaryDir, "secondary sample directory")
        ->check(CLI::ExistingDirectory);

    RenderOptions renderOptions;
    auto* renderCommand = app.add_subcommand(
        "render", "render the demo groove, a MIDI file or a step pattern to a sound file");
    renderCommand->add_option("input", renderOptions.input,
                              "a Standard MIDI File or a pattern file (none: the demo groove)");
    renderCommand
        ->add_option("--channel", renderOptions.channels,
                     "MIDI channel to play, 1 to 16 (repeatable), or all (default: 10, the drums)")
        ->check(CLI::IsMember({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12",
                               "13", "14", "15", "16", "all"}))
        ->allow_extra_args(false);  // --channel 10 song.mid: the file is no channel
    renderCommand->add_option("--note-map", renderOptions.noteMap,
                              "JSON file moving MIDI notes to drums: {\"36\": \"BD.M\"}");
    renderCommand
        ->add_option("-o,--output", renderOptions.settings.output,
                     "sound file to write, its type by its extension: .wav (WAV), .flac (FLAC), "
                     ".aif or .aiff (AIFF), .ogg or .oga (Ogg Vorbis)")
        ->required();
    renderCommand
        ->add_option("--format", renderOptions.format,
                     "sample format: float, 16 or 24 (default: float for WAV, 24 for FLAC and AIFF)")
        ->check(CLI::IsMember({"float", "16", "24"}));
    auto* limitOption = renderCommand
                            ->add_option("--limit", renderOptions.limit,
                                         "peak-limit the mix to a ceiling of DB dBFS; DB may be left "
                                         "out (default -1); write --limit=-3 when a value follows")
                            ->type_name("[DB]")
                            ->expected(0, 1);
    auto* normalizeOption =
        renderCommand
            ->add_option("--normalize", renderOptions.normalize,
                         "scale the render so its peak is DB dBFS; DB may be left out (default -1); "
                         "write --normalize=-3 when a value follows")
            ->type_name("[DB]")
            ->expected(0, 1);
    renderCommand->add_option("--stems", renderOptions.settings.stemsDir,
                              "also write each sounding drum alone into this folder (made if need be)");
    renderCommand->add_option("--kit", renderOptions.kit, "kit file (JSON) with knob values");
    renderCommand->add_option("--tempo", renderOptions.tempo, "beats per minute for a pattern")
        ->check(CLI::Range(1.0, 1000.0));
    renderCommand->add_option("--bars", renderOptions.bars, "bars of the pattern to play")
        ->check(CLI::Range(1, 10000));
    renderCommand->add_option("--seconds", renderOptions.seconds, "seconds of groove to render")
        ->check(CLI::Range(0.0, 3600.0));
    renderCommand->add_option("--tail", renderOptions.settings.tailSeconds,
                              "seconds rendered after the groove")
        ->check(CLI::Range(0.0, 60.0))
        ->capture_default_str();
    renderCommand->add_option("--rate", renderOptions.settings.sampleRate,
                              "sample rate of the files, through the LV2 instrument's resampler")
        ->check(CLI::Range(8000, 384000))
        ->capture_default_str();

    std::string kitOutput;
    auto* kitCommand = app.add_subcommand("kit", "write the default kit, a starting point for your own");
    kitCommand->add_option("-o,--output", kitOutput, "kit file to write (- for standard output)")
        ->required();

    DrawOptions drawOptions;
    auto* drawCommand = app.add_subcommand("draw", "draw the display (or the icon) to a PNG file");
    drawCommand->add_option("-o,--output", drawOptions.output, "PNG file to write")->required();
    drawCommand->add_option("--width", drawOptions.width,
                            "width of the rectangle the display is drawn in (it is designed for 480)")
        ->check(CLI::Range(1, zellhost::CairoCanvas::kMaxSide))
        ->capture_default_str();
    drawCommand->add_option("--height", drawOptions.height,
                            "height of the rectangle the display is drawn in (it is designed for 270)")
        ->check(CLI::Range(1, zellhost::CairoCanvas::kMaxSide))
        ->capture_default_str();
    drawCommand->add_option("--scale", drawOptions.scale,
                            "pixels per unit of the rectangle: 2 draws it twice as sharp and large")
        ->check(CLI::Range(0.1, 16.0))
        ->capture_default_str();
    drawCommand->add_option("--kit", drawOptions.kit, "kit file whose global knobs (SMOKE, SPELL, LAMP, …) to draw with");
    drawCommand->add_option("--time", drawOptions.time, "canvas clock in seconds")
        ->check(CLI::Range(0.0, 1.0e6))
        ->capture_default_str();
    drawCommand->add_option("--smoke", drawOptions.smoke, "SMOKE knob (default: its default)")
        ->check(CLI::Range(0.0, 1.0));
    drawCommand->add_option("--spell", drawOptions.spell, "SPELL knob (default: its default)")
        ->check(CLI::Range(0.0, 1.0));
    drawCommand->add_flag("--icon", drawOptions.icon, "draw the icon instead of the display");
    drawCommand->add_option("--size", drawOptions.size, "icon image size (times --scale, in pixels)")
        ->check(CLI::Range(1, zellhost::CairoCanvas::kMaxSide))
        ->capture_default_str();
    drawCommand->add_option("--color", drawOptions.color,
                            "icon colour as 0xRRGGBB (default: the engine's tag colour)");

    std::string convertFrom;
    std::string convertTo;
    auto* samplesCommand = app.add_subcommand("samples", "sample folders");
    samplesCommand->require_subcommand(1);
    auto* convertCommand = samplesCommand->add_subcommand(
        "convert", "convert a folder's FLAC, AIFF and Ogg files into WAV files the plug-in lists");
    convertCommand->add_option("folder", convertFrom, "folder of sound files")
        ->required()
        ->check(CLI::ExistingDirectory);
    convertCommand->add_option("output", convertTo, "folder for the WAV files (made if need be)")
        ->required();

    auto* info = app.add_subcommand("info", "the descriptor, drums, knobs and sample list");
    bool asJson = false;
    info->add_flag("--json", asJson, "print JSON");

    zelldev::validation::Options validateOptions;
    validateOptions.seed = std::random_device{}();
    auto* validateCommand = app.add_subcommand(
        "validate", "check a zell plug-in as a hostile host would; exit status 1 on any failure");
    validateCommand->add_option("plugin", pluginPath, "plug-in shared object (default: --plugin)");
    validateCommand->add_option("--strictness", validateOptions.strictness,
                                "0 lenient, 1 normal, 2 strict (locks and tighter limits fail)")
        ->check(CLI::Range(0, 2))
        ->capture_default_str();
    validateCommand->add_option("--seed", validateOptions.seed, "seed of the random sequences (printed)");
    validateCommand->add_option("--time", validateOptions.seconds,
                                "seconds the repeating checks may take together")
        ->check(CLI::Range(0.1, 3600.0))
        ->capture_default_str();
    validateCommand->add_option("--check", validateOptions.only, "run only this check (repeatable)")
        ->check(CLI::IsMember(zelldev::validationChecks()));

    // Without a command there is nothing to do: say what there is.
    if (argc < 2) {
        std::cout << app.help();
        return 2;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return app.exit(help);
    } catch (const CLI::ParseError& error) {
        std::cerr << "zelldev: " << oneLine(error.what()) << " (zelldev --help for more)\n";
        return 2;  // a usage error, as shells and scripts expect
    }

    renderOptions.limitGiven = limitOption->count() > 0;
    renderOptions.normalizeGiven = normalizeOption->count() > 0;

    try {
        if (*renderCommand) checkRenderOptions(renderOptions);
        if (*drawCommand) checkDrawOptions(drawOptions);
        if (*samplesCommand) {
            const int converted = convertSampleFolder(convertFrom, convertTo);
            std::cout << "converted " << counted(converted, "file") << " into " << convertTo << "\n";
            return 0;
        }
        SampleFolders folders(primaryDir, secondaryDir);
        if (!*drawCommand) {
            folders.warnAboutUnlisted();
            keepComplainingFilesFromLoader(folders);
        }
        const zellhost::Plugin plugin(pluginPath, primaryDir.empty() ? nullptr : primaryDir.c_str(),
                                      secondaryDir.empty() ? nullptr : secondaryDir.c_str());
        if (*renderCommand) render(plugin, folders, renderOptions);
        if (*kitCommand) writeDefaultKit(plugin, folders, kitOutput);
        if (*drawCommand) draw(plugin, folders, drawOptions);
        if (*validateCommand) return zelldev::validatePlugin(plugin, validateOptions);
        if (*info) {
            const nlohmann::json description = zelldev::describePlugin(plugin);
            std::cout << (asJson ? description.dump(2) + "\n" : zelldev::formatDescription(description));
        }
    } catch (const UsageError& error) {
        std::cerr << "zelldev: " << oneLine(error.what()) << " (zelldev --help for more)\n";
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "zelldev: " << oneLine(error.what()) << "\n";
        return 1;
    }
    return 0;
}
