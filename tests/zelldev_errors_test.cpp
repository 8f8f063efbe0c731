// Bad input to build/zelldev: every error is one line on stderr that names
// the file and the place in it, the exit status is 1, and nothing is left in
// the output folder (no output file, no half-written temporary).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/zelldev_support.hpp"

namespace {

using testsupport::TempDir;

// Bytes that are no MIDI file: a fixed pseudo-random run.
std::string noiseBytes(size_t count) {
    // Every call starts from the same seed, so each run of the test writes the same bytes and a
    // failure can be repeated; the arithmetic wraps modulo 2^32 because `state` is a 32-bit
    // unsigned value.
    std::string bytes;
    std::uint32_t state = 12345;
    for (size_t i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        // Only the top eight bits of the state become a byte, because the low bits of a
        // multiply-and-add generator with a power-of-two modulus repeat over short cycles.
        bytes += static_cast<char>(state >> 24);
    }
    return bytes;
}

// Callers pass the placeholders "{in}" and "{out}" as `from`, so it is never empty.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    // The next search starts just past the inserted text, so a replacement that itself contains
    // `from` is not searched again. For example, a folder path holding "{in}" cannot make the loop
    // run forever.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Each case runs zelldev in its own temporary folder. It then checks four things: the exit status,
// that stderr holds exactly one line, that the line names the file and place, and that no output
// is left behind.
TEST(ZelldevErrors, EachBadInputIsOneLineNamingTheFileAndPlaceAndLeavesNoOutput) {
    struct File {
        std::string name;
        std::string contents;
    };
    struct Case {
        // The label shown by SCOPED_TRACE when a check in this case fails.
        const char* what;
        std::vector<std::string> args;  // "{in}" is the inputs folder, "{out}" the output folder
        std::vector<File> files;        // written into the inputs folder first
        std::string named;              // the file the message names, then the place in it
        // Appended straight after the substituted `named` path, as in ":3:" or ": /drums/KICK". An
        // empty place checks only that the path is named.
        std::string place;
    };
    // A small valid pattern, used where the fault under test lies elsewhere: in the kit, the
    // output path or another file.
    const File groove = {"groove.txt", "CH x...x...\n"};
    const std::vector<std::string> renderGroove = {"render", "{in}/groove.txt", "-o",
                                                   "{out}/out.wav"};
    // Pairs the valid groove with a kit holding `json`, so only the kit's contents can be at
    // fault.
    auto withKit = [&](const std::string& json) {
        return std::vector<File>{groove, {"kit.json", json}};
    };
    std::vector<std::string> renderKit = renderGroove;
    // The same render command as renderGroove, with the kit file added after "-o".
    renderKit.insert(renderKit.end(), {"--kit", "{in}/kit.json"});

    // A file name ending in '/' makes a folder of that name, and one ending in '!' writes the file
    // and then removes all its permissions. Both markers are stripped from the name on disk.
    const std::vector<Case> cases = {
        // Files that are not there or cannot be read.
        {"missing pattern",
         {"render", "{in}/missing.txt", "-o", "{out}/out.wav"},
         {},
         "{in}/missing.txt",
         ""},
        {"missing MIDI file",
         {"render", "{in}/missing.mid", "-o", "{out}/out.wav"},
         {},
         "{in}/missing.mid",
         ""},
        {"missing kit file", renderKit, {groove}, "{in}/kit.json", ""},
        {"a folder as pattern",
         {"render", "{in}/folder.txt", "-o", "{out}/out.wav"},
         {{"folder.txt/", ""}},
         "{in}/folder.txt",
         ""},
        {"a folder as MIDI file",
         {"render", "{in}/folder.mid", "-o", "{out}/out.wav"},
         {{"folder.mid/", ""}},
         "{in}/folder.mid",
         ""},
        {"an unreadable pattern",
         {"render", "{in}/locked.txt", "-o", "{out}/out.wav"},
         {{"locked.txt!", "CH x...\n"}},
         "{in}/locked.txt",
         ""},
        {"output into a missing folder",
         {"render", "{in}/groove.txt", "-o", "{in}/nowhere/out.wav"},
         {groove},
         "{in}/nowhere/out.wav",
         ""},
        {"kit output into a missing folder",
         {"kit", "-o", "{in}/nowhere/kit.json"},
         {},
         "{in}/nowhere/kit.json",
         ""},
        {"picture into a missing folder",
         {"draw", "-o", "{in}/nowhere/lamp.png"},
         {},
         "{in}/nowhere/lamp.png",
         ""},

        // MIDI files that are not Standard MIDI Files.
        {"random bytes",
         {"render", "{in}/noise.mid", "-o", "{out}/out.wav"},
         {{"noise.mid", noiseBytes(64)}},
         "{in}/noise.mid",
         ": not a Standard MIDI File"},
        {"header cut short",
         {"render", "{in}/short.midi", "-o", "{out}/out.wav"},
         {{"short.midi", std::string("MThd\x00\x00\x00\x06\x00\x01", 10)}},
         "{in}/short.midi",
         ": not a Standard MIDI File"},
        {"a WAV file as the groove",
         {"render", "{in}/song.wav", "-o", "{out}/out.wav"},
         {{"song.wav", std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16)}},
         "{in}/song.wav",
         ": a WAV file, not a MIDI file or a pattern"},
        {"empty MIDI file",
         {"render", "{in}/empty.mid", "-o", "{out}/out.wav"},
         {{"empty.mid", ""}},
         "{in}/empty.mid",
         ": not a Standard MIDI File"},

        // Patterns: the line (then the column) is the place.
        {"bad step character",
         renderGroove,
         {{"groove.txt", "tempo 120\n# hats\nCH x..q\n"}},
         "{in}/groove.txt",
         ":3:"},
        {"drum line without steps",
         renderGroove,
         {{"groove.txt", "tempo 120\n\nCH\n"}},
         "{in}/groove.txt",
         ":3:"},
        {"tempo not a number",
         renderGroove,
         {{"groove.txt", "tempo fast\nCH x...\n"}},
         "{in}/groove.txt",
         ":1:"},
        {"tempo zero",
         renderGroove,
         {{"groove.txt", "# slow\ntempo 0\nCH x...\n"}},
         "{in}/groove.txt",
         ":2:"},
        {"no steps per bar",
         renderGroove,
         {{"groove.txt", "steps 0\nCH x...\n"}},
         "{in}/groove.txt",
         ":1:"},
        {"unknown drum",
         renderGroove,
         {{"groove.txt", "tempo 120\nsteps 16\nKICK x...\n"}},
         "{in}/groove.txt",
         ":3:"},

        // Kit files: the JSON pointer is the place.
        {"unknown drum in the kit", renderKit, withKit(R"({"drums": {"KICK": {"LEVEL": 0.5}}})"),
         "{in}/kit.json", ": /drums/KICK"},
        {"unknown drum knob", renderKit, withKit(R"({"drums": {"CLAP": {"WOBBLE": 0.5}}})"),
         "{in}/kit.json", ": /drums/CLAP/WOBBLE"},
        {"unknown global knob", renderKit, withKit(R"({"global": {"VOLUME": 0.5}})"),
         "{in}/kit.json", ": /global/VOLUME"},
        {"value a word", renderKit, withKit(R"({"drums": {"CLAP": {"TONE": "loud"}}})"),
         "{in}/kit.json", ": /drums/CLAP/TONE"},
        {"value true", renderKit, withKit(R"({"drums": {"CLAP": {"TONE": true}}})"),
         "{in}/kit.json", ": /drums/CLAP/TONE"},
        {"value above 1", renderKit, withKit(R"({"drums": {"CLAP": {"TONE": 1.5}}})"),
         "{in}/kit.json", ": /drums/CLAP/TONE"},
        {"value below 0", renderKit, withKit(R"({"global": {"CARPET": -0.25}})"), "{in}/kit.json",
         ": /global/CARPET"},
        {"no such LAMP effect", renderKit, withKit(R"({"global": {"LAMP": "DISCO"}})"),
         "{in}/kit.json", ": /global/LAMP"},
        {"no such RUB", renderKit, withKit(R"({"drums": {"CH": {"RUB": "WET"}}})"), "{in}/kit.json",
         ": /drums/CH/RUB"},
        {"automation time a word", renderKit,
         withKit(R"({"automation": [{"time": "soon", "global": {"CARPET": 0.1}}]})"),
         "{in}/kit.json", ": /automation/0/time"},
        {"automation value out of range", renderKit,
         withKit(R"({"automation": [{"time": 0.5}, {"time": 1, "global": {"CARPET": 2}}]})"),
         "{in}/kit.json", ": /automation/1/global/CARPET"},
        {"automation unknown drum", renderKit,
         withKit(R"({"automation": [{"time": 1, "drums": {"KICK": {"LEVEL": 1}}}]})"),
         "{in}/kit.json", ": /automation/0/drums/KICK"},

        // JSON that does not parse: the line, as for patterns.
        {"JSON syntax error", renderKit, withKit("{\n  \"global\": { \"CARPET\" 0.5 }\n}\n"),
         "{in}/kit.json", ":2:"},
        {"JSON cut short", renderKit, withKit("{\"global\": {"), "{in}/kit.json", ":1:"},
    };

