#include "core/im/bridge_saturation.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "core/im/dimensions.hpp"
#include "core/im/inputs.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/modelprep/groups.h"
#include "fem/geom/geometry.hpp"
#include "fem/solve/bh_curve.hpp"

namespace im {

namespace {

using fem::model::Point;
using namespace fem::geom;

constexpr double kDeg = std::numbers::pi / 180.0;
// Samples of the bridge's profile over one side, and the most slices a side is cut into.
constexpr int kProfileSamples = 240;
constexpr int kMaxSlices = 5;
// A slice's thickness varies by at most this factor (more when the slices would be too many).
constexpr double kSliceRatio = 1.35;

Point polar(double r, double deg) { return {r * std::cos(deg * kDeg), r * std::sin(deg * kDeg)}; }
double angle_of(Point p) { return std::atan2(p.y, p.x) / kDeg; }
Point turned(Point p, double deg) { return rotate(p, {0.0, 0.0}, deg); }
Point mirrored(Point p) { return {p.x, -p.y}; }
Point unit(Point p) { return p * (1.0 / norm(p)); }

bool has_node(const fem::model::Document& doc, Point p, double tol) {
    return std::any_of(doc.nodes.begin(), doc.nodes.end(),
                       [&](const fem::model::Node& n) { return std::hypot(n.x - p.x, n.y - p.y) <= tol; });
}

// Whether p lies on an edge of the bars' group (or is one of its nodes).
bool on_bar_edge(const fem::model::Document& doc, Point p, double tol) {
    for (const fem::model::Segment& s : doc.segments)
        if (s.group == modelprep::GROUP_MAGNET &&
            point_segment_distance(p, doc.node_point(s.n0), doc.node_point(s.n1)) <= tol)
            return true;
    for (const fem::model::Arc& a : doc.arcs) {
        if (a.group != modelprep::GROUP_MAGNET) continue;
        const Point p0 = doc.node_point(a.n0), p1 = doc.node_point(a.n1);
        // The bars' arcs are under half a turn: their points lie within a chord of an end.
        if (std::min(dist(p, p0), dist(p, p1)) > dist(p0, p1) + tol) continue;
        if (point_arc_distance(p, arc_shape(p0, p1, a.angle_deg), p0, p1) <= tol) return true;
    }
    return false;
}

bool is_iron(const fem::model::Material& m) { return m.nonlinear() || std::max(m.mu_x, m.mu_y) > 100.0; }

// A piece of bar 0's top outline on its upper side: the opening's arc about the rotor's
// centre, a straight edge, or a fillet.
struct Piece {
    enum Kind { Opening, Edge, Fillet } kind;
    Point a, b;              // ends, a nearer the axis
    Point c;                 // fillet centre
    double r = 0.0;          // opening or fillet radius
    double deg_a = 0.0, deg_b = 0.0;  // polar angles of the ends
};

// Where the ray at `deg` from the rotor's centre meets the piece (its distance from the
// centre), none when it passes by.
std::optional<double> hit(const Piece& p, double deg) {
    constexpr double kTol = 1e-12;
    const Point u = polar(1.0, deg);
    switch (p.kind) {
        case Piece::Opening:
            if (deg < p.deg_a - kTol || deg > p.deg_b + kTol) return std::nullopt;
            return p.r;
        case Piece::Edge: {
            const Point d = p.b - p.a;
            const double den = cross(u, d);
            if (std::abs(den) < 1e-300) return std::nullopt;
            const double s = -cross(u, p.a) / den;
            if (s < -kTol || s > 1.0 + kTol) return std::nullopt;
            const double rho = dot(p.a + d * s, u);
            return rho > 0.0 ? std::optional<double>(rho) : std::nullopt;
        }
        case Piece::Fillet: {
            const double uc = dot(u, p.c), disc = uc * uc - dot(p.c, p.c) + p.r * p.r;
            if (disc < 0.0) return std::nullopt;
            // The arc is the part of the circle between its tangent points, the short way.
            const double span = std::acos(std::clamp(dot(unit(p.a - p.c), unit(p.b - p.c)), -1.0, 1.0));
            std::optional<double> best;
            for (const double rho : {uc - std::sqrt(disc), uc + std::sqrt(disc)}) {
                const Point q = u * rho - p.c;
                const double to_a = std::acos(std::clamp(dot(unit(q), unit(p.a - p.c)), -1.0, 1.0));
                const double to_b = std::acos(std::clamp(dot(unit(q), unit(p.b - p.c)), -1.0, 1.0));
                if (rho > 0.0 && to_a + to_b <= span + 1e-9) best = rho;
            }
            return best;
        }
    }
    return std::nullopt;
}

// Bar 0's top outline from its axis to the body's top corner (upper side), as the cage
// builder draws it: the opening's arc at r_top and the neck's radial side when Bs0_r > 0,
// the transition from the opening (or from the top's apex) to the body's width, and the
// fillet R2_r at the body's corner. Empty when the builder's nodes bound no top.
struct Outline {
    std::vector<Piece> pieces;
    std::vector<double> breaks;  // polar angles of the pieces' joints within the span, ascending
    std::vector<Point> joints;   // the joints themselves
    Point corner;                // where the span ends (the last joint)
    bool corner_is_node = true;  // a node of the drawing, not a point on a fillet
};

std::optional<Outline> outline_of(const Json& all_data, double r_top, double dir, double th1_deg) {
    const double hs0 = _fget(all_data, "Hs0_r", 0.0), hs1 = _fget(all_data, "Hs1_r", 0.0);
    const double hs2 = _fget(all_data, "Hs2_r", 0.0), bs0 = _fget(all_data, "Bs0_r", 0.0);
    const double bs1 = _fget(all_data, "Bs1_r", 0.0), bs2 = _fget(all_data, "Bs2_r", 0.0);
    const double r2 = _fget(all_data, "R2_r", 0.0);
    const double half = 0.5 * th1_deg;
    const Point n1 = polar(r_top, half), n3 = polar(r_top + dir * hs0, half);
    const Point n5{n3.x + dir * hs1, 0.5 * bs1}, n7{n5.x + dir * hs2, 0.5 * bs2};

    Outline o;
    if (bs0 > 0.0) {
        o.pieces.push_back({Piece::Opening, {r_top, 0.0}, n1, {}, r_top, 0.0, half});
        o.breaks.push_back(half);
        o.joints.push_back(n1);
    }
    // The body's top corner, or the fillet's ends when R2_r rounds it (as the solver's
    // radius tool places them: r / tan(φ/2) along both edges).
    Point top_end = n5, corner = n5;
    std::optional<Piece> fillet;
    bool corner_is_node = true;
    if (r2 > 0.0) {
        if (!(norm(n3 - n5) > 0.0 && norm(n7 - n5) > 0.0)) return std::nullopt;
        const Point d1 = unit(n3 - n5), d2 = unit(n7 - n5);
        const double phi = std::acos(std::clamp(dot(d1, d2), -1.0, 1.0));
        if (!(phi > 1e-9 && phi < std::numbers::pi - 1e-9)) return std::nullopt;
        const double k = r2 / std::tan(0.5 * phi);
        if (!(k < norm(n3 - n5) && k < norm(n7 - n5))) return std::nullopt;
        top_end = n5 + d1 * k;
        const Point side_end = n5 + d2 * k;
        const Point c = n5 + unit(d1 + d2) * (r2 / std::sin(0.5 * phi));
        // The fillet turns from the top towards the body's side, which runs nearly along the
        // radius: a radial side drawn from its end would run beside the arc and leave a
        // sliver. The bridge ends where the arc still crosses the radius at 30° or more.
        const double a0 = std::atan2(top_end.y - c.y, top_end.x - c.x);
        const double sweep = std::remainder(std::atan2(side_end.y - c.y, side_end.x - c.x) - a0, 2.0 * std::numbers::pi);
        const auto on_arc = [&](double t) { return c + polar(r2, (a0 + t * sweep) / kDeg); };
        const auto crossing = [&](double t) { return std::abs(dot(unit(on_arc(t) - c), unit(on_arc(t)))); };
        constexpr double kSteepest = 0.5;  // cos 60°: the radius 60° off the arc's normal
        double t = 1.0;
        if (crossing(1.0) < kSteepest) {
            double lo = 0.0, hi = 1.0;
            for (int i = 0; i < 60; ++i) (crossing(0.5 * (lo + hi)) >= kSteepest ? lo : hi) = 0.5 * (lo + hi);
            t = lo;
        }
        corner = t == 1.0 ? side_end : on_arc(t);
        corner_is_node = t == 1.0 || t == 0.0;
        if (t == 0.0) corner = top_end;
        if (t > 0.0) fillet = Piece{Piece::Fillet, top_end, corner, c, r2, angle_of(top_end), angle_of(corner)};
    }
    // A body narrower than the opening: the bridge is the opening's alone.
    if (!(angle_of(corner) > half + 1e-9)) {
        if (o.pieces.empty()) return std::nullopt;
        o.corner = n1;
        return o;
    }
    if (norm(top_end - n3) > 0.0) {
        o.pieces.push_back({Piece::Edge, n3, top_end, {}, 0.0, angle_of(n3), angle_of(top_end)});
        if (fillet) {
            o.breaks.push_back(angle_of(top_end));
            o.joints.push_back(top_end);
        }
    }
    if (fillet) o.pieces.push_back(*fillet);
    o.breaks.push_back(angle_of(corner));
    o.joints.push_back(corner);
    o.corner = corner;
    o.corner_is_node = corner_is_node;
    // The joints must follow one another outwards for the rays to cross the top once.
    for (std::size_t i = 1; i < o.breaks.size(); ++i)
        if (!(o.breaks[i] > o.breaks[i - 1])) return std::nullopt;
    return o;
}

// The outline's distance from the rotor's centre along the ray at `deg`: the piece nearest
// the surface.
std::optional<double> outline_radius(const Outline& o, double deg, double r_gap) {
    std::optional<double> best;
    for (const Piece& p : o.pieces)
        if (const auto rho = hit(p, deg); rho && (!best || std::abs(r_gap - *rho) < std::abs(r_gap - *best)))
            best = rho;
    return best;
}

struct Sample {
    double deg0, deg1, thickness, length;
};

// The profile over one side in samples of the pieces' angular spans, each sample's length
// counted on both sides of the axis.
std::optional<std::vector<Sample>> profile_of(const Outline& o, double r_gap) {
    std::vector<double> edges{0.0};
    for (const double b : o.breaks) edges.push_back(b);
    const double span = edges.back();
    std::vector<Sample> out;
    for (std::size_t k = 0; k + 1 < edges.size(); ++k) {
        const double from = edges[k], to = edges[k + 1];
        const int n = std::max(8, static_cast<int>(std::lround(kProfileSamples * (to - from) / span)));
        for (int i = 0; i < n; ++i) {
            const double a = from + (to - from) * i / n, b = from + (to - from) * (i + 1) / n;
            const auto rho = outline_radius(o, 0.5 * (a + b), r_gap);
            if (!rho || !(std::abs(r_gap - *rho) > 0.0)) return std::nullopt;
            out.push_back({a, b, std::abs(r_gap - *rho), 2.0 * 0.5 * (r_gap + *rho) * (b - a) * kDeg});
        }
    }
    return out;
}

// Slices of the samples, outwards, each of a thickness within `ratio`; a slice narrower
// than `narrowest` (mm of arc) joins the next one out.
std::vector<std::vector<Sample>> slices_of(const std::vector<Sample>& samples, double ratio, double narrowest) {
    std::vector<std::vector<Sample>> out;
    double lo = 0.0, hi = 0.0;
    for (const Sample& s : samples) {
        if (!out.empty() && std::max(hi, s.thickness) <= ratio * std::min(lo, s.thickness)) {
            out.back().push_back(s);
            lo = std::min(lo, s.thickness);
            hi = std::max(hi, s.thickness);
            continue;
        }
        out.push_back({s});
        lo = hi = s.thickness;
    }
    const auto width = [](const std::vector<Sample>& v) {
        double w = 0.0;
        for (const Sample& s : v) w += 0.5 * s.length;
        return w;
    };
    for (std::size_t j = 0; j < out.size() && out.size() > 1;) {
        if (width(out[j]) >= narrowest) {
            ++j;
            continue;
        }
        const std::size_t into = j + 1 < out.size() ? j + 1 : j - 1;
        auto& to = out[into];
        to.insert(into > j ? to.begin() : to.end(), out[j].begin(), out[j].end());
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(j));
        j = 0;
    }
    return out;
}

}  // namespace

