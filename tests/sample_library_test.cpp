// Which files of the host's sample directories become library entries, in
// which order and under which names.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "host/plugin_host.hpp"
#include "library/sample_library.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

namespace {

using testsupport::TempDir;

// Returns only the names, checking on the way that every accepted file added exactly one path and
// one name.
std::vector<std::string> scanNames(const std::string& directory, bool rideFirst) {
    zell::SampleLibrary library;
    zell::scanSampleDirectory(library, directory, rideFirst);
    EXPECT_EQ(library.paths.size(), library.names.size());
    return library.names;
}

TEST(SampleScan, AcceptsWavNamesInAnyCaseAndNamesThemInUpperCase) {
    TempDir dir;
    for (const char* name : {".wav", "a.wav", "Kick.WAV", "loop.wav.bak", "a_long_sample_name.wav",
                             "notes.txt", "wav", "x.Wav"})
        dir.touch(name);
    std::filesystem::create_directory(dir / "loops.wav");  // judged by its name alone

    zell::SampleLibrary library;
    zell::scanSampleDirectory(library, dir.str(), false);
    // Only names ending in ".wav" (any case) with something before the dot are taken; the name
    // drops the extension, is upper-cased and keeps 14 characters, so "a_long_sample_name" becomes
    // "A_LONG_SAMPLE_". The order is by the raw file name's bytes: "Kick.WAV" (0x4B) precedes
    // "a.wav" (0x61), and "a.wav" precedes "a_long…" because '.' (0x2E) sorts before '_' (0x5F).
    const std::vector<std::string> names = {"KICK", "A", "A_LONG_SAMPLE_", "LOOPS", "X"};
    EXPECT_EQ(library.names, names);
    ASSERT_EQ(library.paths.size(), 5u);
    EXPECT_EQ(library.paths[0], dir.str() + "/Kick.WAV");
    EXPECT_EQ(library.paths[2], dir.str() + "/a_long_sample_name.wav");
    EXPECT_EQ(library.paths[3], dir.str() + "/loops.wav");
}

TEST(SampleScan, SortsByUnsignedBytesAndPutsRideFirstInThePrimaryOnly) {
    TempDir dir;
    for (const char* name : {"b.wav", "Ride.wav", "ride2.wav", "ride1.wav", "A.wav"}) dir.touch(name);
    // Sorted, the files run "A", "Ride", "b", "ride1", "ride2". With rideFirst the two whose file
    // names begin with lower-case "ride" move to the front in that sorted order, while "Ride.wav"
    // keeps its place.
    EXPECT_EQ(scanNames(dir.str(), true),
              (std::vector<std::string>{"RIDE1", "RIDE2", "A", "RIDE", "B"}));
    EXPECT_EQ(scanNames(dir.str(), false),
              (std::vector<std::string>{"A", "RIDE", "B", "RIDE1", "RIDE2"}));

    TempDir bytes;
    for (const char* name : {"kick.wav", "Snare.wav", "\xC3\xA9t\xC3\xA9.wav", "zz.wav"})
        bytes.touch(name);
    // Upper case before lower case; bytes above 0x7F after everything ASCII.
    EXPECT_EQ(scanNames(bytes.str(), false),
              (std::vector<std::string>{"SNARE", "KICK", "ZZ", "\xC3\xA9T\xC3\xA9"}));
}

TEST(SampleScan, KeepsDuplicatesAndTheDirectoryAsGiven) {
    TempDir dir;
    dir.touch("Kick.wav");
    dir.touch("KICK.wav");
    zell::SampleLibrary library;
    // The trailing slash is not trimmed, so each path reads directory + "/" + "/" + file name.
    // "KICK.wav" sorts before "Kick.wav" because 'I' (0x49) is below 'i' (0x69).
    zell::scanSampleDirectory(library, dir.str() + "/", false);
    EXPECT_EQ(library.names, (std::vector<std::string>{"KICK", "KICK"}));
    EXPECT_EQ(library.paths[0], dir.str() + "//KICK.wav");
    EXPECT_EQ(library.paths[1], dir.str() + "//Kick.wav");
}

TEST(SampleScan, StopsAtSixtyTwoEntriesAcrossBothDirectories) {
    TempDir primary, secondary;
    for (int i = 0; i < 70; ++i) primary.touch("p" + std::to_string(100 + i) + ".wav");
    for (int i = 0; i < 5; ++i) secondary.touch("s" + std::to_string(i) + ".wav");

    zell::SampleLibrary full;
    zell::scanSampleDirectory(full, primary.str(), true);
    zell::scanSampleDirectory(full, secondary.str(), false);
    // The cap holds across calls on one library. The primary alone fills all 62 entries and the
    // secondary adds nothing; the last entry is p161, which is 100 + 61.
    ASSERT_EQ(full.paths.size(), 62u);
    EXPECT_EQ(full.names.back(), "P161");

    TempDir sixty;
    for (int i = 0; i < 60; ++i) sixty.touch("p" + std::to_string(100 + i) + ".wav");
    zell::SampleLibrary topped;
    zell::scanSampleDirectory(topped, sixty.str(), true);
    zell::scanSampleDirectory(topped, secondary.str(), false);
    // With 60 entries in the primary, only two slots remain, so the secondary contributes just S0
    // and S1.
    ASSERT_EQ(topped.paths.size(), 62u);
    EXPECT_EQ(topped.names[60], "S0");
    EXPECT_EQ(topped.names[61], "S1");
}

TEST(SampleScan, AMissingDirectoryContributesNothing) {
    EXPECT_TRUE(scanNames("/nonexistent/korravellin", true).empty());
    TempDir dir;
    // A path naming a plain file is treated like a missing directory.
    EXPECT_TRUE(scanNames(dir.touch("plain-file"), false).empty());
}

// The process-wide list, as the plug-in fills it on its first entry-point
// call; each case runs in a process of its own.
nlohmann::json libraryAfterEntry(const zell::HostInit* first, const zell::HostInit* second) {
    // The list is filled once per process, so each case runs in its own child and returns the
    // choices as a JSON string.
    return nlohmann::json::parse(testsupport::runInChild([&] {
        const zellhost::Plugin plugin(KORRAVELLIN_PLUGIN, first);
        // A second call to the entry point, made after the plug-in's first.
        if (second != nullptr) plugin.entry()(second);
        zellhost::EnginePtr engine = plugin.createEngine();
        // The choices of drum 10's first knob are read back as the library's names.
        const zell::KnobInfo& file = engine->drumKnobs(10)[0];
        nlohmann::json names = nlohmann::json::array();
        for (int i = 0; i < file.choiceCount; ++i) names.push_back(file.choices[i]);
        return names.dump();
    }));
}

TEST(SampleLibrary, HoldsNoneWhenNothingIsFound) {
    TempDir empty;
    empty.touch("readme.txt");
    const zell::HostInit nullDirs = {0, nullptr, nullptr};
    const std::string emptyDir = empty.str();
    const zell::HostInit noWav = {0, emptyDir.c_str(), "/nonexistent/korravellin"};
    const nlohmann::json none = {"NONE"};
    // With no init, with null directories, or with no WAV files found, the list holds the single
    // choice "NONE".
    EXPECT_EQ(libraryAfterEntry(nullptr, nullptr), none);
    EXPECT_EQ(libraryAfterEntry(&nullDirs, nullptr), none);
    EXPECT_EQ(libraryAfterEntry(&noWav, nullptr), none);

    // Filled once: a later call with real files changes nothing.
    TempDir withFiles;
    withFiles.touch("ride.wav");
    const std::string filesDir = withFiles.str();
    const zell::HostInit later = {0, filesDir.c_str(), nullptr};
    EXPECT_EQ(libraryAfterEntry(nullptr, &later), none);
}

TEST(SampleLibrary, ListsThePrimaryDirectoryBeforeTheSecondary) {
    TempDir primary, secondary;
    for (const char* name : {"b.wav", "ride.wav"}) primary.touch(name);
    for (const char* name : {"ride.wav", "a.wav"}) secondary.touch(name);
    const std::string p = primary.str(), s = secondary.str();
    const zell::HostInit init = {0, p.c_str(), s.c_str()};
    const zell::HostInit other = {0, s.c_str(), nullptr};
    // ride.wav moves ahead of b.wav only in the primary. The secondary's ride.wav keeps its sorted
    // place after a.wav, and the second call with "other" changes nothing.
    EXPECT_EQ(libraryAfterEntry(&init, &other),
              (nlohmann::json{"RIDE", "B", "A", "RIDE"}));
}

}  // namespace
