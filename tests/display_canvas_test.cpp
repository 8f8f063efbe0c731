// The development host's cairo canvas, and the display and icon rendered
// through it to PNG files and read back.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>

#include "host/cairo_canvas.hpp"
#include "support/plugin_fixture.hpp"
#include "support/temp_dir.hpp"

namespace {

using zellhost::CairoCanvas;

constexpr std::uint32_t kBackground = 0x0015111Fu;  // the theme's first colour
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kPi = std::numbers::pi_v<float>;

// 0x00RRGGBB of one pixel of an opaque or premultiplied image surface.
std::uint32_t rgb(cairo_surface_t* surface, int x, int y) {
    cairo_surface_flush(surface);
    const std::ptrdiff_t offset =
        static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface);
    const unsigned char* row = cairo_image_surface_get_data(surface) + offset;
    return reinterpret_cast<const std::uint32_t*>(row)[x] & 0x00FFFFFFu;
}

int channel(std::uint32_t color, int shift) { return static_cast<int>((color >> shift) & 0xFFu); }

// Every channel within `tolerance` of the colour word's.
void expectColour(std::uint32_t actual, std::uint32_t expected, int tolerance) {
    for (const int shift : {16, 8, 0}) {
        EXPECT_NEAR(channel(actual, shift), channel(expected, shift), tolerance)
            << std::hex << "pixel 0x" << actual << ", expected about 0x" << expected;
    }
}

// Drawn on (differs clearly from) the given background.
bool lit(std::uint32_t pixel, std::uint32_t background) {
    for (const int shift : {16, 8, 0}) {
        if (std::abs(channel(pixel, shift) - channel(background, shift)) > 48) return true;
    }
    return false;
}

int litCount(cairo_surface_t* surface, std::uint32_t background, int x0, int y0, int x1, int y1) {
    int count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) count += lit(rgb(surface, x, y), background) ? 1 : 0;
    }
    return count;
}

struct PngImage {
    explicit PngImage(const std::string& path)
        : surface(cairo_image_surface_create_from_png(path.c_str())) {}
    ~PngImage() { cairo_surface_destroy(surface); }
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;
    cairo_surface_t* surface;
};

TEST(CairoCanvas, ReadsColourWordsAs0x00RRGGBBAndBlendsByAlpha) {
    CairoCanvas canvas(40, 20);
    canvas.clear(0x00000000u);
    canvas.fillCircle(0x00123456u, 10.0f, 10.0f, 6.0f, 1.0f);
    canvas.fillCircle(0x00FFFFFFu, 30.0f, 10.0f, 6.0f, 0.5f);
    EXPECT_EQ(rgb(canvas.surface(), 10, 10), 0x00123456u);
    expectColour(rgb(canvas.surface(), 30, 10), 0x00808080u, 2);
    EXPECT_EQ(rgb(canvas.surface(), 20, 10), 0u);  // between the discs
    EXPECT_EQ(rgb(canvas.surface(), 10, 17), 0u);  // below the first, beyond its radius
}

TEST(CairoCanvas, StrokesHaveTheirWidthAndArcsTurnTowardsPlusY) {
    CairoCanvas canvas(100, 100);
    canvas.clear(0u);
    canvas.line(0x00FFFFFFu, 10.0f, 20.0f, 90.0f, 20.0f, 6.0f, 1.0f);  // covers y 17 … 23
    canvas.line(0x00FFFFFFu, 10.0f, 40.0f, 90.0f, 40.0f, 1.0f, 1.0f);  // covers y 39.5 … 40.5
    EXPECT_EQ(rgb(canvas.surface(), 50, 22), 0x00FFFFFFu);
    EXPECT_EQ(rgb(canvas.surface(), 50, 42), 0u);

    // A quarter from angle 0 to π/2 runs from +x round to +y: below right of
    // the centre, not above it.
    canvas.strokeArc(0x00FFFFFFu, 50.0f, 70.0f, 20.0f, 0.0f, kPi / 2.0f, 3.0f, 1.0f);
    EXPECT_TRUE(lit(rgb(canvas.surface(), 64, 84), 0u));
    EXPECT_EQ(rgb(canvas.surface(), 64, 55), 0u);
    EXPECT_EQ(rgb(canvas.surface(), 35, 84), 0u);
}

