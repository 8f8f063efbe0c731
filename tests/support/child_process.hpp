// Runs a piece of a test in a forked child and hands back what it printed.
//
// The plug-in fills its sample list once per process, on the first entry-point
// call; a test that needs a list of its own runs that part in a child, which
// loads the plug-in afresh, and makes its assertions on the returned text.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace testsupport {

inline std::string runInChild(const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        close(fds[0]);
        int status = 0;
        std::string text;
        // What went wrong in the child is told to the parent, which has the
        // test's assertions.
        try {
            text = body();
        } catch (const std::exception& error) {
            text = error.what();
            status = 3;
        } catch (...) {
            status = 3;
        }
        for (size_t done = 0; done < text.size();) {
            const ssize_t n = write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        close(fds[1]);
        _exit(status);
    }
    close(fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("child process failed" + (text.empty() ? "" : ": " + text));
    return text;
}

}  // namespace testsupport
