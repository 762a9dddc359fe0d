// The magnet rotors against the real engine, on the test stators: what the saved
// temp_rotor.FEM adds to the stator model, the region audit, the magnet directions, the
// frame's failures, and a solve of each rotor's no-load gap field.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/builders/builder_geometry.hpp"
#include "core/builders/rotor/rotor.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/femm/recording.hpp"
#include "core/materials/library.hpp"
#include "fem/geom/geometry.hpp"
#include "fem/io/fem_file.hpp"
#include "support/command_text.hpp"
#include "support/engine_folder.hpp"
#include "support/region_audit.hpp"
#include "support/solve_setup.hpp"
#include "support/test_stators.hpp"

namespace {

constexpr double kPi = 3.14159265358979323846;
const std::string kSteel = "M-19 Steel";
const std::string kMagnet = "N42";

using Build = std::function<void()>;

// Shared by every V-magnet case. The no-post case copies it before changing a field, so the
// expected counts elsewhere depend on these nine values staying as they are.
const builders::VLayer kLayer1{120, 30, 1, 4, 2, 9, 3, 1.5, 2};

// Each helper returns a closure that draws when called, so a table can hold rotors before their
// stator exists. The copy capture keeps the arguments alive after the helper returns. With
// rotor_id 0 there is no shaft circle, and the expected additions drop by 2 nodes, 2 arcs and 1
// label.
Build spm(double rotor_id = 30) {
    return [=] { builders::Geo_Rotor_IR_SPM(8, 99, rotor_id, 3, 1, 0.8, kSteel, kMagnet); };
}
Build vipm(builders::VLayer L = kLayer1) {
    return [=] { builders::Geo_Rotor_IR_VIPM(8, 98, 30, 1, L, {}, {}, kMagnet, kSteel); };
}
// The builder takes the separation before the post, the reverse of this helper's parameters:
// flat(2, 1) passes 1, 2. Either one being nonzero splits each pole's magnet, giving 16 magnet
// faces instead of 8.
Build flat(double post, double sep) {
    return [=] { builders::Geo_Rotor_IR_FlatIPM(8, 100, 30, 4, 20, 1, 2, 5, sep, post, 30, kSteel, kMagnet); };
}
Build spoke() {
    return [] { builders::Geo_Rotor_IR_SpokePM(8, 98, 20, 14, 46, 8, 6, 20, 36, 3, kMagnet, kSteel); };
}
Build outer(double depth) {
    return [=] { builders::Geo_Rotor_OR_PMSM(8, 120, 100, 3, 0.8, depth, kMagnet, kSteel); };
}

// The expected values in the tables are positional, so the order of the members matters: nodes,
// segments, arcs, labels. The defaulted comparison lets one EXPECT_EQ cover all four.
struct Counts {
    std::size_t nodes, segments, arcs, labels;
    bool operator==(const Counts&) const = default;
};
Counts counts(const fem::model::Document& d) {
    return {d.nodes.size(), d.segments.size(), d.arcs.size(), d.labels.size()};
}
// GoogleTest finds this operator when a comparison fails and prints the four counts instead of raw
// bytes.
std::ostream& operator<<(std::ostream& o, const Counts& c) {
    return o << "(" << c.nodes << ", " << c.segments << ", " << c.arcs << ", " << c.labels << ")";
}

// Folds an angle into one turn, with a tolerance of 1e-6 at the seam so that rounding cannot turn
// 0 into almost 360. For example, -45 becomes 315 and 359.9999999 becomes 0, while -1e-7 stays as
// it is, close enough to 0 for the comparisons here.
double deg360(double a) {
    a = std::fmod(a, 360);
    if (a < -1e-6) a += 360;
    return std::abs(a - 360) < 1e-6 ? 0 : a;
}

// GoogleTest constructs the fixture anew for each test, so the model files one test leaves in its
// folder do not reach the next.
class PmRotorEngine : public ::testing::Test {
protected:
    test_support::EngineFolder folder{"pmrotor"};

