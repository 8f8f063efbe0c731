/*
 * Builds engines on the fake decoder through the shared sample plug-in and renders them in blocks
 * the way a host would. Each rig resets the fake decoder first, so it starts with no answers,
 * holds or records. The helpers give every entry a constant, distinct level, so the level a hit
 * plays at shows which entry was loaded.
 */
#include "tests/support/sample_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace testsupport {

SampleRig::SampleRig(const zell::HostServices* services) {
    FakeDecoder::instance().reset();
    zellhost::Plugin& plugin = samplePlugin();
    engine = plugin.createEngine(services);
    // The plug-in reads its sample list once per process, so a different count means some other
    // list got there first.
    EXPECT_EQ(engine->drumKnobs(zell::kSample1)[0].choiceCount, kSampleEntries)
        << "another sample list was loaded first: run each test in its own process (ctest)";
    session = std::make_unique<zellhost::EngineSession>(*engine);
    for (int drum : {zell::kSample1, zell::kSample2}) {
        // Centred and dry, so both outputs carry the same signal.
        session->pan(drum) = 0.5f;
        session->rub(drum) = 0.0f;
    }
}

std::vector<float> SampleRig::hit(int drum, int frames, int block) {
    engine->trigger(drum, 1.0f);
    return render(frames, block);
}

std::vector<float> SampleRig::render(int frames, int block) {
    std::vector<float> left;
    // The buffers hold 64 frames, so block must not exceed 64.
    float blockLeft[64];
    float blockRight[64];
    for (int done = 0; done < frames;) {
        const int n = std::min(block, frames - done);
        engine->process(&session->globals, blockLeft, blockRight, n);
        // Centre pan must give identical left and right samples.
        for (int i = 0; i < n; ++i) EXPECT_EQ(blockLeft[i], blockRight[i]);
        left.insert(left.end(), blockLeft, blockLeft + n);
        done += n;
    }
    return left;
}

// Entry 0 gives 100/2047 and entry 7 gives 800/2047.
float sampleLevel(int entry) { return static_cast<float>(100 * (entry + 1)) * (1.0f / 2047.0f); }

void answerAllEntries(int frames) {
    for (int i = 0; i < kSampleEntries; ++i)
        FakeDecoder::instance().answer(
            sampleEntry(i), monoAnswer(std::vector<float>(static_cast<std::size_t>(frames),
                                                          sampleLevel(i))));
}

double playedLevel(SampleRig& rig, int drum, const std::vector<float>& out) {
    // Dividing by the rig's gain undoes level and master stage: when entry 2 plays unchanged, the
    // result is sampleLevel(2) = 300/2047.
    return out.empty() ? 0.0 : out.front() / rig.gain(drum);
}

}  // namespace testsupport
