// The LAMP slot as a host hears it through the shared object: drums whose
// RUB is LAMP go through the selected effect after the mix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/plugin_host.hpp"
#include "support/plugin_fixture.hpp"

namespace {

using testsupport::defaultPlugin;

constexpr int kAmberKick = 1;
constexpr int kClosedHat = 6;

struct Take {
    std::vector<float> left;
    std::vector<float> right;
};

void setLamp(zellhost::EngineSession& session, int effect, float smoke, float spell,
             float charm) {
    session.global(zell::kLamp) = static_cast<float>(effect) / 7.0f;
    session.global(zell::kSmoke) = smoke;
    session.global(zell::kSpell) = spell;
    session.global(zell::kCharm) = charm;
}

}  // namespace

// AMBER KICK, centred, through PING-PONG with SMOKE 1, SPELL 0, CHARM 0: the
// left output is the dry kick 1441 frames late, sample for sample, and the
// right output stays silent (a single echo, on the left).
TEST(LampThroughPlugin, ADrumOnTheLampComesBackAsOnePingPongEcho) {
    constexpr int kDistance = 1441;
    constexpr int kFrames = 24000;
    auto takeOf = [](float rub) {
        zellhost::EnginePtr engine = defaultPlugin().createEngine();
        zellhost::EngineSession session(*engine);
        setLamp(session, 3, 1.0f, 0.0f, 0.0f);  // PING-PONG
        session.pan(kAmberKick) = 0.5f;
        session.rub(kAmberKick) = rub;
        engine->start();
        engine->trigger(kAmberKick, 1.0f);
        Take take;
        session.render(kFrames + kDistance, take.left, take.right);
        return take;
    };
    const Take dry = takeOf(0.0f);
    const Take lamp = takeOf(1.0f);

    float loudest = 0.0f;
    for (int k = 0; k < kFrames; ++k) loudest = std::max(loudest, std::fabs(dry.left[k]));
    ASSERT_GT(loudest, 0.1f) << "the kick must sound";

    for (int k = 0; k < kDistance; ++k) ASSERT_EQ(lamp.left[k], 0.0f) << "frame " << k;
    for (int k = 0; k < kFrames; ++k) {
        ASSERT_EQ(lamp.left[k + kDistance], dry.left[k]) << "frame " << k;
    }
    for (float v : lamp.right) ASSERT_EQ(v, 0.0f);
}

// A pending 1.2 s PING-PONG echo of CLOSED HAT never sounds once the host
// turns LAMP to another effect and back: for one distance after the return
// the output is silent, where without the detour the hat's echo arrives.
TEST(LampThroughPlugin, TurningLampAwayAndBackDropsThePendingEcho) {
    constexpr int kDistance = 57601;  // CHARM 1
    constexpr int kBack = 9600 + 24;  // the frame the echo returns to PING-PONG
    auto takeOf = [](bool detour) {
        zellhost::EnginePtr engine = defaultPlugin().createEngine();
        zellhost::EngineSession session(*engine);
        setLamp(session, 3, 1.0f, 0.0f, 1.0f);
        session.rub(kClosedHat) = 1.0f;
        engine->start();
        engine->trigger(kClosedHat, 1.0f);
        Take take;
        session.render(9600, take.left, take.right);
        if (detour) setLamp(session, 6, 1.0f, 0.0f, 1.0f);  // OVERDRIVE for one block
        session.render(24, take.left, take.right);
        setLamp(session, 3, 1.0f, 0.0f, 1.0f);
        session.render(kDistance, take.left, take.right);
        return take;
    };
    const Take kept = takeOf(false);
    const Take dropped = takeOf(true);

    float echo = 0.0f;
    for (int k = kDistance; k < kBack + kDistance; ++k) {
        echo = std::max(echo, std::fabs(kept.left[k]));
    }
    EXPECT_GT(echo, 0.01f) << "without the detour the echo arrives";
    for (int k = kBack; k < kBack + kDistance; ++k) {
        ASSERT_EQ(dropped.left[k], 0.0f) << "frame " << k;
        ASSERT_EQ(dropped.right[k], 0.0f) << "frame " << k;
    }
}
