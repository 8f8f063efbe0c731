// The instrument's window through a UI host of our own on an X server
// (Xvfb in the test command): what it shows where, what the pointer does,
// what the host's changes and the instrument's hits do to it, at other
// scales and sizes, and that it leaves nothing behind.
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

#include "lv2/kit_engine.hpp"
#include "lv2/lv2_sound_checks.hpp"
#include "lv2/ui/face_layout.hpp"
#include "lv2/ui_test_host.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using korravellin_lv2::KnobPort;
using korravellin_lv2::kFirstKnobPort;
using korravellin_lv2::kNotifyPort;
using korravellin_lv2::ui::ControlPlace;
using korravellin_lv2::ui::ControlStyle;
using korravellin_lv2::ui::FaceLayout;
using korravellin_lv2::ui::Rect;
using uitest::Image;

// The kit as the UI sees it: the same engine tables and sample folders,
// so the same ports and the same face.
struct Kit {
    Kit()
        : engine(korravellin_lv2::createEngine(KORRAVELLIN_LV2_BUNDLE, nullptr)),
          ports(korravellin_lv2::knobPorts(*engine)),
          face(korravellin_lv2::ui::layoutFace(*engine, ports)),
          theme(engine->theme()) {}

    std::size_t control(const std::string& symbol) const {
        for (std::size_t i = 0; i < ports.size(); ++i)
            if (ports[i].symbol == symbol) return i;
        throw std::runtime_error("no port " + symbol);
    }
    std::uint32_t port(const std::string& symbol) const {
        return static_cast<std::uint32_t>(kFirstKnobPort + control(symbol));
    }
    const ControlPlace& place(const std::string& symbol) const { return face.controls[control(symbol)]; }

    std::unique_ptr<zell::Engine> engine;
    std::vector<KnobPort> ports;
    FaceLayout face;
    zell::Theme theme;
};

const Kit& kit() {
    static const Kit k;
    return k;
}

// Where the face lies in a window of the given size: scaled to fit it
// whole, in the middle.
struct View {
    View(int width, int height)
        : zoom(std::min(width / FaceLayout::kWidth, height / FaceLayout::kHeight)),
          left(0.5 * (width - zoom * FaceLayout::kWidth)),
          top(0.5 * (height - zoom * FaceLayout::kHeight)) {}
    int x(double faceX) const { return static_cast<int>(std::lround(left + faceX * zoom)); }
    int y(double faceY) const { return static_cast<int>(std::lround(top + faceY * zoom)); }
    // A point of the engine's display, in the display's own units.
    int displayX(double u) const { return x(kit().face.display.x + u * kit().face.displayZoom); }
    int displayY(double u) const { return y(kit().face.display.y + u * kit().face.displayZoom); }
    double displayUnit() const { return zoom * kit().face.displayZoom; }

    double zoom, left, top;
};

struct PixelRect {
    int x0, y0, x1, y1;  // x1, y1 past the end
};
PixelRect pixels(const View& view, const Rect& r) { return {view.x(r.x), view.y(r.y), view.x(r.right()), view.y(r.bottom())}; }
PixelRect shrunk(PixelRect r, int by) { return {r.x0 + by, r.y0 + by, r.x1 - by, r.y1 - by}; }
// Where a file's box writes its name: between its arrows.
Rect nameArea(const Rect& box) { return {box.x + 13.0, box.y + 3.0, box.w - 26.0, box.h - 6.0}; }

Image part(const Image& image, const PixelRect& r) {
    Image out{r.x1 - r.x0, r.y1 - r.y0, {}};
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) out.pixels.push_back(image.at(x, y));
    return out;
}

// How far a pixel's red stands above the ground's: the display's strokes
// and the face's lettering are gold, well above every ground the face uses.
int lift(std::uint32_t pixel, std::uint32_t ground) { return Image::red(pixel) - Image::red(ground); }

// The largest difference of the three channels.
int colourDistance(std::uint32_t a, std::uint32_t b) {
    return std::max({std::abs(Image::red(a) - Image::red(b)), std::abs(Image::green(a) - Image::green(b)),
                     std::abs(Image::blue(a) - Image::blue(b))});
}

// Pixels in r lit more than `threshold` above the ground.
int inked(const Image& image, const PixelRect& r, std::uint32_t ground, int threshold = 40) {
    int count = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) count += lift(image.at(x, y), ground) > threshold;
    return count;
}

// The width of what is lettered in r: first to last inked column.
int inkWidth(const Image& image, const PixelRect& r, std::uint32_t ground) {
    int first = r.x1, last = r.x0 - 1;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            if (lift(image.at(x, y), ground) > 60) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return last >= first ? last - first + 1 : 0;
}

