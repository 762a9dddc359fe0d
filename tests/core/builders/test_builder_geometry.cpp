// The coordinate functions, the checked division and the shared drawing steps, the last
// against a recording connection.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/builders/builder_geometry.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/femm/recording.hpp"

namespace {

using builders::Point;

// The angle is in degrees from -180 to 180. On the negative x axis the sign of a zero y picks the
// end, as atan2 does, so a computed -0.0 turns 180 into -180; the origin itself gives 0.
TEST(Cart2Polar, QuadrantsAndSignedZeros) {
    const struct {
        double x, y, r, theta;
    } cases[] = {
        {-1, 0, 1, 180},  {-1, -0.0, 1, -180}, {0, -2, 2, -90}, {0, 0, 0, 0},
        {3, 4, 5, 53.13010235415598}, {1, -1, std::sqrt(2.0), -45}, {2, 0, 2, 0},
    };
    for (const auto& c : cases) {
        const auto p = builders::cart2polar(c.x, c.y);
        EXPECT_DOUBLE_EQ(p.r, c.r) << c.x << ", " << c.y;
        EXPECT_DOUBLE_EQ(p.theta, c.theta) << c.x << ", " << c.y;
    }
    // hypot: no overflow of the squares.
    EXPECT_DOUBLE_EQ(builders::cart2polar(3e200, 4e200).r, 5e200);
}

TEST(Polar2Cart, FullPrecisionAndMirroring) {
    const Point up = builders::polar2cart(1, 90);
    EXPECT_EQ(up.x, 6.123233995736766e-17);  // not rounded to 0
    EXPECT_EQ(up.y, 1.0);
    const Point p = builders::polar2cart(2, 30), q = builders::polar2cart(-2, 30);
    EXPECT_NEAR(p.x, std::sqrt(3.0), 1e-15);
    EXPECT_NEAR(p.y, 1.0, 1e-15);
    // A negative radius mirrors the point through the origin. The comparison is exact because only
    // the sign of the factor changes, not the cosine or sine.
    EXPECT_EQ(q.x, -p.x);
    EXPECT_EQ(q.y, -p.y);
    // Angles are not reduced: 390 degrees is 30 degrees up to rounding.
    const Point w = builders::polar2cart(2, 390);
    EXPECT_NEAR(w.x, p.x, 1e-14);
    EXPECT_NEAR(w.y, p.y, 1e-14);
}

TEST(CheckedDiv, RefusesZeroAndOverflowNamingTheCause) {
    EXPECT_EQ(builders::checked_div(360, 36, "B", "NumSlots"), 10);
    // A zero numerator is accepted; only the divisor is refused. EXPECT_EQ counts -0.0 and 0.0 as
    // equal, so the sign of the result is not pinned here.
    EXPECT_EQ(builders::checked_div(0, -4, "B", "NumSlots"), -0.0);
    // Both zeros are refused with the same text, which names first the quantity being computed and
    // then the input to correct.
    for (double zero : {0.0, -0.0}) {
        try {
            builders::checked_div(1, zero, "Geo_Stator_IR", "StatorID");
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Geo_Stator_IR: division by zero (StatorID is 0)");
        }
    }
    try {
        // The quotient would be 1e600, beyond the largest double of about 1.8e308. It is reported
        // as an error so that no infinity reaches a drawing command.
        builders::checked_div(1e300, 1e-300, "Geo_Stator_OR", "StatorOD");
        ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Geo_Stator_OR: division overflows (StatorOD is too small)");
    }
}

// The command texts the drawing steps send, with the connection scripted to accept all.
std::vector<std::string> sent(const std::function<void()>& steps) {
    // The recording has to exist before the connection is opened, and its commands are read after
    // closing. Opening sends one command of its own, which is dropped so that tests compare only
    // what the steps sent.
    femm::ScopedRecording rec;
    femm::openfemm(1);
    steps();
    femm::closefemm();
    auto all = rec.last()->commands();
    all.erase(all.begin());  // setcurrentdirectory
    return all;
}

TEST(DrawingSteps, EdgesAreSelectedAtTheirMiddleAndGrouped) {
    const auto cmds = sent([] {
        builders::add_segment({1, 2}, {3, 6}, 11);
        builders::add_arc({10, 0}, {0, 10}, 90, 2);
    });
    // An edge is picked by the midpoint of its end points: (2,4) for the segment, (5,5) for the
    // arc. That second point lies on the chord, not on the arc, which suffices because FEMM
    // selects the arc nearest to it. Clearing the selection keeps the next group number off this
    // edge.
    const std::vector<std::string> want = {
        "mi_addsegment(1,2,3,6)", "mi_selectsegment(2,4)", "mi_setgroup(11)", "mi_clearselected()",
        "mi_addarc(10,0,0,10,90,1)", "mi_selectarcsegment(5,5)", "mi_setgroup(2)", "mi_clearselected()",
    };
    EXPECT_EQ(cmds, want);
}

TEST(DrawingSteps, CirclesAreTwoHalvesSelectedAtTopAndBottom) {
    // FEMM draws arcs counterclockwise, so starting at (-r,0) gives the lower half first and
    // starting at (r,0) the upper. Both halves are selected together, at (0,r) and (0,-r), and
    // grouped once.
    const struct {
        double r;
        builders::FirstHalf first;
        std::vector<std::string> want;
    } cases[] = {
        {75, builders::FirstHalf::Lower,
         {"mi_addnode(-75,0)", "mi_addnode(75,0)", "mi_addarc(-75,0,75,0,180,1)", "mi_addnode(75,0)",
          "mi_addnode(-75,0)", "mi_addarc(75,0,-75,0,180,1)", "mi_selectarcsegment(0,75)",
          "mi_selectarcsegment(0,-75)", "mi_setgroup(1)", "mi_clearselected()"}},
        {15, builders::FirstHalf::Upper,
         {"mi_addnode(15,0)", "mi_addnode(-15,0)", "mi_addarc(15,0,-15,0,180,1)", "mi_addnode(-15,0)",
          "mi_addnode(15,0)", "mi_addarc(-15,0,15,0,180,1)", "mi_selectarcsegment(0,15)",
          "mi_selectarcsegment(0,-15)", "mi_setgroup(1)", "mi_clearselected()"}},
        // No circle of radius 0 or less: nothing drawn, nothing selected at the origin.
        {0, builders::FirstHalf::Lower, {}},
        {-0.0, builders::FirstHalf::Upper, {}},
        {-3, builders::FirstHalf::Lower, {}},
        {std::nan(""), builders::FirstHalf::Lower, {}},
    };
    // NaN must draw nothing too. It compares false with everything, so the guard has to ask
    // whether the radius is above 0; a test for 0 or less would let it through.
    for (const auto& c : cases) EXPECT_EQ(sent([&] { builders::add_circle(c.r, 1, c.first); }), c.want) << c.r;
}

TEST(DrawingSteps, FilletsOnlyForPositiveRadiusAndLabelsCarryTheirValues) {
    // Of the three fillet calls only the one with radius 0.5 may send anything, one command per
    // corner.
    const auto cmds = sent([] {
        builders::fillet_corners(0, {1, 1}, {1, -1});
        builders::fillet_corners(-1, {1, 1}, {1, -1});
        builders::fillet_corners(0.5, {1, 1}, {1, -1});
        builders::add_label({69.5, 0}, {.material = "M-19 Steel", .group = 1});
        builders::add_label({48, 0}, {.material = "N42", .magdir = 180, .group = 21});
    });
    // FEMM applies block properties to the selected labels, hence the select before and the clear
    // after. The last three arguments are magnetisation direction, group and turns; the steel
    // label, given no direction, sends 0.
    const std::vector<std::string> want = {
        "mi_createradius(1,1,0.5)", "mi_createradius(1,-1,0.5)",
        "mi_addblocklabel(69.5,0)", "mi_selectlabel(69.5,0)", "mi_setblockprop(\"M-19 Steel\",1,0,\"None\",0,1,0)",
        "mi_clearselected()",
        "mi_addblocklabel(48,0)", "mi_selectlabel(48,0)", "mi_setblockprop(\"N42\",1,0,\"None\",180,21,0)",
        "mi_clearselected()",
    };
    EXPECT_EQ(cmds, want);
}

}  // namespace
