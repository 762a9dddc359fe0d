// The cage-rotor and switched-reluctance builders against the real engine: the saved
// temp_rotor.FEM reopened and checked (counts, groups, labels, the region audit), the
// failures that leave an earlier file alone, and a mesh and solve of a cage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/builders/builder_geometry.hpp"
#include "core/builders/cage/cage_rotor.hpp"
#include "core/builders/check/geometry_check.hpp"
#include "core/builders/srm/srm.hpp"
#include "core/im/bridge_saturation.hpp"
#include "core/im/run_checks.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/text_form.hpp"
#include "core/modelprep/readers.hpp"
#include "fem/geom/geometry.hpp"
#include "fem/io/fem_file.hpp"
#include "support/engine_folder.hpp"
#include "support/im_motors.hpp"
#include "support/region_audit.hpp"
#include "support/solve_setup.hpp"
#include "support/test_stators.hpp"

namespace {

using fem::model::Document;

constexpr double kPi = 3.14159265358979323846;
const std::string kSteel = "M-19 Steel";
const std::string kBar = "Aluminum 1100";

// Takes bare names such as temp_rotor.FEM, so it reads from the current directory, and it parses
// what was written to disk rather than the engine's live document.
Document load(const char* file) { return fem::io::load_fem(file); }

// The defaults describe an inner rotor. With them a closed bar runs inward from the surface at
// radius 49 through Hs01 0.5, Hs0 0.5, Hs1 1 and Hs2 8 to 39; its label sits halfway along Hs2 at
// 43, and the steel label halfway between 39 and the shaft's 20, at 29.5.
struct Slot {
    double N = 28, OD = 98, ID = 40, Hs01 = 0.5, Hs0 = 0.5, Hs1 = 1, Hs2 = 8, Bs0 = 1.5, Bs1 = 3.5, Bs2 = 2, R1 = 0,
           R2 = 0;
    std::string bar = kBar, steel = kSteel;
};
void ir(const Slot& s) {
    // GoogleTest allows one stdout capture at a time, so the capture has to end on both paths.
    // Left open after a throw, it would make the next CaptureStdout abort the run.
    testing::internal::CaptureStdout();
    try {
        builders::Geo_Rotor_IR_IM(s.N, s.OD, s.ID, s.Hs01, s.Hs0, s.Hs1, s.Hs2, s.Bs0, s.Bs1, s.Bs2, s.R1, s.R2, s.bar,
                                  s.steel);
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
    testing::internal::GetCapturedStdout();
}
void orr(const Slot& s) {
    testing::internal::CaptureStdout();
    try {
        builders::Geo_Rotor_OR_IM(s.N, s.OD, s.ID, s.Hs01, s.Hs0, s.Hs1, s.Hs2, s.Bs0, s.Bs1, s.Bs2, s.R1, s.R2, s.bar,
                                  s.steel);
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
    testing::internal::GetCapturedStdout();
}
// The bore is at radius 50 and the bars grow outward: 50 + 0.5 + 0.5 + 1 starts Hs2 at 52, which
// puts the label at 56 and the bar's bottom at 60. The steel label at 65 is halfway from there to
// the outside at 70.
Slot or_slot() {
    Slot s;
    s.OD = 140;
    s.ID = 100;
    return s;
}

// GoogleTest makes a new fixture object for each test, so a test begins with its own EngineFolder
// and has to build a stator before a rotor can be drawn into it.
class CageEngine : public ::testing::Test {
protected:
    test_support::EngineFolder folder{"cage"};
};

// 28 bar faces, each holding its own bar label; one steel face holding the steel label;
// for the inner rotor a shaft face holding "Air" in group 2.
void expect_cage_regions(const Document& d, double r_label, const Slot& s, bool outer) {
    // r_label is the radius at which the bar labels are expected. The helper fits cages of 28
    // bars, as that number is fixed below. A failing ASSERT leaves this function but not the
    // calling test, which goes on with its next case.
    const auto audit = test_support::audit_regions(d);
    EXPECT_TRUE(audit.dangling.empty()) << audit.describe();
    EXPECT_TRUE(audit.stray.empty()) << audit.describe();
    const auto bars = audit.faces_with(kBar);
    ASSERT_EQ(bars.size(), 28u) << audit.describe();
    for (int k = 0; k < 28; ++k) {
        const double a = k * 360.0 / 28 * kPi / 180;
        // Finds the face by position and then reads its label, so circuit names given to the wrong
        // bars fail here even when the number of bars is right. Bar 1, for instance, is looked up
        // at 12.857 degrees and must carry Bar_1.
        const auto* f = audit.face_at({r_label * std::cos(a), r_label * std::sin(a)});
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->labels.size(), 1u) << "bar " << k;
        const auto& l = f->labels[0];
        EXPECT_EQ(l.material, kBar);
        EXPECT_EQ(l.circuit, "Bar_" + std::to_string(k));
        EXPECT_EQ(l.turns, 1);
        EXPECT_EQ(l.group, 21);
    }
    const auto steel = audit.faces_with(kSteel);
    // For the inner rotor 29.5 also serves open slots, whose steel label moves to 29.75: both
    // points lie in the one iron face between the shaft at 20 and the bars' bottoms at 39 or 39.5.
    const double steel_x = outer ? 65 : 29.5;
    const auto* rotor_steel = audit.face_at({steel_x, 0});
    ASSERT_NE(rotor_steel, nullptr);
    ASSERT_EQ(rotor_steel->labels.size(), 1u) << audit.describe();
    EXPECT_EQ(rotor_steel->labels[0].material, kSteel);
    EXPECT_EQ(rotor_steel->labels[0].group, 2);
    EXPECT_EQ(steel.size(), 2u) << audit.describe();  // the stator's and the rotor's
    if (!outer) {
        const auto* shaft = audit.face_at({0, 0});
        ASSERT_NE(shaft, nullptr);
        ASSERT_EQ(shaft->labels.size(), 1u);
        EXPECT_EQ(shaft->labels[0].material, "Air");
        EXPECT_EQ(shaft->labels[0].group, 2);
        // Arcs are meshed in one-degree pieces: the polygon is a little smaller.
        EXPECT_NEAR(shaft->area, kPi * 0.25 * s.ID * s.ID, 1e-4 * s.ID * s.ID);
    }
}

TEST_F(CageEngine, InnerCageCountsGroupsAndRegions) {
    // The counts are what the rotor adds to the stator. A closed, sharp-cornered cage has 28 * 8
    // slot nodes plus two each for surface and shaft, 228, and 28 * 2 + 4 = 60 arcs. Four fillets
    // per bar each turn a corner node into two and add an arc, giving 340 and 172. Open slots
    // trade the surface circle for 28 tooth tops, which end on nodes already there.
    const struct {
        const char* name;
        double Hs01, R, ID;
        std::size_t nodes, arcs, labels;
    } cases[] = {
        {"closed slots, sharp corners", 0.5, 0, 40, 228, 60, 30},
        {"closed slots, fillets 1", 0.5, 1, 40, 340, 172, 30},
        {"open slots", 0, 0, 40, 226, 56 + 28 + 2, 30},
        {"no shaft", 0.5, 0, 0, 226, 58, 29},
    };
    test_support::build_ir_test_stator();
    // The rotor is drawn into the stator's model, so temp_rotor.FEM holds both. This copy supplies
    // the sizes to subtract and the index at which the rotor's own entries begin.
    const Document st = load("temp_stator.FEM");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Slot s;
        s.Hs01 = c.Hs01;
        s.R1 = s.R2 = c.R;
        s.ID = c.ID;
        ir(s);
        femm::closefemm();
        const Document d = load("temp_rotor.FEM");
        EXPECT_EQ(d.nodes.size() - st.nodes.size(), c.nodes);
        // Six straight edges per bar, 6 * 28. Fillets shorten edges without removing one, so the
        // number is the same in the four cases.
        EXPECT_EQ(d.segments.size() - st.segments.size(), 168u);
        EXPECT_EQ(d.arcs.size() - st.arcs.size(), c.arcs);
        EXPECT_EQ(d.labels.size() - st.labels.size(), c.labels);
        EXPECT_EQ(d.circuits.size(), 28u);
        for (const auto& circ : d.circuits) EXPECT_EQ(circ.type, 1);
        // Everything new is a bar's (21) or the rotor iron's (2); the fillet arcs go with
        // the edges they replace.
        std::size_t in21 = 0;
        for (std::size_t i = st.arcs.size(); i < d.arcs.size(); ++i) {
            EXPECT_TRUE(d.arcs[i].group == 21 || d.arcs[i].group == 2) << i;
            in21 += d.arcs[i].group == 21;
        }
        // The bars' own arcs are what remains once the circles are left out: four half circles
        // with a shaft, two without, so 60 - 4 = 56 and 172 - 4 = 168. With open slots the 28
        // tooth tops belong to the iron as well, which leaves two arcs per bar.
        EXPECT_EQ(in21, c.Hs01 != 0 ? c.arcs - (c.ID > 0 ? 4 : 2) : 56u);
        for (std::size_t i = st.segments.size(); i < d.segments.size(); ++i) EXPECT_EQ(d.segments[i].group, 21);
        // Without the bridge the bar moves out by 0.5 and its label with it, to 43.5. The case
        // without a shaft is left out because the helper demands a shaft face at the centre.
        if (c.ID > 0) expect_cage_regions(d, 43 + (c.Hs01 == 0 ? 0.5 : 0), s, false);
    }
}

// The reference cage motor scaled by k (every length but the bridge), its slots closed
// by a 0.5 mm bridge with no opening under it: Hs0_r 0, the opening's width Bs0_r as given.
Json closed_slot_motor(double k, const char* Bs0_r) {
    Json d = test_support::im_reference_data();
    // Hs01_r is not in this list, so the bridge stays 0.5 at every k and the motors are not plain
    // enlargements of one drawing. The results go back as text, like the values set below.
    for (const char* key : {"StatorOD", "StatorID", "RotorOD", "RotorID", "Hs0", "Hs1", "Hs2", "Bs0", "Bs1", "Bs2",
                            "Hs1_r", "Hs2_r", "Bs1_r", "Bs2_r"})
        d[key] = infra::format_real(k * modelprep::_fget(d, key, 0.0));
    d["Hs01_r"] = "0.5";
    d["Hs0_r"] = "0";
    d["Bs0_r"] = Bs0_r;
    return d;
}

std::size_t nodes_beyond(const Document& d, double r) {
    std::size_t n = 0;
    // Adds one for a node outside r. The 1e-6 margin keeps out nodes that lie on the circle
    // itself, whose computed distance may round to slightly more than r.
    for (const auto& node : d.nodes) n += std::hypot(node.x, node.y) > r + 1e-6;
    return n;
}

TEST_F(CageEngine, ClosedSlotsWithoutOpeningBuildInsideTheRotorAndSolve) {
    // Rotors from 44.5 to 338 mm, each size 1.5 times the last.
    for (double k = 0.5; k < 4; k *= 1.5) {
        // The outer loop gives k six values, 0.5 to 3.797, as the next one, 5.695, passes 4. With
        // two opening widths that makes twelve motors.
        for (const char* Bs0_r : {"0", "1"}) {
            const Json d = closed_slot_motor(k, Bs0_r);
            const double D = modelprep::_fget(d, "RotorOD", 0.0);
            SCOPED_TRACE(testing::Message() << "RotorOD " << D << ", Bs0_r " << Bs0_r);
            EXPECT_EQ(builders::check_rotor_ir_cage(d), std::nullopt);
            test_support::draw_im_motor(d);
            const Document st = load("temp_stator.FEM");
            const Document rotor = load("temp_rotor.FEM");
            // Nothing beyond the rotor's surface but the stator, which keeps its own edges.
            EXPECT_EQ(nodes_beyond(rotor, 0.5 * D), nodes_beyond(st, 0.5 * D));
            ASSERT_GE(rotor.segments.size(), st.segments.size());
            // Equal indices name the same edge because the stator's entries come first in the
            // rotor's file. Edges are selected by nearness, so a selection near the surface could
            // catch a stator edge across the gap and regroup it; that would show here.
            for (std::size_t i = 0; i < st.segments.size(); ++i) EXPECT_EQ(rotor.segments[i].group, st.segments[i].group);
            for (std::size_t i = 0; i < st.arcs.size(); ++i) EXPECT_EQ(rotor.arcs[i].group, st.arcs[i].group);
            const auto audit = test_support::audit_regions(rotor);
            EXPECT_TRUE(audit.dangling.empty()) << audit.describe();
            const auto bars = audit.faces_with("Aluminium");
            ASSERT_EQ(bars.size(), static_cast<std::size_t>(test_support::kImBars)) << audit.describe();
            for (const auto* f : bars) EXPECT_EQ(f->labels.size(), 1u);
            // The bridges the induction run draws reach the bar bodies' top corners, with an
            // opening or without.
            const im::BridgeLayout bridge = im::bridge_layout(d);
            ASSERT_TRUE(bridge.present);
            // The last cut point is taken as the corner of the bar's body. A drawn node has to lie
            // there to within 1e-6, otherwise the bridge and the bar would not meet.
            const auto corner = bridge.cuts.back();
            EXPECT_TRUE(std::any_of(rotor.nodes.begin(), rotor.nodes.end(), [&](const auto& n) {
                return std::hypot(n.x - corner.x, n.y - corner.y) < 1e-6;
            }));
            // The run's own check of the drawn motor, then a mesh and a solve with 50 A in bar 0.
            EXPECT_NO_THROW(im::check_drawn_model(d));
            femm::openfemm(1);
            femm::opendocument("temp_wdg.FEM");
            // 0.25 * (RotorOD + StatorID) is the mean of the two radii, so the air label lands in
            // the middle of the gap at every scale.
            test_support::prepare_for_solve({0.25 * (D + modelprep::_fget(d, "StatorID", 0.0)), 0},
                                            0.5 * modelprep::_fget(d, "StatorOD", 0.0));
            femm::mi_setcurrent("Bar_0", 50);
            femm::mi_saveas("solve_closed.FEM");
            femm::mi_analyze();
            femm::mi_loadsolution();
            femm::mo_groupselectblock(21);
            // Sums the current over group 21, which holds the bars. The total is 50 only if bar 0
            // carries its current and the others add nothing to it.
            EXPECT_NEAR(femm::mo_blockintegral(7).real(), 50, 1e-9);
            femm::mo_clearblock();
            EXPECT_GT(femm::mo_getcircuitproperties("Bar_0").flux_linkage.real(), 0);
            femm::closefemm();
        }
    }
}

TEST_F(CageEngine, OneOpenBarClosesTheSurfaceTheLongWayRound) {
    test_support::build_ir_test_stator();
    const Document st = load("temp_stator.FEM");
    // With one bar the tooth top leaves one side of the mouth and comes back to the other: 360 -
    // 1.754 = 358.246 degrees, far beyond a half circle. Drawn the short way it would lie over the
    // mouth, and the iron's outer edge would stay open.
    Slot s;
    s.N = 1;
    s.Hs01 = 0;
    ir(s);
    femm::closefemm();
    const Document d = load("temp_rotor.FEM");
    EXPECT_EQ(d.circuits.size(), 1u);
    EXPECT_EQ(d.arcs.size() - st.arcs.size(), 5u);  // mouth, bottom, tooth top, shaft halves
    const auto audit = test_support::audit_regions(d);
    EXPECT_TRUE(audit.dangling.empty()) << audit.describe();
    // 29.75 is halfway between the shaft at 20 and the open bar's bottom at 39.5.
    const auto* steel = audit.face_at({29.75, 0});
    ASSERT_NE(steel, nullptr);
    ASSERT_EQ(steel->labels.size(), 1u) << audit.describe();
    EXPECT_EQ(steel->labels[0].material, kSteel);
    // Nearly the whole annulus between the shaft and the surface, less the one bar.
    EXPECT_GT(steel->area, 0.9 * kPi * (49 * 49 - 20 * 20));
    const auto* bar = audit.face_at({43.5, 0});
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->labels.size(), 1u);
    EXPECT_EQ(bar->labels[0].circuit, "Bar_0");
}

