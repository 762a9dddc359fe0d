#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "fem/post/solution.hpp"
#include "fem/session.hpp"
#include "fem/view/view.hpp"

namespace {

using fem::view::Rgb;

// Minimal reader of the bitmaps the engine writes: 24-bit, uncompressed, bottom-up.
struct Bmp {
    int w = 0, h = 0;
    std::string bytes;
    std::size_t stride = 0, offset = 0;
    static Bmp read(const std::filesystem::path& p) {
        Bmp b;
        std::ifstream in(p, std::ios::binary);
        b.bytes.assign(std::istreambuf_iterator<char>(in), {});
        auto u32 = [&](std::size_t at) {
            std::uint32_t v = 0;
            for (int k = 3; k >= 0; --k) v = v << 8 | std::uint8_t(b.bytes.at(at + k));
            return v;
        };
        EXPECT_GE(b.bytes.size(), 1000u);
        EXPECT_EQ(b.bytes.substr(0, 2), "BM");
        EXPECT_EQ(u32(2), b.bytes.size());
        EXPECT_EQ(std::uint8_t(b.bytes.at(28)), 24);  // bits per pixel
        EXPECT_EQ(u32(30), 0u);                       // no compression
        b.offset = u32(10);
        b.w = int(u32(18));
        b.h = int(u32(22));
        b.stride = (std::size_t(b.w) * 3 + 3) / 4 * 4;
        EXPECT_EQ(b.bytes.size(), b.offset + b.stride * b.h);
        return b;
    }
    Rgb at(int x, int y) const {
        std::size_t i = offset + stride * std::size_t(h - 1 - y) + 3 * std::size_t(x);
        return {std::uint8_t(bytes[i + 2]), std::uint8_t(bytes[i + 1]), std::uint8_t(bytes[i])};
    }
};

std::string run(fem::Session& s, const std::string& cmd) {
    std::string r = s.execute(cmd);
    EXPECT_FALSE(!r.empty() && r[0] == 'e') << cmd << " -> " << r;
    return r;
}

std::string num(double v) {
    std::ostringstream o;
    o.precision(17);
    o << v;
    return o.str();
}

void circle(fem::Session& s, double r, const char* boundary = nullptr) {
    run(s, "mi_addarc(" + num(r) + ",0," + num(-r) + ",0,180,1)");
    run(s, "mi_addarc(" + num(-r) + ",0," + num(r) + ",0,180,1)");
    if (!boundary) return;
    run(s, "mi_clearselected()");
    run(s, "mi_selectarcsegment(0," + num(r) + ")");
    run(s, "mi_selectarcsegment(0," + num(-r) + ")");
    run(s, std::string("mi_setarcsegmentprop(1,\"") + boundary + "\",0,0)");
    run(s, "mi_clearselected()");
}

void label(fem::Session& s, double x, double y, const std::string& props) {
    run(s, "mi_addblocklabel(" + num(x) + "," + num(y) + ")");
    run(s, "mi_clearselected()");
    run(s, "mi_selectlabel(" + num(x) + "," + num(y) + ")");
    run(s, "mi_setblockprop(" + props + ")");
    run(s, "mi_clearselected()");
}

class Bitmaps : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("qvl_view_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        run(s, "setcurrentdirectory(\"" + dir.string() + "\")");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Round copper wire, radius 5 mm, 20 kA, in air inside an A = 0 circle of 100 mm:
    // |B| is 0.8 T at the wire's surface and falls as 1/r outside.
    void solvedWire() {
        run(s, "newdocument(0)");
        run(s, "mi_probdef(0,\"millimeters\",\"planar\",1e-08,50,30)");
        run(s, "mi_addmaterial(\"Air\",1,1,0,0,0,0,0,1,0,0,0,0,0)");
        run(s, "mi_addmaterial(\"Cu\",1,1,0,0,58,0,0,1,3,0,0,0,0)");
        run(s, "mi_addcircprop(\"Coil\",20000,1)");
        run(s, "mi_addboundprop(\"AirBound\",0,0,0,0,0,0,0,0,0,0,0)");
        circle(s, 100, "AirBound");
        circle(s, 5);
        label(s, 0, 0, "\"Cu\",0,0.5,\"Coil\",0,11,1");
        label(s, 60, 0, "\"Air\",0,3,\"\",0,0,0");
        run(s, "mi_saveas(\"wire.fem\")");
        run(s, "mi_analyze(1)");
        run(s, "mi_loadsolution()");
    }

    // Pixel of a model point in the solution view that mo_savebitmap drew.
    std::pair<int, int> pixel(double x, double y) {
        auto& v = fem::view::state(s);
        auto t = fem::view::solution_transform(static_cast<fem::post::Solution&>(s.post()), v.post.value_or(fem::view::Box{}),
                                               v.density, s.view_width, s.view_height);
        return {int(std::floor(t.px(x))), int(std::floor(t.py(y)))};
    }

    fem::Session s;
    std::filesystem::path dir;
};

}  // namespace

