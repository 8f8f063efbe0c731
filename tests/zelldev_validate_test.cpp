// zelldev validate on small plug-ins built for it: the well-behaved toy
// passes, and each broken copy fails with the check that shows its fault
// named, while the checks it does not break still pass.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/zelldev_support.hpp"

namespace {

using testsupport::runZelldev;

std::string toy(const std::string& name) { return std::string(TOY_PLUGIN_DIR) + "/toy_" + name + ".so"; }

testsupport::ProgramResult validate(const std::string& name) {
    return runZelldev({"validate", toy(name), "--seed", "7", "--time", "1"});
}

bool hasLine(const std::string& out, const std::string& start) {
    return out.starts_with(start) || out.find("\n" + start) != std::string::npos;
}

TEST(ZelldevValidate, PassesAWellBehavedPlugin) {
    const auto run = validate("good");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_FALSE(hasLine(run.out, "FAIL")) << run.out;
    for (const char* check : {"descriptor", "tables", "hostile", "finite", "recovery", "realtime steady state",
                              "tail-cost", "drawing"})
        EXPECT_TRUE(hasLine(run.out, std::string("PASS ") + check + ":")) << check << "\n" << run.out;
    EXPECT_TRUE(hasLine(run.out, "seed 7 ")) << run.out;
}

struct Broken {
    const char* plugin;
    const char* failing;  // the start of the FAIL line
    const char* passing;  // a check the fault leaves alone
};

void PrintTo(const Broken& broken, std::ostream* out) { *out << broken.plugin; }

class ZelldevValidateBroken : public testing::TestWithParam<Broken> {};

TEST_P(ZelldevValidateBroken, FailsWithTheCheckThatShowsTheFault) {
    const Broken& broken = GetParam();
    const auto run = validate(broken.plugin);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_TRUE(hasLine(run.out, std::string("FAIL ") + broken.failing)) << run.out;
    EXPECT_TRUE(hasLine(run.out, std::string("PASS ") + broken.passing + ":")) << run.out;
    EXPECT_TRUE(hasLine(run.out, "validation FAILED")) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ZelldevValidateBroken,
    testing::Values(Broken{"allocates", "realtime steady state: process made 2000 allocations", "hostile"},
                    Broken{"overruns", "hostile: process(", "tables"},
                    Broken{"sticky_nan", "recovery: after one block of", "finite"},
                    // A trap is SIGILL on x86-64 and SIGTRAP on aarch64.
                    Broken{"crashes", "hostile: the plug-in crashed the check with SIG", "recovery"},
                    Broken{"slow_tail", "tail-cost: ", "finite"}),
    [](const testing::TestParamInfo<Broken>& info) { return std::string(info.param.plugin); });

}  // namespace
