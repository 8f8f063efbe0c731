// Hostile input at zelldev's edges, where outside data comes in: a plug-in
// that puts out NaN, broken MIDI files, numbers too large for JSON, far
// automation, sample files whose decoder complains. Each is refused or
// played for what it is, with a message in zelldev's own words naming the
// file and the place, and never passed on silently.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/sample_dir.hpp"
#include "support/smf_writer.hpp"
#include "support/temp_dir.hpp"
#include "support/zelldev_support.hpp"

namespace {

using testsupport::ProgramResult;
using testsupport::SmfTrack;
using testsupport::TempDir;
using testsupport::Wav;

std::string toy(const std::string& name) { return std::string(TOY_PLUGIN_DIR) + "/toy_" + name + ".so"; }

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// zelldev with AddressSanitizer's reports (in a build that has it) written
// to files in `dir`, so that a report from any process, a child included,
// is seen.
ProgramResult runWatched(const std::vector<std::string>& args, const TempDir& dir) {
    const char* options = std::getenv("ASAN_OPTIONS");
    const std::string asan = "ASAN_OPTIONS=" + std::string(options != nullptr ? options : "") +
                             (options != nullptr && *options != '\0' ? ":" : "") + "log_path=" + dir / "asan";
    return testsupport::runZelldev(args, {asan});
}

std::vector<std::string> sanitizerReports(const TempDir& dir) {
    std::vector<std::string> reports;
    for (const std::string& name : testsupport::folderListing(dir.path()))
        if (name.starts_with("asan")) reports.push_back(name);
    return reports;
}

}  // namespace

// A plug-in that puts out NaN and infinity fails the render, with or
// without --normalize, --limit and stems: one line saying how many samples
// and where the first is, no peak line, and nothing left behind.
TEST(ZelldevHostileInput, ASampleThatIsNotANumberFailsTheRender) {
    TempDir dir;
    testsupport::writeFile(dir / "groove.txt", "tempo 120\nsteps 16\nLOW x...............\nHIGH ....x...........\n");
    const std::vector<std::vector<std::string>> cases = {
        {}, {"--normalize"}, {"--limit", "-3"}, {"--format", "16"}, {"--stems", dir / "out/stems"}};
    for (const std::vector<std::string>& options : cases) {
        SCOPED_TRACE(options.empty() ? "plain" : options[0]);
        std::filesystem::create_directory(dir / "out");
        std::vector<std::string> args = {"--plugin", toy("non_finite"), "render", dir / "groove.txt",
                                         "-o", dir / "out/mix.wav"};
        args.insert(args.end(), options.begin(), options.end());
        const ProgramResult run = testsupport::runZelldev(args);
        EXPECT_EQ(run.status, 1);
        // The hit at step 4 of 16 at 120 BPM: 0.5 s.
        EXPECT_EQ(run.err, "zelldev: " + dir / "out/mix.wav" +
                               ": the plug-in put out 3 samples that are NaN or infinite, the first at "
                               "0.5 s (frame 24000); nothing is written\n");
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(testsupport::folderListing(dir / "out").empty()) << "output left behind";
        std::filesystem::remove_all(dir / "out");
    }
}

// A float WAV holding NaN, infinity and 1e38 in the sample folder, played
// dry and through HALL: either the render is finite and its line tells its
// true peak, or it fails naming the NaN and leaves nothing.
TEST(ZelldevHostileInput, ASampleFileWithNanPlaysFiniteOrFailsHonestly) {
    TempDir dir;
    std::filesystem::create_directory(dir / "samples");
    std::vector<float> values(4800);
    for (size_t k = 0; k < values.size(); ++k)
        values[k] = 0.5f * std::sin(0.05f * static_cast<float>(k)) * std::exp(-static_cast<float>(k) / 800.0f);
    values[100] = std::nanf("");
    values[200] = INFINITY;
    values[300] = 1e38f;
    testsupport::writeWav(dir / "samples/bad.wav", SF_FORMAT_FLOAT, 1, 48000, values);
    testsupport::writeFile(dir / "groove.txt", "tempo 120\nsteps 8\nS1 x...x...\n");
    for (const char* rub : {"DRY", "LAMP"}) {
        SCOPED_TRACE(rub);
        testsupport::writeFile(dir / "kit.json", std::string(R"({"global": {"LAMP": "HALL"}, "drums": {"S1": {"RUB": ")") +
                                                     rub + "\"}}}");
        const std::string out = dir / "out.wav";
        const ProgramResult run = testsupport::runZelldev(
            {"--primary", dir / "samples", "render", dir / "groove.txt", "--kit", dir / "kit.json", "-o", out});
        if (run.status != 0) {
            EXPECT_EQ(run.status, 1);
            EXPECT_TRUE(contains(run.err, out + ": the plug-in put out ")) << run.err;
            EXPECT_FALSE(std::filesystem::exists(out));
            continue;
        }
        const Wav wav = testsupport::readWav(out);
        for (long k = 0; k < wav.frames(); ++k)
            ASSERT_TRUE(std::isfinite(wav.left[k]) && std::isfinite(wav.right[k])) << "frame " << k;
        char peak[64];
        std::snprintf(peak, sizeof peak, ": peak %+.1f dBFS", 20.0 * std::log10(static_cast<double>(wav.peak())));
        EXPECT_TRUE(contains(run.out, out + peak)) << run.out;
    }
}