    // The stator's counts, then the rotor built onto it.
    Counts build(bool outer_stator, const Build& rotor) {
        // The stator has to come first: the rotor builders open temp_stator.FEM and save the
        // combined model as temp_rotor.FEM. An outer rotor needs the stator whose slots face
        // outwards.
        if (outer_stator)
            test_support::build_or_test_stator(kSteel);
        else
            test_support::build_ir_test_stator(kSteel);
        // Both counts come from the saved files, not from the engine's current document, so they
        // cover what a later step would load.
        const Counts s = counts(fem::io::load_fem("temp_stator.FEM"));
        rotor();
        const Counts r = counts(fem::io::load_fem("temp_rotor.FEM"));
        // The members are unsigned. A rotor that removed stator geometry would wrap round to a
        // huge number, which still fails the comparison with the expected additions.
        return {r.nodes - s.nodes, r.segments - s.segments, r.arcs - s.arcs, r.labels - s.labels};
    }
};

// Builds each rotor once and checks the saved model three ways: the geometry added, the faces and
// their labels, and the magnet directions. The added labels can be cross-checked against the
// faces: the one-layer V rotor has 16 magnets, 33 air faces and 1 steel face, which makes its 50
// labels.
TEST_F(PmRotorEngine, AdditionsFacesAndDirections) {
    const struct {
        const char* name;
        bool outer;
        Build rotor;
        Counts adds;
        // Faces are counted over the whole model, stator included. The outer rotors add 9 labels,
        // 8 magnets and 1 steel, so their single air face belongs to the stator model. For the
        // inner rotors with a shaft, one air face is the shaft and the rest divide evenly among
        // the 8 poles.
        std::size_t magnets, airs;  // faces
        double pole_offset;         // where label angle 0 falls in the pole numbering
        // Entry k belongs to the pole centred at 45k degrees. Surface magnets point along their
        // own radius, with every second one reversed: pole 1 gives 45 + 180 = 225. The outer rotor
        // starts inwards at 180, and the spoke magnets are turned a further 90 degrees, so they
        // point tangentially.
        std::vector<double> dirs;   // magnet direction mod 360 per pole (empty: not checked)
    } cases[] = {
        {"surface", false, spm(), {34, 16, 26, 10}, 8, 1, 0, {0, 225, 90, 315, 180, 45, 270, 135}},
        {"surface, RotorID 0", false, spm(0), {32, 16, 24, 9}, 8, 0, 0, {0, 225, 90, 315, 180, 45, 270, 135}},
        {"V, one layer", false, vipm(), {164, 160, 36, 50}, 16, 33, 0, {}},
        {"flat (2, 0)", false, flat(2, 0), {132, 112, 36, 34}, 16, 17, 0, {0, 225, 90, 315, 180, 45, 270, 135}},
        {"flat (0, 0)", false, flat(0, 0), {116, 96, 36, 26}, 8, 17, 0, {0, 225, 90, 315, 180, 45, 270, 135}},
        {"flat (2, 1)", false, flat(2, 1), {164, 160, 36, 50}, 16, 33, 0, {0, 225, 90, 315, 180, 45, 270, 135}},
        {"flat (0, 1)", false, flat(0, 1), {148, 144, 36, 42}, 16, 25, 0, {0, 225, 90, 315, 180, 45, 270, 135}},
        {"spoke", false, spoke(), {68, 32, 36, 18}, 8, 9, 0, {90, 315, 180, 45, 270, 135, 0, 225}},
        {"outer, depth 2", true, outer(2), {50, 32, 26, 9}, 8, 1, 0, {180, 45, 270, 135, 0, 225, 90, 315}},
        {"outer, depth 4", true, outer(4), {50, 32, 26, 9}, 8, 1, 0, {180, 45, 270, 135, 0, 225, 90, 315}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to run before the audit, because it writes the temp_rotor.FEM that the audit reads.
        EXPECT_EQ(build(c.outer, c.rotor), c.adds);
        const auto audit = test_support::audit_file("temp_rotor.FEM");
        EXPECT_TRUE(audit.dangling.empty()) << audit.describe();
        EXPECT_TRUE(audit.stray.empty()) << audit.describe();
        // The air gap alone is unlabelled; no face holds two labels.
        EXPECT_EQ(audit.unlabelled(), 1u) << audit.describe();
        for (const auto& f : audit.faces) EXPECT_LE(f.labels.size(), 1u) << audit.describe();
        const auto magnets = audit.faces_with(kMagnet);
        EXPECT_EQ(magnets.size(), c.magnets);
        EXPECT_EQ(audit.faces_with("Air").size(), c.airs);
        // Stator steel and the one rotor-steel face.
        const auto steel = audit.faces_with(kSteel);
        // A fatal check, since the next line indexes both faces.
        ASSERT_EQ(steel.size(), 2u) << audit.describe();
        // Adding the groups, 1 for the stator and 2 for the rotor, avoids relying on the order in
        // which the audit lists the faces.
        EXPECT_EQ(steel[0]->labels[0].group + steel[1]->labels[0].group, 3);
        for (const auto* f : magnets) EXPECT_EQ(f->labels[0].group, 21);
        if (!c.dirs.empty()) {
            for (const auto* f : magnets) {
                const auto& l = f->labels[0];
                const double at = deg360(std::atan2(l.p.y, l.p.x) * 180 / kPi);
                // Rounds to the nearest pole centre, so both halves of a split magnet map to the
                // same pole. The remainder closes the circle: a label at 350 degrees gives 7.78,
                // which rounds to 8 and becomes pole 0.
                const int pole = static_cast<int>(std::lround(at / 45)) % 8;
                EXPECT_NEAR(deg360(l.magdir), c.dirs[static_cast<std::size_t>(pole)], 1e-6) << "pole " << pole;
            }
        }
    }
}

TEST_F(PmRotorEngine, SurfaceMagnetOuterFaceAndShaftGroup) {
    build(false, spm());
    const auto d = fem::io::load_fem("temp_rotor.FEM");
    // Counted because the checks inside the loop run only for arcs of the expected radius; if none
    // matched, they would pass without testing anything.
    std::size_t outer_faces = 0;
    for (const auto& a : d.arcs) {
        const auto s = fem::geom::arc_shape(d.node_point(a.n0), d.node_point(a.n1), a.angle_deg);
        // The outer face is not concentric with the rotor. Its radius is 34.976141, so its centre
        // lies about 14.524 from the origin, and the two add up to 49.5, half of the 99 outer
        // diameter.
        if (std::abs(s.r - 34.976141) < 1e-5) {
            ++outer_faces;
            EXPECT_EQ(a.group, 21);
            // Passes through its pole-centre point at radius 49.5.
            EXPECT_NEAR(std::hypot(s.c.x, s.c.y) + s.r, 49.5, 1e-5);
        }
    }
    EXPECT_EQ(outer_faces, 8u);
    const auto audit = test_support::audit_file("temp_rotor.FEM");
    const auto* shaft = audit.face_at({0, 0});
    ASSERT_NE(shaft, nullptr);
    ASSERT_EQ(shaft->labels.size(), 1u);
    EXPECT_EQ(shaft->labels[0].material, "Air");
    EXPECT_EQ(shaft->labels[0].group, 0);
}

// What the magnet group holds, and the labels that sit at named places: the V rotor's steel
// label and shaft, the spoke rotor's holes.
TEST_F(PmRotorEngine, MagnetGroupAndPlacedLabels) {
    struct Group21 {
        std::size_t segments, arcs, labels;
    };
    // Counts over the whole saved model. Each comparison adds 1 when the entity belongs to group
    // 21 and 0 otherwise.
    const auto group21 = [](const fem::model::Document& d) {
        Group21 g{0, 0, 0};
        for (const auto& s : d.segments) g.segments += s.group == 21;
        for (const auto& a : d.arcs) g.arcs += a.group == 21;
        for (const auto& l : d.labels) g.labels += l.group == 21;
        return g;
    };
    {
        SCOPED_TRACE("surface");
        build(false, spm());
        const Group21 g = group21(fem::io::load_fem("temp_rotor.FEM"));
        // Two straight sides and two arcs for each of the 8 magnets. The rotor adds 26 arcs in
        // all, so the other 10 must stay out of the magnet group.
        EXPECT_EQ(g.segments, 16u);
        EXPECT_EQ(g.arcs, 16u);
        EXPECT_EQ(g.labels, 8u);
    }
    {
        SCOPED_TRACE("V");
        build(false, vipm());
        const auto d = fem::io::load_fem("temp_rotor.FEM");
        const Group21 g = group21(d);
        // Four sides for each of the 16 magnets.
        EXPECT_EQ(g.segments, 64u);
        EXPECT_EQ(g.labels, 16u);
        const auto audit = test_support::audit_regions(d);
        // This point is at radius 32 and 22.5 degrees, on the line between two neighbouring poles,
        // where the steel is not interrupted by the V's magnets and pockets.
        const auto* steel = audit.face_at({29.564145, 12.245870});
        ASSERT_NE(steel, nullptr);
        ASSERT_EQ(steel->labels.size(), 1u);
        EXPECT_EQ(steel->labels[0].material, kSteel);
        EXPECT_EQ(steel->labels[0].group, 2);
        EXPECT_NEAR(steel->labels[0].p.x, 29.564145, 1e-6);
        EXPECT_NEAR(steel->labels[0].p.y, 12.245870, 1e-6);
        const auto* shaft = audit.face_at({0, 0});
        ASSERT_NE(shaft, nullptr);
        ASSERT_EQ(shaft->labels.size(), 1u);
        EXPECT_EQ(shaft->labels[0].material, "Air");
        // The V rotor's shaft label is in group 2, while the surface rotor's is in group 0. The
        // difference is pinned by these two tests.
        EXPECT_EQ(shaft->labels[0].group, 2);
    }
    {
        SCOPED_TRACE("spoke");
        build(false, spoke());
        const auto audit = test_support::audit_file("temp_rotor.FEM");
        for (int k = 0; k < 8; ++k) {
            // The spoke magnets sit at multiples of 45 degrees, so the holes lie halfway between
            // them, at 22.5, 67.5 and so on. The radius 36 is the value passed in spoke().
            const double a = (22.5 + 45.0 * k) * kPi / 180;
            const auto* hole = audit.face_at({36 * std::cos(a), 36 * std::sin(a)});
            ASSERT_NE(hole, nullptr) << k;
            ASSERT_EQ(hole->labels.size(), 1u) << k;
            EXPECT_EQ(hole->labels[0].material, "Air") << k;
            EXPECT_LT(std::hypot(hole->labels[0].p.x - 36 * std::cos(a), hole->labels[0].p.y - 36 * std::sin(a)), 1e-6)
                << k;
        }
        // Hub and pole pieces are one steel face.
        EXPECT_EQ(audit.faces_with(kSteel).size(), 2u);
    }
}

TEST_F(PmRotorEngine, VLayersAddWhatEachLayerHolds) {
    const builders::VLayer L2{120, 24, 10, 4, 2, 5, 2.5, 1, 2};
    const builders::VLayer L3{120, 20, 17, 3, 2, 2.5, 2, 1, 2};
    // Draws one layer into an empty document, so its counts hold no stator, shaft or rotor outline
    // and can be added to a whole rotor's counts.
    const auto alone = [](const builders::VLayer& L) {
        femm::openfemm();
        femm::newdocument(0);
        builders::Draw_V_Magnets(8, 98, L, kMagnet);
        femm::mi_saveas("layer.FEM");
        return counts(fem::io::load_fem("layer.FEM"));
    };
    const Counts c2 = alone(L2);
    const Counts c3 = alone(L3);
    // The one-layer rotor adds 4 nodes, 4 arcs and 2 labels more than this; the two labels are the
    // rotor steel and the shaft.
    EXPECT_EQ(c2, (Counts{160, 160, 32, 48}));
    const Counts one = build(false, vipm());
    const auto layers = [](int n, builders::VLayer a, builders::VLayer b) {
        return [=] { builders::Geo_Rotor_IR_VIPM(8, 98, 30, n, kLayer1, a, b, kMagnet, kSteel); };
    };
    const Counts two = build(false, layers(2, L2, L3));
    // The sum is exact only while the layers stay apart. A point shared with the first layer, or a
    // line crossing it, would change the node or segment count.
    EXPECT_EQ(two, (Counts{one.nodes + c2.nodes, one.segments + c2.segments, one.arcs + c2.arcs,
                           one.labels + c2.labels}));
    const Counts three = build(false, layers(3, L2, L3));
    EXPECT_EQ(three, (Counts{two.nodes + c3.nodes, two.segments + c3.segments, two.arcs + c3.arcs,
                             two.labels + c3.labels}));
    const auto audit = test_support::audit_file("temp_rotor.FEM");
    EXPECT_TRUE(audit.dangling.empty()) << audit.describe();
    EXPECT_TRUE(audit.stray.empty());
    EXPECT_EQ(audit.unlabelled(), 1u) << audit.describe();
    for (const auto& f : audit.faces) EXPECT_LE(f.labels.size(), 1u);
    // 8 poles with 3 layers of 2 magnets each.
    EXPECT_EQ(audit.faces_with(kMagnet).size(), 48u);
    // Counts 0 and 4 give the one-layer model; the NaN layers are never read.
    const double nan = std::nan("");
    // NaN spreads through any arithmetic it enters, so a builder that drew from one of these
    // fields could hardly reproduce the plain one-layer counts.
    const builders::VLayer bad{nan, nan, nan, nan, nan, nan, nan, nan, nan};
    EXPECT_EQ(build(false, layers(0, bad, bad)), one);
    EXPECT_EQ(build(false, layers(4, bad, bad)), one);
    // No post: three "Air" labels per pole.
    builders::VLayer no_post = kLayer1;
    // Without the post each pole has three air faces instead of four, which with the shaft makes
    // 25 instead of 33.
    no_post.MagPost = 0;
    build(false, vipm(no_post));
    EXPECT_EQ(test_support::audit_file("temp_rotor.FEM").faces_with("Air").size(), 8u * 3 + 1);
}

TEST_F(PmRotorEngine, FrameFailsWithoutAStatorModelAndRepeatsByteForByte) {
    // The order matters: the second loop picks the stator by index, and entry 4 is the outer
    // rotor.
    const std::vector<Build> all = {spm(), vipm(), flat(2, 0), spoke(), outer(2)};
    // A rotor model current in the engine, no temp_stator.FEM, an earlier temp_rotor.FEM.
    test_support::build_ir_test_stator(kSteel);
    spm()();
    std::filesystem::remove("temp_stator.FEM");
    // Kept so that each failing builder can be shown to leave the previous rotor file unchanged.
    const std::string earlier = test_support::file_bytes("temp_rotor.FEM");
    for (std::size_t k = 0; k < all.size(); ++k) {
        SCOPED_TRACE(k);
        // Created inside the loop so that each builder's commands are examined separately.
        auto rec = femm::ScopedRecording::wrapping_previous();
        std::string what;
        try {
            all[k]();
            ADD_FAILURE() << "no failure";
        } catch (const std::runtime_error& e) {
            what = e.what();
        }
        // Read before the engine is closed, so that the last command is still the builder's own.
        // The builder threw halfway and left the engine open, hence the close that follows.
        const auto cmds = test_support::parse_commands(rec.last()->commands());
        femm::closefemm();
        // A match at position 0 means the message starts with this text. What stands between the
        // parentheses is left unchecked.
        EXPECT_EQ(what.rfind("Could not open temp_stator.FEM (", 0), 0u) << what;
        EXPECT_NE(what.find("). Run the stator preview first."), std::string::npos) << what;
        ASSERT_FALSE(cmds.empty());
        // Nothing may be sent after the failed open; otherwise the rotor would be drawn into the
        // document that was current before.
        EXPECT_EQ(cmds.back().name, "open");
        EXPECT_EQ(test_support::file_bytes("temp_rotor.FEM"), earlier);
    }
    for (std::size_t k = 0; k < all.size(); ++k) {
        SCOPED_TRACE(k);
        if (k == 4)
            test_support::build_or_test_stator(kSteel);
        else
            test_support::build_ir_test_stator(kSteel);
        all[k]();
        const std::string first = test_support::file_bytes("temp_rotor.FEM");
        // The second run starts with the finished rotor already on disk. Equal bytes show that it
        // begins again from the stator file and does not draw on top of the first result.
        all[k]();
        // Two empty strings would also compare equal.
        EXPECT_FALSE(first.empty());
        EXPECT_EQ(test_support::file_bytes("temp_rotor.FEM"), first);
    }
}

// A steel that only the library file knows, named by stator and rotor alike: the rotor
// builder defines it again under the same name, so the model keeps one definition (the
// file's curve) and both steel faces still name it.
TEST_F(PmRotorEngine, LibrarySteelSharedByStatorAndRotor) {
    const std::string steel = "QV Lib Steel";
    std::filesystem::create_directories("res");
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before any builder looks for the steel. Each bh_data pair gives flux density
        // first and field strength second, as the checks on the last point confirm.
        std::ofstream("res/material_lib.json") << R"({"steel": [{"type": "steel", "name": ")" << steel
                                               << R"(", "bh_curve_type": "Nonlinear B-H Curve", "conductivity": 0,
            "lam_thickness": 0, "lam_fill_factor": 0.97,
            "bh_data": [[0, 0], [0.6, 70], [1.2, 180], [1.6, 1500], [2.0, 20000]]}], "magnet": [], "winding": []})";
    }
    // The resource folder is set through a free function and outlasts this test. The destructor
    // resets it even when a fatal assertion returns early or a builder throws.
    struct Resources {
        explicit Resources(const std::string& dir) { materials::set_resource_folder(dir); }
        ~Resources() { materials::set_resource_folder({}); }
    } resources((folder.dir() / "res").string());
    const struct {
        const char* name;
        bool outer;
        // These closures capture the local steel name by reference, so they must not outlive this
        // test.
        Build rotor;
    } cases[] = {
        {"surface", false, [&] { builders::Geo_Rotor_IR_SPM(8, 99, 30, 3, 1, 0.8, steel, kMagnet); }},
        {"V", false, [&] { builders::Geo_Rotor_IR_VIPM(8, 98, 30, 1, kLayer1, {}, {}, kMagnet, steel); }},
        {"flat", false, [&] { builders::Geo_Rotor_IR_FlatIPM(8, 100, 30, 4, 20, 1, 2, 5, 1, 2, 30, steel, kMagnet); }},
        {"spoke", false, [&] { builders::Geo_Rotor_IR_SpokePM(8, 98, 20, 14, 46, 8, 6, 20, 36, 3, kMagnet, steel); }},
        {"outer", true, [&] { builders::Geo_Rotor_OR_PMSM(8, 120, 100, 3, 0.8, 2, kMagnet, steel); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.outer)
            test_support::build_or_test_stator(steel);
        else
            test_support::build_ir_test_stator(steel);
        c.rotor();
        const auto d = fem::io::load_fem("temp_rotor.FEM");
        std::size_t defined = 0;
        for (const auto& m : d.materials)
            if (m.name == steel) {
                // Counts definitions by name, because a second entry under the same name would
                // leave it open which curve the steel faces use.
                ++defined;
                EXPECT_TRUE(m.nonlinear());
                ASSERT_FALSE(m.bh.empty());
                EXPECT_EQ(m.bh.back().b, 2.0);  // the file's curve
                EXPECT_EQ(m.bh.back().h, 20000.0);
                EXPECT_EQ(m.lam_fill, 0.97);
            }
        EXPECT_EQ(defined, 1u);
        const auto audit = test_support::audit_regions(d);
        const auto faces = audit.faces_with(steel);
        ASSERT_EQ(faces.size(), 2u) << audit.describe();
        EXPECT_EQ(faces[0]->labels.size(), 1u);
        EXPECT_EQ(faces[1]->labels.size(), 1u);
        EXPECT_EQ(faces[0]->labels[0].group + faces[1]->labels[0].group, 3);  // stator 1, rotor 2
    }
}

