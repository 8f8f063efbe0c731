// zelldev render, end to end through build/zelldev: MIDI files and step
// patterns become hits at the frames their timing asks for, the WAV is as long
// as the groove plus the tail and in the requested sample format, and the
// built-in groove sounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/smf_writer.hpp"
#include "support/temp_dir.hpp"
#include "support/zelldev_support.hpp"

namespace {

using testsupport::frameAt;
using testsupport::kRate;
using testsupport::TempDir;
using testsupport::Wav;

// Hits may need a frame or two to climb over the onset threshold, never more,
// and never start early.
constexpr long kAttackFrames = 2;

void expectHitsAt(const Wav& wav, const std::vector<long>& expected) {
    const std::vector<long> found = testsupport::onsets(wav);
    ASSERT_EQ(found.size(), expected.size()) << "hits found vs hits written";
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_GE(found[i], expected[i]) << "hit " << i << " starts early";
        EXPECT_LE(found[i], expected[i] + kAttackFrames) << "hit " << i << " starts late";
    }
}

int noteOf(const std::string& code, size_t which = 0) {
    const nlohmann::json& notes = testsupport::drumWithCode(code).at("notes");
    return notes.at(which % notes.size()).get<int>();
}

struct TempoChange {
    std::uint32_t tick;
    std::uint32_t microsecondsPerQuarter;
};

// Seconds from the start of the file to `tick`, walking the tempo map: each
// stretch between changes lasts its ticks times its quarter note over the
// ticks per quarter note.
double secondsAt(std::uint32_t tick, int ticksPerQuarter, const std::vector<TempoChange>& tempi) {
    double seconds = 0.0;
    for (size_t i = 0; i < tempi.size() && tempi[i].tick < tick; ++i) {
        const std::uint32_t until = i + 1 < tempi.size() ? std::min(tempi[i + 1].tick, tick) : tick;
        seconds +=
            (until - tempi[i].tick) * (tempi[i].microsecondsPerQuarter * 1e-6) / ticksPerQuarter;
    }
    return seconds;
}

// Three drums, two tempo changes (the second to a quarter note that does not
// divide into whole frames), notes on several channels, in format 0, format 1
// and format 1 with running status. Hits are far enough apart for each drum's
// tail to die away before the next.
TEST(ZelldevMidi, HitsLandWhereTheTempoMapPutsThem) {
    constexpr int kTicksPerQuarter = 96;
    const std::vector<TempoChange> tempi = {{0, 500000}, {144, 654321}, {440, 400000}};
    struct Hit {
        const char* code;
        std::uint32_t tick;
        int channel;
    };
    const std::vector<Hit> hits = {
        {"CH", 0, 9}, {"CH", 96, 0}, {"SD.M", 184, 0}, {"BD.M", 536, 3}, {"CH", 1064, 15}};
    constexpr std::uint32_t kEndTick = 1160;

    std::vector<long> expected;
    for (const Hit& hit : hits)
        expected.push_back(frameAt(secondsAt(hit.tick, kTicksPerQuarter, tempi)));
    const long groove = frameAt(secondsAt(kEndTick, kTicksPerQuarter, tempi));

    struct Layout {
        int format;
        bool runningStatus;
    };
    for (const Layout layout : {Layout{0, false}, Layout{1, false}, Layout{1, true}}) {
        const int format = layout.format;
        SCOPED_TRACE("format " + std::to_string(format) +
                     (layout.runningStatus ? ", running status" : ""));
        testsupport::SmfTrack conductor;
        testsupport::SmfTrack notes;
        notes.runningStatus(layout.runningStatus);
        testsupport::SmfTrack& tempoTrack = format == 0 ? notes : conductor;
        tempoTrack.trackName(0, "tempo map");
        for (const TempoChange& change : tempi)
            tempoTrack.tempo(change.tick, change.microsecondsPerQuarter);
        notes.controller(0, 9, 7, 100);
        for (size_t i = 0; i < hits.size(); ++i)
            notes.noteOn(hits[i].tick, hits[i].channel, noteOf(hits[i].code, i), 100);
        // Both ways of ending a note, where everything is quiet: neither may sound.
        notes.noteOn(60, 9, noteOf("CH", 0), 0);
        notes.noteOff(80, 9, noteOf("CH", 0));
        // In format 1 the conductor track ends first: the file lasts as long as its longest track.
        conductor.endAt(440);
        notes.endAt(kEndTick);
        const std::vector<testsupport::SmfTrack> tracks =
            format == 0 ? std::vector{notes} : std::vector{conductor, notes};

        TempDir dir;
        const std::string midi = dir / "groove.MID";
        testsupport::writeFile(midi,
                               testsupport::standardMidiFile(format, kTicksPerQuarter, tracks));
        const Wav wav =
            testsupport::renderWav({midi, "--tail", "0.5", "--channel", "all"}, dir / "out.wav");

        EXPECT_EQ(wav.sampleRate, kRate);
        ASSERT_EQ(wav.channels, 2);
        // The groove's end falls between frames; either neighbour will do.
        EXPECT_NEAR(wav.frames(), groove + kRate / 2, 1);
        expectHitsAt(wav, expected);
    }
}

