// zelldev: the development host for zell plug-ins. This file reads the
// command line and hands each command to its own part: render/, kits/,
// describe/ and validation/.
#include <CLI/CLI.hpp>

#include <iostream>
#include <random>

#include "host/cairo_canvas.hpp"
#include "host/default_paths.hpp"
#include "host/zelldev/describe/draw.hpp"
#include "host/zelldev/describe/info.hpp"
#include "host/zelldev/input_error.hpp"
#include "host/zelldev/kits/command.hpp"
#include "host/zelldev/kits/sample_folders.hpp"
#include "host/zelldev/render/command.hpp"
#include "host/zelldev/validation/validate.hpp"

using namespace zelldev;

// Returns 0 on success, 1 when a command fails at run time, and 2 on a usage mistake (no command,
// an unknown option, a failed option check). validate returns its own status, and a request for
// help exits through app.exit.
int main(int argc, char** argv) {
    CLI::App app{"zelldev: render, draw and inspect a zell plug-in without the hardware", "zelldev"};
    // Exactly one command must be given, so at most one of the command branches below runs.
    app.require_subcommand(1);
    app.fallthrough();  // --plugin, --primary and --secondary also after the command

    std::string pluginPath = zellhost::defaultPluginPath();
    std::string primaryDir = zellhost::defaultSampleDir();
    // Stays empty unless --secondary is given; an empty directory reaches the plug-in as a null
    // pointer below.
    std::string secondaryDir;
    // capture_default_str lets the help show the default path filled in above.
    app.add_option("--plugin", pluginPath, "plug-in shared object")->capture_default_str();
    // A mistyped folder would quietly leave the FILE knobs on NONE.
    app.add_option("--primary", primaryDir, "primary sample directory (ride samples first)")
        ->check(CLI::ExistingDirectory)
        ->capture_default_str();
    app.add_option("--secondary", secondaryDir, "secondary sample directory")
        ->check(CLI::ExistingDirectory);

    // limitGiven and normalizeGiven are not set by any option; they are filled in from the option
    // counts after parsing.
    RenderOptions renderOptions;
    auto* render = app.add_subcommand(
        "render", "render the demo groove, a MIDI file or a step pattern to a sound file");
    render->add_option("input", renderOptions.groove.input,
                              "a Standard MIDI File or a pattern file (none: the demo groove)");
    // Channels are taken as text so that all can sit beside 1 to 16; each --channel takes one
    // value and may be repeated.
    render
        ->add_option("--channel", renderOptions.groove.channels,
                     "MIDI channel to play, 1 to 16 (repeatable), or all (default: 10, the drums)")
        ->check(CLI::IsMember({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12",
                               "13", "14", "15", "16", "all"}))
        ->allow_extra_args(false);  // --channel 10 song.mid: the file is no channel
    render->add_option("--note-map", renderOptions.groove.noteMap,
                              "JSON file moving MIDI notes to drums: {\"36\": \"BD.M\"}");
    render
        ->add_option("-o,--output", renderOptions.settings.output,
                     "sound file to write, its type by its extension: .wav (WAV), .flac (FLAC), "
                     ".aif or .aiff (AIFF), .ogg or .oga (Ogg Vorbis)")
        ->required();
    render
        ->add_option("--format", renderOptions.format,
                     "sample format: float, 16 or 24 (default: float for WAV, 24 for FLAC and AIFF)")
        ->check(CLI::IsMember({"float", "16", "24"}));
    // The option pointer is kept because the value is optional: only its count after parsing tells
    // a bare --limit apart from no --limit at all.
    auto* limitOption = render
                            ->add_option("--limit", renderOptions.limit,
                                         "peak-limit the mix to a ceiling of DB dBFS; DB may be left "
                                         "out (default -1); write --limit=-3 when a value follows")
                            ->type_name("[DB]")
                            ->expected(0, 1);
    auto* normalizeOption =
        render
            ->add_option("--normalize", renderOptions.normalize,
                         "scale the render so its peak is DB dBFS; DB may be left out (default -1); "
                         "write --normalize=-3 when a value follows")
            ->type_name("[DB]")
            ->expected(0, 1);
    render->add_option("--stems", renderOptions.settings.stemsDir,
                              "also write each sounding drum alone into this folder (made if need be)");
    render->add_option("--kit", renderOptions.kit, "kit file (JSON) with knob values");
    render->add_option("--tempo", renderOptions.groove.tempo, "beats per minute for a pattern")
        ->check(CLI::Range(1.0, 1000.0));
    render->add_option("--bars", renderOptions.groove.bars, "bars of the pattern to play")
        ->check(CLI::Range(1, 10000));
    render->add_option("--seconds", renderOptions.groove.seconds, "seconds of groove to render")
        ->check(CLI::Range(0.0, 3600.0));
    render->add_option("--tail", renderOptions.settings.tailSeconds,
                              "seconds rendered after the groove")
        ->check(CLI::Range(0.0, 60.0))
        ->capture_default_str();
    render->add_option("--rate", renderOptions.settings.sampleRate,
                              "sample rate of the files, through the LV2 instrument's resampler")
        ->check(CLI::Range(8000, 384000))
        ->capture_default_str();

    std::string kitOutput;
    auto* kit = app.add_subcommand("kit", "write the default kit, a starting point for your own");
    kit->add_option("-o,--output", kitOutput, "kit file to write (- for standard output)")
        ->required();

    DrawOptions drawOptions;
    auto* draw = app.add_subcommand("draw", "draw the display (or the icon) to a PNG file");
    draw->add_option("-o,--output", drawOptions.output, "PNG file to write")->required();
    draw->add_option("--width", drawOptions.width,
                            "width of the rectangle the display is drawn in (it is designed for 480)")
        ->check(CLI::Range(1, zellhost::CairoCanvas::kMaxSide))
        ->capture_default_str();
    draw->add_option("--height", drawOptions.height,
                            "height of the rectangle the display is drawn in (it is designed for 270)")
        ->check(CLI::Range(1, zellhost::CairoCanvas::kMaxSide))
        ->capture_default_str();
    draw->add_option("--scale", drawOptions.scale,
                            "pixels per unit of the rectangle: 2 draws it twice as sharp and large")
        ->check(CLI::Range(0.1, 16.0))
        ->capture_default_str();
    draw->add_option("--kit", drawOptions.kit, "kit file whose global knobs (SMOKE, SPELL, LAMP, …) to draw with");
    draw->add_option("--time", drawOptions.time, "canvas clock in seconds")
        ->check(CLI::Range(0.0, 1.0e6))
        ->capture_default_str();
    draw->add_option("--smoke", drawOptions.smoke, "SMOKE knob (default: its default)")
        ->check(CLI::Range(0.0, 1.0));
    draw->add_option("--spell", drawOptions.spell, "SPELL knob (default: its default)")
        ->check(CLI::Range(0.0, 1.0));
    draw->add_flag("--icon", drawOptions.icon, "draw the icon instead of the display");
    draw->add_option("--size", drawOptions.size, "icon image size (times --scale, in pixels)")
        ->check(CLI::Range(1, zellhost::CairoCanvas::kMaxSide))
        ->capture_default_str();
    draw->add_option("--color", drawOptions.color,
                            "icon colour as 0xRRGGBB (default: the engine's tag colour)");

    std::string convertFrom;
    std::string convertTo;
    auto* samples = app.add_subcommand("samples", "sample folders");
    // samples does nothing by itself and must be followed by a command of its own; convert is the
    // only one added here.
    samples->require_subcommand(1);
    auto* convert = samples->add_subcommand(
        "convert", "convert a folder's FLAC, AIFF and Ogg files into WAV files the plug-in lists");
    convert->add_option("folder", convertFrom, "folder of sound files")
        ->required()
        ->check(CLI::ExistingDirectory);
    convert->add_option("output", convertTo, "folder for the WAV files (made if need be)")
        ->required();

    auto* info = app.add_subcommand("info", "the descriptor, drums, knobs and sample list");
    bool asJson = false;
    info->add_flag("--json", asJson, "print JSON");

    zelldev::validation::Options validateOptions;
    // Each run draws a fresh seed unless --seed replaces it; the help says the seed is printed, so
    // a run can be repeated with it.
    validateOptions.seed = std::random_device{}();
    auto* validate = app.add_subcommand(
        "validate", "check a zell plug-in as a hostile host would; exit status 1 on any failure");
    // The positional writes the same pluginPath as --plugin, so either one names the plug-in to
    // check.
    validate->add_option("plugin", pluginPath, "plug-in shared object (default: --plugin)");
    validate->add_option("--strictness", validateOptions.strictness,
                                "0 lenient, 1 normal, 2 strict (locks and tighter limits fail)")
        ->check(CLI::Range(0, 2))
        ->capture_default_str();
    validate->add_option("--seed", validateOptions.seed, "seed of the random sequences (printed)");
    validate->add_option("--time", validateOptions.seconds,
                                "seconds the repeating checks may take together")
        ->check(CLI::Range(0.1, 3600.0))
        ->capture_default_str();
    // Only names listed by validationChecks() are accepted, once per --check.
    validate->add_option("--check", validateOptions.only, "run only this check (repeatable)")
        ->check(CLI::IsMember(zelldev::validationChecks()));

    // Without a command there is nothing to do: say what there is.
    if (argc < 2) {
        // Help goes to standard output, but the status is still 2, as for any other usage mistake.
        std::cout << app.help();
        return 2;
    }
    // CLI11 derives its help exceptions from ParseError, so they must be caught first; in the
    // other order --help would be reported as an error with status 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        // app.exit prints the requested help and returns the status that goes with it.
        return app.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return app.exit(help);
    } catch (const CLI::ParseError& error) {
        std::cerr << "zelldev: " << oneLine(error.what()) << " (zelldev --help for more)\n";
        return 2;  // a usage error, as shells and scripts expect
    }

    // Read only after parsing: a bare --limit or --normalize leaves the value at its default, and
    // these flags record that the option was given at all.
    renderOptions.limitGiven = limitOption->count() > 0;
    renderOptions.normalizeGiven = normalizeOption->count() > 0;

    // The option checks run before any sample folder or plug-in is loaded, so a bad value is
    // reported before any loading work is done.
    try {
        if (*render) checkRenderOptions(renderOptions);
        if (*draw) checkDrawOptions(drawOptions);
        // Converting a sample folder needs neither the plug-in nor SampleFolders, so it returns
        // before either is built.
        if (*samples) {
            convertCommand(convertFrom, convertTo);
            return 0;
        }
        // The folders are built before the plug-in, so their warnings are printed before it loads.
        const SampleFolders folders(primaryDir, secondaryDir);
        // draw skips the warnings about unlisted sample files and the loader's complaints; every
        // other command gets them.
        if (!*draw) {
            folders.warnAboutUnlisted();
            keepComplainingFilesFromLoader(folders);
        }
        // An empty directory string is handed over as a null pointer, not as an empty path.
        const zellhost::Plugin plugin(pluginPath, primaryDir.empty() ? nullptr : primaryDir.c_str(),
                                      secondaryDir.empty() ? nullptr : secondaryDir.c_str());
        if (*render) renderCommand(plugin, folders, renderOptions);
        if (*kit) kitCommand(plugin, folders, kitOutput);
        if (*draw) drawCommand(plugin, folders, drawOptions);
        if (*info) infoCommand(plugin, asJson);
        // validate is the only command that returns its own status; its help promises 1 when any
        // check fails.
        if (*validate) return validatePlugin(plugin, validateOptions);
    } catch (const UsageError& error) {
        std::cerr << "zelldev: " << oneLine(error.what()) << " (zelldev --help for more)\n";
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "zelldev: " << oneLine(error.what()) << "\n";
        return 1;
    }
    // Every command other than samples and validate that finishes without throwing ends here with
    // status 0.
    return 0;
}
