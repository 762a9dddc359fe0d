// A machine imported from three drawings, replayed into the engine: edge and label groups
// as saved, every labelled face with one label, a model that meshes and solves to the gap
// field of the same machine drawn with the engine's own arcs, and a rotor that turns with
// its labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "core/dxf/build_payload.hpp"
#include "core/dxf/femm_writer.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/modelprep/prepare.hpp"
#include "fem/geom/regions.hpp"
#include "fem/io/fem_file.hpp"
#include "machine_regions.hpp"
#include "shapes.hpp"
#include "support/engine_folder.hpp"

using namespace dxf;
using namespace dxf_test;

namespace {

// Stator: outer radius 60, bore 30, 12 closed slots 8 mm wide from r 32 to r 48. Rotor:
// radius 25 on an 8 mm shaft. Four arc magnets from r 25.5 to r 28.5 over 70 degrees,
// centred at 0, 90, 180 and 270 degrees and magnetised 0, 270, 180 and 90: N, S, N, S.
constexpr double kMagnetSpan = 70;
const double kDirections[4] = {0, 270, 180, 90};

std::vector<Region> machine_regions(const DrawingFolder& dir) {
    std::vector<Region> regions;
    add_drawing(regions, dir, "stator.dxf", dxf_fixture::stator_drawing(60, 30, 12, 32, 48, 8), "stator");
    add_drawing(regions, dir, "rotor.dxf", dxf_fixture::rotor_drawing(25, 4), "rotor");
    add_drawing(regions, dir, "magnets.dxf", dxf_fixture::arc_magnets_drawing(4, 25.5, 28.5, kMagnetSpan), "magnet",
                [](double c) { return kDirections[std::lround(c / 90) % 4]; });
    return regions;
}

double radius(fem::model::Point p) { return std::hypot(p.x, p.y); }

// Within the span of a magnet (centred at a multiple of 90 degrees) seen from the origin.
bool within_magnet_span(fem::model::Point p) {
    const double deg = std::atan2(p.y, p.x) * 180 / kPi;
    const double off = std::remainder(deg, 90.0);
    return std::fabs(off) <= kMagnetSpan / 2 + 1e-3;
}

struct Audit {
    std::vector<double> unlabelled_radii;  // of a point inside each face without a label
    std::vector<std::string> other_issues;
};

Audit audit(const std::string& file) {
    const auto doc = fem::io::load_fem(file);
    const auto map = fem::geom::find_regions(doc);
    Audit a;
    for (const auto& issue : fem::geom::region_issues(map, doc)) {
        if (issue.kind == fem::geom::RegionIssue::Kind::Unlabelled)
            a.unlabelled_radii.push_back(radius(map.regions[static_cast<std::size_t>(issue.region)].inside));
        else
            a.other_issues.push_back(issue.message);
    }
    return a;
}

// Br at the middle of the band over the four magnet centres, offset by `turn` degrees.
std::vector<double> gap_br(double turn = 0) {
    femm::mi_analyze();
    femm::mi_loadsolution();
    std::vector<double> out;
    for (int k = 0; k < 4; ++k) out.push_back(femm::mo_getgapb("SlidingBand", 90.0 * k + turn).first);
    return out;
}

void arc_circle(double r, int group) {
    femm::mi_drawarc(r, 0, -r, 0, 180, 1);
    femm::mi_drawarc(-r, 0, r, 0, 180, 1);
    for (double y : {r, -r}) {
        femm::mi_selectarcsegment(0, y);
        femm::mi_setarcsegmentprop(1, "<None>", 0, group);
        femm::mi_clearselected();
    }
}

void label(Point at, const char* material, int group, double magdir = 0) {
    femm::mi_addblocklabel(at.x, at.y);
    femm::mi_selectlabel(at.x, at.y);
    femm::mi_setblockprop(material, 1, 0, "None", magdir, group, 0);
    femm::mi_clearselected();
}

// The same machine drawn with the engine's arcs (1 degree pieces).
void draw_reference() {
    femm::newdocument(0);
    for (const char* m : {"Air", kSteel, kMagnet}) femm::mi_getmaterial(m);
    arc_circle(60, 1);
    arc_circle(30, 1);
    for (int k = 0; k < 12; ++k) {
        const double c = 30.0 * k * kPi / 180, s = std::sin(c), co = std::cos(c);
        const auto at = [&](double x, double y) { return Point{x * co - y * s, x * s + y * co}; };
        const Point q[4] = {at(32, -4), at(48, -4), at(48, 4), at(32, 4)};
        for (int i = 0; i < 4; ++i) femm::mi_drawline(q[i].x, q[i].y, q[(i + 1) % 4].x, q[(i + 1) % 4].y);
    }
    arc_circle(25, 2);
    arc_circle(4, 2);
    for (int k = 0; k < 4; ++k) {
        const double c = 90.0 * k;
        for (double r : {25.5, 28.5}) {
            const Point a = polar(r, c - kMagnetSpan / 2), b = polar(r, c + kMagnetSpan / 2);
            femm::mi_drawarc(a.x, a.y, b.x, b.y, kMagnetSpan, 1);
        }
        for (double e : {c - kMagnetSpan / 2, c + kMagnetSpan / 2}) {
            const Point a = polar(25.5, e), b = polar(28.5, e);
            femm::mi_drawline(a.x, a.y, b.x, b.y);
        }
        label(polar(27, c), kMagnet, 21, kDirections[k]);
    }
    label(polar(40, 15), kSteel, 1);
    label({15, 0}, kSteel, 2);
    label({0, 0}, "Air", 2);
}

}  // namespace

