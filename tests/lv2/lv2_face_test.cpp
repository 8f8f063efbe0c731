// The window's face without a window: the display as it paints it frame
// after frame against the engine's picture drawn whole, and the values its
// knobs show.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "host/cairo_canvas.hpp"
#include "lv2/kit_engine.hpp"
#include "lv2/ui/display_layer.hpp"
#include "lv2/ui/kit_face.hpp"

namespace {

using korravellin_lv2::ui::DisplayLayer;
using korravellin_lv2::ui::FaceLayout;
using korravellin_lv2::ui::Rect;

std::unique_ptr<zell::Engine> kitEngine() {
    return korravellin_lv2::createEngine(KORRAVELLIN_LV2_BUNDLE, nullptr);
}

struct Surface {
    Surface(int width, int height)
        : surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)), cr(cairo_create(surface)) {}
    ~Surface() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    std::vector<unsigned char> pixels() {
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        return {data, data + cairo_image_surface_get_stride(surface) * cairo_image_surface_get_height(surface)};
    }
    cairo_surface_t* surface;
    cairo_t* cr;
};

// Frame after frame, at several zooms and offsets, with SMOKE and SPELL
// turned in between: the display as the layer paints it, keeping what
// repeats, is the engine's picture drawn whole, to the byte.
TEST(Lv2Face, TheDisplayLayerPaintsWhatDrawingEveryCallPaints) {
    const auto engine = kitEngine();
    const std::uint32_t ground = engine->theme().colors[0];
    struct View {
        double zoom, x, y;
    };
    DisplayLayer layer;
    int kept = 0;
    for (const View view : {View{1.0, 0.0, 0.0}, View{1.5, 7.25, 3.5}, View{0.7627, 0.4, 0.0}}) {
        const Rect display{20.0, 20.0, 408.0, 229.5};
        for (int frame = 0; frame < 6; ++frame) {
            zell::GlobalKnobValues knobs{};
            knobs.values[zell::kSmoke] = frame < 3 ? 0.3f : 0.9f;
            knobs.values[zell::kSpell] = frame < 4 ? 0.45f : 1.0f;
            const double now = 0.04 * frame;
            Surface layered(720, 420), whole(720, 420);
            for (cairo_t* cr : {layered.cr, whole.cr}) {
                cairo_translate(cr, view.x, view.y);
                cairo_scale(cr, view.zoom, view.zoom);
            }
            layer.paint(layered.cr, knobs.values[zell::kSmoke], knobs.values[zell::kSpell], display, 0.85, ground, now);

            // Clipped to the whole pixels the display touches.
            double x0 = display.x, y0 = display.y, x1 = display.right(), y1 = display.bottom();
            cairo_user_to_device(whole.cr, &x0, &y0);
            cairo_user_to_device(whole.cr, &x1, &y1);
            cairo_save(whole.cr);
            cairo_identity_matrix(whole.cr);
            cairo_rectangle(whole.cr, std::floor(x0), std::floor(y0), std::ceil(x1) - std::floor(x0),
                            std::ceil(y1) - std::floor(y0));
            cairo_restore(whole.cr);
            cairo_clip(whole.cr);
            cairo_set_source_rgb(whole.cr, ((ground >> 16) & 0xFF) / 255.0, ((ground >> 8) & 0xFF) / 255.0,
                                 (ground & 0xFF) / 255.0);
            cairo_paint(whole.cr);
            cairo_translate(whole.cr, display.x, display.y);
            cairo_scale(whole.cr, 0.85, 0.85);
            {
                zellhost::CairoContextCanvas canvas(whole.cr);
                canvas.setAnimationTime(static_cast<float>(now));
                engine->draw(&canvas, &knobs, 0.0f, 0.0f, 480.0f, 270.0f);
            }
            EXPECT_TRUE(layered.pixels() == whole.pixels()) << "zoom " << view.zoom << ", frame " << frame;
            kept += layer.keptCalls() > 0;
        }
    }
    // Not a pass by drawing everything every time.
    EXPECT_GE(kept, 12);
}

}  // namespace
