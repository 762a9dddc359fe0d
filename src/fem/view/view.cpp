/*
 * Draws a model or a solution into an Image and works out the zoom, colours and legend that go
 * with it. A picture starts from a box in model units, the caller's or the natural one;
 * Transform::fit maps it to pixels, and the geometry then goes through that mapping. For a
 * solution, SideTurns first supplies the rotation of the parts on either side of an air gap. Zoom
 * boxes and plot settings live in the session's ViewState, whose solution part state() resets when
 * the solution changes.
 */
#include "fem/view/view.hpp"

#include <numbers>
#include <algorithm>
#include <cmath>
#include <limits>

#include "fem/airgap/gap_store.hpp"
#include "fem/geom/geometry.hpp"
#include "fem/model/document.hpp"
#include "fem/post/solution.hpp"
#include "fem/session.hpp"
#include "fem/text/number_text.hpp"

namespace fem::view {

namespace {
constexpr Rgb kLine{0, 0, 0};
constexpr Rgb kBoundary{0, 90, 220};
constexpr Rgb kNode{200, 0, 0};
constexpr Rgb kLabel{0, 140, 0};
constexpr int kMargin = 8;

// Bounding box grown point by point. It starts inverted, with infinite limits, so the first point
// sets all four; the initialisers reuse x0, which must stay declared first.
struct Extent {
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    void add(double x, double y) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    Box box() const {
        if (!(x1 >= x0)) return {-1, -1, 1, 1};
        Box b{x0, y0, x1, y1};
        // A single point has no size, so it gets one unit on every side: (3, 4) becomes (2, 3) to
        // (4, 5). A horizontal or vertical extent keeps its zero side, which Transform::fit copes
        // with.
        if (b.x1 - b.x0 < 1e-9 && b.y1 - b.y0 < 1e-9) b = {x0 - 1, y0 - 1, x1 + 1, y1 + 1};
        return b;
    }
};

// Points along an arc close enough that the chords stay within a pixel or so.
std::vector<geom::Point> arc_polyline(geom::Point p0, geom::Point p1, double angle_deg) {
    geom::ArcShape a = geom::arc_shape(p0, p1, angle_deg);
    // One chord per degree of sweep, at least four: 45.5 degrees gives 46 chords and 47 points.
    int n = std::max(4, int(std::ceil(a.sweep / (std::numbers::pi / 180))));
    std::vector<geom::Point> pts;
    pts.reserve(n + 1);
    for (int k = 0; k <= n; ++k) pts.push_back(geom::arc_point(a, double(k) / n));
    return pts;
}
}  // namespace

Box Box::zoomed(double f) const {
    double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, hw = (x1 - x0) / (2 * f), hh = (y1 - y0) / (2 * f);
    return {cx - hw, cy - hh, cx + hw, cy + hh};
}

Transform Transform::fit(const Box& b, int x0, int y0, int w, int h, int margin) {
    // The lower limits keep the divisors above zero for a flat box and the plot area at one pixel
    // or more when the margins use up the picture.
    double bw = std::max(b.x1 - b.x0, 1e-12), bh = std::max(b.y1 - b.y0, 1e-12);
    double aw = std::max(1, w - 2 * margin), ah = std::max(1, h - 2 * margin);
    Transform t;
    t.scale = std::min(aw / bw, ah / bh);
    double cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
    t.ox = x0 + w / 2.0 - cx * t.scale;
    // Plus here, since pixel rows count downwards while model y grows upwards.
    t.oy = y0 + h / 2.0 + cy * t.scale;
    return t;
}

ViewState& state(Session& s) {
    if (!s.view_state) s.view_state = std::make_shared<ViewState>();
    ViewState& v = *s.view_state;
    // Settings belong to one solution, told apart by its address. The pre-processor box is left
    // alone.
    if (v.post_of != s.post_or_null()) {
        v.post_of = s.post_or_null();
        v.post.reset();
        v.density = DensityPlot{};
    }
    return v;
}

Rgb band_colour(int band, bool grey) {
    band = std::clamp(band, 0, kBands - 1);
    double t = double(band) / (kBands - 1);
    if (grey) {
        auto g = std::uint8_t(std::lround(235 - 215 * t));
        return {g, g, g};
    }
    // Hue from blue (low) through cyan, green and yellow to red (high); never white,
    // so the bottom band stays apart from the background.
    double hue = 240 * (1 - t), c = 1, hp = hue / 60, x = c * (1 - std::abs(std::fmod(hp, 2) - 1));
    // hp runs from 4 at band 0 to 0 at the top band, and x is the partial second channel. Band 0
    // gives (0, 0, 1) and so (40, 40, 255); band 19 gives (1, 0, 0) and so (255, 40, 40).
    double r = 0, g = 0, b = 0;
    if (hp < 1) r = c, g = x;
    else if (hp < 2) r = x, g = c;
    else if (hp < 3) g = c, b = x;
    else if (hp < 4) g = x, b = c;
    else r = x, b = c;
    auto q = [](double v) { return std::uint8_t(std::lround(40 + 215 * v)); };
    return {q(r), q(g), q(b)};
}

int band_of(double v, double lower, double upper) {
    // The negated tests also place NaN, in band 0. On 0 to 2, 0.55 gives 5.5 and so band 5; the
    // clamp catches a value just under upper that rounds up to kBands.
    if (!(v > lower)) return 0;
    if (!(v < upper)) return kBands - 1;
    return std::clamp(int((v - lower) / (upper - lower) * kBands), 0, kBands - 1);
}

std::string legend_label(double v) {
    // Zero is tested on its own because it would otherwise fail the 1e-3 limit. 1.5 reads "1.500"
    // and 12000 reads "1.200e+04".
    if (v == 0 || (std::abs(v) >= 1e-3 && std::abs(v) < 1e4)) return text::fixed(v, 3);
    return text::scientific(v, 3);
}

SideTurns::SideTurns(const post::Solution& sol) {
    auto it = sol.extra.find(airgap::kSectionTag);
    if (it == sol.extra.end()) return;
    std::vector<airgap::StoredBand> bands;
    try {
        bands = airgap::decode_bands(it->second);
    } catch (const std::exception&) {
        return;  // the gap commands report a damaged section; the picture stays unturned
    }
    constexpr double kDeg = std::numbers::pi / 180;
    for (const auto& b : bands) {
        if (b.inner_deg == 0 && b.outer_deg == 0) continue;
        // Stored radii divided by unitToMetre give drawing units: 0.049 and 0.051 with 0.001 give
        // a mid radius of 50. Whole turns drop out in the fmod, so 365 degrees counts as 5.
        double mid = 0.5 * (b.r_inner + b.r_outer) / sol.unitToMetre;
        bands_.push_back({mid, std::fmod(b.inner_deg, 360.0) * kDeg, std::fmod(b.outer_deg, 360.0) * kDeg});
    }
}

double SideTurns::angle_at(double r) const {
    // Nested bands: the first band that turns the point's side decides.
    for (const auto& b : bands_) {
        double a = r < b.mid ? b.inner : b.outer;
        // Zero means this band leaves the side where it is, so a later band may still turn it.
        if (a != 0) return a;
    }
    return 0;
}

void SideTurns::to_shown(double& x, double& y) const {
    double a = angle_at(std::hypot(x, y));
    if (a == 0) return;
    double c = std::cos(a), s = std::sin(a), nx = c * x - s * y;
    y = s * x + c * y;
    x = nx;
}

void SideTurns::to_drawn(double& x, double& y) const {
    double a = angle_at(std::hypot(x, y));  // a turn keeps the radius
    if (a == 0) return;
    double c = std::cos(a), s = std::sin(a), nx = c * x + s * y;
    y = -s * x + c * y;
    x = nx;
}

Box natural_box(const model::Document& d) {
    Extent e;
    for (const auto& n : d.nodes) e.add(n.x, n.y);
    for (const auto& l : d.labels) e.add(l.x, l.y);
    // An arc can bulge past its end nodes, so points along it are added too.
    for (const auto& a : d.arcs)
        for (const auto& p : arc_polyline(d.nodes[a.n0].p(), d.nodes[a.n1].p(), a.angle_deg)) e.add(p.x, p.y);
    return e.box();
}

Box natural_box(const post::Solution& sol) {
    Extent e;
    SideTurns turns(sol);
    auto add = [&](double x, double y) {
        // Points are added where they are shown, not where they are stored; otherwise a turned
        // side could fall outside the picture.
        turns.to_shown(x, y);
        e.add(x, y);
    };
    for (const auto& n : sol.nodes) add(n.x, n.y);
    for (const auto& seg : sol.outline) add(seg[0].x, seg[0].y), add(seg[1].x, seg[1].y);
    return e.box();
}

Transform model_transform(const Box& box, int w, int h) { return Transform::fit(box, 0, 0, w, h, kMargin); }

Image render_model(const model::Document& d, const Box& box0, int w, int h) {
    Box box = box0.empty() ? natural_box(d) : box0;
    Image img(w, h, kBackground);
    Transform t = model_transform(box, w, h);
    for (const auto& s : d.segments) {
        const auto &a = d.nodes[s.n0], &b = d.nodes[s.n1];
        img.line(t.px(a.x), t.py(a.y), t.px(b.x), t.py(b.y), s.boundary.empty() ? kLine : kBoundary);
    }
    for (const auto& arc : d.arcs) {
        auto pts = arc_polyline(d.nodes[arc.n0].p(), d.nodes[arc.n1].p(), arc.angle_deg);
        Rgb c = arc.boundary.empty() ? kLine : kBoundary;
        for (std::size_t k = 1; k < pts.size(); ++k)
            img.line(t.px(pts[k - 1].x), t.py(pts[k - 1].y), t.px(pts[k].x), t.py(pts[k].y), c);
    }
    for (const auto& n : d.nodes) {
        int x = int(std::floor(t.px(n.x))), y = int(std::floor(t.py(n.y)));
        img.fill_rect(x - 1, y - 1, x + 2, y + 2, kNode);
    }
    for (const auto& l : d.labels) {
        double x = t.px(l.x), y = t.py(l.y);
        img.line(x - 3, y, x + 3, y, kLabel);
        img.line(x, y - 3, x, y + 3, kLabel);
    }
    return img;
}

bool known_plot_type(const std::string& type) {
    for (const char* k : {"mag", "bmag", "real", "breal", "imag", "bimag", "jmag", "jreal", "jimag"})
        if (type == k) return true;
    return false;
}

double plotted_value(const post::Solution& sol, int e, const std::string& type) {
    // A magnetostatic solution has no imaginary part.
    if (type == "imag" || type == "bimag" || type == "jimag") return 0;
    if (type == "jmag" || type == "jreal") {
        int r = sol.elemRegion[e];
        // Elements with no valid region show zero; the factor turns A/m² into A/mm², so 2e6
        // becomes 2.
        return r >= 0 && r < int(sol.regions.size()) ? std::abs(sol.regions[r].jz) * 1e-6 : 0;
    }
    return std::hypot(sol.bx[e], sol.by[e]);
}

Transform solution_transform(const post::Solution& sol, const Box& box0, const DensityPlot& dp, int w, int h) {
    Box box = box0.empty() ? natural_box(sol) : box0;
    // The strip is given up when the picture is too narrow: 300 pixels leave no legend, 301 leave
    // 151 for the plot. render_solution repeats this test and the two must agree.
    int plotW = dp.shown && dp.legend && w > 2 * kLegendWidth ? w - kLegendWidth : w;
    return Transform::fit(box, 0, 0, plotW, h, kMargin);
}

Image render_solution(const post::Solution& sol, const Box& box, const DensityPlot& dp, int w, int h) {
    Image img(w, h, kBackground);
    Transform t = solution_transform(sol, box, dp, w, h);
    const SideTurns turns(sol);
    // A whole element (or outline piece) turns with the side its centre lies on, so a side
    // stays in one piece even where its border nodes sit a little off the band circle.
    auto turned = [&](const mesh::Vec2& centre, std::initializer_list<const mesh::Vec2*> pts, double* out) {
        double ang = turns.any() ? turns.angle_at(std::hypot(centre.x, centre.y)) : 0;
        double cs = std::cos(ang), sn = std::sin(ang);
        for (const auto* p : pts) {
            *out++ = t.px(cs * p->x - sn * p->y);
            *out++ = t.py(sn * p->x + cs * p->y);
        }
    };
    if (dp.shown) {
        double v[6];
        for (std::size_t e = 0; e < sol.tris.size(); ++e) {
            const auto& tri = sol.tris[e];
            const auto &a = sol.nodes[tri[0]], &b = sol.nodes[tri[1]], &c = sol.nodes[tri[2]];
            Rgb col = band_colour(band_of(plotted_value(sol, int(e), dp.type), dp.lower, dp.upper), dp.grey);
            turned({(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3}, {&a, &b, &c}, v);
            img.fill_triangle(v[0], v[1], v[2], v[3], v[4], v[5], col);
        }
    }
    // Drawn after the triangles so they do not cover it, and drawn even when the density plot is
    // hidden.
    for (const auto& seg : sol.outline) {
        double v[4];
        turned({(seg[0].x + seg[1].x) / 2, (seg[0].y + seg[1].y) / 2}, {&seg[0], &seg[1]}, v);
        img.line(v[0], v[1], v[2], v[3], kLine);
    }
    if (dp.shown && dp.legend && w > 2 * kLegendWidth) {
        int x0 = w - kLegendWidth + 6;
        // A height of 240 gives 10-pixel rows; under 9 pixels the labels are left out, as the
        // glyphs alone are 7 high.
        int rowH = std::clamp((h - 40) / kBands, 2, 22);
        // Clears what a zoomed-in plot has drawn into the legend strip.
        img.fill_rect(w - kLegendWidth, 0, w, h, kBackground);
        bool isJ = dp.type.size() && dp.type[0] == 'j';
        img.text(x0, 8, isJ ? "|J|, A/mm^2" : "|B|, T", kLine);
        int y = 24;
        double step = (dp.upper - dp.lower) / kBands;
        for (int k = kBands - 1; k >= 0; --k, y += rowH) {
            img.fill_rect(x0, y, x0 + 20, y + rowH - 1, band_colour(k, dp.grey));
            if (rowH >= 9) {
                // The last edge is taken from upper itself rather than summed, so rounding cannot
                // shift it. With 0 to 2, the top row reads 1.900 : 2.000.
                double lo = dp.lower + k * step, hi = k == kBands - 1 ? dp.upper : dp.lower + (k + 1) * step;
                img.text(x0 + 26, y + (rowH - 8) / 2, legend_label(lo) + " : " + legend_label(hi), kLine);
            }
        }
    }
    return img;
}

}  // namespace fem::view