TEST_F(Bitmaps, DensityPlotBandsAndLegend) {
    solvedWire();
    run(s, "main_resize(800,600)");
    run(s, "mo_zoomnatural()");
    run(s, "mo_showdensityplot(1,0,0.5,0.1,\"mag\")");
    run(s, "mo_savebitmap(\"fd.bmp\")");
    Bmp b = Bmp::read(dir / "fd.bmp");
    ASSERT_EQ(b.w, 800);
    ASSERT_EQ(b.h, 600);
    // 0.62 T at r = 6.5 mm is above the upper bound; 0.044 T at r = 90 mm below the lower.
    auto [hx, hy] = pixel(0, 6.5);
    EXPECT_EQ(b.at(hx, hy), fem::view::band_colour(fem::view::kBands - 1, false));
    auto [lx, ly] = pixel(-63, -63);
    EXPECT_EQ(b.at(lx, ly), fem::view::band_colour(0, false));
    // 0.2 T at r = 20 mm sits inside the range: band floor((0.2 - 0.1) / 0.4 * 20) = 4 or a neighbour.
    auto [mx, my] = pixel(20, 0.5);
    Rgb mid = b.at(mx, my);
    EXPECT_TRUE(mid == fem::view::band_colour(4, false) || mid == fem::view::band_colour(5, false) ||
                mid == fem::view::band_colour(3, false));

    // The legend strip: swatches from the top band down to the bottom band, and labels.
    int lx0 = b.w - fem::view::kLegendWidth;
    bool top = false, bottom = false;
    int dark = 0;
    for (int y = 0; y < b.h; ++y)
        for (int x = lx0; x < b.w; ++x) {
            Rgb c = b.at(x, y);
            top |= c == fem::view::band_colour(fem::view::kBands - 1, false);
            bottom |= c == fem::view::band_colour(0, false);
            dark += c == Rgb{0, 0, 0};
        }
    EXPECT_TRUE(top && bottom);
    EXPECT_GT(dark, 200);

    // The bounds are what the legend writes: other bounds give other legend pixels
    // but no other colours for the elements that stay outside both ranges.
    run(s, "mo_showdensityplot(1,0,0.55,0.1,\"mag\")");
    run(s, "mo_savebitmap(\"fd2.bmp\")");
    Bmp b2 = Bmp::read(dir / "fd2.bmp");
    int legendDiff = 0;
    for (int y = 0; y < b.h; ++y)
        for (int x = lx0; x < b.w; ++x) legendDiff += !(b.at(x, y) == b2.at(x, y));
    EXPECT_GT(legendDiff, 50);
    EXPECT_EQ(b2.at(lx, ly), b.at(lx, ly));
    EXPECT_EQ(fem::view::legend_label(0.55), "0.550");

    // Without the legend the strip shows the plot; grey scale uses the grey bands.
    run(s, "mo_showdensityplot(0,1,0.5,0.1,\"mag\")");
    run(s, "mo_savebitmap(\"grey.bmp\")");
    Bmp g = Bmp::read(dir / "grey.bmp");
    auto [gx, gy] = pixel(0, 6.5);
    EXPECT_EQ(g.at(gx, gy), fem::view::band_colour(fem::view::kBands - 1, true));
    EXPECT_NE(fem::view::band_colour(0, true), fem::view::kBackground);
}

