// zelldev without surprises, as a new producer meets it: kits that read
// back, nothing left behind, no silent renders, names in any case, every
// ignored thing said, sample folders that explain themselves, command-line
// mistakes found first, an honest Ogg peak, pictures at any scale, and
// messages in zelldev's own words. One test per rough edge.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/png_picture.hpp"
#include "support/sample_dir.hpp"
#include "support/smf_writer.hpp"
#include "support/temp_dir.hpp"
#include "support/zelldev_support.hpp"

namespace {

using testsupport::ProgramResult;
using testsupport::runZelldev;
using testsupport::SmfTrack;
using testsupport::TempDir;
using testsupport::Wav;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool sameSamples(const Wav& a, const Wav& b) { return a.left == b.left && a.right == b.right; }

// A tenth of a second of a decaying sine of `cycles` per 100 samples, a
// sample that sounds unlike any other frequency.
void writeTone(const std::string& path, double cycles) {
    std::vector<float> values(4800);
    for (size_t k = 0; k < values.size(); ++k)
        values[k] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * cycles * static_cast<double>(k) / 100.0) *
                                       std::exp(-static_cast<double>(k) / 1500.0));
    testsupport::writeWav(path, SF_FORMAT_PCM_16, 1, 48000, values);
}

// Renders into `out` and reads it; the run must succeed.
Wav render(const std::vector<std::string>& args, const std::string& out) {
    std::vector<std::string> all = args;
    all.insert(all.end(), {"-o", out});
    const ProgramResult run = runZelldev(all);
    if (run.status != 0) throw std::runtime_error("zelldev failed: " + run.err);
    return testsupport::readWav(out);
}

// Waits (polling) until `ready` holds or `seconds` pass.
template <typename Ready>
bool waitFor(Ready ready, double seconds) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace

// 1. Whatever `kit` writes, `render --kit` takes, and means the same samples:
// a name cut inside a character, two files shown by the same 14 bytes. A
// kit may name a sample by its file name; a name two samples share is
// refused, naming both.
TEST(ZelldevSurprises, AKitWrittenByKitReadsBackAsTheSameSamples) {
    TempDir dir;
    const std::string cut = dir / "cut";  // "aÄÖÜÄÖÜÄÖÜ.wav" is shown as "AÄÖÜÄÖÜ" and half an "Ä"
    const std::string twins = dir / "twins";
    std::filesystem::create_directories(cut);
    std::filesystem::create_directories(twins);
    writeTone(cut + "/a\xC3\x84\xC3\x96\xC3\x9C\xC3\x84\xC3\x96\xC3\x9C\xC3\x84\xC3\x96\xC3\x9C.wav", 3);
    writeTone(cut + "/b.wav", 7);
    writeTone(twins + "/HatClosed-Harder.wav", 5);   // entry 0
    writeTone(twins + "/HatClosed-Hardest.wav", 11);  // entry 1, shown alike
    testsupport::writeFile(dir / "groove.txt", "tempo 120\nsteps 8\nS1 x.......\nS2 ....x...\n");

    for (const std::string& folder : {cut, twins}) {
        SCOPED_TRACE(folder);
        const ProgramResult kit = runZelldev({"--primary", folder, "kit", "-o", dir / "written.json"});
        ASSERT_EQ(kit.status, 0) << kit.err;
        testsupport::writeFile(dir / "positions.json", R"({"drums": {"S1": {"FILE": 0}, "S2": {"FILE": 1}}})");
        const Wav byPosition =
            render({"--primary", folder, "render", dir / "groove.txt", "--kit", dir / "positions.json"}, dir / "p.wav");
        const Wav written =
            render({"--primary", folder, "render", dir / "groove.txt", "--kit", dir / "written.json"}, dir / "w.wav");
        EXPECT_TRUE(sameSamples(written, byPosition)) << "the kit read back as other samples";
        EXPECT_GT(written.peak(), 0.01f);
    }

    // By file name, in any case, and by the name info prints for a cut one.
    testsupport::writeFile(dir / "named.json", R"({"drums": {"S1": {"FILE": "hatclosed-hardest.WAV"}, "S2": {"FILE": 0}}})");
    testsupport::writeFile(dir / "numbered.json", R"({"drums": {"S1": {"FILE": 1}, "S2": {"FILE": 0}}})");
    EXPECT_TRUE(sameSamples(
        render({"--primary", twins, "render", dir / "groove.txt", "--kit", dir / "named.json"}, dir / "n.wav"),
        render({"--primary", twins, "render", dir / "groove.txt", "--kit", dir / "numbered.json"}, dir / "m.wav")));
    testsupport::writeFile(dir / "shown.json",
                           "{\"drums\": {\"S1\": {\"FILE\": \"a\xC3\x84\xC3\x96\xC3\x9C\xC3\x84\xC3\x96\xC3\x9C\xEF\xBF\xBD\"}}}");
    EXPECT_EQ(runZelldev({"--primary", cut, "render", dir / "groove.txt", "--kit", dir / "shown.json", "-o", dir / "s.wav"})
                  .status,
              0);

    testsupport::writeFile(dir / "shared.json", R"({"drums": {"S1": {"FILE": "HATCLOSED-HARD"}}})");
    const ProgramResult shared =
        runZelldev({"--primary", twins, "render", dir / "groove.txt", "--kit", dir / "shared.json", "-o", dir / "x.wav"});
    EXPECT_EQ(shared.status, 1);
    EXPECT_TRUE(contains(shared.err, dir / "shared.json: /drums/S1/FILE: \"HATCLOSED-HARD\" is shown for "));
    EXPECT_TRUE(contains(shared.err, "HatClosed-Harder.wav (position 0) and " + twins + "/HatClosed-Hardest.wav (position 1)"))
        << shared.err;
}