    // The root user can read files whatever their permission bits, so the unreadable-file case
    // cannot fail as expected under root.
    const bool root = geteuid() == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case keeps files from one case out of the next one's checks.
        TempDir dir;
        const std::string in = dir / "in";
        const std::string out = dir / "out";
        std::filesystem::create_directory(in);
        std::filesystem::create_directory(out);
        bool locked = false;
        for (const File& file : c.files) {
            if (file.name.back() == '/') {
                std::filesystem::create_directory(in + "/" +
                                                  file.name.substr(0, file.name.size() - 1));
            } else if (file.name.back() == '!') {
                const std::string path = in + "/" + file.name.substr(0, file.name.size() - 1);
                testsupport::writeFile(path, file.contents);
                // Mode 0 also takes read permission from the owner, so zelldev cannot open the
                // file even though the test wrote it.
                chmod(path.c_str(), 0);
                locked = true;
            } else {
                testsupport::writeFile(in + "/" + file.name, file.contents);
            }
        }
        // The case is skipped only after its files are written, because `locked` is known only
        // once the '!' file has been made.
        if (locked && root) {
            std::cout << "[   NOTE   ] skipped \"" << c.what << "\": root reads any file\n";
            continue;
        }
        std::vector<std::string> args;
        for (const std::string& arg : c.args)
            args.push_back(replaceAll(replaceAll(arg, "{in}", in), "{out}", out));