TEST_F(Bitmaps, SizeFollowsResizeAndPixelsAreDeterministic) {
    solvedWire();
    // No main_resize yet: the default view size.
    run(s, "mo_showdensityplot(1,0,2,0,\"mag\")");
    run(s, "mo_savebitmap(\"a.bmp\")");
    Bmp a = Bmp::read(dir / "a.bmp");
    EXPECT_EQ(a.w, 800);
    EXPECT_EQ(a.h, 600);
    run(s, "mo_savebitmap(\"b.bmp\")");
    EXPECT_EQ(Bmp::read(dir / "b.bmp").bytes, a.bytes);

    run(s, "main_resize(321,203)");  // odd width: padded rows
    run(s, "mo_savebitmap(\"c.bmp\")");
    Bmp c = Bmp::read(dir / "c.bmp");
    EXPECT_EQ(c.w, 321);
    EXPECT_EQ(c.h, 203);

    // A fresh session on the stored solution draws the same picture.
    fem::Session fresh;
    run(fresh, "setcurrentdirectory(\"" + dir.string() + "\")");
    run(fresh, "open(\"wire.ans\")");
    run(fresh, "mo_showdensityplot(1,0,2,0,\"mag\")");
    run(fresh, "mo_zoomnatural()");
    run(fresh, "mo_savebitmap(\"d.bmp\")");
    EXPECT_EQ(Bmp::read(dir / "d.bmp").bytes, a.bytes);
}

TEST_F(Bitmaps, ZoomNaturalShowsTheWholeDrawing) {
    run(s, "newdocument(0)");
    // A wide plate with a half-disc on top, labels and a boundary segment.
    run(s, "mi_drawline(-50,0,50,0)");
    run(s, "mi_drawline(50,0,50,-10)");
    run(s, "mi_drawline(50,-10,-50,-10)");
    run(s, "mi_drawline(-50,-10,-50,0)");
    run(s, "mi_drawarc(20,0,-20,0,180,2)");
    run(s, "mi_addblocklabel(0,-5)");
    run(s, "mi_addblocklabel(0,10)");
    run(s, "mi_zoom(-5,-5,5,5)");
    run(s, "mi_savebitmap(\"zoomed.bmp\")");
    run(s, "mi_zoomnatural()");
    run(s, "mi_savebitmap(\"natural.bmp\")");

    auto bbox = [](const Bmp& b, int& x0, int& y0, int& x1, int& y1) {
        x0 = b.w, y0 = b.h, x1 = -1, y1 = -1;
        for (int y = 0; y < b.h; ++y)
            for (int x = 0; x < b.w; ++x)
                if (!(b.at(x, y) == fem::view::kBackground))
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    };
    int x0, y0, x1, y1;
    Bmp n = Bmp::read(dir / "natural.bmp");
    bbox(n, x0, y0, x1, y1);
    ASSERT_GE(x1, 0);
    // Nothing cut off: background all round the drawing.
    EXPECT_GT(x0, 0);
    EXPECT_GT(y0, 0);
    EXPECT_LT(x1, n.w - 1);
    EXPECT_LT(y1, n.h - 1);
    // The drawing is 100 mm wide and 30 mm high: it fills the width up to the margins.
    const int margin = 12;
    EXPECT_LE(x0, margin);
    EXPECT_GE(x1, n.w - 1 - margin);
    // Centred vertically, about 30/100 of the usable width high.
    EXPECT_NEAR((y0 + y1) / 2.0, n.h / 2.0, 4);
    EXPECT_NEAR(double(y1 - y0) / (x1 - x0), 0.3, 0.03);

    // The zoomed view before it was cut at the borders.
    Bmp z = Bmp::read(dir / "zoomed.bmp");
    bbox(z, x0, y0, x1, y1);
    EXPECT_TRUE(x0 == 0 || x1 == z.w - 1);
}

TEST_F(Bitmaps, ErrorsLeaveTheSessionWorking) {
    // No solution loaded yet, or no document.
    for (const char* cmd : {"mo_savebitmap(\"x.bmp\")", "mo_showdensityplot(1,0,2,0,\"mag\")", "mo_zoomnatural()",
                            "mi_savebitmap(\"x.bmp\")", "mi_zoomnatural()"})
        EXPECT_EQ(s.execute(cmd).substr(0, 1), "e") << cmd;
    solvedWire();
    for (const char* cmd : {"mo_showdensityplot(1,0,2,0,\"flux\")", "mo_showdensityplot(1,0,1,1,\"mag\")",
                            "mo_showdensityplot(1,0,0,2,\"mag\")", "mo_zoom(0,0,0,5)", "mi_zoom(1,1,1,1)",
                            "mo_savebitmap(\"\")", "mo_savebitmap(\"no/such/folder/x.bmp\")",
                            "mi_savebitmap(\"no/such/folder/x.bmp\")"})
        EXPECT_EQ(s.execute(cmd).substr(0, 1), "e") << cmd;
    EXPECT_FALSE(std::filesystem::exists(dir / "x.bmp"));
    run(s, "mo_showdensityplot(1,0,2,0,\"mag\")");
    run(s, "mo_zoom(-10,-10,10,10)");
    run(s, "mo_savebitmap(\"ok.bmp\")");
    Bmp b = Bmp::read(dir / "ok.bmp");
    EXPECT_EQ(b.w, 800);
}

