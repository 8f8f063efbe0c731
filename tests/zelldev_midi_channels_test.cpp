// Which MIDI notes a render plays: channel 10 (General MIDI's drums) unless
// --channel says otherwise, each note through the engine's note map or a
// note-map file's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/smf_writer.hpp"
#include "support/temp_dir.hpp"
#include "support/zelldev_support.hpp"

namespace {

using testsupport::TempDir;
using testsupport::Wav;

// A note of the drum with this code, from the engine's own map.
int noteOf(const std::string& code) {
    return testsupport::drumWithCode(code).at("notes").at(0).get<int>();
}

// At 120 BPM, 96 ticks to the quarter: a closed hat on channel 10 at 0 s, a
// kick on channel 1 at 0.5 s and a clap on channel 2 at 1 s, all at velocity
// 127 (a pattern's accent, X); one bar long.
std::string twoChannelFile() {
    testsupport::SmfTrack track;
    track.tempo(0, 500000);
    track.noteOn(0, 9, noteOf("CH"), 127).noteOff(10, 9, noteOf("CH"));
    track.noteOn(96, 0, noteOf("BD.M"), 127).noteOff(106, 0, noteOf("BD.M"));
    track.noteOn(192, 1, noteOf("CLAP"), 127).noteOff(202, 1, noteOf("CLAP"));
    track.endAt(384);  // one bar
    return testsupport::standardMidiFile(0, 96, {track});
}

bool sameSamples(const Wav& a, const Wav& b) { return a.left == b.left && a.right == b.right; }

}  // namespace

// The same file rendered with each choice of channels is the pattern that
// plays just those notes; the summary line names the channels left out.
TEST(ZelldevMidiChannels, ChannelTenByDefaultOthersByChoice) {
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::string rows;  // the pattern that plays the same (eighth-note steps)
        std::string said;  // part of the summary line
    };
    const std::vector<Case> cases = {
        {"default", {}, "CH X.......\n", "left out 2 notes on channels 1, 2"},
        {"all", {"--channel", "all"}, "CH X.......\nBD.M ..X.....\nCLAP ....X...\n",
         "3 notes on all channels"},
        {"1 and 10", {"--channel", "1", "--channel", "10"}, "CH X.......\nBD.M ..X.....\n",
         "left out 1 note on channel 2"},
    };
    TempDir dir;
    const std::string midi = dir / "band.mid";
    testsupport::writeFile(midi, twoChannelFile());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"render", midi, "--tail", "0.5", "-o", dir / "midi.wav"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const testsupport::ProgramResult run = testsupport::runZelldev(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;

        testsupport::writeFile(dir / "same.txt", "tempo 120\nsteps 8\n" + c.rows);
        const Wav pattern = testsupport::renderWav({dir / "same.txt", "--tail", "0.5"},
                                                   dir / "pattern.wav");
        EXPECT_TRUE(sameSamples(testsupport::readWav(dir / "midi.wav"), pattern));
    }
}

// A note map moves the hat's note to the clap and leaves the kick's out
// (null): channel 10 and 1 then play a clap at 0 s and nothing else.
TEST(ZelldevMidiChannels, ANoteMapMovesNotesToOtherDrums) {
    TempDir dir;
    const std::string midi = dir / "band.mid";
    testsupport::writeFile(midi, twoChannelFile());
    testsupport::writeFile(dir / "map.json", "{\"" + std::to_string(noteOf("CH")) +
                                                 "\": \"CLAP\", \"" +
                                                 std::to_string(noteOf("BD.M")) + "\": null}");
    const Wav mapped = testsupport::renderWav(
        {midi, "--tail", "0.5", "--channel", "10", "--channel", "1", "--note-map", dir / "map.json"},
        dir / "mapped.wav");
    testsupport::writeFile(dir / "clap.txt", "tempo 120\nsteps 8\nCLAP X.......\n");
    const Wav clap = testsupport::renderWav({dir / "clap.txt", "--tail", "0.5"}, dir / "clap.wav");
    EXPECT_GT(clap.peak(), 0.01f);
    EXPECT_TRUE(sameSamples(mapped, clap));

    // A note that is no note, and a drum that is no drum, are named.
    for (const std::string& map : {std::string(R"({"128": "CLAP"})"), std::string(R"({"36": "COWBELL"})")}) {
        testsupport::writeFile(dir / "bad.json", map);
        const testsupport::ProgramResult run = testsupport::runZelldev(
            {"render", midi, "--note-map", dir / "bad.json", "-o", dir / "bad.wav"});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(dir / "bad.json" + ": /"), std::string::npos) << run.err;
    }
}

// info shows the engine's note map in the form --note-map reads, agreeing
// with each drum's list of notes.
TEST(ZelldevMidiChannels, InfoShowsTheEnginesNoteMap) {
    const nlohmann::json& info = testsupport::pluginInfo();
    const nlohmann::json& map = info.at("noteMap");
    ASSERT_EQ(map.size(), 128u);
    for (const nlohmann::json& drum : info.at("drums"))
        for (const nlohmann::json& note : drum.at("notes"))
            EXPECT_EQ(map.at(std::to_string(note.get<int>())), drum.at("code"));
}

// A Standard MIDI File is one by its contents, whatever its name says.
TEST(ZelldevMidiChannels, AMidiFileIsToldByItsHeaderNotItsName) {
    TempDir dir;
    testsupport::writeFile(dir / "band.mid", twoChannelFile());
    testsupport::writeFile(dir / "band.kar", twoChannelFile());
    const Wav byName = testsupport::renderWav({dir / "band.mid"}, dir / "mid.wav");
    const Wav byContents = testsupport::renderWav({dir / "band.kar"}, dir / "kar.wav");
    EXPECT_GT(byName.peak(), 0.01f);
    EXPECT_TRUE(sameSamples(byName, byContents));
}

// A file cut off inside its track (the header promises 100 bytes, 11 are
// there, the last event half-written) plays the hat before the cut, with a
// warning naming the file and the byte where it ends; the same file whole
// plays the same.
TEST(ZelldevMidiChannels, AFileCutShortPlaysWhatComesBeforeTheCut) {
    const std::string header("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60", 14);
    const char hat = static_cast<char>(noteOf("CH"));
    const std::string events = std::string("\x00\x99", 2) + hat + "\x7F" + std::string("\x60\x89", 2) +
                               hat + "\x40" + std::string("\x00\x99", 2) + hat;  // cut here
    TempDir dir;
    testsupport::writeFile(dir / "cut.mid", header + "MTrk" + std::string("\x00\x00\x00\x64", 4) + events);
    const testsupport::ProgramResult run =
        testsupport::runZelldev({"render", dir / "cut.mid", "--tail", "0.5", "-o", dir / "cut.wav"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "zelldev: warning: " + dir / "cut.mid" +
                           ": the file ends at byte 33, in track 1; played what comes before\n");

    const std::string whole = events.substr(0, 8) + std::string("\x00\xFF\x2F\x00", 4);
    testsupport::writeFile(dir / "whole.mid",
                           header + "MTrk" + std::string("\x00\x00\x00\x0C", 4) + whole);
    const Wav reference = testsupport::renderWav({dir / "whole.mid", "--tail", "0.5"}, dir / "whole.wav");
    EXPECT_GT(reference.peak(), 0.01f);
    EXPECT_TRUE(sameSamples(testsupport::readWav(dir / "cut.wav"), reference));
}