// --------------------------------------------------- the display's marks ----
// Where the engine draws its frame and lamp, in its own units: the frame's
// outer line at x + 4 from y + 12 down to y + height − 10, and the lamp's
// rim from (16, height − 74) to (52, height − 74), 0.85 opaque.

// The lift of the frame's left line summed across three columns, and the
// same ten units inside it, over the line's rows.
struct FrameReading {
    int onLine;  // the least, over the line's rows
    int inside;  // the most, ten units to the right
};
FrameReading readFrame(const Image& image, const View& view, std::uint32_t ground) {
    FrameReading reading{1 << 30, 0};
    const int column = view.displayX(4.0);
    const int inside = view.displayX(14.0);
    // Down to above the lamp, whose handle reaches x = 10.
    for (int y = view.displayY(30.0); y < view.displayY(FaceLayout::kDisplayHeight - 100.0); ++y) {
        int onLine = 0, in = 0;
        for (int dx = -1; dx <= 1; ++dx) {
            onLine += std::max(0, lift(image.at(column + dx, y), ground));
            in += std::max(0, lift(image.at(inside + dx, y), ground));
        }
        reading.onLine = std::min(reading.onLine, onLine);
        reading.inside = std::max(reading.inside, in);
    }
    return reading;
}

// The lamp's rim: the lift summed over five rows about it, the least along
// the rim; and the same eighteen units lower, where the lamp has no line.
struct LampReading {
    int onRim;
    int below;
};
LampReading readLamp(const Image& image, const View& view, std::uint32_t ground) {
    LampReading reading{1 << 30, 0};
    const double rimY = FaceLayout::kDisplayHeight - 74.0;
    for (int x = view.displayX(22.0); x <= view.displayX(46.0); ++x) {
        int onRim = 0, below = 0;
        for (int dy = -2; dy <= 2; ++dy) {
            onRim += std::max(0, lift(image.at(x, view.displayY(rimY) + dy), ground));
            below += std::max(0, lift(image.at(x, view.displayY(rimY + 18.0) + dy), ground));
        }
        reading.onRim = std::min(reading.onRim, onRim);
        reading.below = std::max(reading.below, below);
    }
    return reading;
}

void expectDisplayAt(const Image& image, const View& view, const std::string& where) {
    const std::uint32_t ground = kit().theme.colors[0];
    const FrameReading frame = readFrame(image, view, ground);
    // 0.55 of the gold's lift (206) over a line 0.85 units wide: about 96.
    EXPECT_GT(frame.onLine, 60 * view.displayUnit()) << where;
    EXPECT_LT(frame.inside, 30) << where;
    const LampReading lamp = readLamp(image, view, ground);
    EXPECT_GT(lamp.onRim, 100 * view.displayUnit()) << where;
    EXPECT_LT(lamp.below, 60) << where;
}

// Where a drum's own knob `slot` sits (the first of a drum's own knobs at
// the top of its strip), from whichever own knob or file the drum has.
Rect ownPlace(int drum, int slot) {
    const int own = kit().engine->drumKnobCount(drum) - 3;
    for (std::size_t i = 0; i < kit().ports.size(); ++i)
        if (kit().ports[i].drum == drum && kit().ports[i].knob < own) {
            Rect cell = kit().face.controls[i].cell;
            cell.y += (slot - kit().ports[i].knob) * cell.h;
            return cell;
        }
    throw std::runtime_error("no knob of its own for drum " + std::to_string(drum));
}

// ----------------------------------------------------------- fixture ----

// cairo and fontconfig keep their fonts for the life of the process, in
// a form the leak checker cannot follow; released at the end, as a host
// that unloads them would, whatever is left is ours.
class FontCaches : public testing::Environment {
public:
    void TearDown() override {
        cairo_debug_reset_static_data();
        FcFini();
    }
};
const testing::Environment* const kFontCaches = testing::AddGlobalTestEnvironment(new FontCaches);

class Lv2Ui : public testing::Test {
protected:
    void SetUp() override {
        if (!display) GTEST_SKIP() << "no X display to open the UI on (DISPLAY is \""
                                   << (std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "") << "\")";
        library = std::make_unique<uitest::UiLibrary>(world);
    }

    std::unique_ptr<uitest::UiInstance> open(const uitest::UiOffer& offer = {}, LV2_URID_Map* hostMap = nullptr) {
        auto ui = std::make_unique<uitest::UiInstance>(*library, display.get(), hostMap != nullptr ? hostMap : map.get(),
                                                       offer);
        // A few ticks: the first paints everything.
        for (int i = 0; i < 3; ++i) ui->idle();
        XSync(display.get(), False);
        return ui;
    }

    // A screenshot once the X server shows what the UI has sent.
    Image settledShot(uitest::UiInstance& ui) {
        XSync(display.get(), False);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return ui.screenshot();
    }