// A rotor side turned by the band angle is drawn turned: a magnet drawn on +x at 12..24 mm,
// inside a band ring at 30/31 mm, shows at the band angle, its outline with it, while the
// stator side (the A = 0 circle) stays; point values keep answering in the drawn frame.
TEST_F(Bitmaps, TurnedRotorIsDrawnAtItsBandAngle) {
    run(s, "newdocument(0)");
    run(s, "mi_probdef(0,\"millimeters\",\"planar\",1e-08,50,30)");
    run(s, "mi_addmaterial(\"Air\",1,1,0,0,0,0,0,1,0,0,0,0,0)");
    run(s, "mi_addmaterial(\"Magnet\",1.05,1.05,909456,0,0,0,0,1,0,0,0,0,0)");
    run(s, "mi_addboundprop(\"AirBound\",0,0,0,0,0,0,0,0,0,0,0)");
    run(s, "mi_addboundprop(\"SlidingBand\",0,0,0,0,0,0,0,0,6,0,0)");
    circle(s, 60, "AirBound");
    circle(s, 30, "SlidingBand");
    circle(s, 31, "SlidingBand");
    for (const char* seg : {"12,-4,24,-4", "24,-4,24,4", "24,4,12,4", "12,4,12,-4"})
        run(s, std::string("mi_addsegment(") + seg + ")");
    label(s, 18, 0, "\"Magnet\",0,1,\"\",0,21,0");
    label(s, -15, 0, "\"Air\",0,1.5,\"\",0,2,0");
    label(s, 30.5, 0, "\"<No Mesh>\",0,0,\"\",0,0,0");
    label(s, 45, 0, "\"Air\",0,3,\"\",0,1,0");
    run(s, "mi_saveas(\"rotor.fem\")");
    run(s, "main_resize(600,600)");
    auto near = [](const Bmp& b, std::pair<int, int> p, Rgb c) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (b.at(p.first + dx, p.second + dy) == c) return true;
        return false;
    };
    const Rgb top = fem::view::band_colour(fem::view::kBands - 1, false), bottom = fem::view::band_colour(0, false);
    double bx0 = 0, by0 = 0;
    for (double deg : {0.0, 90.0, 37.3, -200.0}) {
        SCOPED_TRACE(deg);
        run(s, "mi_modifyboundprop(\"SlidingBand\",10," + num(deg) + ")");
        run(s, "mi_analyze(1)");
        run(s, "mi_loadsolution()");
        // the same material point gives the same drawn-frame components at every angle (a
        // lone magnet's field turns with it)
        std::istringstream in(run(s, "mo_getpointvalues(18,1)").substr(1));
        double a0, bx, by;
        in >> a0 >> bx >> by;
        if (deg == 0) bx0 = bx, by0 = by;
        EXPECT_NEAR(bx, bx0, 0.01 * std::hypot(bx0, by0));
        EXPECT_NEAR(by, by0, 0.01 * std::hypot(bx0, by0));
        run(s, "mo_showdensityplot(1,0,0.3,0.1,\"mag\")");
        run(s, "mo_savebitmap(\"turned.bmp\")");
        Bmp b = Bmp::read(dir / "turned.bmp");
        const double a = deg * M_PI / 180, c = std::cos(a), sn = std::sin(a);
        auto shown = [&](double x, double y) { return pixel(c * x - sn * y, sn * x + c * y); };
        // inside the magnet (|B| well above 0.3 T) where it now is; far air where it was drawn
        EXPECT_EQ(b.at(shown(18, 0).first, shown(18, 0).second), top);
        EXPECT_EQ(b.at(shown(16, -2).first, shown(16, -2).second), top);
        if (deg != 0) {
            auto [ux, uy] = pixel(18, 0);
            EXPECT_NE(b.at(ux, uy), top);
            if (std::fabs(std::remainder(deg, 360.0)) > 60) {
                EXPECT_EQ(b.at(ux, uy), bottom);
            }
        }
        // the magnet's outer edge is outlined at its turned place
        EXPECT_TRUE(near(b, shown(24, 0), Rgb{0, 0, 0}));
        EXPECT_TRUE(near(b, shown(24, 3), Rgb{0, 0, 0}));
    }
}
