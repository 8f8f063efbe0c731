// A long render tells a person at a terminal how far it has come, and says
// nothing when its output goes down a pipe to another program.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/zelldev_support.hpp"

namespace {

struct TerminalRun {
    int status = -1;
    std::string screen;  // everything written to the terminal
};

// Runs a command with its stdin, stdout and stderr on a fresh pseudo-terminal.
TerminalRun runOnTerminal(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0) throw std::runtime_error("forkpty failed");
    if (pid == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    TerminalRun run;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n > 0) run.screen.append(buffer, static_cast<size_t>(n));
        else if (n < 0 && errno == EINTR) continue;
        else break;  // EIO once the program has closed its side
    }
    close(terminal);
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

}  // namespace

TEST(ZelldevProgress, ShownOnATerminalNeverOnAPipe) {
    testsupport::TempDir dir;
    const auto renderOf = [&](int bars) {
        return std::vector<std::string>{"render", "--bars", std::to_string(bars), "-o",
                                        dir / "long.wav"};
    };

    // Some 128 s of audio down a pipe: nothing but the result.
    const auto start = std::chrono::steady_clock::now();
    const testsupport::ProgramResult piped = testsupport::runZelldev(renderOf(64));
    const double pipedSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(piped.out.find("rendering"), std::string::npos) << piped.out;

    // On the terminal a render long enough to take some 3 s here, well over
    // the second after which progress shows, however fast this machine
    // renders (under an emulator 64 bars already take longer).
    const int rounds = static_cast<int>(std::ceil(3.0 / std::max(pipedSeconds, 0.01)));
    const int bars = std::clamp(64 * rounds, 64, 1024);
    std::vector<std::string> command = {ZELLDEV_PROGRAM};
    const std::vector<std::string> render = renderOf(bars);
    command.insert(command.end(), render.begin(), render.end());
    const TerminalRun terminal = runOnTerminal(command);
    EXPECT_EQ(terminal.status, 0) << terminal.screen;
    EXPECT_NE(terminal.screen.find("rendering"), std::string::npos) << terminal.screen;
    EXPECT_NE(terminal.screen.find('%'), std::string::npos) << terminal.screen;
}
