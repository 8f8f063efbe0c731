// A canvas that records every call the engine makes, for checking the
// display's call sequence and geometry against the drawing formulas.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

#include "plugin/zell_api.hpp"

namespace displaytest {

constexpr double kPi = std::numbers::pi;

enum class Op { Reserved, RoundRect, Line, Circle, Arc, Polyline, Time };

struct Call {
    Op op = Op::Reserved;
    std::uint32_t color = 0;
    std::vector<float> args;    // the float parameters in declaration order
    std::vector<float> points;  // polyline only: x0, y0, x1, y1, ...
    std::int32_t count = 0;     // polyline only

    float x(int i) const { return points[2 * static_cast<std::size_t>(i)]; }
    float y(int i) const { return points[2 * static_cast<std::size_t>(i) + 1]; }
    // Line width and alpha are the last two parameters of every stroke.
    float lineWidth() const { return args[args.size() - 2]; }
    float alpha() const { return args.back(); }
};

class RecordingCanvas final : public zell::Canvas {
public:
    explicit RecordingCanvas(float time = 0.0f) : time_(time) {}

    std::vector<Call> calls;

    void reserved1() override { record(Op::Reserved); }
    void reserved2() override { record(Op::Reserved); }
    void reserved3() override { record(Op::Reserved); }
    void reserved4() override { record(Op::Reserved); }
    void reserved7() override { record(Op::Reserved); }
    void reserved11() override { record(Op::Reserved); }

    void strokeRoundRect(std::uint32_t color, float x, float y, float width, float height,
                         float radius, float lineWidth, float alpha) override {
        record(Op::RoundRect, color, {x, y, width, height, radius, lineWidth, alpha});
    }
    void line(std::uint32_t color, float x0, float y0, float x1, float y1, float lineWidth,
              float alpha) override {
        record(Op::Line, color, {x0, y0, x1, y1, lineWidth, alpha});
    }
    void fillCircle(std::uint32_t color, float cx, float cy, float radius, float alpha) override {
        record(Op::Circle, color, {cx, cy, radius, alpha});
    }
    void strokeArc(std::uint32_t color, float cx, float cy, float radius, float startAngle,
                   float endAngle, float lineWidth, float alpha) override {
        record(Op::Arc, color, {cx, cy, radius, startAngle, endAngle, lineWidth, alpha});
    }
    void polyline(const float* points, std::int32_t count, std::uint32_t color, float lineWidth,
                  float alpha) override {
        Call& call = record(Op::Polyline, color, {lineWidth, alpha});
        call.count = count;
        if (count > 0) {
            call.points.assign(points, points + 2 * static_cast<std::size_t>(count));
        }
    }
    float animationTime() override {
        record(Op::Time);
        return time_;
    }

private:
    Call& record(Op op, std::uint32_t color = 0, std::vector<float> args = {}) {
        Call call;
        call.op = op;
        call.color = color;
        call.args = std::move(args);
        return calls.emplace_back(std::move(call));
    }

    float time_;
};

// Whether every number the engine handed the canvas is finite.
inline bool allFinite(const std::vector<Call>& calls) {
    for (const Call& call : calls) {
        for (float v : call.args)
            if (!std::isfinite(v)) return false;
        for (float v : call.points)
            if (!std::isfinite(v)) return false;
    }
    return true;
}

// Close enough for a float computed from canvas-sized values.
inline void expectNear(double actual, double expected) {
    EXPECT_NEAR(actual, expected, 1e-5 + 1e-6 * std::fabs(expected));
}

// The lamp figure's eight calls, starting at calls[first], against the lamp
// of colour `color` centred on its rim point (cx, cy) at scale r.
inline void expectLamp(const std::vector<Call>& calls, std::size_t first, std::uint32_t color,
                       double cx, double cy, double r, double alpha) {
    ASSERT_GE(calls.size(), first + 8);
    const Op ops[8] = {Op::Polyline, Op::Line, Op::Line, Op::Line,
                       Op::Arc,      Op::Arc,  Op::Circle, Op::Line};
    for (std::size_t n = 0; n < 8; ++n) {
        const Call& call = calls[first + n];
        ASSERT_EQ(call.op, ops[n]) << "lamp call " << n;
        EXPECT_EQ(call.color, color) << "lamp call " << n;
        EXPECT_FLOAT_EQ(call.alpha(), static_cast<float>(alpha)) << "lamp call " << n;
    }

    // Bowl: the lower half of an ellipse, r wide either side and 0.45·r deep.
    const Call& bowl = calls[first];
    ASSERT_EQ(bowl.count, 17);
    EXPECT_FLOAT_EQ(bowl.lineWidth(), 1.6f);
    for (int i = 0; i < 17; ++i) {
        const double angle = i * kPi / 16.0;
        expectNear(bowl.x(i), cx - r * std::cos(angle));
        expectNear(bowl.y(i), cy + 0.45 * r * std::sin(angle));
    }
    expectNear(bowl.x(8), cx);  // the bottom of the bowl, straight below the rim point
    expectNear(bowl.y(8), cy + 0.45 * r);

    const auto expectLine = [&](std::size_t n, double x0, double y0, double x1, double y1,
                                float width) {
        const Call& call = calls[first + n];
        expectNear(call.args[0], x0);
        expectNear(call.args[1], y0);
        expectNear(call.args[2], x1);
        expectNear(call.args[3], y1);
        EXPECT_FLOAT_EQ(call.lineWidth(), width) << "lamp call " << n;
    };
    expectLine(1, cx - r, cy, cx + r, cy, 1.6f);                                   // rim
    expectLine(2, cx + 0.7 * r, cy - 0.05 * r, cx + 1.45 * r, cy - 0.38 * r, 1.6f);  // spout
    expectLine(3, cx + 1.45 * r, cy - 0.38 * r, cx + 1.6 * r, cy - 0.32 * r, 1.6f);  // tip
    expectLine(7, cx - 0.4 * r, cy + 0.45 * r, cx + 0.4 * r, cy + 0.45 * r, 1.4f);   // foot

    const auto expectArc = [&](std::size_t n, double acx, double acy, double radius,
                               double start, double end) {
        const Call& call = calls[first + n];
        expectNear(call.args[0], acx);
        expectNear(call.args[1], acy);
        expectNear(call.args[2], radius);
        expectNear(call.args[3], start);
        expectNear(call.args[4], end);
        EXPECT_FLOAT_EQ(call.lineWidth(), 1.4f) << "lamp call " << n;
    };
    // Handle: the left half of a small circle beside the bowl.
    expectArc(4, cx - 1.05 * r, cy + 0.12 * r, 0.28 * r, kPi / 2, 3 * kPi / 2);
    // Lid: 2.4 rad of the upper half, centred on straight up (−π/2).
    expectArc(5, cx, cy, 0.35 * r, -kPi / 2 - 1.2, -kPi / 2 + 1.2);

    const Call& knob = calls[first + 6];
    expectNear(knob.args[0], cx);
    expectNear(knob.args[1], cy - 0.42 * r);
    expectNear(knob.args[2], 0.8 + 0.07 * r);
}

}  // namespace displaytest