    // The instrument itself behind the UI, as a host connects them (open
    // the UI with the instrument's map).
    void connectInstrument() {
        instrument = std::make_unique<lv2test::Instance>(world, 48000);
        instrument->keepNotifyEvents = true;
    }
    // What the UI sent goes to the instrument; what the instrument tells
    // goes to the UI.
    void carry(uitest::UiInstance& ui) {
        for (const auto& atom : ui.sent) {
            EXPECT_EQ(atom.port, 0u) << "the control port";
            const auto patch = uitest::readFilePatch(atom, instrument->map());
            ASSERT_TRUE(patch.has_value());
            if (patch->get) instrument->askSampleFiles(patch->voice);
            else instrument->setSampleFile(patch->voice, patch->path);
        }
        ui.sent.clear();
        // A file is decoded by the worker after one block and told in the next.
        for (int block = 0; block < 3; ++block) instrument->runBlock(256, {});
        for (const auto& event : instrument->notifyEvents) ui.atomEvent(kNotifyPort, event);
        instrument->notifyEvents.clear();
        ui.idle();
    }

    uitest::XDisplay display;
    lv2test::World world;
    uitest::UridMap map;
    std::unique_ptr<uitest::UiLibrary> library;
    std::unique_ptr<lv2test::Instance> instrument;
};

// ------------------------------------------------------------- looks ----

TEST_F(Lv2Ui, ShowsTheDisplayAStripPerDrumAndEveryKnobsName) {
    connectInstrument();
    auto ui = open({}, instrument->map());
    carry(*ui);  // the files the voices play
    const auto [width, height] = ui->widgetSize();
    EXPECT_EQ(width, 1180);
    EXPECT_EQ(height, 720);
    ASSERT_FALSE(ui->requestedSizes.empty());
    EXPECT_EQ(ui->requestedSizes.front(), std::make_pair(1180, 720));
    EXPECT_LE(width, 1280);
    EXPECT_LE(height, 800);

    const Image shot = settledShot(*ui);
    shot.writePng("lv2-ui.png");  // the README's picture

    // The engine's icon on our window, and on the host's, which has none.
    for (const Window window : {ui->widget, ui->parent}) {
        const std::vector<unsigned long> icon = uitest::windowIcon(display.get(), window);
        std::vector<int> sizes;
        bool gold = false, ground = false;
        for (std::size_t at = 0; at + 2 <= icon.size();) {
            const auto side = static_cast<std::size_t>(icon[at]);
            sizes.push_back(static_cast<int>(side));
            for (std::size_t i = 0; i < side * side && at + 2 + i < icon.size(); ++i) {
                const auto pixel = static_cast<std::uint32_t>(icon[at + 2 + i]) & 0xFFFFFFu;
                gold |= Image::red(pixel) > 150 && Image::red(pixel) > Image::blue(pixel) + 60;
                ground |= pixel == kit().theme.colors[0];
            }
            at += 2 + side * side;
        }
        EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48, 64})) << "window " << window;
        EXPECT_TRUE(gold && ground) << "window " << window;
    }
    const View view(width, height);
    expectDisplayAt(shot, view, "default size");

    // A strip per drum, on the panel colour, headed by its name: the
    // names' widths follow their lengths.
    const std::uint32_t panel = kit().theme.colors[1];
    const std::uint32_t dark = kit().theme.colors[4];
    std::map<std::string, int> nameWidth;
    for (const auto& section : kit().face.sections) {
        if (section.drum < 0) continue;
        const std::string name = kit().engine->drumName(section.drum);
        const PixelRect strip = pixels(view, section.area);
        // The strip's plate: the panel colour, shaded a little, not the ground.
        EXPECT_LT(colourDistance(shot.at(strip.x0 + 5, view.y(section.rule) - 8), panel), 10) << name;
        const PixelRect header = shrunk(pixels(view, section.header), 4);
        EXPECT_GT(inked(shot, header, dark), 40) << name;
        nameWidth[name] = inkWidth(shot, header, dark);
    }
    EXPECT_EQ(nameWidth.size(), 12u);
    EXPECT_GT(nameWidth["MYRRH SNARE"], nameWidth["CLAP"] * 2);
    EXPECT_GT(nameWidth["CLOSED HAT"], nameWidth["TAMB"] * 2);
    EXPECT_NEAR(nameWidth["SAMPLE 1"], nameWidth["SAMPLE 2"], 2);
    EXPECT_NEAR(nameWidth["MYRRH KICK"], nameWidth["AMBER KICK"], 4);

    // Every knob's short name over it and its value under it, every
    // sample file's name in its box; where a drum has fewer than four
    // knobs of its own, its empty places show nothing.
    for (std::size_t i = 0; i < kit().ports.size(); ++i) {
        const ControlPlace& place = kit().face.controls[i];
        const std::string name = kit().ports[i].info->name;
        EXPECT_GT(inked(shot, shrunk(pixels(view, place.label), 1), panel), 6) << name;
        EXPECT_GT(inked(shot, shrunk(pixels(view, place.value), 1), place.style == ControlStyle::Knob ? panel : dark), 6)
            << name;
    }
    ASSERT_EQ(kit().face.files.size(), 2u);
    for (const auto& file : kit().face.files) {
        EXPECT_GT(inked(shot, shrunk(pixels(view, file.label), 1), panel), 6) << "FILE " << file.voice;
        EXPECT_GT(inked(shot, pixels(view, nameArea(file.body)), dark), 6) << "FILE " << file.voice;
    }
    for (const auto& section : kit().face.sections) {
        if (section.drum < 0) continue;
        const int own = kit().engine->drumKnobCount(section.drum) - 3;
        const Rect first = ownPlace(section.drum, 0);
        for (int slot = own; slot < 4; ++slot) {
            Rect empty = first;
            empty.y += slot * first.h;
            EXPECT_EQ(inked(shot, shrunk(pixels(view, empty), 2), panel, 20), 0)
                << kit().engine->drumName(section.drum) << " place " << slot;
        }
    }
}

