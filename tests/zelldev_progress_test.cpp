// A long render tells a person at a terminal how far it has come, and says
// nothing when its output goes down a pipe to another program.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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
    // Some 150 s of audio: well over the second of wall time after which
    // progress shows, even on a fast machine.
    const std::vector<std::string> render = {"render", "--bars", "64", "-o", dir / "long.wav"};

    const testsupport::ProgramResult piped = testsupport::runZelldev(render);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(piped.out.find("rendering"), std::string::npos) << piped.out;

    std::vector<std::string> command = {ZELLDEV_PROGRAM};
    command.insert(command.end(), render.begin(), render.end());
    const TerminalRun terminal = runOnTerminal(command);
    EXPECT_EQ(terminal.status, 0) << terminal.screen;
    EXPECT_NE(terminal.screen.find("rendering"), std::string::npos) << terminal.screen;
    EXPECT_NE(terminal.screen.find('%'), std::string::npos) << terminal.screen;
}
