// What a rotor's outline and faces say of it: the salient poles standing out of it, steel
// and air alternating from its core, and its shaft.
#include <gtest/gtest.h>

#include <optional>

#include "core/dxf/rotor_faces.hpp"
#include "core/dxf/salient_poles.hpp"
#include "shapes.hpp"

using namespace dxf_test;

namespace {

// An outline of `teeth` teeth round the axis, standing `face` out of `root` (in to `face`
// from `root` unless `outward`), each `span` degrees wide, the first centred on +x (or left
// out, where `first` is false).
dxf::PointList toothed(int teeth, double root, double face, double span, bool first = true, bool outward = true) {
    dxf::PointList ring;
    const double pitch = 360.0 / teeth, half = 0.5 * span;
    const double tip = outward ? face : root, base = outward ? root : face;
    for (int k = 0; k < teeth; ++k) {
        const double c = k * pitch;
        for (double a = c - half; a <= c + half + 1e-9; a += 1) ring.push_back(polar(k == 0 && !first ? base : tip, a));
        for (double a = c + half + 1; a < c + pitch - half - 1e-9; a += 1) ring.push_back(polar(base, a));
    }
    ring.push_back(ring.front());
    return ring;
}

}  // namespace

TEST(RotorShapes, SalientPolesAreCountedWhereTheyStandOutEvenly) {
    struct Case {
        const char* what;
        dxf::PointList ring;
        bool outward;
        std::optional<int> teeth;
    };
    const Case cases[] = {
        {"six teeth of 24 degrees", toothed(6, 30, 39.6, 24), true, 6},
        {"four teeth, the outline starting on one", toothed(4, 30, 39.6, 40), true, 4},
        {"a round outline", circle_ring(40), true, std::nullopt},
        {"teeth under 3 % of the radius", toothed(6, 39, 39.6, 24), true, std::nullopt},
        {"five teeth where six would stand", toothed(6, 30, 39.6, 24, false), true, std::nullopt},
        {"an outer rotor's bore, teeth pointing in", toothed(10, 50, 40, 15, true, false), false, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(dxf::salient_tooth_count(c.ring, c.outward), c.teeth);
    }
    // An outer rotor is counted on the bore round the axis, not on its outline.
    const dxf::Geometry ring_rotor = dxf::Geometry::polygon(circle_ring(60), {toothed(10, 50, 40, 15, true, false)});
    EXPECT_EQ(dxf::salient_pole_count(ring_rotor, true), 10);
    EXPECT_EQ(dxf::salient_pole_count(ring_rotor, false), std::nullopt);
}

TEST(RotorShapes, SteelAndAirAlternateOutwardsFromTheCore) {
    // A core round a barrier frame round a hub round the shaft; and a loop apart from all.
    const auto square = [](double h) { return dxf::PointList{{-h, -h}, {h, -h}, {h, h}, {-h, h}, {-h, -h}}; };
    const std::vector<dxf::Geometry> faces = {
        dxf::Geometry::polygon(circle_ring(44), {square(24)}),  // core
        dxf::Geometry::polygon(square(24), {square(20)}),      // frame
        dxf::Geometry::polygon(square(20), {square(10)}),      // hub
        dxf::Geometry::polygon(square(10)),                    // shaft
        box(100, 100, 101, 101),                               // apart
    };
    EXPECT_EQ(dxf::steel_faces(faces, 0),
              (std::vector<std::optional<bool>>{true, false, true, false, std::nullopt}));

    // The shaft is the innermost circle round the axis, whether the hub or the shaft disc
    // carries it; the frame's corners and a pocket's vertices are not the shaft.
    dxf::Region core(faces[0], dxf::TAG_ROTOR), frame(faces[1], dxf::TAG_SHAFT);
    dxf::Region hub(dxf::Geometry::polygon(square(20), {circle_ring(8)}), dxf::TAG_ROTOR);
    dxf::Region shaft(dxf::Geometry::polygon(circle_ring(8)), dxf::TAG_SHAFT);
    EXPECT_NEAR(dxf::rotor_shaft_radius(core, {&core, &frame, &hub, &shaft}), 8.0, 1e-9);
    EXPECT_NEAR(dxf::rotor_shaft_radius(core, {&core, &frame, &hub}), 8.0, 1e-9);
    EXPECT_NEAR(dxf::rotor_shaft_radius(core, {&core, &shaft}), 8.0, 1e-9);
    // No circle round the axis: the innermost ring's nearest vertex, the hub's corner.
    EXPECT_NEAR(dxf::rotor_shaft_radius(core, {&core, &frame}), 20 * std::sqrt(2.0), 1e-9);
}