// ------------------------------------------------------------ pointer ----

TEST_F(Lv2Ui, PointerGesturesWriteThroughTheHostWithTouch) {
    auto ui = open();
    const View view(1180, 720);
    const auto centre = [&](const std::string& symbol) {
        const Rect& body = kit().place(symbol).body;
        return std::make_pair(view.x(body.centerX()), view.y(body.centerY()));
    };
    const auto lastWrite = [&] { return ui->written.back(); };

    // A drag of 50 pixels up at 1×: a quarter of the knob's range.
    {
        const auto [x, y] = centre("bd_m_tune");
        ui->drag(x, y, -50);
        ASSERT_TRUE(ui->settle(1));
        ui->idleFor(0.05);
        for (const auto& write : ui->written) EXPECT_EQ(write.port, kit().port("bd_m_tune"));
        EXPECT_NEAR(lastWrite().value, 0.4f + 0.25f, 1e-6);
        ASSERT_GE(ui->touched.size(), 2u);
        EXPECT_EQ(ui->touched.front().port, kit().port("bd_m_tune"));
        EXPECT_TRUE(ui->touched.front().grabbed);
        EXPECT_EQ(ui->touched.back().port, kit().port("bd_m_tune"));
        EXPECT_FALSE(ui->touched.back().grabbed);
    }
    // With Shift held, ten times finer.
    {
        ui->written.clear();
        const auto [x, y] = centre("bd_m_tail");
        ui->key(XK_Shift_L, true);
        ui->drag(x, y, -50);
        ui->key(XK_Shift_L, false);
        ASSERT_TRUE(ui->settle(1));
        ui->idleFor(0.05);
        EXPECT_EQ(lastWrite().port, kit().port("bd_m_tail"));
        EXPECT_NEAR(lastWrite().value, 0.5f + 0.025f, 1e-6);
    }
    // Two notches of the wheel up, one down.
    {
        ui->written.clear();
        ui->touched.clear();
        const auto [x, y] = centre("sd_a_snappy");
        ui->moveTo(x, y);
        for (const unsigned button : {4u, 4u, 5u}) {
            ui->button(button, true);
            ui->button(button, false);
        }
        ASSERT_TRUE(ui->settle(3));
        EXPECT_NEAR(ui->written[0].value, 0.52f, 1e-6);
        EXPECT_NEAR(ui->written[1].value, 0.54f, 1e-6);
        EXPECT_NEAR(ui->written[2].value, 0.52f, 1e-6);
        for (const auto& write : ui->written) EXPECT_EQ(write.port, kit().port("sd_a_snappy"));
        EXPECT_EQ(ui->touched.size(), 6u);  // each notch a gesture of its own
    }
    // A double-click puts a knob the host moved back to its default.
    {
        ui->portEvent(kit().port("carpet"), 0.9f);
        ui->idle();
        ui->written.clear();
        const auto [x, y] = centre("carpet");
        ui->click(x, y);
        ui->click(x, y);
        ASSERT_TRUE(ui->settle(1));
        ui->idleFor(0.05);
        ASSERT_EQ(ui->written.size(), 1u);
        EXPECT_EQ(lastWrite().port, kit().port("carpet"));
        EXPECT_EQ(lastWrite().value, 0.5f);
    }
    // The LAMP's stepper: its right arrow steps forward however quickly it
    // is clicked, its left back; a double-click on its name, the default.
    {
        ui->written.clear();
        const Rect& box = kit().place("lamp").body;
        const int y = view.y(box.centerY());
        const int right = view.x(box.right() - 8.0);
        const int left = view.x(box.x + 8.0);
        for (int i = 0; i < 3; ++i) ui->click(right, y);
        ASSERT_TRUE(ui->settle(3));
        ui->click(left, y);
        ASSERT_TRUE(ui->settle(4));
        ui->click(view.x(box.centerX()), y);
        ui->click(view.x(box.centerX()), y);
        ASSERT_TRUE(ui->settle(5));
        ui->idleFor(0.05);
        std::vector<float> values;
        for (const auto& write : ui->written) {
            EXPECT_EQ(write.port, kit().port("lamp"));
            values.push_back(write.value);
        }
        EXPECT_EQ(values, (std::vector<float>{1, 2, 3, 2, 0}));
    }
    // A RUB stepper goes round its two choices; the wheel steps a FILE.
    {
        ui->written.clear();
        const Rect& rub = kit().place("clap_rub").body;  // LAMP by default
        ui->click(view.x(rub.x + 4.0), view.y(rub.centerY()));
        ASSERT_TRUE(ui->settle(1));
        EXPECT_EQ(lastWrite().port, kit().port("clap_rub"));
        EXPECT_EQ(lastWrite().value, 0.0f);
        ui->idleFor(0.45);  // no double-click with what follows
        ui->click(view.x(rub.x + 4.0), view.y(rub.centerY()));
        ASSERT_TRUE(ui->settle(2));
        EXPECT_EQ(lastWrite().value, 1.0f);
    }
    EXPECT_EQ(ui->badWrites, 0);
}

