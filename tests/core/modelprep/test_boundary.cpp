// The problem definition and air-gap band, against golden transcripts and the mesh and
// input-error tables.
#include <gtest/gtest.h>

#include <fstream>
#include <numbers>
#include <sstream>

#include "core/modelprep/prepare.hpp"
#include "core/modelprep/readers.hpp"
#include "recorded.hpp"
#include "support/command_text.hpp"

using modelprep::AddBoundaryCondition;
using modelprep::testing::run_recorded;

namespace {

// Values are texts here, and Mesh_Density is left out on purpose so that the default applies. The
// gap is (80 - 79) / 2 = 0.5 mm.
Json inner_data() {
    return Json{{"Corelength", "50"}, {"Inner_Outer", "Inner Rotor"}, {"StatorID", "80"},
                {"RotorOD", "79"},    {"StatorOD", "130"}};
}

// Mixes numbers and texts, since both forms must be accepted. The gap lies between StatorOD and
// RotorID: (101 - 100) / 2 = 0.5 mm.
Json outer_data() {
    return Json{{"Corelength", 40}, {"Mesh_Density", "Coarse"}, {"Inner_Outer", "Outer Rotor"},
                {"StatorOD", 100},  {"RotorID", "101"},         {"RotorOD", "120"}};
}

// A file that cannot be opened is reported by name and yields an empty list, so the comparison
// fails as well.
std::vector<std::string> golden(const std::string& name) {
    std::ifstream in(std::string(QVL_TEST_DATA_DIR) + "/modelprep/" + name);
    EXPECT_TRUE(in) << name;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// For input that must work: any exception inside the run fails the test, and the commands are
// returned either way.
std::vector<std::string> prepared(const Json& data, double frequency = 0) {
    auto r = run_recorded([&] { AddBoundaryCondition(data, frequency); });
    EXPECT_EQ(r.error, "");
    return r.commands;
}

std::size_t count_prefix(const std::vector<std::string>& cmds, const std::string& prefix) {
    std::size_t n = 0;
    for (const auto& c : cmds) n += c.starts_with(prefix);
    return n;
}

TEST(AddBoundaryCondition, TranscriptsEqualGoldenFiles) {
    EXPECT_EQ(prepared(inner_data()), golden("boundary_inner.txt"));
    EXPECT_EQ(prepared(outer_data()), golden("boundary_outer.txt"));
}

// Only an absent key, "Medium" and "Coarse" turn smart meshing off. Any other text, even "coarse"
// or " Medium", counts as the finest setting with a 30 degree minimum angle, so matching is exact
// in case and blanks.
TEST(AddBoundaryCondition, MeshDensityTable) {
    const struct {
        Json mesh;  // null: key absent
        bool smartmesh_off;
        const char* angle;
    } cases[] = {{nullptr, true, "20"}, {"Medium", true, "20"}, {"Coarse", true, "15"},
                 {"Fine", false, "30"}, {"", false, "30"},      {"coarse", false, "30"},
                 {" Medium", false, "30"}};
    for (const auto& c : cases) {
        Json data = inner_data();
        if (!c.mesh.is_null()) data["Mesh_Density"] = c.mesh;
        const auto cmds = prepared(data);
        ASSERT_GE(cmds.size(), 4u);
        const std::string probdef = std::string("mi_probdef(0,\"millimeters\",\"planar\",1e-08,50,") + c.angle + ")";
        // mi_smartmesh, when sent, comes before the problem definition and moves it from index 2
        // to 3.
        EXPECT_EQ(cmds[2], c.smartmesh_off ? "mi_smartmesh(0)" : probdef) << c.mesh;
        if (c.smartmesh_off) {
            EXPECT_EQ(cmds[3], probdef);
        }
        EXPECT_EQ(count_prefix(cmds, "mi_smartmesh"), c.smartmesh_off ? 1u : 0u);
        // The band's circles (the first four arcs; radii 39.67 and 39.83 mm, a 0.5 mm gap)
        // and the boundary set on them: 1-degree pieces, and at the finest density pieces no
        // longer than a sixth of the gap (half as long as the rings beside it are thick).
        std::vector<double> band_deg;
        for (const auto& cmd : cmds) {
            const auto c2 = test_support::parse_command(cmd);
            // The sixth argument of mi_addarc is its largest segment in degrees;
            // mi_setarcsegmentprop carries the same value first. Four arcs and one property call
            // give the five values expected below.
            if (c2.name == "mi_addarc" && band_deg.size() < 4) band_deg.push_back(c2.num(5));
            if (c2.name == "mi_setarcsegmentprop" && c2.args.at(1) == "SlidingBand") band_deg.push_back(c2.num(0));
        }
        ASSERT_EQ(band_deg.size(), 5u) << c.mesh;
        // Radius of the outer band circle, 39.5 + 0.333 = 39.833 mm. Pieces are longest there for
        // a given angle, so this circle decides the limit.
        const double outer_band_mm = 39.5 + 0.5 * 2 / 3;
        for (double deg : band_deg) {
            if (std::string(c.angle) == "30") {
                const double piece_mm = deg * std::numbers::pi / 180 * outer_band_mm;
                // The limit is 0.5 / 6 = 0.0833 mm, about 0.12 degrees at this radius. The lower
                // bound of 90 percent keeps the pieces from being needlessly short.
                EXPECT_LE(piece_mm, 0.5 / 6 * (1 + 1e-9)) << c.mesh;
                EXPECT_GT(piece_mm, 0.5 / 6 * 0.9) << c.mesh;
            } else {
                EXPECT_EQ(deg, 1.0) << c.mesh;
            }
        }
    }
}

// An unknown or missing arrangement is not an error: prepared accepts the run, and the commands
// simply stop after mi_probdef with no geometry drawn.
TEST(AddBoundaryCondition, UnknownArrangementEndsAfterProblemDefinition) {
    for (const Json& io : {Json("inner rotor"), Json("Outer"), Json(nullptr)}) {
        Json data = inner_data();
        if (io.is_null()) {
            data.erase("Inner_Outer");
        } else {
            data["Inner_Outer"] = io;
        }
        const auto cmds = prepared(data);
        ASSERT_EQ(cmds.size(), 4u) << io;
        EXPECT_TRUE(cmds.back().starts_with("mi_probdef("));
    }
    // The alias is not read.
    Json alias = inner_data();
    alias.erase("Inner_Outer");
    alias["InnerOuter"] = "Inner Rotor";
    EXPECT_EQ(prepared(alias).size(), 4u);
}

TEST(AddBoundaryCondition, FrequencyReachesProblemDefinition) {
    const auto cmds = prepared(inner_data(), 50);
    EXPECT_EQ(cmds[3], "mi_probdef(50,\"millimeters\",\"planar\",1e-08,50,20)");
}

TEST(AddBoundaryCondition, BadInputStopsBeforeTheRest) {
    const auto full = prepared(inner_data());
    // Prefixes of a good run mark how far a bad one may get. A bad Corelength stops after two
    // commands, before the mesh settings; a bad diameter stops after four, with the problem
    // already defined.
    const std::vector<std::string> two(full.begin(), full.begin() + 2);
    const std::vector<std::string> four(full.begin(), full.begin() + 4);

    Json no_length = inner_data();
    no_length.erase("Corelength");
    auto r = run_recorded([&] { AddBoundaryCondition(no_length); });
    EXPECT_NE(r.error.find("Corelength"), std::string::npos) << r.error;
    EXPECT_EQ(r.commands, two);
    // run_recorded keeps only the text of an exception, so the type has to be checked inside the
    // body in a second run.
    run_recorded([&] { EXPECT_THROW(AddBoundaryCondition(no_length), modelprep::KeyError); });

    Json bad_length = inner_data();
    bad_length["Corelength"] = "fifty";
    r = run_recorded([&] { AddBoundaryCondition(bad_length); });
    EXPECT_NE(r.error, "");
    EXPECT_EQ(r.commands, two);

    Json bad_rotor = inner_data();
    bad_rotor["RotorOD"] = "abc";
    r = run_recorded([&] { AddBoundaryCondition(bad_rotor); });
    EXPECT_NE(r.error.find("abc"), std::string::npos) << r.error;
    EXPECT_EQ(r.commands, four);

    Json no_od = outer_data();
    no_od.erase("RotorOD");
    r = run_recorded([&] { AddBoundaryCondition(no_od); });
    EXPECT_NE(r.error, "");
    // Only the count is compared, because the outer data has another length and density, and so
    // another mi_probdef than the one in four.
    EXPECT_EQ(r.commands.size(), 4u);

    Json touching = inner_data();
    touching["StatorID"] = "79";
    touching["RotorOD"] = "80";
    r = run_recorded([&] { AddBoundaryCondition(touching); });
    EXPECT_EQ(r.error, "Air gap is not positive: StatorID (79) must be larger than RotorOD (80).");
    EXPECT_EQ(r.commands, four);

    Json outer_touching = outer_data();
    // Equal diameters leave a gap of zero, which is refused just like an overlap.
    outer_touching["RotorID"] = 100;
    r = run_recorded([&] { AddBoundaryCondition(outer_touching); });
    EXPECT_EQ(r.error, "Air gap is not positive: RotorID (100) must be larger than StatorOD (100).");

    Json nan_gap = inner_data();
    // "nan" is read as a number, and every ordered comparison with it is false. The gap check must
    // therefore ask for a positive gap; a test for gap <= 0 would let it through.
    nan_gap["StatorID"] = "nan";
    r = run_recorded([&] { AddBoundaryCondition(nan_gap); });
    EXPECT_EQ(r.error, "Air gap is not positive: StatorID (nan) must be larger than RotorOD (79).");
    EXPECT_EQ(r.commands, four);
}

TEST(AddBoundaryCondition, GapLabelsStayInsideThinRings) {
    const struct {
        // The band circles split the gap into thirds, and each label sits a distance d outside
        // them. For 79.06 the rings are 0.01 mm thick, so d = 0.03 / 6 = 0.005 puts the labels in
        // the middle, at 39.505 and 39.525. A fixed 0.01 would land on the rotor edge at 39.5.
        const char* stator_id;
        double inner_x, outer_x;
    } cases[] = {
        {"79.06", 39.51 - 0.005, 39.52 + 0.005},  // a 0.03 mm gap: d = ag / 6
        {"80", 39.5 + 0.5 / 3 - 0.01, 39.5 + 1.0 / 3 + 0.01},  // 0.5 mm: d stays 0.01
    };
    for (const auto& c : cases) {
        Json data = inner_data();
        data["StatorID"] = c.stator_id;
        const auto cmds = prepared(data);
        std::vector<double> xs;
        // The prefix is 17 characters long, so the number read after it is the label's x. Of the
        // four labels only the first two, those in the gap, are compared.
        for (const auto& s : cmds)
            if (s.starts_with("mi_addblocklabel(")) xs.push_back(test_support::leading_number(std::string_view(s).substr(17)));
        ASSERT_EQ(xs.size(), 4u);
        EXPECT_NEAR(xs[0], c.inner_x, 1e-9) << c.stator_id;
        EXPECT_NEAR(xs[1], c.outer_x, 1e-9) << c.stator_id;
    }
}

}  // namespace