TEST_F(CageEngine, OuterCageOnTheOuterRotorStator) {
    test_support::build_or_test_stator();
    const Document st = load("temp_stator.FEM");
    for (double Hs01 : {0.5, 0.0}) {
        SCOPED_TRACE(Hs01);
        Slot s = or_slot();
        s.Hs01 = Hs01;
        orr(s);
        femm::closefemm();
        const Document d = load("temp_rotor.FEM");
        EXPECT_EQ(d.segments.size() - st.segments.size(), 168u);
        // One fewer than the inner rotor's 30: 28 bars and the steel, with no shaft to fill.
        EXPECT_EQ(d.labels.size() - st.labels.size(), 29u);
        EXPECT_EQ(d.circuits.size(), 28u);
        if (Hs01 != 0)
            expect_cage_regions(d, 56, s, true);
        else
            EXPECT_EQ(test_support::audit_regions(d).faces_with(kBar).size(), 28u);
    }
    // Closed slots without an opening: the stator keeps its edges, nothing lies inside the
    // rotor's bore but the stator.
    for (double Bs0 : {0.0, 1.0}) {
        SCOPED_TRACE(testing::Message() << "Hs0_r 0, Bs0_r " << Bs0);
        Slot s = or_slot();
        s.Hs0 = 0;
        s.Bs0 = Bs0;
        orr(s);
        femm::closefemm();
        const Document d = load("temp_rotor.FEM");
        for (std::size_t i = 0; i < st.segments.size(); ++i) EXPECT_EQ(d.segments[i].group, st.segments[i].group);
        for (std::size_t i = 0; i < st.arcs.size(); ++i) EXPECT_EQ(d.arcs[i].group, st.arcs[i].group);
        // 50 is the radius of the rotor's bore, and the margin leaves out nodes on the bore
        // itself. Equal counts before and after the rotor is drawn mean that no slot node reaches
        // into the gap.
        const auto inside = [](const Document& doc) {
            return std::count_if(doc.nodes.begin(), doc.nodes.end(),
                                 [](const auto& n) { return std::hypot(n.x, n.y) < 50 - 1e-6; });
        };
        EXPECT_EQ(inside(d), inside(st));
        const auto audit = test_support::audit_regions(d);
        EXPECT_TRUE(audit.dangling.empty()) << audit.describe();
        EXPECT_EQ(audit.faces_with(kBar).size(), 28u) << audit.describe();
    }
}