// ------------------------------------------------------- host changes ----

TEST_F(Lv2Ui, HostChangesShowAfterOneIdleAndGoBackExactly) {
    auto ui = open();
    const View view(1180, 720);
    struct Case {
        std::string symbol;
        float value;
        Rect area;
    };
    const Rect status{kit().face.display.x + 270.0 * kit().face.displayZoom,
                      kit().face.display.y + 226.0 * kit().face.displayZoom, 190.0 * kit().face.displayZoom,
                      28.0 * kit().face.displayZoom};
    const std::vector<Case> cases = {
        {"sd_m_tune", 0.9f, kit().place("sd_m_tune").cell},
        {"cym_pan", 0.1f, kit().place("cym_pan").cell},
        {"wishes", 0.2f, kit().place("wishes").cell},
        {"lamp", 6.0f, status},  // OVERDRIVE in the display's status line
    };
    for (const Case& c : cases) {
        const PixelRect region = pixels(view, c.area);
        const Image before = part(settledShot(*ui), region);
        const float original = kit().ports[kit().control(c.symbol)].defaultValue();
        ui->portEvent(kit().port(c.symbol), c.value);
        ui->idle();  // one tick, then no more
        EXPECT_TRUE(uitest::waitFor([&] { return part(ui->screenshot(), region).pixels != before.pixels; }, nullptr, 1.0))
            << c.symbol;
        ui->portEvent(kit().port(c.symbol), original);
        ui->idle();
        EXPECT_TRUE(uitest::waitFor([&] { return part(ui->screenshot(), region).pixels == before.pixels; }, nullptr, 1.0))
            << c.symbol << " does not look as it did at " << original;
    }
    EXPECT_TRUE(ui->written.empty());  // a host's change is not written back
}

// The smoke reaches 30 units right of its base with SMOKE at 0 and 120
// with SMOKE and SPELL full: between 50 and 110 units it shows only then.
TEST_F(Lv2Ui, SmokeFollowsSmokeAndSpell) {
    auto ui = open();
    const View view(1180, 720);
    const std::uint32_t ground = kit().theme.colors[0];
    const PixelRect far{view.displayX(52.0 + 50.0), view.displayY(FaceLayout::kDisplayHeight - 100.0),
                        view.displayX(52.0 + 110.0), view.displayY(FaceLayout::kDisplayHeight - 70.0)};
    const auto smokeSeen = [&](float smoke, float spell) {
        ui->portEvent(kit().port("smoke"), smoke);
        ui->portEvent(kit().port("spell"), spell);
        int most = 0;
        for (int frame = 0; frame < 4; ++frame) {
            ui->idleFor(0.05);
            most = std::max(most, inked(settledShot(*ui), far, ground, 25));
        }
        return most;
    };
    EXPECT_EQ(smokeSeen(0.0f, 1.0f), 0);
    EXPECT_GT(smokeSeen(1.0f, 1.0f), 20);
    EXPECT_EQ(smokeSeen(0.0f, 0.0f), 0);
}

// ---------------------------------------------- hits from the instrument ----