// 2. A render that fails, or is interrupted by SIGINT or SIGTERM, leaves no
// file and no folder it made; the files of one render (mix and stems)
// appear together. An interrupted render exits 130 (SIGINT) or 143 (SIGTERM).
TEST(ZelldevSurprises, AFailedOrInterruptedRenderLeavesNothingBehind) {
    TempDir dir;
    testsupport::writeFile(dir / "groove.txt", "tempo 120\nsteps 8\nCH x.x.x.x.\nSD.M ..x...x.\n");

    // A stems "folder" that is a file, and a stem whose name is taken by a folder.
    std::filesystem::create_directories(dir / "out/stems/CH.wav");
    testsupport::writeFile(dir / "out/notadir", "");
    for (const std::string& stems : {dir / "out/notadir", dir / "out/stems"}) {
        SCOPED_TRACE(stems);
        const ProgramResult run =
            runZelldev({"render", dir / "groove.txt", "--stems", stems, "-o", dir / "out/m.wav"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "") << "a peak line for a file that is not there";
        EXPECT_EQ(testsupport::folderListing(dir / "out"), (std::vector<std::string>{"notadir", "stems"}));
        EXPECT_EQ(testsupport::folderListing(dir / "out/stems"), std::vector<std::string>{"CH.wav"});
    }

    // Interrupted while the mix renders (SIGTERM) and while a stem renders
    // (SIGINT): some seconds of groove, so that the signal finds it at work.
    struct Interruption {
        int signal;
        const char* during;  // the folder where a pending file shows the moment
        int status;
    };
    for (const Interruption& interruption : {Interruption{SIGTERM, "new", 143}, Interruption{SIGINT, "new/stems", 130}}) {
        SCOPED_TRACE(interruption.status);
        std::filesystem::create_directories(dir / "new");
        const pid_t pid = testsupport::startProgram({ZELLDEV_PROGRAM, "render", dir / "groove.txt", "--bars", "64",
                                                     "--stems", dir / "new/stems", "-o", dir / "new/mix.wav"});
        const std::string watched = dir / interruption.during;
        const bool started = waitFor(
            [&] {
                std::error_code error;
                for (const auto& entry : std::filesystem::directory_iterator(watched, error))
                    if (entry.path().filename().string().starts_with(".")) return true;
                return false;
            },
            120);
        EXPECT_TRUE(started) << "no pending file ever appeared in " << watched;
        kill(pid, interruption.signal);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
        EXPECT_EQ(WEXITSTATUS(status), interruption.status);
        EXPECT_TRUE(testsupport::folderListing(dir / "new").empty()) << "left behind";
        std::filesystem::remove_all(dir / "new");
    }
}

// 3. A MIDI file with no notes on the chosen channels writes no file: the
// error names the channels that hold notes and the options that pick them.
TEST(ZelldevSurprises, NoNotesToPlayIsAnErrorThatSaysWhereTheNotesAre) {
    TempDir dir;
    SmfTrack track;
    track.noteOn(0, 0, 60, 100).noteOn(96, 3, 64, 100).noteOn(192, 0, 62, 100).endAt(384);
    testsupport::writeFile(dir / "band.mid", testsupport::standardMidiFile(0, 96, {track}));
    const ProgramResult run = runZelldev({"render", dir / "band.mid", "-o", dir / "out.wav"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "zelldev: " + dir / "band.mid" +
                           ": no notes to play on channel 10; there are notes on channels 1, 4 "
                           "(--channel 1 --channel 4, or --channel all)\n");

    testsupport::writeFile(dir / "map.json", R"({"60": null, "62": null})");
    const ProgramResult mapped =
        runZelldev({"render", dir / "band.mid", "--channel", "1", "--note-map", dir / "map.json", "-o", dir / "out.wav"});
    EXPECT_EQ(mapped.status, 1);
    EXPECT_TRUE(contains(mapped.err, ": no notes to play on channel 1: the note map leaves out all 2 notes there"))
        << mapped.err;
    EXPECT_TRUE(testsupport::folderListing(dir.path()).size() == 2) << "output left behind";
}

// 4. Drum, knob and choice names match in any case, by name or code, in
// kits, note maps and patterns; a whole number picks a choice by position
// for LAMP as for FILE; errors list the names a user would type.
TEST(ZelldevSurprises, NamesMatchInAnyCaseEverywhere) {
    TempDir dir;
    const std::string groove = "tempo 120\nsteps 8\nCLAP x.......\nSD.A ....x...\nCH ..x...x.\n";
    testsupport::writeFile(dir / "groove.txt", groove);
    const Wav plain = render({"render", dir / "groove.txt", "--tail", "0.5"}, dir / "plain.wav");
    struct Pair {
        const char* usual;
        const char* typed;
    };
    const std::vector<Pair> kits = {
        {R"({"global": {"TASSELS": 0.9, "LAMP": "HALL"}, "drums": {"CH": {"RUB": "LAMP"}}})",
         R"({"global": {"tassels": 0.9, "lamp": "hall"}, "drums": {"ch": {"rub": "lamp"}}})"},
        {R"({"global": {"TASSEL": 0.9, "CARPET": 0.2}})", R"({"global": {"Tassel": 0.9, "carpet": 0.2}})"},
        {R"({"drums": {"CLAP": {"TONE": 0.9}, "AMBER SNARE": {"SNAPPY": 0.9}}})",
         R"({"drums": {"clap": {"clap tone": 0.9}, "amber snare": {"snappy": 0.9}}})"},
        {R"({"global": {"LAMP": "PING-PONG"}, "drums": {"CH": {"RUB": "LAMP"}}})",
         R"({"global": {"LAMP": 3}, "drums": {"CH": {"RUB": 1}}})"},
    };
    for (const Pair& pair : kits) {
        SCOPED_TRACE(pair.typed);
        testsupport::writeFile(dir / "usual.json", pair.usual);
        testsupport::writeFile(dir / "typed.json", pair.typed);
        const Wav usual = render({"render", dir / "groove.txt", "--tail", "0.5", "--kit", dir / "usual.json"}, dir / "u.wav");
        const Wav typed = render({"render", dir / "groove.txt", "--tail", "0.5", "--kit", dir / "typed.json"}, dir / "t.wav");
        EXPECT_FALSE(sameSamples(usual, plain)) << "the kit is not heard";
        EXPECT_TRUE(sameSamples(typed, usual));
    }

    testsupport::writeFile(dir / "typed.txt", "tempo 120\nsteps 8\nclap x.......\namber snare ....x...\nch ..x...x.\n");
    EXPECT_TRUE(sameSamples(render({"render", dir / "typed.txt", "--tail", "0.5"}, dir / "t.wav"), plain));

    const std::string hat = std::to_string(testsupport::drumWithCode("CH").at("notes").at(0).get<int>());
    testsupport::writeFile(dir / "song.mid", testsupport::standardMidiFile(0, 96, {SmfTrack().noteOn(0, 9, std::stoi(hat), 127)}));
    testsupport::writeFile(dir / "usual.json", "{\"" + hat + "\": \"AMBER SNARE\"}");
    testsupport::writeFile(dir / "typed.json", "{\"" + hat + "\": \"amber snare\"}");
    const Wav usual = render({"render", dir / "song.mid", "--note-map", dir / "usual.json"}, dir / "u.wav");
    EXPECT_TRUE(sameSamples(render({"render", dir / "song.mid", "--note-map", dir / "typed.json"}, dir / "t.wav"), usual));

    struct Refusal {
        const char* option;
        const char* json;
        const char* listing;
    };
    for (const Refusal& refusal :
         {Refusal{"--note-map", R"({"36": "cowbell"})", "expected a drum (MYRRH KICK (BD.M), AMBER KICK (BD.A), "},
          Refusal{"--kit", R"({"global": {"volume": 1}})", "(expected one of CARPET, TASSELS (TASSEL), BRASS, "},
          Refusal{"--kit", R"({"drums": {"kick": {"LEVEL": 1}}})", "(expected one of MYRRH KICK (BD.M), "},
          Refusal{"--kit", R"({"global": {"LAMP": 8}})", "expected a position from 0 to 7, "}}) {
        SCOPED_TRACE(refusal.json);
        testsupport::writeFile(dir / "bad.json", refusal.json);
        const std::string input = std::string(refusal.option) == "--kit" ? dir / "groove.txt" : dir / "song.mid";
        const ProgramResult run = runZelldev({"render", input, refusal.option, dir / "bad.json", "-o", dir / "x.wav"});
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(contains(run.err, refusal.listing)) << run.err;
    }
}

// 5. What zelldev takes but does not do as written gets one warning naming
// its place; notes a note map leaves out are counted like notes on other
// channels.
TEST(ZelldevSurprises, WhatIsIgnoredIsSaid) {
    struct Case {
        const char* what;
        std::string kit;      // empty: none
        std::string pattern;  // empty: the MIDI file with the note map
        std::string said;     // the warning, after "zelldev: warning: {dir}/"
    };
    const std::string groove = "tempo 120\nsteps 8\nCH x.x.x.x.\n";
    const std::vector<Case> cases = {
        {"a step after the render", R"({"automation": [{"time": 30, "global": {"WISHES": 0}}]})", groove,
         "kit.json: /automation/0/time: 30 s is not within the render, which ends at 4 s; the step is not applied"},
        {"a choice that glides", R"({"automation": [{"time": 0.1, "until": 0.5, "global": {"LAMP": "SPRING"}}]})", groove,
         "kit.json: /automation/0/global/LAMP: LAMP is a choice and does not glide; it changes at \"time\" (0.1 s)"},
        {"glides that overlap",
         R"({"automation": [{"time": 0, "until": 1, "global": {"CARPET": 0.2}}, {"time": 0.5, "until": 1.5, "global": {"CARPET": 0.8}}]})",
         groove, "kit.json: /automation/1: CARPET is still gliding (/automation/0, until 1 s); this step takes it over at 0.5 s"},
        {"a key twice in a kit", R"({"global": {"SMOKE": 0.1, "SMOKE": 0.9}})", groove,
         "kit.json: /global/SMOKE: given twice in one object; the later value counts"},
        {"a knob twice by two names", R"({"global": {"TASSELS": 0.1, "TASSEL": 0.9}})", groove,
         "kit.json: /global/TASSEL: TASSELS is already set at /global/TASSELS; the later value counts"},
        {"a row longer than a bar", "", "tempo 120\nsteps 8\nCH x.x.x.x.x.x.\n",
         "groove.txt:3:4: 12 steps without a '|', more than a bar of 8 (steps 8); the row plays over 2 bars"},
        {"a key twice in a note map", "", "", "map.json: /42: given twice in one object; the later value counts"},
    };
    TempDir dir;
    testsupport::writeFile(dir / "song.mid", testsupport::standardMidiFile(
                                                 0, 96, {SmfTrack().noteOn(0, 9, 42, 100).noteOn(48, 9, 44, 100).noteOn(96, 9, 36, 100)}));
    testsupport::writeFile(dir / "map.json", R"({"42": "CH", "42": "CLAP", "44": null, "36": null})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"render"};
        if (c.pattern.empty()) {
            args.insert(args.end(), {dir / "song.mid", "--note-map", dir / "map.json"});
        } else {
            testsupport::writeFile(dir / "groove.txt", c.pattern);
            args.push_back(dir / "groove.txt");
        }
        if (!c.kit.empty()) {
            testsupport::writeFile(dir / "kit.json", c.kit);
            args.insert(args.end(), {"--kit", dir / "kit.json"});
        }
        args.insert(args.end(), {"-o", dir / "out.wav"});
        const ProgramResult run = runZelldev(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "zelldev: warning: " + dir / c.said + "\n");
        if (c.pattern.empty()) {
            EXPECT_TRUE(contains(run.out, ": 1 note on channel 10; left out 2 notes the note map leaves out\n")) << run.out;
        }
    }

    // The choice that would glide changes at its "time".
    testsupport::writeFile(dir / "groove.txt", groove);
    testsupport::writeFile(dir / "glide.json", R"({"automation": [{"time": 0.5, "until": 1.5, "global": {"LAMP": "SPRING"}}],
                                                   "drums": {"CH": {"RUB": "LAMP"}}})");
    testsupport::writeFile(dir / "jump.json", R"({"automation": [{"time": 0.5, "global": {"LAMP": "SPRING"}}],
                                                  "drums": {"CH": {"RUB": "LAMP"}}})");
    const Wav jump = render({"render", dir / "groove.txt", "--kit", dir / "jump.json"}, dir / "jump.wav");
    EXPECT_TRUE(sameSamples(render({"render", dir / "groove.txt", "--kit", dir / "glide.json"}, dir / "glide.wav"), jump));
}

