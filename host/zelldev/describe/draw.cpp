/*
 * Carries out `zelldev draw` in two steps. checkDrawOptions rejects a bad file name, size or
 * colour before any engine exists. drawCommand then creates an engine and renders either its icon
 * or its display into a PendingFile, and commits it only once rendering has returned. Both steps
 * parse the colour text with parseColor, so a colour that passed the check is parsed the same way
 * again when drawing.
 */
#include "host/zelldev/describe/draw.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>

#include "host/cairo_canvas.hpp"
#include "host/zelldev/input_error.hpp"
#include "host/zelldev/kits/kit.hpp"
#include "host/zelldev/output/output_file.hpp"
#include "host/zelldev/text.hpp"

namespace zelldev {

namespace {

// Accepts one optional prefix ("0x", "0X" or "#") and then one to six hex digits. For example,
// "#E8C070" gives 0xE8C070. A bare "0x" leaves no digits and throws, and so does "E8C070FF", which
// has eight digits. A trailing non-hex character also throws, because from_chars must consume
// every digit.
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

}  // namespace

void checkDrawOptions(const DrawOptions& options) {
    std::string extension = std::filesystem::path(options.output).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The extension is lowercased first, so "out.PNG" passes as well as "out.png".
    if (extension != ".png")
        throw UsageError(options.output + ": draw writes PNG pictures; name the file .png");
    // An icon is square at its size; a display is limited by its longer side. For example, a
    // 480×270 display at scale 2 is checked as 960 pixels.
    const int widest = options.icon ? options.size : std::max(options.width, options.height);
    if (widest * options.scale > zellhost::CairoCanvas::kMaxSide)
        throw UsageError("--scale " + secondsText(options.scale) + ": the picture would be wider than " +
                         std::to_string(zellhost::CairoCanvas::kMaxSide) + " pixels");
    // The colour is parsed only so that a bad one throws here; the value is thrown away.
    if (!options.color.empty()) parseColor(options.color);
}

void drawCommand(const zellhost::Plugin& plugin, const SampleFolders& folders, const DrawOptions& options) {
    const zellhost::EnginePtr engine = plugin.createEngine();
    PendingFile file(options.output);
    if (options.icon) {
        // With no --color, the icon takes the engine's own tag colour.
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
    // Reached only if neither render threw.
    file.commit();
}

}  // namespace zelldev