TEST_F(Lv2Ui, HitsFromThePlayingInstrumentLightTheirDrumsStripAndFade) {
    lv2test::Instance instrument(world, 48000);
    instrument.keepNotifyEvents = true;
    const auto play = [&](std::vector<lv2test::Event> events, uitest::UiInstance* ui) {
        instrument.runBlock(512, events);
        if (ui != nullptr)
            for (const auto& event : instrument.notifyEvents) ui->atomEvent(kNotifyPort, event);
        instrument.notifyEvents.clear();
    };
    // Playing before the window opens, and while it does.
    for (int i = 0; i < 8; ++i) play({lv2test::atFrame(10, 38)}, nullptr);
    auto ui = std::make_unique<uitest::UiInstance>(*library, display.get(), instrument.map());
    play({lv2test::atFrame(0, 38)}, ui.get());
    ui->idleFor(0.6);

    const View view(1180, 720);
    const int kick = kit().engine->drumForNote(36);
    const int snare = kit().engine->drumForNote(38);
    const PixelRect kickHeader = pixels(view, kit().face.sections[static_cast<std::size_t>(kick) + 1].header);
    const PixelRect snareHeader = pixels(view, kit().face.sections[static_cast<std::size_t>(snare) + 1].header);
    const Image kickDark = part(settledShot(*ui), kickHeader);
    const Image snareDark = part(settledShot(*ui), snareHeader);

    play({lv2test::atFrame(100, 36, 127)}, ui.get());
    ui->idle();
    const Image lit = settledShot(*ui);
    const std::uint32_t dark = kit().theme.colors[4];
    EXPECT_GT(inked(part(lit, kickHeader), {0, 0, kickDark.width, kickDark.height}, dark, 60),
              kickDark.width * kickDark.height / 3)
        << "the kick's header lights up";
    EXPECT_EQ(part(lit, snareHeader).pixels, snareDark.pixels) << "the snare's stays dark";

    const bool faded = uitest::waitFor([&] { return part(ui->screenshot(), kickHeader).pixels == kickDark.pixels; },
                                       [&] {
                                           play({}, ui.get());
                                           ui->idle();
                                       });
    EXPECT_TRUE(faded) << "the kick's header goes dark again";
}

// ------------------------------------------------------- sample files ----
// The UI asks the instrument for its files, shows what it says, and steps
// a voice through the bundle's samples by sending it patch:Set messages,
// all through the instrument itself as a host carries them.

class Lv2UiFiles : public Lv2Ui {
protected:
    void SetUp() override {
        Lv2Ui::SetUp();
        if (IsSkipped()) return;
        connectInstrument();
        samples = library->bundlePath + "samples/";
    }

    Image fileBox(uitest::UiInstance& ui, int voice) {
        return part(settledShot(ui), pixels(View(1180, 720), kit().face.files[static_cast<std::size_t>(voice)].body));
    }
    // Pixels inked in the box's name area, above its ground.
    int nameInk(uitest::UiInstance& ui, int voice) {
        const Rect& box = kit().face.files[static_cast<std::size_t>(voice)].body;
        return inked(settledShot(ui), pixels(View(1180, 720), nameArea(box)), kit().theme.colors[4]);
    }
    void clickFile(uitest::UiInstance& ui, int voice, double where) {  // 0 left end … 1 right end
        const Rect& box = kit().face.files[static_cast<std::size_t>(voice)].body;
        const View view(1180, 720);
        ui.click(view.x(box.x + 4.0 + where * (box.w - 8.0)), view.y(box.centerY()));
    }
    std::optional<uitest::FilePatch> awaitPatch(uitest::UiInstance& ui) {
        if (!ui.settleSent(1)) return std::nullopt;
        return uitest::readFilePatch(ui.sent.front(), instrument->map());
    }

    std::string samples;  // the bundle's, as the host names them
};