// Note n plays drumForNote(n): a MIDI file and a step pattern that name the
// same drums at the same moments render the same samples. At 120 BPM with
// four ticks to the quarter note a tick is one sixteenth step, and velocity
// 127 is the pattern's accent (1.0).
TEST(ZelldevMidi, NotesPlayTheDrumsTheNoteMapGivesThem) {
    const nlohmann::json& drums = testsupport::pluginInfo().at("drums");
    ASSERT_EQ(drums.size(), 12u);
    testsupport::SmfTrack track;
    track.tempo(0, 500000);
    std::string pattern = "tempo 120\nsteps 16\n";
    for (size_t d = 0; d < drums.size(); ++d) {
        // Each drum at its own step, through one of its notes (a different
        // one of its list each time), named alternately by name and code.
        const nlohmann::json& notes = drums[d].at("notes");
        ASSERT_FALSE(notes.empty()) << drums[d].at("name");
        const int note = notes[(3 * d) % notes.size()].get<int>();
        const int channel = static_cast<int>(d % 16);
        track.noteOn(static_cast<std::uint32_t>(d), channel, note, 127);
        track.noteOff(static_cast<std::uint32_t>(d + 1), channel, note);
        std::string row(16, '.');
        row[d] = 'X';
        pattern += drums[d].at(d % 2 == 0 ? "name" : "code").get<std::string>() + " " + row + "\n";
    }
    track.endAt(16);  // one bar, like the pattern

    TempDir dir;
    const std::string midi = dir / "kit.mid";
    const std::string text = dir / "kit.txt";
    testsupport::writeFile(midi, testsupport::standardMidiFile(0, 4, {track}));
    testsupport::writeFile(text, pattern);
    const Wav fromMidi =
        testsupport::renderWav({midi, "--tail", "0.5", "--channel", "all"}, dir / "midi.wav");
    const Wav fromPattern = testsupport::renderWav({text, "--tail", "0.5"}, dir / "pattern.wav");

    EXPECT_GT(fromMidi.peak(), 0.05f);
    ASSERT_EQ(fromMidi.frames(), fromPattern.frames());
    for (long k = 0; k < fromMidi.frames(); ++k) {
        ASSERT_EQ(fromMidi.left[k], fromPattern.left[k]) << "frame " << k;
        ASSERT_EQ(fromMidi.right[k], fromPattern.right[k]) << "frame " << k;
    }
}

// A file with a tempo map and no notes is refused, naming the file: its
// render would be silence.
TEST(ZelldevMidi, AFileWithoutNotesIsRefused) {
    testsupport::SmfTrack track;
    track.tempo(0, 600000).trackName(0, "nothing to play").endAt(192);  // two quarters of 0.6 s
    TempDir dir;
    const std::string midi = dir / "empty.mid";
    testsupport::writeFile(midi, testsupport::standardMidiFile(0, 96, {track}));
    const testsupport::ProgramResult run =
        testsupport::runZelldev({"render", midi, "--tail", "0.25", "-o", dir / "out.wav"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "zelldev: " + midi + ": no notes to play on channel 10; the file holds no notes at all\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.wav"));
}