TEST_F(PmRotorEngine, BadInputSavesNothing) {
    const struct {
        const char* name;
        Build build;
        // A fragment to look for in the message, not the whole text.
        std::string what;
    } cases[] = {
        {"unknown magnet", [] { builders::Geo_Rotor_IR_SPM(8, 99, 30, 3, 1, 0.8, kSteel, "No Such Magnet"); },
         "Material 'No Such Magnet' was not found in FEMM's material library or in material_lib.json."},
        {"quote in the magnet", [] { builders::Geo_Rotor_IR_SPM(8, 99, 30, 3, 1, 0.8, kSteel, "N\"42"); },
         "mi_getmaterial"},
        {"SPM Embrace 0", [] { builders::Geo_Rotor_IR_SPM(8, 99, 30, 3, 1, 0, kSteel, kMagnet); },
         "Geo_Rotor_IR_SPM: division by zero"},
        {"spoke NumPoles 0",
         [] { builders::Geo_Rotor_IR_SpokePM(0, 98, 20, 14, 46, 8, 6, 20, 36, 3, kMagnet, kSteel); },
         "Geo_Rotor_IR_SpokePM: division by zero (NumPoles is 0)"},
    };
    test_support::build_ir_test_stator(kSteel);
    spm()();
    const std::string earlier = test_support::file_bytes("temp_rotor.FEM");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto rec = femm::ScopedRecording::wrapping_previous();
        std::string what;
        try {
            c.build();
            ADD_FAILURE() << "no failure";
        } catch (const std::exception& e) {
            // Caught as std::exception, wider than in the missing-stator test, because the table
            // mixes different kinds of failure and checks only their messages.
            what = e.what();
        }
        const auto cmds = test_support::parse_commands(rec.last()->commands());
        femm::closefemm();
        EXPECT_NE(what.find(c.what), std::string::npos) << what;
        // A builder may have drawn part of the rotor before failing, so both the absence of a save
        // command and the unchanged file are checked.
        EXPECT_TRUE(test_support::named(cmds, "mi_saveas").empty());
        for (const auto& p : test_support::named(cmds, "mi_setblockprop")) EXPECT_NE(p.args[0], "No Such Magnet");
        EXPECT_EQ(test_support::file_bytes("temp_rotor.FEM"), earlier);
    }
}