TEST_F(Lv2UiFiles, AreAskedForShownAndSteppedThroughTheInstrument) {
    instrument->setSampleFile(0, samples + "crash.wav");  // SAMPLE 1 plays the crash
    instrument->runBlock(256, {});
    instrument->notifyEvents.clear();

    auto ui = open({}, instrument->map());
    ASSERT_EQ(ui->sent.size(), 1u);
    const auto ask = uitest::readFilePatch(ui->sent.front(), instrument->map());
    ASSERT_TRUE(ask.has_value());
    EXPECT_TRUE(ask->get);
    EXPECT_EQ(ask->voice, -1) << "every file";
    // Until the instrument answers, no box names a file: which one plays
    // only the instrument knows (a restored session's, say).
    for (const int voice : {0, 1}) EXPECT_EQ(nameInk(*ui, voice), 0) << "SAMPLE " << voice + 1;

    carry(*ui);
    const Image crash[2] = {fileBox(*ui, 0), fileBox(*ui, 1)};  // both play the crash
    for (const int voice : {0, 1}) EXPECT_GT(nameInk(*ui, voice), 6) << "SAMPLE " << voice + 1;

    // Its right arrow: the next of the bundle's files, round to the ride.
    // The box names it once the instrument says it plays it, not before.
    clickFile(*ui, 0, 1.0);
    const auto next = awaitPatch(*ui);
    ASSERT_TRUE(next.has_value());
    EXPECT_FALSE(next->get);
    EXPECT_EQ(next->voice, 0);
    EXPECT_EQ(next->path, samples + "ride.wav");
    ui->idleFor(0.05);
    EXPECT_EQ(fileBox(*ui, 0).pixels, crash[0].pixels) << "named before it plays";
    carry(*ui);
    ASSERT_FALSE(instrument->announced[0].empty());
    EXPECT_EQ(instrument->announced[0].back(), samples + "ride.wav");
    EXPECT_TRUE(uitest::waitFor([&] { return fileBox(*ui, 0).pixels != crash[0].pixels; }, nullptr, 1.0));
    // And back, by the left arrow.
    clickFile(*ui, 0, 0.0);
    const auto back = awaitPatch(*ui);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->path, samples + "crash.wav");
    carry(*ui);
    EXPECT_TRUE(uitest::waitFor([&] { return fileBox(*ui, 0).pixels == crash[0].pixels; }, nullptr, 1.0));

    // A file from elsewhere shows by its own name; a double-click on it,
    // where the host has no file dialog, goes back to the voice's own file.
    instrument->setSampleFile(1, "/nowhere/My Loop.flac");
    carry(*ui);
    EXPECT_TRUE(uitest::waitFor([&] { return fileBox(*ui, 1).pixels != crash[1].pixels; }, nullptr, 1.0));
    ui->idleFor(0.45);
    clickFile(*ui, 1, 0.5);
    clickFile(*ui, 1, 0.5);
    const auto own = awaitPatch(*ui);
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->voice, 1);
    EXPECT_EQ(own->path, samples + "crash.wav");
    carry(*ui);
    EXPECT_TRUE(uitest::waitFor([&] { return fileBox(*ui, 1).pixels == crash[1].pixels; }, nullptr, 1.0));
    EXPECT_EQ(ui->badWrites, 0);
    EXPECT_TRUE(ui->written.empty());
}