// Step k lands at k * 240 / (tempo * steps) seconds; the groove is the
// pattern's whole bars (times --bars), or --seconds; the tail follows.
TEST(ZelldevPattern, StepsLandOnTheirFramesAndTheGrooveHasItsLength) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> options;
        double tempo;
        int steps;
        std::vector<int> hitSteps;  // counted across repeats
        double grooveSeconds;
        double tailSeconds;
    };
    const std::vector<Case> cases = {
        {"comments, blank lines, bar marks, every hit character, drum by name",
         "# hats only\n\ntempo 120   # two beats a second\nsteps 16\nCLOSED HAT "
         "X---o---|x.......\n",
         {"--tail", "0.5"},
         120,
         16,
         {0, 4, 8},
         2.0,
         0.5},
        {"defaults: tempo 120, 16 steps, two seconds of tail; a shorter row repeats",
         "CH x.....\nOH ........|........\n",
         {},
         120,
         16,
         {0, 6, 12},
         2.0,
         2.0},
        {"--tempo overrides the file's tempo",
         "tempo 120\nsteps 16\nCH x...x...x...x...\n",
         {"--tempo", "150", "--tail", "0.5"},
         150,
         16,
         {0, 4, 8, 12},
         1.6,
         0.5},
        {"--bars repeats the pattern",
         "tempo 120\nsteps 8\nCH x...x...\n",
         {"--bars", "3", "--tail", "0.5"},
         120,
         8,
         {0, 4, 8, 12, 16, 20},
         6.0,
         0.5},
        {"a step that is not a whole number of frames",
         "tempo 97\nsteps 12\nCH x..x..x..x..\n",
         {"--tail", "0.25"},
         97,
         12,
         {0, 3, 6, 9},
         240.0 / 97.0,
         0.25},
        {"--seconds cuts the groove and overrides --bars",
         "tempo 120\nsteps 16\nCH x...x...x...x...\n",
         {"--bars", "2", "--seconds", "1.3", "--tail", "0.5"},
         120,
         16,
         {0, 4, 8},
         1.3,
         0.5},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string pattern = dir / "groove.txt";
        testsupport::writeFile(pattern, c.text);
        std::vector<std::string> args = {pattern};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Wav wav = testsupport::renderWav(args, dir / "out.wav");

        EXPECT_EQ(wav.sampleRate, kRate);
        ASSERT_EQ(wav.channels, 2);
        EXPECT_EQ(wav.frames(), frameAt(c.grooveSeconds) + frameAt(c.tailSeconds));
        std::vector<long> expected;
        for (int k : c.hitSteps) expected.push_back(frameAt(k * 240.0 / (c.tempo * c.steps)));
        expectHitsAt(wav, expected);
    }
}

// An accent is louder than a hit, a hit louder than a ghost: the same drum,
// a bar apart so that each has died away before the next.
TEST(ZelldevPattern, AccentsHitsAndGhostsGetQuieterInThatOrder) {
    TempDir dir;
    const std::string pattern = dir / "velocities.txt";
    testsupport::writeFile(pattern,
                           "tempo 120\nsteps 16\n"
                           "BD.M X...............|x...............|o...............\n"
                           "CH   ........X.......|........x.......|........o.......\n");
    const Wav wav = testsupport::renderWav({pattern, "--tail", "0.1"}, dir / "out.wav");
    for (const double first : {0.0, 1.0}) {  // the kicks, then the hats
        SCOPED_TRACE(first == 0.0 ? "BD.M" : "CH");
        float loudness[3];
        for (int i = 0; i < 3; ++i) {
            const long at = frameAt(first + 2.0 * i);
            loudness[i] = wav.peak(at, at + frameAt(0.25));
        }
        EXPECT_GT(loudness[0], loudness[1]);
        EXPECT_GT(loudness[1], loudness[2]);
        EXPECT_GT(loudness[2], 0.01f);
    }
}