double BridgeLayout::length() const {
    double l = 0.0;
    for (const BridgeSlice& s : slices)
        for (const BridgeStation& st : s.stations) l += st.length;
    return l;
}

bool closed_slots(const Json& all_data) {
    return text_or(all_data, "GeometrySource", "") != "custom_dxf" && _fget(all_data, "Hs01_r", 0.0) > 0.0 &&
           _iget(all_data, "NumSlots_r", 28) > 0;
}

BridgeLayout bridge_layout(const Json& all_data) {
    BridgeLayout b;
    if (text_or(all_data, "GeometrySource", "") == "custom_dxf") return b;
    const double hs01 = _fget(all_data, "Hs01_r", 0.0), bs0 = _fget(all_data, "Bs0_r", 0.0);
    const std::int64_t bars = _iget(all_data, "NumSlots_r", 28);
    const bool outer = is_outer_rotor(all_data);
    const double gap_d = outer ? _fget(all_data, "RotorID", 100.0) : _fget(all_data, "RotorOD", 150.0);
    const double dir = outer ? 1.0 : -1.0;
    const double circumference = std::numbers::pi * gap_d + dir * hs01;
    if (!(hs01 > 0.0 && bs0 >= 0.0 && bars > 0 && gap_d > 2.0 * hs01 && circumference > 0.0)) return b;
    const double r_gap = 0.5 * gap_d, r_top = r_gap + dir * hs01;
    // The builder's opening angle: Bs0_r over π·D − Hs01, the surface's circumference less
    // the bridge height (not 2π·r_top, the circumference through the bar tops), so the
    // corners found here are the drawn ones and the opening's arc at r_top is a little
    // under Bs0_r.
    const std::optional<Outline> outline = outline_of(all_data, r_top, dir, 360.0 * bs0 / circumference);
    if (!outline) return b;
    const std::optional<std::vector<Sample>> profile = profile_of(*outline, r_gap);
    if (!profile) return b;

    double thin = profile->front().thickness, thick = thin;
    for (const Sample& s : *profile) thin = std::min(thin, s.thickness), thick = std::max(thick, s.thickness);
    const double ratio = std::max(kSliceRatio, std::pow(thick / thin, 1.0 / kMaxSlices));
    std::vector<std::vector<Sample>> parts = slices_of(*profile, ratio, 0.25 * hs01);
    for (double q = ratio * 1.2; static_cast<int>(parts.size()) > kMaxSlices; q *= 1.2)
        parts = slices_of(*profile, q, 0.25 * hs01);

    b.present = true;
    b.bars = bars;
    b.r_gap = r_gap;
    b.r_top = r_top;
    b.pitch = 360.0 / static_cast<double>(bars);
    b.height = hs01;
    for (const std::vector<Sample>& part : parts) {
        BridgeSlice s;
        s.theta0 = part.front().deg0;
        s.theta1 = part.back().deg1;
        for (const Sample& x : part) s.stations.push_back({x.thickness, x.length});
        if (s.theta0 == 0.0) {
            // On the axis, between the surface and the slot's top (above the seam a closed
            // opening of no width leaves).
            s.label = {0.5 * (r_gap + r_top), 0.0};
        } else {
            const double mid = 0.5 * (s.theta0 + s.theta1);
            s.label = polar(0.5 * (r_gap + *outline_radius(*outline, mid, r_gap)), mid);
        }
        // The slice's outer side starts at a joint of the outline or on one of its pieces.
        Point cut = polar(*outline_radius(*outline, s.theta1, r_gap), s.theta1);
        for (std::size_t k = 0; k < outline->breaks.size(); ++k)
            if (std::abs(outline->breaks[k] - s.theta1) <= 1e-9) cut = outline->joints[k];
        b.slices.push_back(std::move(s));
        b.cuts.push_back(cut);
    }
    b.corner_is_node = outline->corner_is_node;
    return b;
}