TEST_F(CageEngine, RepeatedBuildsWriteTheSameBytes) {
    test_support::build_ir_test_stator();
    ir(Slot{});
    const std::string first = test_support::file_bytes("temp_rotor.FEM");
    // Two empty strings would compare equal, so the first build must have left something to
    // compare with.
    ASSERT_FALSE(first.empty());
    ir(Slot{});
    EXPECT_EQ(test_support::file_bytes("temp_rotor.FEM"), first);
}

TEST_F(CageEngine, FailuresLeaveTheEarlierFileAlone) {
    test_support::build_ir_test_stator();
    ir(Slot{});
    // These bytes are the reference for the whole test. No case below may write the file, so the
    // same string still holds after each of them.
    const std::string earlier = test_support::file_bytes("temp_rotor.FEM");
    Slot zero_n;
    zero_n.N = 0;
    Slot no_gap;
    // Both values must be 0 for pi * OD - Hs01 to vanish: with Hs01 left at 0.5 the divisor would
    // be -0.5 and the division would go through.
    no_gap.OD = 0;
    no_gap.Hs01 = 0;
    Slot unknown;
    unknown.steel = "Unobtainium";
    Slot quoted;
    // A double quote would end the quoted name in the middle of a command text, so this name has
    // to be refused.
    quoted.bar = "Alu\"minium";
    // The lambdas hold the slots above by reference, and `what` is a fragment to be found in the
    // message, not its full text.
    const struct {
        const char* name;
        std::function<void()> build;
        std::string what;
    } cases[] = {
        {"NumSlots_r 0", [&] { ir(zero_n); }, "division by zero (NumSlots_r is 0)"},
        {"RotorOD = Hs01_r = 0", [&] { ir(no_gap); }, "division by zero (pi*RotorOD - Hs01_r is 0)"},
        {"unknown steel", [&] { ir(unknown); }, "Material 'Unobtainium' was not found"},
        {"quoted bar", [&] { ir(quoted); }, "mi_getmaterial"},
        {"SRM root circle too small", [] { builders::Geo_Rotor_IR_SRM(6, 60, 2, 0.2, 0.9, kSteel); },
         "wider than the root circle"},
        {"SRM NumTeeth 0", [] { builders::Geo_Rotor_OR_SRM(0, 100, 70, 4, 0.35, kSteel); }, "NumTeeth is 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The message, not the exception's type, tells the cases apart. ADD_FAILURE records a
        // build that went through but does not stop the case, so the file is still compared below.
        try {
            c.build();
            ADD_FAILURE() << "no failure";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
        }
        EXPECT_EQ(test_support::file_bytes("temp_rotor.FEM"), earlier);
    }

    // No stator model: stopped before anything is drawn into the document left open.
    std::filesystem::remove("temp_stator.FEM");
    try {
        ir(Slot{});
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        // rfind with position 0 succeeds only at the start of the text. The ending is looked for
        // separately because the engine's own reply stands between the brackets.
        EXPECT_EQ(what.rfind("Could not open temp_stator.FEM (", 0), 0u) << what;
        EXPECT_NE(what.find("). Run the stator preview first."), std::string::npos) << what;
    }
    EXPECT_EQ(test_support::file_bytes("temp_rotor.FEM"), earlier);
}

TEST_F(CageEngine, SwitchedReluctanceRingsAndGroups) {
    // A tooth brings two straight edges and two arcs, and a full circle adds two half arcs: 16
    // edges and 18 arcs for 8 stator teeth. A count of 7.5 is drawn as 7 teeth, hence 14 and 16.
    const struct {
        const char* name;
        std::function<void()> stator, rotor;
        std::size_t stator_teeth, rotor_teeth;
    } cases[] = {
        {"inner rotor", [] { builders::Geo_Stator_IR_SRM(8, 100, 50, 0.4, 5, kSteel); },
         [] { builders::Geo_Rotor_IR_SRM(6, 49, 20, 5, 0.4, kSteel); }, 8, 6},
        // A 0.5 mm gap: the rotor's faces are selected on themselves, not on their chords,
        // which lie nearer the stator's faces.
        {"outer rotor", [] { builders::Geo_Stator_OR_SRM(8, 100, 50, 0.4, 5, kSteel); },
         [] { builders::Geo_Rotor_OR_SRM(6, 140, 101, 4, 0.35, kSteel); }, 8, 6},
        {"7.5 stator teeth", [] { builders::Geo_Stator_IR_SRM(7.5, 100, 50, 0.4, 5, kSteel); },
         [] { builders::Geo_Rotor_IR_SRM(6, 49, 20, 5, 0.4, kSteel); }, 7, 6},
        {"bore of 0", [] { builders::Geo_Stator_IR_SRM(8, 100, 50, 0.4, 5, kSteel); },
         [] { builders::Geo_Rotor_IR_SRM(6, 49, 0, 8, 0.4, kSteel); }, 8, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.stator();
        const Document st = load("temp_stator.FEM");
        EXPECT_EQ(st.segments.size(), 2 * c.stator_teeth);
        EXPECT_EQ(st.arcs.size(), 2 + 2 * c.stator_teeth);
        c.rotor();
        femm::closefemm();
        const Document d = load("temp_rotor.FEM");
        EXPECT_EQ(d.segments.size() - st.segments.size(), 2 * c.rotor_teeth);
        // The expectation hangs on the case's name, so renaming that case changes it. With a bore
        // of 0 the rotor has no inner circle and adds 12 arcs for its 6 teeth instead of 14.
        const std::size_t yoke = std::string(c.name) == "bore of 0" ? 0 : 2;
        EXPECT_EQ(d.arcs.size() - st.arcs.size(), yoke + 2 * c.rotor_teeth);
        // Running over the whole file catches both a rotor edge left out of group 2 and a stator
        // edge pulled into it.
        for (std::size_t i = 0; i < d.segments.size(); ++i) EXPECT_EQ(d.segments[i].group, i < st.segments.size() ? 1 : 2);
        for (std::size_t i = 0; i < d.arcs.size(); ++i) EXPECT_EQ(d.arcs[i].group, i < st.arcs.size() ? 1 : 2) << i;
        for (const auto& n : d.nodes) EXPECT_EQ(n.group, 0);
        for (std::size_t i = 0; i < d.labels.size(); ++i)
            EXPECT_EQ(d.labels[i].group, i < st.labels.size() ? 1 : 2);
        const auto audit = test_support::audit_regions(d);
        EXPECT_TRUE(audit.dangling.empty()) << audit.describe();
        EXPECT_EQ(audit.faces_with(kSteel).size(), 2u) << audit.describe();
    }
}

TEST_F(CageEngine, CageMeshesAndSolvesWithOneBarCarryingCurrent) {
    test_support::build_ir_test_stator();
    // The builder leaves its document open and the steps below continue in it, so the engine must
    // not be closed in between.
    ir(Slot{});
    // The test completes the model: gap air, A = 0 on the stator's outside, 50 A in bar 0.
    test_support::prepare_for_solve({50, 0}, 75);
    femm::mi_setcurrent("Bar_0", 50);
    femm::mi_saveas("solve_cage.FEM");
    femm::mi_analyze();
    femm::mi_loadsolution();
    const auto bar0 = femm::mo_getcircuitproperties("Bar_0");
    EXPECT_NEAR(bar0.current.real(), 50, 1e-9);
    EXPECT_GT(bar0.flux_linkage.real(), 0);
    EXPECT_NEAR(femm::mo_getcircuitproperties("Bar_1").current.real(), 0, 1e-12);
    femm::mo_groupselectblock(21);
    EXPECT_NEAR(femm::mo_blockintegral(7).real(), 50, 1e-9);
    femm::mo_clearblock();
    EXPECT_GT(femm::mo_getpointvalues(43, 0).real(8), 0);
    const double a1 = 360.0 / 28 * kPi / 180;
    // The same radius one pitch on, at 12.857 degrees, lies inside bar 1. No current was given to
    // that bar, so the value is compared with exactly 0, while bar 0 must show a positive one.
    EXPECT_EQ(femm::mo_getpointvalues(43 * std::cos(a1), 43 * std::sin(a1)).real(8), 0);
}

}  // namespace
