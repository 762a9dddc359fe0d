// The stator builders against the real engine: the saved temp_stator.FEM reopened and
// checked through the engine's model (counts, groups, arc shapes, the region audit), the
// failures that leave an earlier file alone, and a mesh and solve of each stator.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/builders/builder_geometry.hpp"
#include "core/builders/stator/stator.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/femm/recording.hpp"
#include "fem/geom/geometry.hpp"
#include "fem/io/fem_file.hpp"
#include "support/command_text.hpp"
#include "support/engine_folder.hpp"
#include "support/region_audit.hpp"
#include "support/solve_setup.hpp"
#include "support/test_stators.hpp"

namespace {

using fem::geom::ArcShape;
using fem::model::Document;
using fem::model::Point;

constexpr double kPi = 3.14159265358979323846;
const std::string kSteel = "M-19 Steel";

// Reads the fixed file name in the working folder, so call it only after a builder has saved; a
// second build overwrites what an earlier call saw.
Document reopen() { return fem::io::load_fem("temp_stator.FEM"); }

// The file keeps an arc as two node indices and a swept angle, so centre and radius are recomputed
// from those on each call. Radii found this way carry rounding and are compared with a tolerance,
// not with equality.
ArcShape shape(const Document& d, const fem::model::Arc& a) {
    return fem::geom::arc_shape(d.node_point(a.n0), d.node_point(a.n1), a.angle_deg);
}

// Picks arcs out by size, since the saved model does not say which arc is a slot bottom, a fillet
// or a tooth tip. The callers' 5e-6 is half a unit in the fifth decimal of the radii they expect.
std::vector<ArcShape> arcs_of_radius(const Document& d, double r, double tol) {
    std::vector<ArcShape> out;
    for (const auto& a : d.arcs) {
        ArcShape s = shape(d, a);
        if (std::abs(s.r - r) < tol) out.push_back(s);
    }
    return out;
}

// atan2 yields -180 to 180 degrees; negative angles are lifted by 360, so -90 becomes 270. The
// 1e-9 margin keeps a point lying a rounding error below the x axis near 0 instead of near 360,
// which would upset the sorted lists of slot positions.
double degrees_of(Point p) {
    double t = std::atan2(p.y, p.x) * 180 / kPi;
    return t < -1e-9 ? t + 360 : t;
}

// The builders select and group lines and arcs, not nodes, so nodes are expected to stay in group
// 0. Labels are not looked at here; the audits check theirs.
void expect_all_in_stator_group(const Document& d) {
    for (const auto& s : d.segments) EXPECT_EQ(s.group, 1);
    for (const auto& a : d.arcs) EXPECT_EQ(a.group, 1);
    for (const auto& n : d.nodes) EXPECT_EQ(n.group, 0);
}

// Mirrors the arguments the builders pass to mi_setblockprop for the steel: automatic mesh, no
// magnetisation direction, group 1 and no turns.
void expect_steel_label(const test_support::AuditLabel& l) {
    EXPECT_EQ(l.material, kSteel);
    EXPECT_TRUE(l.automesh);
    EXPECT_EQ(l.magdir, 0);
    EXPECT_EQ(l.group, 1);
    EXPECT_EQ(l.turns, 0);
    EXPECT_EQ(l.circuit, "");
}

class StatorEngine : public ::testing::Test {
protected:
    // GoogleTest constructs the fixture anew for each test, so each test gets its own folder
    // object.
    test_support::EngineFolder folder{"stator"};
};

TEST_F(StatorEngine, InnerRotorCountsGroupsAndFaces) {
    // Per slot there are 8 nodes, 6 sides, a bottom arc and a tooth tip; the outer circle adds 2
    // nodes and 2 arcs. Sharp corners with 36 slots give 36 * 8 + 2 = 290 nodes and 36 * 2 + 2 =
    // 74 arcs. A fillet swaps one node for two and adds an arc, so four per slot add 144 to both:
    // 434 and 218. A zero neck merges two node pairs per slot, leaving 36 * 6 + 2 = 218 nodes.
    const struct {
        const char* name;
        double N, Hs0, R1, R2;
        std::size_t nodes, segments, arcs;
    } cases[] = {
        {"worked example, R1 1, R2 0.5", 36, 0.5, 1, 0.5, 434, 216, 218},
        {"sharp corners", 36, 0.5, 0, 0, 290, 216, 74},
        {"no neck (zero-length segments ignored)", 36, 0, 0, 0, 218, 144, 74},
        {"one slot (tooth tip of 357.1 degrees)", 1, 0.5, 0, 0, 10, 6, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        builders::Geo_Stator_IR(c.N, 150, 100, c.Hs0, 1, 12, 2.5, 3.5, 5, c.R1, c.R2, kSteel);
        const Document d = reopen();
        EXPECT_EQ(d.nodes.size(), c.nodes);
        EXPECT_EQ(d.segments.size(), c.segments);
        EXPECT_EQ(d.arcs.size(), c.arcs);
        // Must stop the test on failure, because labels and faces are indexed or dereferenced
        // further down.
        ASSERT_EQ(d.labels.size(), 1u);
        expect_all_in_stator_group(d);
        ASSERT_NE(d.find_material(kSteel), nullptr);
        EXPECT_EQ(d.find_material("Air"), nullptr);

        // The steel holding its one label, and the bore with the open slots holding none.
        const auto audit = test_support::audit_regions(d);
        ASSERT_EQ(audit.faces.size(), 2u) << audit.describe();
        // The probe lies on the centre line of the slot at 0 degrees, halfway between its bottom
        // corners' x of 63.48438 and the outer radius 75: (63.48438 + 75) / 2 = 69.24219.
        const auto* steel = audit.face_at({69.24219, 0});
        ASSERT_NE(steel, nullptr) << audit.describe();
        ASSERT_EQ(steel->labels.size(), 1u);
        expect_steel_label(steel->labels[0]);
        const auto* bore = audit.face_at({0, 0});
        ASSERT_NE(bore, nullptr);
        // Both probes landing in one face would mean the steel's inner outline leaks somewhere
        // between the slots and tooth tips.
        EXPECT_NE(bore, steel);
        EXPECT_TRUE(bore->labels.empty());
        EXPECT_TRUE(audit.dangling.empty()) << audit.describe();
        EXPECT_TRUE(audit.stray.empty());
    }
}

// Is the arc `a` (ends na, nb) tangent to every other edge at its two ends?
void expect_fillet_tangent(const Document& d, std::size_t ai) {
    const auto& a = d.arcs[ai];
    const ArcShape s = shape(d, a);
    for (int end : {a.n0, a.n1}) {
        const Point n = d.node_point(end);
        // The radius vector at the fillet's end. Tangency is tested through it: a line touches the
        // arc smoothly when it is at right angles to this vector.
        const Point rad = fem::geom::operator-(n, s.c);
        int others = 0;
        for (const auto& g : d.segments) {
            if (g.n0 != end && g.n1 != end) continue;
            ++others;
            // Points from the shared node to the segment's far end, whichever of its two ends is
            // shared. Dividing the dot product by both lengths gives the cosine of the angle, so
            // the 1e-6 limit does not depend on the size of the slot.
            const Point dir = fem::geom::operator-(d.node_point(g.n0 == end ? g.n1 : g.n0), n);
            EXPECT_NEAR(fem::geom::dot(rad, dir) / (s.r * fem::geom::norm(dir)), 0, 1e-6) << "fillet " << ai;
        }
        for (std::size_t bi = 0; bi < d.arcs.size(); ++bi) {
            const auto& b = d.arcs[bi];
            if (bi == ai || (b.n0 != end && b.n1 != end)) continue;
            ++others;
            const ArcShape t = shape(d, b);
            const Point rb = fem::geom::operator-(n, t.c);
            // Two arcs meet smoothly when their radius vectors at the common node are parallel,
            // hence the cross product here where segments use the dot product. It is zero whether
            // the two centres lie on the same side or on opposite sides.
            EXPECT_NEAR(fem::geom::cross(rad, rb) / (s.r * t.r), 0, 1e-6) << "fillet " << ai;
        }
        // A fillet end joins exactly one neighbour. Zero would be a loose end, and two would mean
        // that another edge still meets there; without this count an unattached fillet would pass
        // with nothing compared.
        EXPECT_EQ(others, 1) << "fillet " << ai << " end (" << n.x << ", " << n.y << ")";
    }
}

TEST_F(StatorEngine, InnerRotorWorkedExampleArcsAndRepeatableFile) {
    builders::Geo_Stator_IR(36, 150, 100, 0.5, 1, 12, 2.5, 3.5, 5, 1, 0.5, kSteel);
    // Taken now because the second build at the end of the test writes to the same name.
    const std::string first = test_support::file_bytes("temp_stator.FEM");
    const Document d = reopen();

    // The bottom arc passes through the corners (63.4844, +-2.5), so its radius is hypot(63.4844,
    // 2.5) = 63.53358. For slots that open to the bore it is concentric with the stator, which the
    // centre check below confirms.
    const auto bottoms = arcs_of_radius(d, 63.53358, 5e-6);
    ASSERT_EQ(bottoms.size(), 36u);
    for (const auto& b : bottoms) EXPECT_LT(fem::geom::norm(b.c), 1e-9);
    std::size_t r1 = 0, r2 = 0;
    for (std::size_t i = 0; i < d.arcs.size(); ++i) {
        const double r = shape(d, d.arcs[i]).r;
        // 1 and 0.5 are the two fillet radii passed to the builder. Each applies to two corners
        // per slot, so 2 * 36 = 72 arcs are due for each.
        if (std::abs(r - 1) < 1e-9 || std::abs(r - 0.5) < 1e-9) {
            (std::abs(r - 1) < 1e-9 ? r1 : r2)++;
            expect_fillet_tangent(d, i);
        }
    }
    EXPECT_EQ(r1, 72u);
    EXPECT_EQ(r2, 72u);
    // One slot outline per pitch: the bottom arcs' middles lie at 0, 10, ..., 350 degrees.
    std::vector<int> at;
    // Rounding to whole degrees absorbs the small errors of the recomputed arcs, so the positions
    // can be compared as integers.
    for (const auto& b : bottoms) at.push_back(static_cast<int>(std::lround(degrees_of(fem::geom::arc_point(b, 0.5)))));
    // The arcs come in the file's order, which need not run round the stator.
    std::sort(at.begin(), at.end());
    for (int k = 0; k < 36; ++k) EXPECT_EQ(at[static_cast<std::size_t>(k)], 10 * k);

    // The same arguments must give a byte-identical file, so nothing that changes between runs may
    // reach it.
    builders::Geo_Stator_IR(36, 150, 100, 0.5, 1, 12, 2.5, 3.5, 5, 1, 0.5, kSteel);
    EXPECT_EQ(test_support::file_bytes("temp_stator.FEM"), first);
}

TEST_F(StatorEngine, OuterRotorSlotBottomsBulgeIntoTheYoke) {
    // Twelve slots of 8 nodes and the inner circle's 2 give 98 nodes; 12 * 2 + 2 gives 26 arcs.
    // Both fillet radii are zero here, so no corner adds to the counts.
    builders::Geo_Stator_OR(12, 100, 40, 1, 2, 15, 3, 8, 6, 0, 0, kSteel);
    Document d = reopen();
    EXPECT_EQ(d.nodes.size(), 98u);
    EXPECT_EQ(d.segments.size(), 72u);
    EXPECT_EQ(d.arcs.size(), 26u);
    EXPECT_EQ(d.labels.size(), 2u);
    expect_all_in_stator_group(d);
    EXPECT_NE(d.find_material("Air"), nullptr);

    // Slot bottom corners lie at (31.9775, +-3), so the radius is hypot(31.9775, 3) = 32.11792.
    // The arc's centre is at twice the corner's x, 63.9550, beyond the bottom as seen from the
    // origin. Its middle is therefore at 63.9550 - 32.1179 = 31.8371, nearer the origin than the
    // corners.
    const auto bottoms = arcs_of_radius(d, 32.11792, 5e-6);
    ASSERT_EQ(bottoms.size(), 12u);
    int on_x = 0;
    for (const auto& b : bottoms) {
        EXPECT_NEAR(fem::geom::norm(b.c), 63.9550, 5e-5);
        EXPECT_NEAR(fem::geom::norm(fem::geom::arc_point(b, 0.5)), 31.8371, 5e-5);
        // Distances from the origin alone would also hold for a pattern turned by some angle.
        // Requiring one centre on the positive x axis pins the direction of the first slot.
        if (std::abs(b.c.y) < 1e-9 && b.c.x > 0) {
            ++on_x;
            EXPECT_NEAR(b.c.x, 63.9550, 5e-5);
            EXPECT_NEAR(fem::geom::arc_point(b, 0.5).x, 31.8371, 5e-5);
        }
    }
    EXPECT_EQ(on_x, 1);

    auto audit = test_support::audit_regions(d);
    // The slots open outwards into the unbounded outside, which is not among the faces, so only
    // the steel and the central hole are counted.
    ASSERT_EQ(audit.faces.size(), 2u) << audit.describe();
    EXPECT_EQ(audit.unlabelled(), 0u);
    const auto* hole = audit.face_at({0, 0});
    ASSERT_NE(hole, nullptr);
    ASSERT_EQ(hole->labels.size(), 1u);
    EXPECT_EQ(hole->labels[0].material, "Air");
    EXPECT_EQ(hole->labels[0].group, 1);
    // Midway between the hole's radius 20 and the slot bottom corners' x: (20 + 31.9775) / 2 =
    // 25.98875.
    const auto* steel = audit.face_at({25.98875, 0});
    ASSERT_NE(steel, nullptr);
    ASSERT_EQ(steel->labels.size(), 1u);
    expect_steel_label(steel->labels[0]);
    EXPECT_TRUE(audit.dangling.empty()) << audit.describe();

    // No central hole: no inner circle, no air.
    builders::Geo_Stator_OR(12, 100, 0, 1, 2, 15, 3, 8, 6, 0, 0, kSteel);
    // Compared with the build above, the inner circle's 2 nodes and 2 arcs are gone. The label
    // moves to half of 31.9775, which is 15.98875, because the steel now reaches the origin.
    d = reopen();
    EXPECT_EQ(d.nodes.size(), 96u);
    EXPECT_EQ(d.segments.size(), 72u);
    EXPECT_EQ(d.arcs.size(), 24u);
    ASSERT_EQ(d.labels.size(), 1u);
    EXPECT_NEAR(d.labels[0].x, 15.98875, 5e-6);
    EXPECT_EQ(d.find_material("Air"), nullptr);
    audit = test_support::audit_regions(d);
    ASSERT_EQ(audit.faces.size(), 1u) << audit.describe();
    ASSERT_EQ(audit.faces[0].labels.size(), 1u);
    expect_steel_label(audit.faces[0].labels[0]);
}

// A fillet of half the width of a parallel-sided slot body is a round bottom: one arc per
// slot from side to side, tangent to both, touching the slot bottom's circle on the slot's
// centre line. Just below that the two fillets leave a short piece of the bottom between them.
TEST_F(StatorEngine, RoundBottomedSlotsBuildWithOneArcTangentToBothSides) {
    // The body width is passed for both ends of the slot, which makes its sides parallel. At 4.6
    // wide, 2.3 is exactly half and gives one arc for each of the 72 slots; 2.29 leaves two
    // separate corners, hence 144.
    const struct {
        const char* name;
        bool outer;
        double N, OD, ID, Hs2, Bs, R1;
        std::size_t arcs_of_r1;
    } cases[] = {
        {"72 slots opening to the bore", false, 72, 340, 200, 25, 4.6, 2.3, 72},
        {"just below round", false, 72, 340, 200, 25, 4.6, 2.29, 144},
        {"12 slots opening outwards", true, 12, 100, 40, 15, 6, 3, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Openings of 2.5 mm under a 1 mm neck and a 1 mm wedge.
        const double r = 0.5 * (c.outer ? c.OD : c.ID);
        const double dir = c.outer ? -1 : 1;
        // The opening is measured along the circle, so half of 2.5 spans an angle of 1.25 / r.
        // From that corner, x moves by the neck and the wedge (2 in all) and the body depth. For
        // the first case: 100 * cos(0.0125) + 27 = 126.9922.
        const double x7 = r * std::cos(1.25 / r) + dir * (2 + c.Hs2);
        // Distance from the origin to a bottom corner before any fillet is applied; 127.0130 for
        // the first case.
        const double rho = std::hypot(x7, 0.5 * c.Bs);
        // Where the slot bottom's circle (about the centre, or about (2 x7, 0) bulging into
        // the yoke) crosses the slot's centre line.
        const double floor = c.outer ? 2 * x7 - rho : rho;
        if (c.outer)
            builders::Geo_Stator_OR(c.N, c.OD, c.ID, 1, 1, c.Hs2, 2.5, c.Bs, c.Bs, c.R1, 0, kSteel);
        else
            builders::Geo_Stator_IR(c.N, c.OD, c.ID, 1, 1, c.Hs2, 2.5, c.Bs, c.Bs, c.R1, 0, kSteel);
        const Document d = reopen();
        std::size_t round = 0;
        for (std::size_t ai = 0; ai < d.arcs.size(); ++ai) {
            const ArcShape a = shape(d, d.arcs[ai]);
            // The second radius is passed as 0, so the arcs left after this filter are the fillets
            // under test.
            if (std::abs(a.r - c.R1) > 1e-6) continue;
            ++round;
            expect_fillet_tangent(d, ai);
            // One arc per slot marks a fully round bottom. With 144 arcs for 72 slots the fillets
            // are partial and the half-turn checks do not apply.
            if (c.arcs_of_r1 != static_cast<std::size_t>(c.N)) continue;
            // The whole bottom: half a turn from side to side through the centre line.
            EXPECT_NEAR(d.arcs[ai].angle_deg, 180, 1e-6);
            EXPECT_NEAR(fem::geom::norm(fem::geom::arc_point(a, 0.5)), floor, 1e-6);
        }
        EXPECT_EQ(round, c.arcs_of_r1);
        const auto audit = test_support::audit_regions(d);
        ASSERT_EQ(audit.faces.size(), 2u) << audit.describe();
        EXPECT_TRUE(audit.dangling.empty()) << audit.describe();
        // Slots opening outwards come with a hole that the builder labels as air, so no face is
        // left unlabelled there.
        EXPECT_EQ(audit.unlabelled(), c.outer ? 0u : 1u) << audit.describe();  // the bore is open air
    }
}

// The worked ceiling-fan stator, with only the auxiliary slots' opening left free. The main
// opening is 2, so passing 2 makes all tooth tips alike and any other value makes two kinds.
void cf_worked(double Bs0_a) {
    builders::Geo_Stator_CF(12, 90, 30, 0.5, 1, 14, 2, 4, 6, 1, 0.5, 0.5, 1, 10, Bs0_a, 3, 4.5, 0.8, 0.4, 0.3, kSteel);
}

TEST_F(StatorEngine, CeilingFanSlotsAlternateAndToothTipsEndOnCorners) {
    // Twelve slot pairs of 16 nodes, 10 fillets per pair and the inner circle give 12 * 26 + 2 =
    // 314 nodes. The arcs are 24 bottoms, 24 tooth tips, 120 fillets and 2 half circles, 170 in
    // all.
    cf_worked(2);
    Document d = reopen();
    EXPECT_EQ(d.nodes.size(), 314u);
    EXPECT_EQ(d.segments.size(), 144u);
    EXPECT_EQ(d.arcs.size(), 170u);
    EXPECT_EQ(d.labels.size(), 2u);
    expect_all_in_stator_group(d);

    // Auxiliary slot bottoms at 0, 30, ..., 330 degrees, main ones at 15, 45, ..., 345.
    const struct {
        double r, first;
    } slots[] = {{33.56439, 0}, {29.64110, 15}};
    // The two kinds of slot differ in depth and width, so the bottom radius tells them apart:
    // hypot(33.4889, 2.25) = 33.56439 for the auxiliary and hypot(29.4889, 3) = 29.64110 for the
    // main slots.
    for (const auto& s : slots) {
        const auto bottoms = arcs_of_radius(d, s.r, 5e-6);
        ASSERT_EQ(bottoms.size(), 12u) << s.r;
        std::vector<double> at;
        for (const auto& b : bottoms) at.push_back(degrees_of(fem::geom::arc_point(b, 0.5)));
        std::sort(at.begin(), at.end());
        for (int k = 0; k < 12; ++k) EXPECT_NEAR(at[static_cast<std::size_t>(k)], s.first + 30 * k, 1e-6) << s.r;
    }
    auto audit = test_support::audit_regions(d);
    ASSERT_EQ(audit.faces.size(), 2u) << audit.describe();
    EXPECT_EQ(audit.unlabelled(), 0u);
    EXPECT_TRUE(audit.dangling.empty()) << audit.describe();
    // An auxiliary slot sits at 0 degrees, so the label is halfway from the hole's radius 15 to
    // that slot's bottom corners: (15 + 33.48889) / 2 = 24.24444.
    const auto* steel = audit.face_at({24.24444, 0});
    ASSERT_NE(steel, nullptr);
    ASSERT_EQ(steel->labels.size(), 1u);
    expect_steel_label(steel->labels[0]);
    EXPECT_EQ(audit.faces_with("Air").size(), 1u);

    // Unequal openings: 24 tooth tips, every one from slot corner to slot corner.
    cf_worked(3);
    d = reopen();
    std::size_t tips = 0;
    for (const auto& a : d.arcs) {
        // Tooth tips are the arcs on the outer radius, 90 / 2 = 45.
        if (std::abs(shape(d, a).r - 45) > 1e-9) continue;
        ++tips;
        for (int end : {a.n0, a.n1}) {
            int necks = 0;
            // Adds one for each segment that touches the end. A slot corner starts exactly one
            // neck side, so 0 would mean a tip that stops beside the slot instead of on its
            // corner.
            for (const auto& g : d.segments) necks += g.n0 == end || g.n1 == end;
            EXPECT_EQ(necks, 1) << "tooth tip end (" << d.nodes[static_cast<std::size_t>(end)].x << ", "
                                << d.nodes[static_cast<std::size_t>(end)].y << ")";
        }
    }
    EXPECT_EQ(tips, 24u);
    audit = test_support::audit_regions(d);
    EXPECT_EQ(audit.faces.size(), 2u) << audit.describe();
    EXPECT_TRUE(audit.dangling.empty()) << audit.describe();
}

TEST_F(StatorEngine, TheTestStatorsAuditClean) {
    // Both lambdas are wrapped in the same std::function type because a braced list in a range-for
    // needs elements of one type.
    for (const auto& build : {std::function<void()>([] { test_support::build_ir_test_stator(); }),
                              std::function<void()>([] { test_support::build_or_test_stator(); })}) {
        build();
        const auto audit = test_support::audit_file("temp_stator.FEM");
        EXPECT_EQ(audit.faces.size(), 2u) << audit.describe();
        EXPECT_TRUE(audit.dangling.empty()) << audit.describe();
        EXPECT_TRUE(audit.stray.empty()) << audit.describe();
        EXPECT_EQ(audit.faces_with(kSteel).size(), 1u);
    }
}

// Failures: each in a folder that already holds a temp_stator.FEM, with the engine
// behind a recording connection.
TEST_F(StatorEngine, FailuresEndTheBuildAndLeaveTheEarlierFile) {
    const std::string not_found =
        "Material 'No Such Steel' was not found in FEMM's material library or in material_lib.json.\n"
        "Please add it via the 'Add New Material' button in Page 2.";
    using Run = std::function<void()>;
    // Each helper returns a build to run later, with its arguments captured by value, since the
    // parameters are gone by the time the case loop calls it.
    auto ir = [](double N, double ID, const std::string& steel) -> Run {
        return [=] { builders::Geo_Stator_IR(N, 150, ID, 0.5, 1, 12, 2.5, 3.5, 5, 1, 0.5, steel); };
    };
    auto orr = [](double N, double OD, const std::string& steel) -> Run {
        return [=] { builders::Geo_Stator_OR(N, OD, 40, 1, 2, 15, 3, 8, 6, 0, 0, steel); };
    };
    auto cf = [](double N, double OD, const std::string& steel) -> Run {
        return [=] {
            builders::Geo_Stator_CF(N, OD, 30, 0.5, 1, 14, 2, 4, 6, 1, 0.5, 0.5, 1, 10, 2, 3, 4.5, 0.8, 0.4, 0.3, steel);
        };
    };
    // A quote inside the name collides with the quotes around the command's string argument. In
    // these cases the error mentions mi_getmaterial while the last recorded command is the one
    // before it.
    const std::string quote = "M-19 \"Steel";
    // The rows show how far a build gets. A zero diameter fails straight after newdocument; a zero
    // slot count fails once the first slot's 8 nodes are drawn, before any copy or turn. A bad
    // steel fails after the geometry, with 8 slot nodes (16 for the fan) and 4 sent for the
    // circle, giving 12 or 20.
    const struct {
        const char* name;
        Run run;
        std::string error;  // the whole message, or (quote) a part of it
        bool whole;
        std::string last;  // the last command sent (name, or whole text)
        std::size_t nodes_sent;
        bool copied;
    } cases[] = {
        {"IR, StatorID 0", ir(36, 0, kSteel), "Geo_Stator_IR: division by zero (StatorID is 0)", true, "newdocument(0)", 0, false},
        {"OR, StatorOD 0", orr(12, 0, kSteel), "Geo_Stator_OR: division by zero (StatorOD is 0)", true, "newdocument(0)", 0, false},
        {"CF, StatorOD 0", cf(12, 0, kSteel), "Geo_Stator_CF: division by zero (StatorOD is 0)", true, "newdocument(0)", 0, false},
        {"IR, NumSlots 0", ir(0, 100, kSteel), "Geo_Stator_IR: division by zero (NumSlots is 0)", true, "mi_createradius", 8, false},
        {"OR, NumSlots 0", orr(0, 100, kSteel), "Geo_Stator_OR: division by zero (NumSlots is 0)", true, "mi_clearselected()", 8, false},
        {"CF, NumSlots 0", cf(0, 90, kSteel), "Geo_Stator_CF: division by zero (NumSlots is 0)", true, "mi_createradius", 8, false},
        {"IR, unknown steel", ir(36, 100, "No Such Steel"), not_found, true, "mi_getmaterial(\"No Such Steel\")", 12, true},
        {"OR, unknown steel", orr(12, 100, "No Such Steel"), not_found, true, "mi_getmaterial(\"No Such Steel\")", 12, true},
        {"CF, unknown steel", cf(12, 90, "No Such Steel"), not_found, true, "mi_getmaterial(\"No Such Steel\")", 20, true},
        {"IR, quote in the steel", ir(36, 100, quote), "mi_getmaterial", false, "mi_clearselected()", 12, true},
        {"OR, quote in the steel", orr(12, 100, quote), "mi_getmaterial", false, "mi_clearselected()", 12, true},
        {"CF, quote in the steel", cf(12, 90, quote), "mi_getmaterial", false, "mi_clearselected()", 20, true},
    };
    // Arbitrary text that no build would write, so any save over it shows up in the byte
    // comparison.
    const std::string earlier = "an earlier temp_stator.FEM\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        { std::ofstream(folder.file("temp_stator.FEM"), std::ios::binary) << earlier; }
        // Records on top of the connection that was in force before, so the engine still answers
        // and its own errors take part.
        auto rec = femm::ScopedRecording::wrapping_previous();
        std::string error;
        try {
            c.run();
        } catch (const std::exception& e) {
            error = e.what();
        }
        const auto cmds = test_support::parse_commands(rec.last()->commands());
        // Ends this case's connection before the next round sets up its own recording.
        femm::closefemm();
        if (c.whole) {
            EXPECT_EQ(error, c.error);
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
        ASSERT_FALSE(cmds.empty());
        // The table gives a whole command where its arguments matter and only the name where they
        // do not, so either match counts.
        EXPECT_TRUE(cmds.back().text == c.last || cmds.back().name == c.last) << cmds.back().text;
        EXPECT_EQ(test_support::named(cmds, "mi_addnode").size(), c.nodes_sent);
        EXPECT_EQ(test_support::named(cmds, "mi_copyrotate").empty(), !c.copied);
        // Where copies were made, the fan stator has also turned its main slot, so a turn is ruled
        // out only for builds that stopped earlier.
        if (!c.copied) {
            EXPECT_TRUE(test_support::named(cmds, "mi_moverotate").empty());
        }
        EXPECT_TRUE(test_support::named(cmds, "mi_addblocklabel").empty());
        EXPECT_TRUE(test_support::named(cmds, "mi_saveas").empty());
        EXPECT_EQ(test_support::file_bytes(folder.file("temp_stator.FEM")), earlier);
    }
}

// Reopens the saved stator, closes the open region with "Air" (outside the stator, inside
// a circle 5 mm out, for stators open outwards), fixes A = 0 on the outermost circle,
// solves, and compares the area of group 1's elements with the faces labelled in group 1.
void expect_solves(double outer_radius, bool add_closing_circle) {
    // Measured before the model is opened and extended, so the areas are those of the stator as
    // saved. For stators with a hole the sum includes the hole's air, which is also in group 1.
    const auto audit = test_support::audit_file("temp_stator.FEM");
    double labelled = 0;
    for (const auto& f : audit.faces)
        for (const auto& l : f.labels)
            if (l.group == 1) labelled += f.area;
    // With a zero area the tolerance at the end would be zero too, and an empty model could pass.
    ASSERT_GT(labelled, 0);

    femm::opendocument("temp_stator.FEM");
    double boundary_r = outer_radius;
    int boundary_group = 1;
    Point air{0, 0};
    // Slots opening outwards leave no closed air region to mesh. For an outer radius of 50 the
    // added circle is at 55 and the air label at 52.5, in the middle of the gap. Without the
    // circle, the stator's own outer edge is the boundary and the label goes in the bore at the
    // origin.
    if (add_closing_circle) {
        boundary_r = outer_radius + 5;
        boundary_group = 0;
        builders::add_circle(boundary_r, 0, builders::FirstHalf::Lower);
        air = {outer_radius + 2.5, 0};
    }
    test_support::prepare_for_solve({air.x, air.y}, boundary_r, boundary_group);
    // The engine analyses a saved file, so this must come before mi_analyze; the new name leaves
    // temp_stator.FEM as the builder wrote it.
    femm::mi_saveas("solve_stator.FEM");
    femm::mi_analyze();
    femm::mi_loadsolution();
    const auto n = femm::mo_numelements();
    ASSERT_GT(n, 0);
    double meshed = 0;
    // Element numbers start at 1 and run up to and including the count.
    for (std::int64_t k = 1; k <= n; ++k) {
        const auto e = femm::mo_getelement(k);
        if (e.group == 1) meshed += e.area;
    }
    // The mesh follows arcs with short straight pieces, so its area differs slightly from the
    // exact faces; 0.1 percent allows for that.
    EXPECT_NEAR(meshed, labelled, 1e-3 * labelled);
}

TEST_F(StatorEngine, EachWorkedExampleMeshesAndSolves) {
    // The radii passed to expect_solves are half the outer diameters 150, 100 and 90. Only this
    // first stator is closed on the outside by its own circle, so only it does without the added
    // one.
    builders::Geo_Stator_IR(36, 150, 100, 0.5, 1, 12, 2.5, 3.5, 5, 1, 0.5, kSteel);
    expect_solves(75, false);
    builders::Geo_Stator_OR(12, 100, 40, 1, 2, 15, 3, 8, 6, 0, 0, kSteel);
    expect_solves(50, true);
    cf_worked(2);
    expect_solves(45, true);
}

}  // namespace