bool draw_bridges(const BridgeLayout& layout, const fem::model::Document& doc) {
    if (!layout.present) return false;
    const fem::model::Material* steel = rotor_steel(doc);
    if (!steel) return false;
    const double tol = 1e-6 * std::max(1.0, layout.r_gap);
    // Every side starts on the drawn outline: at a node, or on an edge the new node splits.
    for (std::int64_t k = 0; k < layout.bars; ++k) {
        const double axis = static_cast<double>(k) * layout.pitch;
        for (const Point& cut : layout.cuts)
            for (const Point& side : {cut, mirrored(cut)})
                if (!on_bar_edge(doc, turned(side, axis), 1e-9 * std::max(1.0, layout.r_gap))) return false;
        if (layout.corner_is_node)
            for (const Point& side : {layout.cuts.back(), mirrored(layout.cuts.back())})
                if (!has_node(doc, turned(side, axis), tol)) return false;
    }
    const double group = modelprep::GROUP_ROTOR;
    for (std::int64_t k = 0; k < layout.bars; ++k) {
        const double axis = static_cast<double>(k) * layout.pitch;
        for (std::size_t j = 0; j < layout.cuts.size(); ++j) {
            for (const double side : {1.0, -1.0}) {
                const Point a = turned(side > 0 ? layout.cuts[j] : mirrored(layout.cuts[j]), axis);
                const Point b = polar(layout.r_gap, axis + side * layout.slices[j].theta1);
                femm::mi_addsegment(a.x, a.y, b.x, b.y);
                femm::mi_selectsegment(0.5 * (a.x + b.x), 0.5 * (a.y + b.y));
                femm::mi_setgroup(group);
                femm::mi_clearselected();
            }
            const Point label = layout.slices[j].label;
            for (const Point& at : layout.slices[j].theta0 == 0.0 ? std::vector<Point>{label}
                                                                  : std::vector<Point>{label, mirrored(label)}) {
                const Point c = turned(at, axis);
                femm::mi_addblocklabel(c.x, c.y);
                femm::mi_selectlabel(c.x, c.y);
                femm::mi_setblockprop(steel->name, 1, 0, "<None>", 0, group, 0);
                femm::mi_clearselected();
            }
        }
    }
    return true;
}