        const testsupport::ProgramResult run = testsupport::runZelldev(args);
        EXPECT_EQ(run.status, 1);
        // Together with the next check, this means stderr is one line that ends the stream.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.err.back(), '\n') << run.err;
        // rfind anchored at position 0 is a prefix test: it returns 0 only when stderr begins with
        // "zelldev: ".
        EXPECT_EQ(run.err.rfind("zelldev: ", 0), 0u) << run.err;
        // For the case "tempo zero", this gives "<temp>/in/groove.txt:2:". The place must follow
        // the path with no gap.
        const std::string named = replaceAll(c.named, "{in}", in) + c.place;
        EXPECT_NE(run.err.find(named), std::string::npos)
            << "expected \"" << named << "\" in: " << run.err;
        EXPECT_EQ(run.out, "");
        // An empty output folder shows that neither the output file nor a temporary file was left
        // there.
        EXPECT_TRUE(testsupport::folderListing(out).empty()) << "output left behind";
        // The "missing folder" cases must not create the folder they were told to write into.
        EXPECT_FALSE(std::filesystem::exists(in + "/nowhere"));
    }
}

// Command-line mistakes are usage errors: status 2 and no output. A bare
// zelldev says what it can do.
TEST(ZelldevErrors, CommandLineMistakesFailWithoutOutput) {
    // Each command is wrong only in its words, since a valid groove exists. The last, empty
    // command runs zelldev with no arguments.
    const std::vector<std::vector<std::string>> cases = {
        {"render", "{in}/groove.txt"},  // no -o
        {"render", "{in}/groove.txt", "-o", "{out}/out.wav", "--format", "8"},
        {"render", "{in}/groove.txt", "-o", "{out}/out.wav", "--tempo", "0"},
        {"render", "{in}/groove.txt", "-o", "{out}/out.wav", "--tempo", "-120"},
        {"render", "{in}/groove.txt", "-o", "{out}/out.wav", "--tempo", "fast"},
        {"render", "{in}/groove.txt", "-o", "{out}/out.wav", "--bars", "0"},
        {"render", "{in}/groove.txt", "-o", "{out}/out.wav", "--bars", "1.5"},
        {"play", "{in}/groove.txt", "-o", "{out}/out.wav"},
        {"--primary", "{in}/no-such-folder", "render", "{in}/groove.txt", "-o", "{out}/out.wav"},
        {"render", "{in}/groove.txt", "-o", "{out}/out.wav", "--channel", "17"},
        {"render", "{in}/groove.txt", "-o", "{out}/out.wav", "--channel", "0"},
        {},
    };
    for (const std::vector<std::string>& command : cases) {
        std::string shown;
        // Words are joined with spaces only to label the trace. The empty command shows as an
        // empty label.
        for (const std::string& word : command) shown += word + " ";
        SCOPED_TRACE(shown);
        TempDir dir;
        const std::string in = dir / "in";
        const std::string out = dir / "out";
        std::filesystem::create_directory(in);
        std::filesystem::create_directory(out);
        // With a readable, valid pattern in place, a failure can only come from the command line
        // itself.
        testsupport::writeFile(in + "/groove.txt", "CH x...x...\n");
        std::vector<std::string> args;
        for (const std::string& arg : command)
            args.push_back(replaceAll(replaceAll(arg, "{in}", in), "{out}", out));

        const testsupport::ProgramResult run = testsupport::runZelldev(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(testsupport::folderListing(out).empty()) << "output left behind";
        // Only a bare zelldev must print what it can do. Its stdout must mention the "render"
        // command.
        if (command.empty()) {
            EXPECT_NE(run.out.find("render"), std::string::npos) << run.out;
        }
    }
}

// Ctrl-C during a long render: the half-written file is removed, nothing is
// left in the output folder, and the program does not report success.
TEST(ZelldevErrors, AnInterruptedRenderLeavesNothingBehind) {
    TempDir dir;
    const std::string out = dir / "out";
    std::filesystem::create_directory(out);
    testsupport::writeFile(dir / "groove.txt", "CH x...x...\n");
    // 3000 seconds of audio keeps the render running long enough for it to be interrupted while
    // writing.
    const pid_t pid = testsupport::startProgram({ZELLDEV_PROGRAM, "render", dir / "groove.txt",
                                                 "-o", out + "/long.wav", "--seconds", "3000"});

    // Wait for the render to be under way: its file appears in the folder.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The loop polls every 5 ms until a file appears in the output folder or 30 seconds pass. The
    // check after the loop reports the timeout case instead of hanging.
    while (testsupport::folderListing(out).empty() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(testsupport::folderListing(out).empty()) << "the render never started writing";
    // The extra wait means the signal arrives while data is being written, not just after the file
    // was created.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // SIGINT is the signal a terminal sends on Ctrl-C.
    kill(pid, SIGINT);
    int status = 0;
    // Waiting also reaps the child, so the output folder is checked only after the program has
    // finished cleaning up.
    waitpid(pid, &status, 0);

    // Death by the signal and any nonzero exit status both pass. Only a normal exit with status 0
    // fails the check.
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "an interrupted render succeeded";
    // Emptiness here shows that the half-written long.wav was removed, not just left unfinished.
    EXPECT_TRUE(testsupport::folderListing(out).empty()) << "output left behind";
}

}  // namespace