// Air in the gap, A = 0 on the outermost circle, solve; the radial flux density at mid-gap,
// averaged over each pole pitch.
std::vector<double> pole_fields(double gap_r, double outer_r, double outer_group, double first_pole_deg) {
    // Works on the file left by the last build(), so the rotor must be built before this is
    // called.
    femm::opendocument("temp_rotor.FEM");
    test_support::prepare_for_solve({gap_r, 0.01}, outer_r, static_cast<int>(outer_group));
    // Saved under another name, so the gap label and boundary condition added for the solve do not
    // end up in temp_rotor.FEM.
    femm::mi_saveas("solve_rotor.FEM");
    femm::mi_analyze();
    femm::mi_loadsolution();
    std::vector<double> out;
    for (int k = 0; k < 8; ++k) {
        double sum = 0;
        constexpr int n = 30;
        for (int j = 0; j < n; ++j) {
            // Samples lie at the middle of 30 equal steps of 1.5 degrees, running from 21.75
            // degrees before the pole centre to 21.75 after it. None falls on the boundary between
            // poles, where the field changes sign.
            const double a = (first_pole_deg + 45.0 * k - 22.5 + 45.0 * (j + 0.5) / n) * kPi / 180;
            const auto [bx, by] = femm::mo_getb(gap_r * std::cos(a), gap_r * std::sin(a));
            // The engine returns Cartesian components; projecting them on the radius gives a value
            // that is positive outwards.
            sum += bx * std::cos(a) + by * std::sin(a);
        }
        out.push_back(sum / n);
    }
    return out;
}