TEST(CairoCanvas, RoundRectanglesAndPolylinesFollowTheirOutline) {
    // The same rectangle given from either corner.
    for (const bool mirrored : {false, true}) {
        CairoCanvas canvas(100, 100);
        canvas.clear(0u);
        if (mirrored) {
            canvas.strokeRoundRect(0x00FFFFFFu, 70.0f, 50.0f, -60.0f, -40.0f, 10.0f, 2.0f, 1.0f);
        } else {
            canvas.strokeRoundRect(0x00FFFFFFu, 10.0f, 10.0f, 60.0f, 40.0f, 10.0f, 2.0f, 1.0f);
        }
        EXPECT_TRUE(lit(rgb(canvas.surface(), 40, 10), 0u));  // top edge
        EXPECT_TRUE(lit(rgb(canvas.surface(), 69, 30), 0u));  // right edge
        EXPECT_EQ(rgb(canvas.surface(), 10, 10), 0u);         // the corner is rounded off
        EXPECT_EQ(rgb(canvas.surface(), 40, 30), 0u);         // inside
    }

    CairoCanvas canvas(100, 100);
    canvas.clear(0u);
    const float points[] = {10.0f, 90.0f, 50.0f, 10.0f, 90.0f, 90.0f};
    canvas.polyline(points, 3, 0x00FFFFFFu, 2.0f, 1.0f);
    EXPECT_TRUE(lit(rgb(canvas.surface(), 30, 50), 0u));
    EXPECT_TRUE(lit(rgb(canvas.surface(), 70, 50), 0u));
    EXPECT_EQ(rgb(canvas.surface(), 50, 90), 0u);  // open: not closed back to the start
}