// An environment variable set for a test, and put back as it was.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// After the bundle's samples the list offers the sound files of the user's
// folder ($XDG_DATA_HOME/korravellin/samples), read again at every step: a
// file put there while the window is open comes in its place in the list
// at once, and a name that sorts before every other still comes after the
// bundle's samples, whose places never move. The instrument then plays the
// file chosen.
TEST_F(Lv2UiFiles, OfferTheUsersFolderAfterTheBundlesSamplesAsItIsAtEachStep) {
    testsupport::TempDir data;
    const ScopedVariable dataHome("XDG_DATA_HOME", data.str());
    const fs::path folder = data.path() / "korravellin" / "samples";
    fs::create_directories(folder / "loops.wav");  // a folder, not a sound
    lv2test::writeSoundFile(folder / "kick.FLAC", lv2test::toneValues(660.0, 1.0), 48000,
                            SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    lv2test::writeTone(folder / "._kick.wav", 300.0, 0.1);  // another system's notes, hidden
    data.touch("korravellin/samples/notes.txt", "not a sound");

    auto ui = open({}, instrument->map());
    carry(*ui);  // SAMPLE 1 plays the ride, the first of the bundle's
    // Put there while the window is open; sorts before every other name.
    lv2test::writeTone(folder / "Aaa.wav", 440.0, 1.0);

    // The right arrow all round the list, and SAMPLE 1 hit on the user's files.
    const std::string user = folder.string() + "/";
    const std::pair<std::string, double> list[] = {
        {samples + "crash.wav", 0.0}, {user + "Aaa.wav", 440.0}, {user + "kick.FLAC", 660.0}, {samples + "ride.wav", 0.0}};
    for (const auto& [path, hertz] : list) {
        const Image before = fileBox(*ui, 0);
        clickFile(*ui, 0, 1.0);
        const auto chosen = awaitPatch(*ui);
        ASSERT_TRUE(chosen.has_value()) << "after " << instrument->announced[0].back();
        ASSERT_EQ(chosen->path, path);
        carry(*ui);
        EXPECT_EQ(instrument->announced[0].back(), path);
        EXPECT_TRUE(uitest::waitFor([&] { return fileBox(*ui, 0).pixels != before.pixels; }, nullptr, 1.0)) << path;
        if (hertz == 0.0) continue;
        instrument->left.clear();
        instrument->runBlock(256, {lv2test::atFrame(0, 34, 127)});  // SAMPLE 1
        for (int block = 0; block < 40; ++block) instrument->runBlock(256, {});
        EXPECT_NEAR(lv2test::toneFrequency(instrument->left, 1000, 10000, 48000.0), hertz, 2.0) << path;
    }
    // From a file in neither folder, an arrow starts the list afresh: the
    // right one at its first file, the bundle's; the left one at its last,
    // the user's.
    for (const auto& [where, first] : {std::pair{1.0, samples + "ride.wav"}, std::pair{0.0, user + "kick.FLAC"}}) {
        instrument->setSampleFile(0, "/elsewhere/snare.wav");
        carry(*ui);
        clickFile(*ui, 0, where);
        const auto chosen = awaitPatch(*ui);
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(chosen->path, first);
        carry(*ui);
    }
    EXPECT_TRUE(ui->written.empty());
}

// Where the host can show a file dialog, a double-click on a file's name
// asks it to, and sends nothing itself.
TEST_F(Lv2UiFiles, ADoubleClickOnTheNameAsksTheHostsFileDialog) {
    auto ui = open({0.0f, true}, instrument->map());
    ui->sent.clear();
    clickFile(*ui, 1, 0.5);
    clickFile(*ui, 1, 0.5);
    ASSERT_TRUE(uitest::waitFor([&] { return !ui->requested.empty(); }, [&] { ui->idle(); }));
    ui->idleFor(0.05);
    EXPECT_EQ(ui->requested, std::vector<LV2_URID>{instrument->map()->map(instrument->map()->handle,
                                                                          lv2test::kSampleFileUris[1])});
    EXPECT_TRUE(ui->sent.empty());
}

// --------------------------------------------------- scales and sizes ----

TEST_F(Lv2Ui, TheHostsScaleFactorAndSizesScaleTheWholeFace) {
    {
        auto ui = open({2.0f, false, 2400, 1500});
        EXPECT_EQ(ui->widgetSize(), std::make_pair(2360, 1440));
        ASSERT_FALSE(ui->requestedSizes.empty());
        EXPECT_EQ(ui->requestedSizes.front(), std::make_pair(2360, 1440));
        expectDisplayAt(settledShot(*ui), View(2360, 1440), "at 2x");
    }
    auto ui = open();
    // The host resizes the window, wider than the face: it is centred.
    XResizeWindow(display.get(), ui->widget, 1400, 720);
    XSync(display.get(), False);
    ui->idleFor(0.1);
    EXPECT_EQ(ui->widgetSize(), std::make_pair(1400, 720));
    expectDisplayAt(settledShot(*ui), View(1400, 720), "1400 x 720");
    // Or asks the UI through its resize interface: smaller, the face shrinks.
    const auto* resize = static_cast<const LV2UI_Resize*>(library->descriptor->extension_data(LV2_UI__resize));
    ASSERT_NE(resize, nullptr);
    EXPECT_EQ(resize->ui_resize(ui->handle(), 900, 560), 0);
    ui->idleFor(0.1);
    EXPECT_EQ(ui->widgetSize(), std::make_pair(900, 560));
    expectDisplayAt(settledShot(*ui), View(900, 560), "900 x 560");

    // A knob under the pointer where the shrunk face has it.
    const View small(900, 560);
    const Rect& body = kit().place("oh_decay").body;
    ui->written.clear();
    ui->moveTo(small.x(body.centerX()), small.y(body.centerY()));
    ui->button(4, true);
    ui->button(4, false);
    ASSERT_TRUE(ui->settle(1));
    EXPECT_EQ(ui->written.back().port, kit().port("oh_decay"));
}

// ---------------------------------------------------------- lifecycle ----

TEST_F(Lv2Ui, OpeningAndClosingLeavesNothingBehind) {
    const int clients = display.clients();
    const int windows = display.rootChildren();
    ASSERT_GT(clients, 0);
    for (int round = 0; round < 6; ++round) {
        auto ui = open();
        ui->click(200, 600);
        ui->idleFor(0.02);
    }
    {
        // Several at once; one host tears its window down first.
        std::vector<std::unique_ptr<uitest::UiInstance>> uis;
        for (int i = 0; i < 3; ++i) uis.push_back(open());
        for (int tick = 0; tick < 5; ++tick)
            for (auto& ui : uis) ui->idle();
        uis[1]->destroyParent();
        for (auto& ui : uis) ui->idle();
        uis.clear();
    }
    EXPECT_TRUE(uitest::waitFor([&] { return display.clients() == clients; }, nullptr))
        << display.clients() << " X clients, " << clients << " before";
    EXPECT_EQ(display.rootChildren(), windows);
}

}  // namespace
