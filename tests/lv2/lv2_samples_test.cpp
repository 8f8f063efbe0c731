// The sample voices' files through a lilv host: chosen by path while the
// kit plays (decoded by the worker, run() staying off the system), saved in
// the host's state by file and restored by file whatever happened to the
// folder, and in place from the first hit after every activation, so that
// two exports of one session give the same bits.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>

#include "host/realtime_watch.hpp"
#include "lv2/lv2_sound_checks.hpp"
#include "lv2/lv2_test_host.hpp"
#include "support/allocation_counter.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using lv2test::Event;
using lv2test::Instance;
using lv2test::World;

constexpr int kSample1Note = 34;  // the engine's note map: SAMPLE 1
constexpr int kSample2Note = 23;  // SAMPLE 2
constexpr std::uint32_t kBlock = 256;

// Each voice plays its file as written: dry, at its own pitch, no decay,
// full level, in the middle, nothing else sounding.
void plainSampleVoices(Instance& instance) {
    for (const char* voice : {"s1", "s2"}) {
        const std::string v = voice;
        instance.control((v + "_pitch").c_str()) = 0.5f;
        instance.control((v + "_decay").c_str()) = 1.0f;
        instance.control((v + "_level").c_str()) = 1.0f;
        instance.control((v + "_pan").c_str()) = 0.5f;
        instance.control((v + "_rub").c_str()) = 0.0f;
    }
}

// Plays blocks of kBlock frames, the events in the blocks they name.
void playBlocks(Instance& instance, long blocks, const std::vector<std::pair<long, Event>>& events = {}) {
    std::vector<Event> block;
    for (long b = 0; b < blocks; ++b) {
        block.clear();
        for (const auto& [at, event] : events)
            if (at == b) block.push_back(event);
        instance.runBlock(kBlock, block);
    }
}

// The values the voice plays of a file: 12-bit steps of 1/2047, rounded
// half away from zero.
std::vector<float> quantised(const std::vector<float>& values) {
    std::vector<float> out;
    for (const float v : values) out.push_back(std::round(v * 2047.0f) * (1.0f / 2047.0f));
    return out;
}

std::vector<float> slice(const std::vector<float>& signal, long from, long to) {
    return {signal.begin() + from, signal.begin() + std::min<long>(to, static_cast<long>(signal.size()))};
}

// ------------------------------------------------------------------ state ----

struct StateCase {
    const char* name;
    // After saving: what happens to the folders. `session` holds the state
    // and the chosen file; returns where the session is now.
    std::function<fs::path(const fs::path& session, const fs::path& elsewhere)> change;
    bool plays;  // the restored voice plays the chosen file; else it is silent
};

void PrintTo(const StateCase& c, std::ostream* out) { *out << c.name; }

class Lv2State : public testing::TestWithParam<StateCase> {};