std::vector<std::vector<Point>> bridge_labels(const BridgeLayout& layout, const fem::model::Document& doc) {
    std::vector<std::vector<Point>> out(layout.slices.size());
    if (!layout.present) return out;
    const double tol = 1e-6 * std::max(1.0, layout.r_gap);
    for (const fem::model::BlockLabel& bar : doc.labels) {
        if (bar.group != modelprep::GROUP_MAGNET) continue;
        const double axis = angle_of(bar.p());
        for (std::size_t j = 0; j < layout.slices.size(); ++j) {
            const Point label = layout.slices[j].label;
            for (const Point& at : layout.slices[j].theta0 == 0.0 ? std::vector<Point>{label}
                                                                  : std::vector<Point>{label, mirrored(label)}) {
                const Point want = turned(at, axis);
                for (const fem::model::BlockLabel& l : doc.labels)
                    if (l.group == modelprep::GROUP_ROTOR && dist(l.p(), want) <= tol) {
                        out[j].push_back(l.p());
                        break;
                    }
            }
        }
    }
    return out;
}

const fem::model::Material* rotor_steel(const fem::model::Document& doc) {
    for (const fem::model::BlockLabel& l : doc.labels) {
        if (l.group != modelprep::GROUP_ROTOR) continue;
        const fem::model::Material* m = doc.find_material(l.material);
        if (m && is_iron(*m)) return m;
    }
    return nullptr;
}