// Broken MIDI files, the one of 27 bytes whose track claims more than the
// file holds among them: zelldev checks the chunks and events itself, so
// the MIDI library never reads past its buffer (no sanitizer report from
// any process), and says in its own words what is wrong and at which byte.
TEST(ZelldevHostileInput, BrokenMidiFilesAreCheckedBeforeTheLibraryReadsThem) {
    auto be = SmfTrack::bigEndian;
    auto header = [&](int format, int tracks, int division) {
        return "MThd" + be(6, 4) + be(format, 2) + be(tracks, 2) + be(division, 2);
    };
    auto chunk = [&](std::uint32_t length, const std::string& body) { return "MTrk" + be(length, 4) + body; };
    auto track = [&](const std::string& body) { return chunk(static_cast<std::uint32_t>(body.size()), body); };
    const std::string hat = std::string("\x00\x99\x2A\x64", 4);  // delta 0, note-on channel 10, 42, 100
    const std::string end = std::string("\x00\xFF\x2F\x00", 4);
    const std::string whole = track(hat + "\x60" + std::string("\x89\x2A\x40", 3) + end);

    struct Case {
        const char* what;
        std::string bytes;
        int status;
        std::vector<std::string> said;  // parts of stderr, in order
        std::string played;             // part of stdout when it plays
    };
    const std::string cut = ": the file ends at byte ";
    const std::vector<Case> cases = {
        {"27 bytes, the track cut inside its name", header(0, 1, 96) + chunk(256, std::string("\x00\xFF\x03\x10K", 5)),
         1, {cut + "27, in track 1; played what comes before", ": no notes to play on channel 10"}, ""},
        {"27 bytes, a hit before the cut", header(0, 1, 96) + chunk(256, hat + std::string(1, '\0')), 0,
         {cut + "27, in track 1; played what comes before"}, ": 1 note on channel 10"},
        {"header cut off", header(0, 1, 96).substr(0, 10), 1,
         {": not a Standard MIDI File: the header is cut off at byte 10"}, ""},
        {"header longer than the file", "MThd" + be(4096, 4) + be(0, 2) + be(1, 2) + be(96, 2), 1,
         {": not a Standard MIDI File: the header says it is 4096 bytes long, beyond the end of the file"}, ""},
        {"second track's length beyond the file", header(1, 2, 96) + whole + chunk(0xFFFFFFF0u, hat + end), 0,
         {cut + std::to_string(14 + whole.size() + 16) + ", in track 2"}, ": 2 notes"},
        {"second chunk header cut off", header(1, 2, 96) + whole + "MTr", 0, {cut + std::to_string(14 + whole.size() + 3) + ", in track 2"},
         ": 1 note"},
        {"a data byte where a track begins", header(1, 2, 96) + whole + track(std::string("\x00\x2A\x64", 3) + hat + end), 0,
         {": track 2 is damaged at byte 43: a data byte (0x2A) where an event should begin; played what comes before"},
         ": 1 note"},
        {"running status across a meta event", header(0, 1, 96) + track(hat + std::string("\x00\xFF\x01\x01" "A" "\x60\x2A\x64", 8) + end), 0,
         {}, ": 2 notes"},
        {"a status byte with no place in a file", header(0, 1, 96) + track(hat + std::string("\x00\xF4", 2) + end), 0,
         {": track 1 is damaged at byte 27: status byte 0xF4, which has no place in a MIDI file"}, ": 1 note"},
        {"damage after a time far out", header(0, 1, 96) + track(hat + std::string("\xFF\xFF\xFF\x7F\xF4", 5)), 0,
         {": track 1 is damaged at byte 30: status byte 0xF4"}, ": 1 note"},
        {"a meta event longer than its track", header(0, 1, 96) + track(hat + std::string("\x00\xFF\x03\x7F" "AB", 6)), 0,
         {": track 1 is damaged at byte 26: an event cut off by the end of the track"}, ": 1 note"},
        {"a delta time of five bytes", header(0, 1, 96) + track(hat + std::string("\x80\x80\x80\x80\x01", 5) + hat + end), 0,
         {": track 1 is damaged at byte 26: a delta time longer than four bytes"}, ": 1 note"},
        {"SMPTE time", header(0, 1, 0xE728) + whole, 1, {": times in SMPTE frames"}, ""},
        {"format 2", header(2, 1, 96) + whole, 1, {": a MIDI file of format 2"}, ""},
        {"no tracks", header(0, 0, 96) + whole, 1, {": not a Standard MIDI File: byte 10: its header promises no tracks"}, ""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string midi = dir / "broken.mid";
        testsupport::writeFile(midi, c.bytes);
        const ProgramResult run = runWatched({"render", midi, "--tail", "0", "-o", dir / "out.wav"}, dir);
        EXPECT_EQ(sanitizerReports(dir), std::vector<std::string>{});
        EXPECT_EQ(run.status, c.status) << run.err;
        size_t at = 0;
        for (const std::string& part : c.said) {
            const size_t found = run.err.find(midi + part, at);
            EXPECT_NE(found, std::string::npos) << "expected \"" << part << "\" in: " << run.err;
            at = found == std::string::npos ? at : found;
        }
        for (const std::string& line : linesOf(run.err)) EXPECT_TRUE(line.starts_with("zelldev: ")) << line;
        EXPECT_FALSE(contains(run.err, "SMF")) << "the library's words: " << run.err;
        if (c.status == 0) {
            EXPECT_TRUE(contains(run.out, midi + c.played)) << run.out;
        }
        std::filesystem::remove(dir / "out.wav");
    }

    // Every cut of a two-track file, and bytes changed one at a time: never
    // a report, a crash or anything but zelldev's own lines.
    const std::string file = header(1, 2, 96) + whole + track(hat + "\x30" + std::string("\x99\x24\x7F", 3) + end);
    std::vector<std::string> mutants;
    for (size_t size = 14; size < file.size(); size += 5) mutants.push_back(file.substr(0, size));
    for (size_t at = 8; at < file.size(); at += 6) {
        std::string changed = file;
        changed[at] = static_cast<char>(changed[at] ^ 0xA5);
        mutants.push_back(changed);
    }
    for (size_t i = 0; i < mutants.size(); ++i) {
        SCOPED_TRACE("mutant " + std::to_string(i));
        testsupport::writeFile(dir / "mutant.mid", mutants[i]);
        const ProgramResult run = runWatched({"render", dir / "mutant.mid", "--tail", "0", "--seconds", "5", "-o", dir / "out.wav"}, dir);
        EXPECT_EQ(sanitizerReports(dir), std::vector<std::string>{});
        EXPECT_TRUE(run.status == 0 || run.status == 1) << run.status << " " << run.err;
        for (const std::string& line : linesOf(run.err)) EXPECT_TRUE(line.starts_with("zelldev: ")) << line;
        EXPECT_FALSE(contains(run.err, "SMF")) << run.err;
    }
}

// A number too large for a double, in a kit or a note map, is named by its
// file and JSON pointer like every other fault there.
TEST(ZelldevHostileInput, NumbersTooLargeNameTheirFileAndPlace) {
    struct Case {
        const char* option;
        std::string json;
        std::string pointer;
    };
    const std::string digits(400, '9');
    const std::vector<Case> cases = {
        {"--kit", R"({"global": {"CARPET": 1e400}})", "/global/CARPET"},
        {"--kit", R"({"drums": {"CLAP": {"TONE": -1e999}}})", "/drums/CLAP/TONE"},
        {"--kit", R"({"automation": [{"time": 1, "global": {"SMOKE": 0.5}}, {"time": )" + digits + "}]}",
         "/automation/1/time"},
        {"--note-map", R"({"36": "CLAP", "42": )" + digits + "}", "/42"},
    };
    TempDir dir;
    testsupport::writeFile(dir / "groove.txt", "CH x...\n");
    testsupport::writeFile(dir / "song.mid",
                           testsupport::standardMidiFile(0, 96, {SmfTrack().noteOn(0, 9, 42, 100)}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pointer);
        testsupport::writeFile(dir / "file.json", c.json);
        const std::string input = std::string(c.option) == "--kit" ? dir / "groove.txt" : dir / "song.mid";
        const ProgramResult run =
            testsupport::runZelldev({"render", input, c.option, dir / "file.json", "-o", dir / "out.wav"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(linesOf(run.err).size(), 1u) << run.err;
        EXPECT_TRUE(run.err.starts_with("zelldev: " + dir / "file.json" + ": " + c.pointer + ": the number "))
            << run.err;
        EXPECT_LT(run.err.size(), 160u) << "the whole number in the message";
        EXPECT_FALSE(std::filesystem::exists(dir / "out.wav"));
    }
}

// Automation far beyond the render (1e300 s, past where seconds overflow a
// frame count) is never applied, at frame 0 or anywhere: the render is the
// one without it, and each such step is warned about by its place.
TEST(ZelldevHostileInput, AutomationBeyondTheRenderIsNotAppliedAndSaysSo) {
    TempDir dir;
    testsupport::writeFile(dir / "groove.txt", "tempo 120\nsteps 8\nCH x...x...\nSD.M ..x...x.\n");
    const Wav plain = testsupport::renderWav({dir / "groove.txt", "--tail", "0.5"}, dir / "plain.wav");
    ASSERT_GT(plain.peak(), 0.05f);
    testsupport::writeFile(dir / "kit.json", R"({"automation": [
        {"time": 1e300, "global": {"WISHES": 0}},
        {"time": 2e14, "drums": {"CH": {"LEVEL": 0}}},
        {"time": 9.5, "global": {"WISHES": 0, "CARPET": 0}},
        {"time": 1.0, "until": 1e300, "global": {"SMOKE": 0.9}}]})");
    const ProgramResult run = testsupport::runZelldev(
        {"render", dir / "groove.txt", "--tail", "0.5", "--kit", dir / "kit.json", "-o", dir / "far.wav"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Wav far = testsupport::readWav(dir / "far.wav");
    EXPECT_TRUE(far.left == plain.left && far.right == plain.right) << "far automation was applied";
    const std::string kit = "zelldev: warning: " + dir / "kit.json" + ": ";
    EXPECT_EQ(linesOf(run.err),
              (std::vector<std::string>{
                  kit + "/automation/0/time: 1e+300 s is not within the render, which ends at 2.5 s; the step is not applied",
                  kit + "/automation/1/time: 2e+14 s is not within the render, which ends at 2.5 s; the step is not applied",
                  kit + "/automation/2/time: 9.5 s is not within the render, which ends at 2.5 s; the step is not applied",
                  kit + "/automation/3/until: 1e+300 s is not within the render, which ends at 2.5 s; the glide stops part-way"}));
}

// A WAV file of damaged MPEG audio in a sample folder: the decoder's own
// chatter ("Note: Illegal Audio-MPEG-Header …") never reaches the terminal;
// zelldev says it once, naming the file, and the voice plays silence.
TEST(ZelldevHostileInput, DamagedMpegSamplesAreOneWarningNamingTheFile) {
    TempDir dir;
    std::filesystem::create_directory(dir / "samples");
    // A WAV header for MPEG Layer 3 (format tag 0x55) over bytes that are no MPEG frames.
    auto le = [](std::uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
        return out;
    };
    const std::string format = le(0x55, 2) + le(1, 2) + le(44100, 4) + le(16000, 4) + le(1, 2) + le(0, 2) +
                               le(12, 2) + le(1, 2) + le(2, 4) + le(417, 2) + le(1, 2) + le(1393, 2);
    std::string data;
    for (int i = 0; i < 4000; ++i) data += static_cast<char>((i * 7919) >> 3 & 0x7F);
    const std::string body = "WAVEfmt " + le(static_cast<std::uint32_t>(format.size()), 4) + format + "fact" +
                             le(4, 4) + le(44100, 4) + "data" + le(static_cast<std::uint32_t>(data.size()), 4) + data;
    testsupport::writeFile(dir / "samples/amp.wav", "RIFF" + le(static_cast<std::uint32_t>(body.size()), 4) + body);
    testsupport::writeFile(dir / "groove.txt", "S1 x...x...\n");

    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"render", dir / "groove.txt", "-o", dir / "out.wav"},
          std::vector<std::string>{"info"}}) {
        SCOPED_TRACE(command[0]);
        std::vector<std::string> args = {"--primary", dir / "samples"};
        args.insert(args.end(), command.begin(), command.end());
        const ProgramResult run = testsupport::runZelldev(args);
        EXPECT_EQ(run.status, 0) << run.err;
        const std::vector<std::string> lines = linesOf(run.err);
        ASSERT_EQ(lines.size(), 1u) << run.err;
        EXPECT_TRUE(lines[0].starts_with("zelldev: warning: " + dir / "samples/amp.wav" + ": its MPEG audio is damaged"))
            << lines[0];
        EXPECT_TRUE(lines[0].ends_with("plays as silence")) << lines[0];
    }
    EXPECT_EQ(testsupport::readWav(dir / "out.wav").peak(), 0.0f);
}
