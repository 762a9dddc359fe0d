/*
 * The tests cover how a skewed machine is split into slices: the angle of each slice, the
 * condition under which skew counts as active, and the commands `SetSkew` issues to write one
 * model per slice. `run_recorded` captures those commands and any error text, so the transcripts
 * are compared as strings and their order is part of what is tested.
 */
#include <gtest/gtest.h>

#include "core/modelprep/skew.hpp"
#include "recorded.hpp"

using modelprep::_skew_active;
using modelprep::SetSkew;
using modelprep::skew_slice_angles;
using modelprep::testing::run_recorded;

namespace {

TEST(Skew, SliceAnglesTable) {
    // Continuous skew uses slice centres: 10 degrees in 4 slices are 2.5 wide, so the first is at
    // -5 + 1.25 = -3.75. Step skew includes both ends, -5 to 5 in steps of 10/3. A null type acts
    // as step skew. A count below 2 or unreadable gives a single 0, and "2.5" as text is
    // unreadable while the number 2.9 is cut to 2. An unreadable angle keeps the count but makes
    // the angles 0.
    const struct {
        Json type, angle, slices;
        std::vector<double> want;
    } cases[] = {
        {"continuous skew", 10, 4, {-3.75, -1.25, 1.25, 3.75}},
        {"step skew", 10, 4, {-5, -1.666666666666667, 1.6666666666666663, 5}},
        {"step skew", "10", "2", {-5, 5}},
        {"continuous skew", 8, 2, {-2, 2}},
        {"step skew", 12, 3, {-6, 0, 6}},
        {"continuous skew", 12, 3, {-4, 0, 4}},
        {"step skew", -10, 2, {5, -5}},
        {" Continuous Skew ", 10, 2, {-2.5, 2.5}},
        {nullptr, 10, 2, {-5, 5}},
        {"continuous skew", 10, 1, {0}},
        {"step skew", 10, 1, {0}},
        {"step skew", 10, 0, {0}},
        {"step skew", 10, -3, {0}},
        {"step skew", 10, "abc", {0}},
        {"step skew", 10, "2.5", {0}},
        {"step skew", 10, nullptr, {0}},
        {"step skew", 10, 2.9, {-5, 5}},
        {"step skew", "abc", 2, {0, 0}},
        {"step skew", nullptr, 2, {0, 0}},
    };
    for (const auto& c : cases) {
        const auto got = skew_slice_angles(c.type, c.angle, c.slices);
        // Fatal, since the loop below indexes `c.want` by the size of `got`.
        ASSERT_EQ(got.size(), c.want.size()) << c.type << c.slices;
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_DOUBLE_EQ(got[i], c.want[i]) << c.type << " " << i;
    }
}

TEST(Skew, ActiveTable) {
    const struct {
        Json skew, slices, angle;
        // The sign of the flag or the angle does not matter, but an angle as small as 1e-10 counts
        // as none. One slice is not skew either.
        bool want;
    } cases[] = {
        {"1", "3", "-2", true},   {"3", "3", "2", true},    {"-2", "3", "2", true},  {"1", "2.9", "2", true},
        {"1", "3", "0", false},   {"1", "3", "1e-10", false}, {"1", "1", "2", false}, {"1", "", "2", false},
        {"0", "3", "2", false},   {"", "3", "2", false},    {nullptr, "3", "2", false}, {"1", "3", nullptr, false},
    };
    for (const auto& c : cases) {
        Json d = Json::object();
        // A null in the table leaves the key out instead of storing null.
        if (!c.skew.is_null()) d["Skew"] = c.skew;
        if (!c.slices.is_null()) d["Number of Slices"] = c.slices;
        if (!c.angle.is_null()) d["Skew Angle (degrees)"] = c.angle;
        EXPECT_EQ(_skew_active(d), c.want) << d.dump();
    }
}

TEST(Skew, SetSkewTranscript) {
    const auto r = run_recorded(
        [] { SetSkew(150, "continuous skew", "rotor skew", 12.5, 3, "Medium", "temp_Bemf.FEM"); });
    ASSERT_EQ(r.error, "");
    std::vector<std::string> want;
    // Three slices of 12.5 / 3 degrees have their centres at -4.1667, 0 and 4.1667. The middle one
    // does not turn, so no rotate command is expected for it.
    const char* turns[] = {"mi_moverotate(0,0,-4.166666666666667)", nullptr, "mi_moverotate(0,0,4.166666666666667)"};
    for (int i = 1; i <= 3; ++i) {
        // Every slice starts again from the unskewed file, so each turn is absolute and does not
        // add to the one before.
        want.push_back("open(\"temp_Bemf.FEM\")");
        for (const char* g : {"2", "21", "22", "23"}) want.push_back(std::string("mi_selectgroup(") + g + ")");
        if (turns[i - 1]) want.push_back(turns[i - 1]);
        want.push_back("mi_clearselected()");
        want.push_back("mi_smartmesh(0)");
        want.push_back("mi_probdef(0,\"millimeters\",\"planar\",1e-08,50,20)");  // as the unskewed model
        want.push_back("mi_saveas(\"temp_Bemf_Slice" + std::to_string(i) + ".FEM\")");
    }
    EXPECT_EQ(r.commands, want);
}

TEST(Skew, SetSkewSidesAndMesh) {
    auto r = run_recorded([] { SetSkew("90", "step skew", " Stator Skew", 10, 2, "Fine", "a.FEM.FEM"); });
    ASSERT_EQ(r.error, "");
    // Nine commands per slice: open, four group selections, rotate, clear, problem definition and
    // save. A mesh setting that sends the smart-mesh command makes it ten and shifts the later
    // indices by one.
    ASSERT_EQ(r.commands.size(), 18u);
    EXPECT_EQ(std::vector<std::string>(r.commands.begin() + 1, r.commands.begin() + 5),
              (std::vector<std::string>{"mi_selectgroup(1)", "mi_selectgroup(11)", "mi_selectgroup(12)",
                                        "mi_selectgroup(13)"}));
    EXPECT_EQ(r.commands[5], "mi_moverotate(0,0,-5)");
    EXPECT_EQ(r.commands[7], "mi_probdef(0,\"millimeters\",\"planar\",1e-08,45,30)");  // "Fine": no smart-mesh command
    // Each ".FEM" in the name is replaced, not just the last one.
    EXPECT_EQ(r.commands[8], "mi_saveas(\"a_Slice1.FEM_Slice1.FEM\")");

    // A null side selects the rotor groups. The mesh name is trimmed but case-sensitive: " Coarse
    // " gives a minimum angle of 15, whereas "coarse" below is not recognised and gets the 30 of
    // "Fine".
    r = run_recorded([] { SetSkew(90, "step skew", nullptr, 10, 2, " Coarse ", "b.FEM"); });
    EXPECT_EQ(r.commands[1], "mi_selectgroup(2)");
    EXPECT_EQ(r.commands[7], "mi_smartmesh(0)");
    EXPECT_EQ(r.commands[8], "mi_probdef(0,\"millimeters\",\"planar\",1e-08,45,15)");

    r = run_recorded([] { SetSkew(90, "step skew", "rotor skew", 10, 2, "coarse", "b.FEM"); });
    EXPECT_EQ(r.commands[7], "mi_probdef(0,\"millimeters\",\"planar\",1e-08,45,30)");
}

TEST(Skew, SetSkewRefusesBeforeAnyCommand) {
    const struct {
        Json corelength, slices;
        const char* name;
        const char* needle;
    } cases[] = {
        {"abc", 3, "temp_Bemf.FEM", "abc"},
        {150, 3, "temp_Bemf.fem", ".FEM"},
        {150, 101, "temp_Bemf.FEM", "100"},
        {150, "101", "temp_Bemf.FEM", "100"},
    };
    for (const auto& c : cases) {
        const auto r = run_recorded([&] { SetSkew(c.corelength, "step skew", "rotor skew", 5, c.slices, "Medium", c.name); });
        EXPECT_NE(r.error.find(c.needle), std::string::npos) << r.error;
        // A refusal must come before the first command, so that no model is opened or some slices
        // written without the rest.
        EXPECT_TRUE(r.commands.empty()) << c.name;
    }
    // The limit itself is allowed: 100 slices pass where 101 are refused.
    const auto r = run_recorded([] { SetSkew(150, "step skew", "rotor skew", 5, 100, "Medium", "x.FEM"); });
    EXPECT_EQ(r.error, "");
}

}  // namespace
