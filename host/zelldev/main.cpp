// zelldev: the development host for zell plug-ins.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <optional>

#include "host/cairo_canvas.hpp"
#include "host/zelldev/demo.hpp"
#include "host/zelldev/info.hpp"
#include "host/zelldev/input_error.hpp"
#include "host/zelldev/kit.hpp"
#include "host/zelldev/loader_watch.hpp"
#include "host/zelldev/midi.hpp"
#include "host/zelldev/output_file.hpp"
#include "host/zelldev/pattern.hpp"
#include "host/zelldev/render.hpp"

namespace {

using namespace zelldev;

struct RenderOptions {
    std::string input;
    std::string kit;
    std::string format = "float";
    std::optional<double> tempo;
    std::optional<int> bars;
    std::optional<double> seconds;
    RenderSettings settings;
};

struct DrawOptions {
    std::string output;
    int width = 480;
    int height = 270;
    float time = 0.0f;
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

// The groove a render plays: the demo, a MIDI file or a pattern file.
Score scoreFor(const RenderOptions& options, const KnobDirectory& directory) {
    const bool midi = !options.input.empty() && isMidiPath(options.input);
    if (midi) {
        if (options.tempo || options.bars)
            throw std::runtime_error("--tempo and --bars are for patterns; a MIDI file has its own");
        Score score = loadMidi(options.input, directory.engine());
        if (options.seconds) cutAt(score, frameAt(*options.seconds));
        return score;
    }
    const Pattern pattern = options.input.empty()
                                ? parsePattern(kDemoPattern, "demo groove", directory)
                                : parsePattern(readInputFile(options.input), options.input, directory);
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

void render(const zellhost::Plugin& plugin, RenderOptions options) {
    // The render waits for the loader through the decoder it serves.
    const zellhost::EnginePtr engine = plugin.createEngine(&watchedServices());
    const KnobDirectory directory(*engine);
    const Score score = scoreFor(options, directory);
    const Kit kit = !options.kit.empty() ? loadKit(options.kit, directory)
                    : options.input.empty() ? parseKit(kDemoKit, "demo kit", directory)
                                            : Kit{};
    options.settings.format = options.format == "16"   ? WavFormat::Pcm16
                              : options.format == "24" ? WavFormat::Pcm24
                                                       : WavFormat::Float;
    options.settings.progress = isatty(STDERR_FILENO) == 1;
    renderToWav(directory, score, kit, options.settings);
}

void writeDefaultKit(const zellhost::Plugin& plugin, const std::string& output) {
    const zellhost::EnginePtr engine = plugin.createEngine();
    const std::string text = defaultKit(KnobDirectory(*engine)).dump(2) + "\n";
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
        throw std::runtime_error("--color " + text + ": expected a colour such as 0xE8C070");
    return color;
}

void draw(const zellhost::Plugin& plugin, const DrawOptions& options) {
    const zellhost::EnginePtr engine = plugin.createEngine();
    PendingFile file(options.output);
    if (options.icon) {
        const std::uint32_t color =
            options.color.empty() ? engine->tag().color : parseColor(options.color);
        zellhost::renderIconPng(*engine, file.path(), options.size, color, options.time);
    } else {
        const zell::KnobInfo* globals = engine->knobs();
        zellhost::renderDisplayPng(*engine, file.path(), options.width, options.height, options.time,
                                   options.smoke.value_or(globals[zell::kSmoke].defaultValue),
                                   options.spell.value_or(globals[zell::kSpell].defaultValue));
    }
    file.commit();
}

// The demo samples the build writes beside zelldev, if they are there.
std::string demoSampleDir() {
    const std::filesystem::path dir =
        std::filesystem::path(zellhost::pluginBesideExecutable()).parent_path() / "samples";
    std::error_code error;
    return std::filesystem::is_directory(dir, error) ? dir.string() : std::string();
}

// Every message is one line, whatever a library put into it.
std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"zelldev: render, draw and inspect a zell plug-in without the hardware"};
    app.require_subcommand(1);
    app.fallthrough();  // --plugin, --primary and --secondary also after the command

    std::string pluginPath = zellhost::pluginBesideExecutable();
    std::string primaryDir = demoSampleDir();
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
        "render", "render the demo groove, a MIDI file or a step pattern to a WAV file");
    renderCommand->add_option("input", renderOptions.input,
                              "a .mid/.midi file or a pattern file (none: the demo groove)");
    renderCommand->add_option("-o,--output", renderOptions.settings.output, "WAV file to write")
        ->required();
    renderCommand->add_option("--format", renderOptions.format, "sample format: float, 16 or 24")
        ->check(CLI::IsMember({"float", "16", "24"}))
        ->capture_default_str();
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

    std::string kitOutput;
    auto* kitCommand = app.add_subcommand("kit", "write the default kit, a starting point for your own");
    kitCommand->add_option("-o,--output", kitOutput, "kit file to write (- for standard output)")
        ->required();

    DrawOptions drawOptions;
    auto* drawCommand = app.add_subcommand("draw", "draw the display (or the icon) to a PNG file");
    drawCommand->add_option("-o,--output", drawOptions.output, "PNG file to write")->required();
    drawCommand->add_option("--width", drawOptions.width, "display width in pixels")
        ->check(CLI::Range(1, zellhost::CairoCanvas::kMaxSide))
        ->capture_default_str();
    drawCommand->add_option("--height", drawOptions.height, "display height in pixels")
        ->check(CLI::Range(1, zellhost::CairoCanvas::kMaxSide))
        ->capture_default_str();
    drawCommand->add_option("--time", drawOptions.time, "canvas clock in seconds")
        ->check(CLI::Range(0.0, 1.0e6))
        ->capture_default_str();
    drawCommand->add_option("--smoke", drawOptions.smoke, "SMOKE knob (default: its default)")
        ->check(CLI::Range(0.0, 1.0));
    drawCommand->add_option("--spell", drawOptions.spell, "SPELL knob (default: its default)")
        ->check(CLI::Range(0.0, 1.0));
    drawCommand->add_flag("--icon", drawOptions.icon, "draw the icon instead of the display");
    drawCommand->add_option("--size", drawOptions.size, "icon image size in pixels")
        ->check(CLI::Range(1, zellhost::CairoCanvas::kMaxSide))
        ->capture_default_str();
    drawCommand->add_option("--color", drawOptions.color,
                            "icon colour as 0xRRGGBB (default: the engine's tag colour)");

    auto* info = app.add_subcommand("info", "the descriptor, drums, knobs and sample list");
    bool asJson = false;
    info->add_flag("--json", asJson, "print JSON");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return app.exit(help);
    } catch (const CLI::ParseError& error) {
        std::cerr << "zelldev: " << oneLine(error.what()) << " (zelldev --help for more)\n";
        return error.get_exit_code();
    }

    try {
        const zellhost::Plugin plugin(pluginPath, primaryDir.empty() ? nullptr : primaryDir.c_str(),
                                      secondaryDir.empty() ? nullptr : secondaryDir.c_str());
        if (*renderCommand) render(plugin, renderOptions);
        if (*kitCommand) writeDefaultKit(plugin, kitOutput);
        if (*drawCommand) draw(plugin, drawOptions);
        if (*info) {
            const nlohmann::json description = zelldev::describePlugin(plugin);
            std::cout << (asJson ? description.dump(2) + "\n" : zelldev::formatDescription(description));
        }
    } catch (const std::exception& error) {
        std::cerr << "zelldev: " << oneLine(error.what()) << "\n";
        return 1;
    }
    return 0;
}
