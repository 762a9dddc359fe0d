// Where the phase axis lies on a stator imported from a drawing that is turned: a 12-slot
// stator with closed slots and a cage of 10 bars, drawn as the builders draw them and
// turned whole. Slot 1 is the first slot counter-clockwise from +x, so a turn past half a
// slot pitch numbers the slots from the one before +x; the cage is turned from its bar
// nearest +x onto the first coil's mid-angle, as the builders' bar 1 on +x.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/dxf/build_payload.hpp"
#include "core/dxf/records.hpp"
#include "core/modelprep/prepare.hpp"

namespace {

constexpr double kPi = 3.14159265358979323846;

dxf::Point polar(double r, double deg) { return {r * std::cos(deg * kPi / 180), r * std::sin(deg * kPi / 180)}; }

dxf::PointList circle(double r, dxf::Point c = {0, 0}, int n = 360) {
    dxf::PointList ring;
    for (int i = 0; i < n; ++i) {
        const dxf::Point p = polar(r, 360.0 * i / n);
        ring.push_back({c.x + p.x, c.y + p.y});
    }
    return ring;
}

dxf::PointList sector(double r_in, double r_out, double a0, double a1, int n = 8) {
    dxf::PointList ring;
    for (int i = 0; i <= n; ++i) ring.push_back(polar(r_out, a0 + (a1 - a0) * i / n));
    for (int i = n; i >= 0; --i) ring.push_back(polar(r_in, a0 + (a1 - a0) * i / n));
    return ring;
}

// The cage motor's project data with its drawing turned by `turn` degrees.
Json cage_motor(double turn) {
    std::vector<dxf::PointList> slots{circle(30)};
    for (int k = 0; k < 12; ++k) slots.push_back(sector(32, 48, 30 * k - 4 + turn, 30 * k + 4 + turn));
    std::vector<dxf::PointList> bars;
    for (int k = 0; k < 10; ++k) bars.push_back(circle(2, polar(25, 36 * k + turn), 24));
    std::vector<dxf::PointList> rotor_holes = bars;
    rotor_holes.push_back(circle(8));
    std::vector<dxf::Region> rs;
    rs.emplace_back(dxf::Geometry::polygon(circle(60), slots), dxf::TAG_STATOR, "M-19 Steel");
    for (std::size_t k = 1; k < slots.size(); ++k) rs.emplace_back(dxf::Geometry::polygon(slots[k]), dxf::TAG_COIL);
    rs.emplace_back(dxf::Geometry::polygon(circle(29.6), rotor_holes), dxf::TAG_ROTOR, "M-19 Steel", std::nullopt,
                    "rotor");
    for (const auto& b : bars) rs.emplace_back(dxf::Geometry::polygon(b), dxf::TAG_ROTOR_BAR, "Aluminium", std::nullopt, "bar");
    const dxf::CadPayload payload = dxf::build_payload(rs, "Three phase Induction motor", "Custom DXF");
    Json d = payload.to_page2_vars();
    d["_CadPayloadSerialized"] = payload.to_serializable();
    // Phase A's first coil from slot 2 to slot 5.
    d["WindingTable"] = Json::array({Json{{"in slot", "2"}, {"Out slot", "5"}, {"Phase", "Phase A"}, {"Turns", "10"}}});
    return d;
}

// The drawing's outlines are stored to the micrometre: at a 40 mm radius that leaves a slot's
// direction to within 1e-4 degrees.
constexpr double kStored = 1e-4;

TEST(DrawnFrame, ACageIsTurnedOntoTheFirstCoilWhereverTheDrawingPutsIt) {
    // The builders' own: slot 2 at 30 and slot 5 at 120 degrees, bar 1 on +x.
    ASSERT_NEAR(modelprep::GetStatorPhaseAxisAngle_IM(cage_motor(0)), 75.0, kStored);
    const struct {
        double turn;
        double first_slot, bar;  // where the drawing has slot 1 and the bar nearest +x
    } cases[] = {{5, 5, 5}, {20, -10, -16}, {-13, -13, -13}, {200, -10, -16}};
    for (const auto& c : cases) {
        SCOPED_TRACE("turned by " + std::to_string(c.turn) + " degrees");
        const Json d = cage_motor(c.turn);
        ASSERT_EQ(d["NumSlots"], 12);
        // The coil's mid-angle on the drawing, slot 1 being the drawn slot nearest +x; the
        // bar nearest +x lands on it.
        const double axis = c.first_slot + 30 + 45;
        EXPECT_NEAR(modelprep::GetStatorPhaseAxisAngle_IM(d) + c.bar, axis, kStored);
    }
}

}  // namespace
