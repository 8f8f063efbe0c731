// The real-time watch itself: what happens inside a scope on the watched
// thread is counted with its first stack, what happens outside is not, and a
// trapped system call still does its work.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "host/realtime_watch.hpp"
#include "support/child_process.hpp"

namespace {

namespace rt = zellhost::realtime;

// A scope index of its own; the test expects indices 0, 1 and 2 to stay at zero.
constexpr int kCall = 3;

// Goes through syscall() so a real getppid system call is made inside the watched code, and its
// answer can be checked against getppid().
long askForParent() { return syscall(SYS_getppid); }

TEST(RealtimeWatch, CountsInsideAScopeOnlyAndTrappedCallsStillWork) {
    const std::string text = testsupport::runInChild([] {
        rt::AudioThread audio;
        const std::string trap = audio.watchSystemCalls();
        long inside = 0;
        long outside = 0;
        // Clears earlier tallies so only what the lambda below does is counted.
        rt::reset();
        audio.run([&] {
            // Before the scope opens, so this call, malloc and free must not be counted.
            outside = askForParent();
            void* volatile stray = std::malloc(32);
            std::free(stray);
            // The scope lasts to the lambda's end, so the call, allocation and free after it count
            // under kCall.
            rt::Scope scope(kCall);
            inside = askForParent();
            void* volatile block = std::malloc(64);
            std::free(block);
        });
        const rt::Tally tally = rt::snapshot();
        std::string out = "trap=" + trap + "\n";
        out += "same parent=" + std::to_string(inside == getppid() && outside == getppid()) + "\n";
        out += "allocations=" + std::to_string(tally.count[kCall][rt::kAllocation]) + "\n";
        out += "frees=" + std::to_string(tally.count[kCall][rt::kFree]) + "\n";
        out += "system calls=" + std::to_string(tally.count[kCall][rt::kSystemCall]) + "\n";
        out += "first=" + rt::systemCallName(tally.first[kCall][rt::kSystemCall].detail) + "\n";
        // Any event under the other indices would mean counting leaked outside the scope.
        out += "other calls=" + std::to_string(tally.total(1) + tally.total(2) + tally.total(0)) + "\n";
        return out;
    });
    EXPECT_NE(text.find("same parent=1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("allocations=1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("frees=1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("other calls=0\n"), std::string::npos) << text;
    // An empty trap string means system calls are watched; otherwise only the allocation checks
    // above apply.
    if (!text.starts_with("trap=\n")) GTEST_SKIP() << "system calls not watched here: " << text.substr(0, text.find('\n'));
    EXPECT_EQ(text.find("system calls=0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("first=getppid\n"), std::string::npos) << text;
}

}  // namespace