// A session saved with SAMPLE 1 on kick.wav (a 220 Hz tone) in its own
// folder; the folder changes; a fresh instance restores the state and is
// hit once. It plays kick.wav bit for bit as a render from that file, or,
// when the file is gone, nothing, with a warning naming the file.
TEST_P(Lv2State, TheRestoredVoicePlaysTheSavedFileOrNothingWithAWord) {
    const StateCase& c = GetParam();
    testsupport::TempDir dir;
    const fs::path session = dir.path() / "session";
    const fs::path samples = session / "samples";
    fs::create_directories(samples);
    const std::vector<float> kick = lv2test::toneValues(220.0, 0.25);
    lv2test::writeSoundFile(samples / "kick.wav", kick);
    // SAMPLE 2 plays a file of the session too, so that the state names no
    // file outside it: lilv links such a file by a relative path when it
    // shares a leading folder with the session (the bundle's samples, with
    // the temporary folder beside the build), and that link breaks once
    // the session moves to another depth, whatever the instrument does.
    lv2test::writeTone(samples / "snare.wav", 330.0, 0.25);
    // A host keeps the state's folders in the session, as Ardour does:
    // links to files outside the state go into `externals`.
    for (const char* folder : {"scratch", "copy", "externals"}) fs::create_directories(session / folder);

    World world;
    {
        Instance saved(world, 48000);
        saved.setSampleFile(0, samples / "kick.wav");
        saved.setSampleFile(1, samples / "snare.wav");
        saved.runBlock(kBlock, {});
        saved.runBlock(kBlock, {});  // the worker's answer is announced in the block after
        ASSERT_EQ(saved.announced[0].back(), (samples / "kick.wav").string());
        saved.saveState(session / "state", session / "scratch", session / "copy", session / "externals");
    }
    // A file that sorts first, of another sound: a list of positions would
    // now name it.
    lv2test::writeTone(samples / "aaa.wav", 1500.0, 0.25);
    const fs::path now = c.change(session, dir.path() / "elsewhere");

    Instance restored(world, 48000);
    restored.restoreState(now / "state" / "state.ttl");
    plainSampleVoices(restored);  // the state brought the knobs back too
    playBlocks(restored, 60, {{4, lv2test::atFrame(17, kSample1Note, 127)}});
    const long hit = 4 * kBlock + 17 + 23;  // the note, and the latency

    if (!c.plays) {
        EXPECT_EQ(lv2test::firstSound(restored.left), -1) << c.name;
        // The state names the host's link to the file; the warning names the
        // file the user chose, where it was.
        const std::string chosen = (now / "samples" / "kick.wav").string();
        bool named = false;
        for (const lv2test::LogEntry& entry : restored.logged)
            named |= entry.type == LV2_LOG__Warning && entry.text.find(chosen) != std::string::npos;
        EXPECT_TRUE(named) << c.name << ": no warning names " << chosen;
        return;
    }
    EXPECT_EQ(lv2test::firstSound(restored.left), hit) << c.name;
    EXPECT_TRUE(lv2test::isScaledCopy(restored.left, hit, slice(quantised(kick), 0, 11000))) << c.name;

    // The same notes with the file chosen afresh where it is now.
    Instance reference(world, 48000);
    plainSampleVoices(reference);
    reference.setSampleFile(0, now / "samples" / "kick.wav");
    reference.runBlock(kBlock, {});
    reference.deactivate();
    reference.activate();
    reference.left.clear();
    playBlocks(reference, 60, {{4, lv2test::atFrame(17, kSample1Note, 127)}});
    ASSERT_EQ(reference.left.size(), restored.left.size());
    EXPECT_EQ(std::memcmp(reference.left.data(), restored.left.data(), reference.left.size() * sizeof(float)), 0)
        << c.name;
    for (const lv2test::LogEntry& entry : restored.logged) ADD_FAILURE() << c.name << ": " << entry.text;
}