namespace {

// The permeabilities of the slices (stations grouped by slice) when the current drives one
// flux along all of them.
std::vector<double> slice_permeabilities(const fem::model::Material& steel, double I_bar_peak,
                                         const std::vector<std::vector<BridgeStation>>& slices) {
    const double fill = (steel.lam_type == 0 && steel.lam_fill > 0.0 && steel.lam_fill < 1.0) ? steel.lam_fill : 1.0;
    if (!steel.nonlinear()) return std::vector<double>(slices.size(), fill * steel.mu_x + (1.0 - fill));
    std::vector<std::pair<double, double>> pts;
    for (const fem::model::BHPoint& q : steel.bh) pts.emplace_back(q.b, q.h);
    fem::solve::BHCurve curve;
    if (!curve.build(pts)) return std::vector<double>(slices.size(), 1.0);
    if (fill < 1.0) curve = curve.laminated(fill);
    double length = 0.0, thickest = 0.0;
    for (const auto& s : slices)
        for (const BridgeStation& st : s) length += st.length, thickest = std::max(thickest, st.thickness);
    // Below a fraction of the first point's field the secant is the initial slope.
    const double H_floor = 1e-3 * curve.pointsH().at(1);
    const double I = std::max(std::abs(I_bar_peak), H_floor * length * 1e-3);
    // The MMF of the flux Φ (T·mm) along the bridge, rising with it.
    const auto mmf = [&](double phi) {
        double m = 0.0;
        for (const auto& s : slices)
            for (const BridgeStation& st : s) m += curve.h(phi / st.thickness) * st.length * 1e-3;
        return m;
    };
    double lo = 0.0, hi = curve.lastB() * thickest;
    while (mmf(hi) < I) hi *= 2.0;
    for (int i = 0; i < 200 && hi - lo > 1e-15 * hi; ++i) (mmf(0.5 * (lo + hi)) < I ? lo : hi) = 0.5 * (lo + hi);
    const double phi = 0.5 * (lo + hi);
    std::vector<double> mu;
    for (const auto& s : slices) {
        double bl = 0.0, hl = 0.0;
        for (const BridgeStation& st : s) {
            bl += phi / st.thickness * st.length;
            hl += curve.h(phi / st.thickness) * st.length;
        }
        mu.push_back(hl > 0.0 ? std::max(1.0, bl / (fem::solve::kMu0 * hl)) : 1.0);
    }
    return mu;
}

}  // namespace

std::vector<double> bridge_permeabilities(const fem::model::Material& steel, double I_bar_peak,
                                          const BridgeLayout& layout) {
    std::vector<std::vector<BridgeStation>> slices;
    for (const BridgeSlice& s : layout.slices) slices.push_back(s.stations);
    return slice_permeabilities(steel, I_bar_peak, slices);
}

double bridge_permeability(const fem::model::Material& steel, double I_bar_peak, double width_mm) {
    return slice_permeabilities(steel, I_bar_peak, {{{1.0, width_mm}}}).front();
}

}  // namespace im