TEST(PayloadEngine, ReplayedDrawingsMeshSolveAndTurnWithTheRotor) {
    test_support::EngineFolder folder("dxf_engine");
    DrawingFolder dir;
    const CadPayload payload = build_payload(machine_regions(dir));
    ASSERT_DOUBLE_EQ(payload.air_gap_radius.get<double>(), 29.25);
    const Json summary = write_cad_payload(payload);
    EXPECT_EQ(summary["magnets_drawn"], 4);
    femm::mi_saveas("temp_stator.FEM");

    // Edges: magnets' in 21, the rest by the side of the gap radius their midpoint lies on.
    const auto doc = fem::io::load_fem(folder.file("temp_stator.FEM"));
    ASSERT_TRUE(doc.arcs.empty());
    int magnet_edges = 0;
    for (const auto& s : doc.segments) {
        const auto& a = doc.nodes[static_cast<std::size_t>(s.n0)];
        const auto& b = doc.nodes[static_cast<std::size_t>(s.n1)];
        const fem::model::Point mid{0.5 * (a.x + b.x), 0.5 * (a.y + b.y)};
        const double r = radius(mid);
        if (r > 25.4 && r < 28.6 && within_magnet_span(mid)) {
            EXPECT_EQ(s.group, 21) << mid.x << ", " << mid.y;
            ++magnet_edges;
        } else {
            EXPECT_EQ(s.group, r > 29.25 ? 1 : 2) << mid.x << ", " << mid.y;
        }
    }
    EXPECT_GT(magnet_edges, 4 * 20);
    // The bore ring, drawn by the stator core and by the bore face, is there once.
    std::set<std::pair<int, int>> edges;
    for (const auto& s : doc.segments) edges.insert(std::minmax(s.n0, s.n1));
    EXPECT_EQ(edges.size(), doc.segments.size());
    // Labels: the two cores, the shaft and the magnets with their directions; none for the
    // bore face or the slots.
    ASSERT_EQ(doc.labels.size(), 7u);
    int magnets = 0;
    for (const auto& l : doc.labels) {
        if (l.group == 21) {
            EXPECT_EQ(l.material, kMagnet);
            const double at = std::atan2(l.y, l.x) * 180 / kPi;
            EXPECT_EQ(l.magdir, kDirections[std::lround((at < 0 ? at + 360 : at) / 90) % 4]);
            ++magnets;
        } else {
            EXPECT_EQ(l.group, radius(l.p()) > 29.25 ? 1 : 2);
            EXPECT_EQ(l.material, radius(l.p()) < 4 ? "Air" : kSteel);
        }
    }
    EXPECT_EQ(magnets, 4);
    Audit drawn = audit(folder.file("temp_stator.FEM"));
    EXPECT_TRUE(drawn.other_issues.empty()) << drawn.other_issues.front();
    ASSERT_EQ(drawn.unlabelled_radii.size(), 13u);  // the slots and the gap's air
    int slots = 0;
    for (double r : drawn.unlabelled_radii) slots += r > 32 && r < 48;
    EXPECT_EQ(slots, 12);

    // Band and outer boundary from the payload's geometry values; it meshes and solves.
    Json vars = payload.to_page2_vars();
    vars["Corelength"] = 50;
    modelprep::AddBoundaryCondition(vars);
    femm::mi_saveas("solve.FEM");
    const Audit ready = audit(folder.file("solve.FEM"));
    EXPECT_TRUE(ready.other_issues.empty());
    EXPECT_EQ(ready.unlabelled_radii.size(), 12u);
    const std::vector<double> br = gap_br();
    for (std::size_t k = 0; k < 4; ++k) EXPECT_GT((k % 2 ? -1 : 1) * br[k], 0.3) << k;  // N, S, N, S

    // The same machine drawn with the engine's arcs.
    draw_reference();
    modelprep::AddBoundaryCondition(vars);
    femm::mi_saveas("reference.FEM");
    const std::vector<double> ref = gap_br();
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(br[k], ref[k], 0.02 * std::fabs(ref[k])) << k;

    // Turned by one slot pitch, the rotor takes its labels with it and the field follows.
    femm::opendocument("solve.FEM");
    modelprep::SetInitialAngle(30);
    femm::mi_saveas("turned.FEM");
    const Audit turned = audit(folder.file("turned.FEM"));
    EXPECT_TRUE(turned.other_issues.empty()) << turned.other_issues.front();
    EXPECT_EQ(turned.unlabelled_radii.size(), 12u);
    const std::vector<double> br30 = gap_br(30);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(br30[k], br[k], 0.02 * std::fabs(br[k])) << k;
}