TEST_F(PmRotorEngine, EachRotorSolvesToAnAlternatingGapField) {
    const struct {
        const char* name;
        bool outer;
        Build rotor;
        // The gap radius follows the rotor size: a 99 rotor ends at 49.5 and a 98 rotor at 49, and
        // with a bore radius of 51 the middles are 50.25 and 50. The group is that of the
        // outermost circle, the stator's 1 or the outer rotor's 2. Spoke poles are centred between
        // magnets, hence 22.5, and the outer rotor's first magnet points inwards, hence -1.
        double gap_r, outer_r, outer_group, first_pole, sign;
    } cases[] = {
        {"surface", false, spm(), 50.25, 75, 1, 0, 1},
        {"V", false, vipm(), 50, 75, 1, 0, 1},
        {"flat", false, flat(2, 1), 50.5, 75, 1, 0, 1},
        {"spoke", false, spoke(), 50, 75, 1, 22.5, 1},
        {"outer", true, outer(2), 49, 60, 2, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        build(c.outer, c.rotor);
        const auto b = pole_fields(c.gap_r, c.outer_r, c.outer_group, c.first_pole);
        femm::closefemm();
        double mean = 0;
        for (std::size_t k = 0; k < b.size(); ++k) {
            // Multiplying by the case's sign and by the alternation makes every correct pole
            // positive. A zero or NaN average fails as well, since neither is greater than 0.
            EXPECT_GT(c.sign * b[k] * (k % 2 == 0 ? 1 : -1), 0) << "pole " << k << ": " << b[k];
            mean += std::abs(b[k]) / b.size();
        }
        // Wide limits in tesla: they pin the order of magnitude of the gap field, not an exact
        // value for each rotor.
        EXPECT_GT(mean, 0.2);
        EXPECT_LT(mean, 1.5);
    }
}

}  // namespace
