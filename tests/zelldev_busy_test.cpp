// A render is the same on a busy machine: the sample voices' FILE choices,
// from the kit and from automation, are loaded before the hits that play
// them however slowly the plug-in's loader gets its turn.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/zelldev_support.hpp"

namespace {

// Processes that spin on every processor (and then some) until destroyed.
class BusyProcesses {
public:
    explicit BusyProcesses(int count) {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                volatile unsigned long spin = 0;
                for (;;) spin = spin + 1;
            }
            if (pid > 0) pids_.push_back(pid);
        }
    }
    ~BusyProcesses() {
        for (pid_t pid : pids_) kill(pid, SIGKILL);
        for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
    }
    BusyProcesses(const BusyProcesses&) = delete;
    BusyProcesses& operator=(const BusyProcesses&) = delete;

    size_t count() const { return pids_.size(); }

private:
    std::vector<pid_t> pids_;
};

// The root-mean-square difference of two renders over frames [from, to)
// of `b`, with `a` read `shift` frames later.
double distance(const testsupport::Wav& a, const testsupport::Wav& b, long from, long to,
                long shift) {
    double sum = 0.0;
    for (long k = from; k < to; ++k) {
        const double left = a.left[k + shift] - b.left[k];
        const double right = a.right[k + shift] - b.right[k];
        sum += left * left + right * right;
    }
    return std::sqrt(sum / static_cast<double>(2 * (to - from)));
}

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Both sample voices with the kit's files, S1 changing file twice by
// automation between its hits: rendered once on a quiet machine, then again
// and again beside busy processes, always the same bytes. The hit after the
// first change plays the new file: it sounds like the render where S1 has
// that file all along, not like the one where it keeps the old.
TEST(ZelldevBusy, AKitWithFileChoicesRendersTheSameBytesUnderLoad) {
    testsupport::TempDir dir;
    const std::string pattern = dir / "groove.txt";
    testsupport::writeFile(pattern, "tempo 240\nsteps 8\nS1 x.x.x.x.\nS2 ....x...\n");
    const std::string kit = dir / "kit.json";
    testsupport::writeFile(kit, R"({"drums": {"S1": {"FILE": "CRASH", "RUB": "DRY"}, "S2": {"FILE": "RIDE"}},
        "automation": [{"time": 0.2, "drums": {"S1": {"FILE": "RIDE"}}},
                       {"time": 0.45, "drums": {"S1": {"FILE": "CRASH"}}}]})");
    const std::vector<std::string> args = {pattern, "--kit", kit, "--tail", "0.2"};

    const testsupport::Wav quiet = testsupport::renderWav(args, dir / "quiet.wav");
    ASSERT_GT(quiet.peak(), 0.01f);
    const std::string reference = bytesOf(dir / "quiet.wav");
    auto fixedFile = [&](const std::string& file) {
        testsupport::writeFile(dir / (file + ".json"),
                               R"({"drums": {"S1": {"FILE": ")" + file +
                                   R"(", "RUB": "DRY"}, "S2": {"FILE": "RIDE"}}})");
        return testsupport::renderWav({pattern, "--kit", dir / (file + ".json"), "--tail", "0.2"},
                                      dir / (file + ".wav"));
    };
    const testsupport::Wav crash = fixedFile("CRASH");
    const testsupport::Wav ride = fixedFile("RIDE");
    // Only S1 sounds then, dry; its hit comes one frame late, after the
    // frame in which it asks for its new file.
    const long from = testsupport::frameAt(0.25);
    const long to = testsupport::frameAt(0.45);
    EXPECT_LT(distance(quiet, ride, from, to, 1), 0.01 * distance(quiet, crash, from, to, 1));

    const int processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const BusyProcesses busy(std::min(2 * processors, 24));
    ASSERT_GT(busy.count(), 0u);
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const std::string output = dir / ("busy" + std::to_string(run) + ".wav");
        testsupport::renderWav(args, output);
        EXPECT_TRUE(bytesOf(output) == reference) << "another render than on a quiet machine";
    }
}