TEST(CairoCanvas, UnusableArgumentsDrawNothingAndLeaveTheCanvasWorking) {
    CairoCanvas canvas(60, 60);
    canvas.clear(0u);
    for (const float v : {kNaN, kInf, -kInf, 1e30f, -1e30f}) {
        canvas.line(0x00FFFFFFu, v, 10.0f, 50.0f, 10.0f, 2.0f, 1.0f);
        canvas.line(0x00FFFFFFu, 10.0f, 10.0f, 50.0f, 10.0f, v, 1.0f);
        canvas.fillCircle(0x00FFFFFFu, 30.0f, 30.0f, v, 1.0f);
        canvas.strokeArc(0x00FFFFFFu, 30.0f, v, 10.0f, 0.0f, 1.0f, 1.0f, 1.0f);
        canvas.strokeRoundRect(0x00FFFFFFu, 5.0f, 5.0f, v, 20.0f, 3.0f, 1.0f, 1.0f);
        const float points[] = {5.0f, 5.0f, v, 40.0f, 50.0f, 50.0f};
        canvas.polyline(points, 3, 0x00FFFFFFu, 1.0f, 1.0f);
    }
    for (const float v : {kNaN, kInf, -kInf}) {
        canvas.fillCircle(0x00FFFFFFu, 30.0f, 30.0f, 5.0f, v);
        canvas.strokeArc(0x00FFFFFFu, 30.0f, 30.0f, 10.0f, v, 1.0f, 1.0f, 1.0f);
        canvas.strokeArc(0x00FFFFFFu, 30.0f, 30.0f, 10.0f, 0.0f, v, 1.0f, 1.0f);
    }
    const float points[] = {5.0f, 5.0f, 50.0f, 50.0f};
    canvas.polyline(points, 1, 0x00FFFFFFu, 1.0f, 1.0f);
    canvas.polyline(nullptr, 2, 0x00FFFFFFu, 1.0f, 1.0f);
    canvas.fillCircle(0x00FFFFFFu, 30.0f, 30.0f, -5.0f, 1.0f);
    canvas.strokeArc(0x00FFFFFFu, 30.0f, 30.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    canvas.line(0x00FFFFFFu, 10.0f, 10.0f, 50.0f, 10.0f, -2.0f, 1.0f);
    EXPECT_EQ(litCount(canvas.surface(), 0u, 0, 0, 60, 60), 0);

    // Spans of many turns are drawn once round, from however far a start.
    canvas.strokeArc(0x00FFFFFFu, 30.0f, 30.0f, 10.0f, 0.0f, 1e30f, 1.0f, 1.0f);
    canvas.strokeArc(0x00FFFFFFu, 30.0f, 30.0f, 20.0f, -1e30f, 1e30f, 2.0f, 1.0f);
    canvas.fillCircle(0x00FFFFFFu, 30.0f, 30.0f, 3.0f, 1.0f);
    EXPECT_EQ(rgb(canvas.surface(), 30, 30), 0x00FFFFFFu);
    for (const auto& [x, y] : {std::pair{40, 30}, std::pair{19, 30}, std::pair{30, 9},
                               std::pair{50, 30}, std::pair{30, 50}}) {
        EXPECT_TRUE(lit(rgb(canvas.surface(), x, y), 0u)) << x << ", " << y;
    }
    const testsupport::TempDir dir;
    EXPECT_NO_THROW(canvas.writePng(dir / "after.png"));
}

TEST(CairoCanvas, AnswersTheClockTheHostSets) {
    CairoCanvas canvas(8, 8);
    EXPECT_EQ(canvas.animationTime(), 0.0f);
    canvas.setAnimationTime(2.5f);
    EXPECT_EQ(canvas.animationTime(), 2.5f);
}

// The engine's own hostile cases on the real canvas: nothing breaks, the
// drawing context stays usable and the file is written.
TEST(CairoCanvas, EngineDrawingWithHostileArgumentsStillWrites) {
    const auto engine = testsupport::defaultPlugin().createEngine();
    const float big = std::numeric_limits<float>::max();
    const float values[] = {0.0f, -50.0f, big, -big, kInf, -kInf, kNaN, 1e30f};
    CairoCanvas canvas(64, 64);
    for (const float v : values) {
        zell::GlobalKnobValues globals{};
        globals.values[zell::kSmoke] = v;
        globals.values[zell::kSpell] = v;
        canvas.setAnimationTime(v);
        engine->draw(&canvas, &globals, v, v, v, v);
        engine->draw(&canvas, &globals, 0.0f, 0.0f, 64.0f, 64.0f);
        EXPECT_TRUE(engine->drawIcon(&canvas, 0x00FFFFFFu, v, v, v));
    }
    const testsupport::TempDir dir;
    EXPECT_NO_THROW(canvas.writePng(dir / "hostile.png"));
}

// 480 × 320: the lamp's rim point at (34, 246), its knob at (34, 238.4).
TEST(RenderedPng, DisplayShowsTheLampOnTheThemeBackground) {
    const auto engine = testsupport::defaultPlugin().createEngine();
    const testsupport::TempDir dir;
    const std::string path = dir / "display.png";
    zellhost::renderDisplayPng(*engine, path, 480, 320, 0.0f, 1.0f, 1.0f);

    const PngImage image(path);
    ASSERT_EQ(cairo_surface_status(image.surface), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(image.surface), 480);
    EXPECT_EQ(cairo_image_surface_get_height(image.surface), 320);

    // The knob: the drawing colour at opacity 0.85 over the background.
    const std::uint32_t knob = 0x00C49B3Cu;  // 0.85·(E3, B3, 41) + 0.15·(15, 11, 1F)
    expectColour(rgb(image.surface, 34, 238), knob, 8);
    // The lamp's outline fills much of its box (rim, bowl, spout, handle)...
    EXPECT_GT(litCount(image.surface, kBackground, 10, 225, 70, 260), 100);
    // ...while a box of the same size far from it is background with faint stars.
    EXPECT_EQ(litCount(image.surface, kBackground, 380, 100, 440, 135), 0);
    // Background exactly: a star's empty middle, between the top stars and the
    // frame, and below the stars at the right.
    EXPECT_EQ(rgb(image.surface, 254, 164), kBackground);
    EXPECT_EQ(rgb(image.surface, 240, 25), kBackground);
    EXPECT_EQ(rgb(image.surface, 440, 295), kBackground);
}

TEST(RenderedPng, IconFitsItsSquare) {
    const auto engine = testsupport::defaultPlugin().createEngine();
    const testsupport::TempDir dir;
    const std::string path = dir / "icon.png";
    zellhost::renderIconPng(*engine, path, 64, 0x00FFFFFFu, 0.0f);

    const PngImage image(path);
    ASSERT_EQ(cairo_surface_status(image.surface), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(image.surface), 64);
    EXPECT_EQ(cairo_image_surface_get_height(image.surface), 64);
    // The lamp in the lower half, the wisp above it on the right, and a
    // margin of background all round.
    EXPECT_GT(litCount(image.surface, kBackground, 0, 32, 64, 64), 60);
    EXPECT_GT(litCount(image.surface, kBackground, 32, 0, 64, 32), 10);
    EXPECT_EQ(litCount(image.surface, kBackground, 0, 0, 64, 1), 0);
    EXPECT_EQ(litCount(image.surface, kBackground, 0, 63, 64, 64), 0);
    EXPECT_EQ(litCount(image.surface, kBackground, 0, 0, 1, 64), 0);
    EXPECT_EQ(litCount(image.surface, kBackground, 63, 0, 64, 64), 0);
}

TEST(RenderedPng, FailuresThrowWithTheReason) {
    const auto engine = testsupport::defaultPlugin().createEngine();
    const std::string missing = "/nonexistent-korravellin-directory/display.png";
    try {
        zellhost::renderDisplayPng(*engine, missing, 100, 80, 0.0f, 0.5f, 0.5f);
        ADD_FAILURE() << "no exception for an unwritable path";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(missing), std::string::npos) << error.what();
    }
    EXPECT_THROW(zellhost::renderIconPng(*engine, missing, 32, 0x00FFFFFFu, 0.0f),
                 std::runtime_error);
    const testsupport::TempDir dir;
    const std::string path = dir / "size.png";
    EXPECT_THROW(zellhost::renderDisplayPng(*engine, path, 0, 80, 0.0f, 0.5f, 0.5f),
                 std::runtime_error);
    EXPECT_THROW(zellhost::renderDisplayPng(*engine, path, 100, -3, 0.0f, 0.5f, 0.5f),
                 std::runtime_error);
    EXPECT_THROW(zellhost::renderIconPng(*engine, path, 100000, 0x00FFFFFFu, 0.0f),
                 std::runtime_error);
}

}  // namespace