INSTANTIATE_TEST_SUITE_P(
    FolderChanges, Lv2State,
    testing::Values(
        StateCase{"a file added that sorts first", [](const fs::path& session, const fs::path&) { return session; },
                  true},
        // The session travels with its files: the host's path mapping finds
        // them where they went, and the old place is gone.
        StateCase{"the session with its file moved",
                  [](const fs::path& session, const fs::path& elsewhere) {
                      fs::create_directories(elsewhere);
                      fs::rename(session, elsewhere / "moved");
                      return elsewhere / "moved";
                  },
                  true},
        StateCase{"the chosen file removed",
                  [](const fs::path& session, const fs::path&) {
                      fs::remove(session / "samples" / "kick.wav");
                      return session;
                  },
                  false}),
    [](const testing::TestParamInfo<StateCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

// ------------------------------------------------------------ activation ----

class Lv2Export : public testing::TestWithParam<double> {};

// A session's notes rendered twice, as a host exports twice: the plug-in
// deactivated and activated between, the transport rolling a different time
// after the activation, blocks of other sizes. The same bits from the roll
// on, nothing before it; and the first hit of each sample voice is its own
// file (a 200 Hz tone and a 700 Hz tone, where the default samples are
// cymbals), exactly the file at 48 kHz.
TEST_P(Lv2Export, TwoRendersAfterReactivationAreTheSameBitsAndStartWithTheSavedFiles) {
    const double rate = GetParam();
    testsupport::TempDir dir;
    const std::vector<float> tones[2] = {lv2test::toneValues(200.0, 0.3), lv2test::toneValues(700.0, 0.3)};
    lv2test::writeSoundFile(dir / "low.wav", tones[0]);
    lv2test::writeSoundFile(dir / "high.wav", tones[1]);

    World world;
    Instance instance(world, rate);
    plainSampleVoices(instance);
    instance.control("lamp") = 3;  // PING-PONG: echoes that run on between hits
    instance.control("clap_rub") = 1;
    instance.setSampleFile(0, dir / "low.wav");
    instance.setSampleFile(1, dir / "high.wav");
    instance.runBlock(kBlock, {});
    // Time passes in the session before the export starts.
    playBlocks(instance, 40, {{3, lv2test::atFrame(5, 39)}, {9, lv2test::atFrame(100, 42)}});

    const double scale = rate / 48000.0;
    const auto at = [&](double frame48) { return std::lround(frame48 * scale); };
    // The samples alone first, then every drum on a groove.
    const std::vector<lv2test::Note> notes = [&] {
        std::vector<lv2test::Note> n = {{at(1000), kSample1Note, 127}, {at(30000), kSample2Note, 127}};
        const int drums[] = {36, 35, 38, 40, 39, 54, 42, 46, 56, 49, 34, 23};
        for (int i = 0; i < 48; ++i) n.push_back({at(60000 + 2311 * i), drums[i % 12], 40 + (i * 13) % 88});
        return n;
    }();
    const long total = at(60000 + 2311 * 48 + 48000);
    // Each export: the activation, a while in which the host runs the
    // instrument with its transport standing (Ardour's lasts a different
    // time each export), then the transport rolls, at `roll`, and the notes
    // play from there.
    const auto exportFrom = [&](long roll, const std::vector<int>& blocks) {
        instance.deactivate();
        instance.activate();
        instance.left.clear();
        instance.right.clear();
        std::size_t next = 0;
        std::size_t b = 0;
        instance.moveTransport(0.0f);
        for (long start = 0; start < roll + total; b = (b + 1) % blocks.size()) {
            const long frames = std::min<long>(blocks[b], roll + total - start);
            if (start <= roll && roll < start + frames) instance.moveTransport(1.0f, roll - start);
            std::vector<Event> events;
            for (; next < notes.size() && roll + notes[next].frame < start + frames; ++next)
                events.push_back(lv2test::atFrame(roll + notes[next].frame - start, notes[next].note, notes[next].velocity));
            instance.runBlock(static_cast<std::uint32_t>(frames), events);
            start += frames;
        }
        EXPECT_EQ(lv2test::firstSound(instance.left), lv2test::firstSound(instance.left, roll)) << "sound before the roll";
        return std::array<std::vector<float>, 2>{slice(instance.left, roll, roll + total),
                                                 slice(instance.right, roll, roll + total)};
    };
    const std::array<std::vector<float>, 2> renders[2] = {exportFrom(0, {1, 64, 256, 511}),
                                                           exportFrom(at(71000) + 37, {128, 511, 3})};
    for (int c = 0; c < 2; ++c) {
        ASSERT_EQ(renders[0][c].size(), renders[1][c].size());
        EXPECT_EQ(std::memcmp(renders[0][c].data(), renders[1][c].data(), renders[0][c].size() * sizeof(float)), 0)
            << rate << " Hz, channel " << c;
    }

    const std::vector<float>& left = renders[1][0];
    const long latency = std::lround(instance.control("latency"));
    for (int k = 0; k < 2; ++k) {
        const long start = notes[k].frame + latency;
        const double heard = lv2test::toneFrequency(left, start + at(500), start + at(12000), rate);
        EXPECT_NEAR(heard, k == 0 ? 200.0 : 700.0, 2.0) << rate << " Hz, SAMPLE " << k + 1;
        if (rate == 48000.0) {
            EXPECT_TRUE(lv2test::isScaledCopy(left, start, slice(quantised(tones[k]), 0, 12000)))
                << "SAMPLE " << k + 1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, Lv2Export, testing::Values(44100.0, 48000.0, 96000.0));

// ---------------------------------------------------------------- worker ----

namespace rt = zellhost::realtime;

// SAMPLE 1 sounds a long low tone; while it sounds, a host sets its file to
// a high tone. The hit that sounds plays on unchanged; the worker decodes
// the new file and the next hit plays it; the notify port announces it.
// run() and the worker's answer, on the audio thread, never allocate, free,
// lock or call the system meanwhile.
TEST(Lv2Worker, AFileChosenWhileTheVoiceSoundsPlaysFromTheNextHitAndRunStaysOffTheSystem) {
    const std::string text = testsupport::runInChild([] {
        testsupport::TempDir dir;
        lv2test::writeTone(dir / "low.wav", 150.0, 2.0);
        lv2test::writeTone(dir / "high.wav", 900.0, 2.0);
        World world;
        Instance instance(world, 44100);
        plainSampleVoices(instance);
        instance.setSampleFile(0, dir / "low.wav");
        instance.runBlock(kBlock, {});
        instance.runBlock(kBlock, {lv2test::atFrame(0, 36)});  // every URI mapped, every path taken once

        rt::AudioThread audio;
        const std::string trap = audio.watchSystemCalls();
        if (!trap.empty()) return "skip: " + trap;
        instance.audioThread = [&audio](const std::function<void()>& job) {
            audio.run([&job] {
                rt::Scope scope(1);
                job();
            });
        };
        instance.left.reserve(instance.left.size() + 400 * kBlock);
        instance.right.reserve(instance.right.size() + 400 * kBlock);
        rt::reset();
        const long first = static_cast<long>(instance.left.size());
        playBlocks(instance, 20, {{2, lv2test::atFrame(10, kSample1Note, 127)}});
        instance.setSampleFile(0, dir / "high.wav");  // in the next block, while the tone sounds
        // On long enough to measure the next hit's tone over 20,000 frames.
        playBlocks(instance, 140, {{60, lv2test::atFrame(10, kSample1Note, 127)}});
        const rt::Tally tally = rt::snapshot();

        std::string out;
        for (const rt::Event event : {rt::kAllocation, rt::kFree, rt::kSystemCall, rt::kMutex}) {
            if (event == rt::kMutex && !rt::lockCounting().available) continue;
            if (tally.count[1][event] == 0) continue;
            out += std::to_string(tally.count[1][event]) + " x " + rt::eventName(event) + " on the audio thread\n";
            for (const std::string& frame : rt::describe(tally.first[1][event])) out += "  at " + frame + "\n";
        }
        const double rate = 44100.0;
        const long latency = std::lround(instance.control("latency"));
        const long firstHit = first + 2 * kBlock + 10 + latency;
        const long secondHit = first + 80 * kBlock + 10 + latency;
        const double during = lv2test::toneFrequency(instance.left, firstHit + 30 * kBlock, firstHit + 70 * kBlock, rate);
        const double after = lv2test::toneFrequency(instance.left, secondHit + 2000, secondHit + 20000, rate);
        if (std::fabs(during - 150.0) > 2.0) out += "the sounding hit changed: " + std::to_string(during) + " Hz\n";
        if (std::fabs(after - 900.0) > 5.0) out += "the next hit plays " + std::to_string(after) + " Hz\n";
        if (instance.announced[0].empty() || instance.announced[0].back() != dir / "high.wav")
            out += "the new file was not announced\n";
        return out;
    });
    if (text.starts_with("skip: ")) GTEST_SKIP() << text.substr(6);
    EXPECT_EQ(text, "");
}

// A host asks for the files (patch:Get) and is told both; a file that
// cannot be played is chosen anyway, said in the log, and leaves the voice
// silent rather than playing the file before it.
TEST(Lv2Worker, TheFilesAreToldWhenAskedAndAnUnplayableOneSilencesTheVoiceWithAWord) {
    testsupport::TempDir dir;
    lv2test::writeTone(dir / "tone.wav", 300.0, 0.5);
    const std::string notSound = dir.touch("notes.wav", "these are words, not sound");
    World world;
    Instance instance(world, 48000);
    plainSampleVoices(instance);
    instance.askSampleFiles();
    instance.runBlock(kBlock, {});
    ASSERT_EQ(instance.announced[0].size(), 1u);
    ASSERT_EQ(instance.announced[1].size(), 1u);
    EXPECT_EQ(fs::path(instance.announced[0][0]).filename(), "ride.wav");  // the bundle's own
    EXPECT_EQ(fs::path(instance.announced[1][0]).filename(), "crash.wav");

    instance.setSampleFile(1, dir / "tone.wav");
    instance.runBlock(kBlock, {});
    instance.askSampleFiles(1);
    instance.runBlock(kBlock, {});
    EXPECT_EQ(instance.announced[1].back(), dir / "tone.wav");
    EXPECT_EQ(instance.announced[0].size(), 1u);  // asked for SAMPLE 2 only

    for (const std::string& path : {notSound, dir / "missing.wav"}) {
        instance.logged.clear();
        instance.setSampleFile(1, path);
        instance.runBlock(kBlock, {});
        ASSERT_EQ(instance.logged.size(), 1u) << path;
        EXPECT_EQ(instance.logged[0].type, LV2_LOG__Warning);
        EXPECT_NE(instance.logged[0].text.find(path), std::string::npos) << instance.logged[0].text;
        instance.left.clear();
        playBlocks(instance, 20, {{1, lv2test::atFrame(3, kSample2Note, 127)}});
        EXPECT_EQ(lv2test::firstSound(instance.left), -1) << path;
        EXPECT_EQ(instance.announced[1].back(), path);
    }
}

}  // namespace