// 6. Sample folders: convert makes its output folder; unlisted files are
// named; a kit that names one is told what it is and how to convert it;
// sample voices with no sample to play are warned about once; counts read
// right in the singular.
TEST(ZelldevSurprises, SampleFoldersSayWhatTheyHoldAndWhatToDo) {
    TempDir dir;
    std::filesystem::create_directories(dir / "flacs");
    testsupport::writeFile(dir / "groove.txt", "tempo 120\nsteps 8\nS1 x...\nS2 ..x.\n");
    // FLAC files of zelldev's own making.
    for (const char* name : {"kick", "snare", "hat", "tom", "clap"}) {
        const ProgramResult made = runZelldev({"render", dir / "groove.txt", "--tail", "0.1", "-o",
                                               dir / ("flacs/" + std::string(name) + ".flac")});
        ASSERT_EQ(made.status, 0) << made.err;
    }
    const ProgramResult info = runZelldev({"--primary", dir / "flacs", "info", "--json"});
    EXPECT_EQ(info.err, "zelldev: warning: " + dir / "flacs" +
                            ": 5 FLAC files here are not listed (clap.flac, hat.flac, kick.flac and 2 more); the "
                            "plug-in lists .wav files only (zelldev samples convert makes WAV copies)\n");

    testsupport::writeFile(dir / "kit.json", R"({"drums": {"S1": {"FILE": "Kick"}}})");
    const ProgramResult named =
        runZelldev({"--primary", dir / "flacs", "render", dir / "groove.txt", "--kit", dir / "kit.json", "-o", dir / "x.wav"});
    EXPECT_EQ(named.status, 1);
    EXPECT_TRUE(contains(named.err, dir / "kit.json: /drums/S1/FILE: kick.flac is a FLAC file, which the plug-in does "
                                          "not list; `zelldev samples convert " + dir / "flacs" + " NEW-FOLDER` makes a WAV copy of it"))
        << named.err;

    // No sample at all: one warning for the render, stems and all.
    const ProgramResult silent = runZelldev({"--primary", dir / "flacs", "render", dir / "groove.txt", "--stems",
                                             dir / "stems", "-o", dir / "silent.wav"});
    EXPECT_EQ(silent.status, 0) << silent.err;
    size_t warnings = 0;
    for (size_t at = silent.err.find("S1 and S2 hit, but the sample folders hold no .wav file"); at != std::string::npos;
         at = silent.err.find("S1 and S2 hit", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 1u) << silent.err;

    // Convert into a folder that is not there yet, then one file alone.
    const ProgramResult converted = runZelldev({"samples", "convert", dir / "flacs", dir / "new/wavs"});
    EXPECT_EQ(converted.status, 0) << converted.err;
    EXPECT_EQ(testsupport::folderListing(dir / "new/wavs").size(), 5u);
    std::filesystem::create_directories(dir / "one");
    std::filesystem::copy_file(dir / "flacs/kick.flac", dir / "one/kick.flac");
    EXPECT_EQ(runZelldev({"samples", "convert", dir / "one", dir / "one-wav"}).out,
              "converted 1 file into " + dir / "one-wav" + "\n");
    EXPECT_TRUE(contains(runZelldev({"--primary", dir / "one", "info"}).err, ": 1 FLAC file here is not listed (kick.flac)"));
    EXPECT_TRUE(contains(runZelldev({"validate", "--check", "descriptor"}).out, ": 1 check, 0 failures\n"));
}

// 7. Command-line mistakes exit 2 before any input is read; a bare zelldev
// says how it is used by its name; render's help names every output type
// and shows that --normalize and --limit take an optional value.
TEST(ZelldevSurprises, CommandLineMistakesAreFoundFirstAndExitTwo) {
    TempDir dir;
    testsupport::writeFile(dir / "groove.txt", "CH x...\n");
    struct Case {
        std::vector<std::string> args;
        const char* said;
    };
    const std::vector<Case> cases = {
        {{"render", dir / "missing.mid", "--normalize=abc", "-o", dir / "x.wav"}, "--normalize abc: expected a level"},
        {{"render", dir / "missing.mid", "--limit=-99", "-o", dir / "x.wav"}, "--limit -99: expected a level"},
        {{"render", dir / "missing.mid", "-o", dir / "x.mp3"}, "x.mp3: cannot tell the sound file type"},
        {{"render", dir / "missing.mid", "-o", dir / "x.flac", "--format", "float"}, "FLAC holds 16 or 24 bits"},
        {{"draw", "-o", dir / "x.jpg"}, "x.jpg: draw writes PNG pictures"},
        {{"draw", "--icon", "--color", "gold", "-o", dir / "x.png"}, "--color gold: expected a colour"},
        {{"draw", "--scale", "40", "-o", dir / "x.png"}, "--scale"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        const ProgramResult run = runZelldev(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(contains(run.err, c.said)) << run.err;
        EXPECT_FALSE(contains(run.err, "missing.mid")) << "the input was read first: " << run.err;
    }
    EXPECT_EQ(testsupport::folderListing(dir.path()), std::vector<std::string>{"groove.txt"});

    const ProgramResult bare = runZelldev({});
    EXPECT_EQ(bare.status, 2);
    EXPECT_TRUE(contains(bare.out, "Usage: zelldev ")) << bare.out;
    const ProgramResult help = runZelldev({"render", "--help"});
    for (const char* shown : {".wav", ".flac", ".aif", ".aiff", ".ogg", ".oga", "--normalize [DB]", "--limit [DB]",
                              "default -1"})
        EXPECT_TRUE(contains(help.out, shown)) << shown << "\n" << help.out;
}

// 8. An Ogg file's peak line is the peak of what a player decodes.
TEST(ZelldevSurprises, AnOggFilesPeakIsMeasuredAsDecoded) {
    TempDir dir;
    testsupport::writeFile(dir / "groove.txt", "tempo 120\nsteps 8\nBD.M x...\nSD.M ..x.\nCH xxxx\n");
    const ProgramResult run = runZelldev({"render", dir / "groove.txt", "-o", dir / "out.ogg"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Wav decoded = testsupport::readWav(dir / "out.ogg");
    char line[64];
    std::snprintf(line, sizeof line, ": peak %+.1f dBFS (decoded)\n", 20.0 * std::log10(static_cast<double>(decoded.peak())));
    EXPECT_EQ(run.out, dir / "out.ogg" + line);
}

// 9. --scale draws the 480 × 270 display sharp at any size, its frame at the
// picture's edges; --width and --height stay the rectangle's; --kit draws
// with the kit's global knobs.
TEST(ZelldevSurprises, TheDisplayDrawsAtAnyScaleAndWithAKit) {
    TempDir dir;
    ASSERT_EQ(runZelldev({"draw", "--scale", "2", "-o", dir / "double.png"}).status, 0);
    const testsupport::Picture picture = testsupport::loadPng(dir / "double.png");
    ASSERT_EQ(picture.width, 960);
    ASSERT_EQ(picture.height, 540);
    // The frame runs 4 units (8 pixels) in from the left and right and 6 and
    // 4 units from the top and bottom: along the middle row and column the
    // outermost drawn pixels lie within a few pixels of those lines.
    const std::uint32_t background = picture.at(480, 5);
    auto drawnAt = [&](int x, int y) { return picture.at(x, y) != background; };
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    for (int x = 0; x < 20; ++x) left += drawnAt(x, 270) ? 1 : 0;
    for (int x = 940; x < 960; ++x) right += drawnAt(x, 270) ? 1 : 0;
    for (int y = 0; y < 20; ++y) top += drawnAt(480, y) ? 1 : 0;
    for (int y = 520; y < 540; ++y) bottom += drawnAt(480, y) ? 1 : 0;
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);
    EXPECT_GT(top, 0);
    EXPECT_GT(bottom, 0);

    testsupport::writeFile(dir / "kit.json", R"({"global": {"SMOKE": 1, "SPELL": 1, "LAMP": "SPRING"}})");
    ASSERT_EQ(runZelldev({"draw", "--kit", dir / "kit.json", "-o", dir / "kit.png"}).status, 0);
    ASSERT_EQ(runZelldev({"draw", "--smoke", "1", "--spell", "1", "-o", dir / "knobs.png"}).status, 0);
    ASSERT_EQ(runZelldev({"draw", "-o", dir / "plain.png"}).status, 0);
    const testsupport::Picture withKit = testsupport::loadPng(dir / "kit.png");
    EXPECT_EQ(withKit.pixels, testsupport::loadPng(dir / "knobs.png").pixels);
    EXPECT_NE(withKit.pixels, testsupport::loadPng(dir / "plain.png").pixels);
}

// 10. A broken MIDI header is explained in zelldev's words with the byte
// where the trouble is, never the MIDI library's, and names the file.
TEST(ZelldevSurprises, MidiFaultsAreToldInZelldevsOwnWords) {
    struct Case {
        std::string bytes;
        const char* said;
    };
    const std::string mthd = "MThd";
    const std::vector<Case> cases = {
        {mthd + std::string("\x00\x00\x00\x06\x00\x01", 6), ": not a Standard MIDI File: the header is cut off at byte 10 "
                                                            "(a header takes 14 bytes)"},
        {mthd + std::string("\x00\x00\x00\x02\x00\x00\x00\x01\x00\x60", 10),
         ": not a Standard MIDI File: the header says it is 2 bytes long (at least 6)"},
        {mthd + std::string("\x00\x00\x00\x06\x00\x07\x00\x01\x00\x60", 10),
         ": not a Standard MIDI File: byte 8: unknown format 7 (0, 1 or 2)"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        testsupport::writeFile(dir / "song.mid", c.bytes);
        const ProgramResult run = runZelldev({"render", dir / "song.mid", "-o", dir / "out.wav"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "zelldev: " + dir / "song.mid" + c.said + "\n");
    }
}