// The sample format asked for is the one written, at 48 kHz in stereo, and
// the integer formats hold the float render to within their rounding.
TEST(ZelldevRender, WritesTheRequestedSampleFormat) {
    TempDir dir;
    const std::string pattern = dir / "groove.txt";
    testsupport::writeFile(pattern, "BD.M x.......x.......\nCH ..x...x...x...x.\n");
    const std::vector<std::string> common = {pattern, "--tail", "0.25"};

    struct Case {
        std::vector<std::string> options;
        int subtype;
        float within;  // one part in 2^15 or 2^23, doubled for any dither
    };
    const std::vector<Case> cases = {
        {{}, SF_FORMAT_FLOAT, 0.0f},
        {{"--format", "float"}, SF_FORMAT_FLOAT, 0.0f},
        {{"--format", "16"}, SF_FORMAT_PCM_16, 2.0f / 32768.0f},
        {{"--format", "24"}, SF_FORMAT_PCM_24, 2.0f / 8388608.0f},
    };
    const Wav reference = testsupport::renderWav(common, dir / "reference.wav");
    ASSERT_GT(reference.peak(), 0.05f);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].options.empty() ? "default" : cases[i].options[1]);
        std::vector<std::string> args = common;
        args.insert(args.end(), cases[i].options.begin(), cases[i].options.end());
        const Wav wav = testsupport::renderWav(args, dir / ("out" + std::to_string(i) + ".wav"));

        const int major = wav.format & SF_FORMAT_TYPEMASK;
        EXPECT_TRUE(major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX) << std::hex << wav.format;
        EXPECT_EQ(wav.format & SF_FORMAT_SUBMASK, cases[i].subtype) << std::hex << wav.format;
        EXPECT_EQ(wav.sampleRate, kRate);
        ASSERT_EQ(wav.channels, 2);
        ASSERT_EQ(wav.frames(), reference.frames());
        for (long k = 0; k < wav.frames(); ++k) {
            ASSERT_NEAR(wav.left[k], reference.left[k], cases[i].within) << "frame " << k;
            ASSERT_NEAR(wav.right[k], reference.right[k], cases[i].within) << "frame " << k;
        }
    }
}

// Without an input the built-in groove plays: seconds of sound in both
// channels, the same every time, with both sample voices taking part. Turning
// a voice's LEVEL down in a kit changes the result; the comparison is with an
// empty kit, so that however a kit combines with the groove's own settings,
// the voice's LEVEL is the only difference.
TEST(ZelldevDemo, SoundsInBothChannelsTheSameEveryTimeWithBothSampleVoices) {
    TempDir dir;
    const Wav first = testsupport::renderWav({}, dir / "demo.wav");
    EXPECT_EQ(testsupport::folderListing(dir.path()), std::vector<std::string>{"demo.wav"})
        << "nothing but the output is left behind";
    EXPECT_EQ(first.sampleRate, kRate);
    ASSERT_EQ(first.channels, 2);
    EXPECT_GE(first.frames(), 3L * kRate);
    float left = 0.0f;
    float right = 0.0f;
    for (long k = 0; k < first.frames(); ++k) {
        ASSERT_TRUE(std::isfinite(first.left[k]) && std::isfinite(first.right[k])) << "frame " << k;
        left = std::max(left, std::fabs(first.left[k]));
        right = std::max(right, std::fabs(first.right[k]));
    }
    EXPECT_GT(left, 0.05f);
    EXPECT_GT(right, 0.05f);

    const Wav again = testsupport::renderWav({}, dir / "again.wav");
    EXPECT_TRUE(again.left == first.left && again.right == first.right)
        << "the demo renders differently the second time";

    auto withKit = [&](const std::string& name, const std::string& kit) {
        testsupport::writeFile(dir / (name + ".json"), kit);
        return testsupport::renderWav({"--kit", dir / (name + ".json")}, dir / (name + ".wav"));
    };
    const Wav emptyKit = withKit("empty", "{}");
    for (const char* voice : {"S1", "S2"}) {
        SCOPED_TRACE(voice);
        const Wav without =
            withKit(voice, std::string(R"({"drums": {")") + voice + R"(": {"LEVEL": 0}}})");
        ASSERT_EQ(without.frames(), emptyKit.frames());
        EXPECT_FALSE(without.left == emptyKit.left && without.right == emptyKit.right)
            << "silencing the voice changes nothing: the demo does not play it";
    }
}

}  // namespace
