// The payload built from classified regions: records, measures, coil order, pole pairs,
// the air gap and its radius, and the outlines; checked by hand on whole machine drawings.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/dxf/build_payload.hpp"
#include "core/dxf/measures.hpp"
#include "core/dxf/orientation.hpp"
#include "core/infra/rounding.hpp"
#include "machine_regions.hpp"
#include "shapes.hpp"

using namespace dxf;
using namespace dxf_test;
using dxf_fixture::drawing;
using dxf_fixture::DxfWriter;

namespace {

std::vector<std::string> keys_of(const Json& m) {
    std::vector<std::string> out;
    for (auto it = m.begin(); it != m.end(); ++it) out.push_back(it.key());
    return out;
}

double num(const Json& v) { return v.get<double>(); }

// A 2 x 2 box centred on `c`.
Geometry small_box(Point c, double half = 1.0) { return box(c.x - half, c.y - half, c.x + half, c.y + half); }

// 36 semi-closed slots on an 80 mm bore, outer diameter 150: a 2.5 mm mouth, tips 1 mm
// high, a wedge out to 5 mm wide at r 42, straight sides to 8 mm wide at r 55 and a flat
// bottom. An arc across each mouth closes the slot into a face of its own.
std::string semi_closed_36() {
    return drawing([](DxfWriter& w) {
        w.circle(0, 0, 75);
        const int n = 36;
        const double bore = 40, h = 1.25, pitch = 360.0 / n;
        const double open = std::asin(h / bore) * 180 / kPi;
        const double x0 = std::sqrt(bore * bore - h * h);
        const auto wrap = [](double a) { return std::fmod(a + 720.0, 360.0); };
        for (int k = 0; k < n; ++k) {
            const double c = pitch * k, t = c * kPi / 180;
            w.arc(0, 0, bore, wrap(c + open), wrap(c + pitch - open));
            w.arc(0, 0, bore, wrap(c - open), wrap(c + open));
            std::vector<dxf_fixture::Vertex> v;
            for (auto [x, y] : {std::pair{x0, -h}, {41.0, -h}, {42.0, -2.5}, {55.0, -4.0}, {55.0, 4.0}, {42.0, 2.5},
                                {41.0, h}, {x0, h}})
                v.push_back({x * std::cos(t) - y * std::sin(t), x * std::sin(t) + y * std::cos(t)});
            w.lwpolyline(v, false);
        }
    });
}

}  // namespace

TEST(BuildPayload, NoRegionsGiveAnEmptyPayload) {
    const CadPayload p = build_payload(std::vector<Region>{});
    EXPECT_EQ(p.topology, "Inner Rotor");
    EXPECT_EQ(p.motor_family, "PMSM");
    EXPECT_EQ(p.motor_type, "Custom DXF");
    for (const Json* s : {&p.stator, &p.rotor, &p.magnets, &p.end_ring_geometry}) EXPECT_EQ(*s, Json::object());
    EXPECT_TRUE(p.air_gap_radius.is_null());
    EXPECT_EQ(p.region_outlines, Json::array());
}

TEST(BuildPayload, AirGapAndItsRadius) {
    struct Case {
        const char* name;
        double stator_in, stator_out, rotor_in, rotor_out;
        const char* topology;
        double gap, radius;
    };
    const Case cases[] = {
        {"inner", 30.5, 50, 5, 30, "Inner Rotor", 0.5, 30.25},
        {"inner, overlapping", 30.5, 50, 5, 31, "Inner Rotor", 0.0, 30.75},
        {"outer", 20, 50, 50.5, 70, "Outer Rotor", 0.5, 50.25},
    };
    for (const auto& c : cases) {
        std::vector<Region> regions;
        regions.emplace_back(annulus(c.stator_in, c.stator_out), TAG_STATOR, "M-19 Steel");
        regions.emplace_back(annulus(c.rotor_in, c.rotor_out), TAG_ROTOR, "M-19 Steel", std::nullopt, "rotor");
        const CadPayload p = build_payload(regions, "PMSM", "Custom DXF");
        EXPECT_EQ(p.topology, c.topology) << c.name;
        EXPECT_EQ(p.rotor["air_gap"], c.gap) << c.name;
        EXPECT_DOUBLE_EQ(num(p.air_gap_radius), c.radius) << c.name;
        EXPECT_EQ(p.rotor["rotor_outer_diameter"], 2 * c.rotor_out) << c.name;
        EXPECT_EQ(p.rotor["rotor_inner_diameter"], 2 * c.rotor_in) << c.name;
        EXPECT_EQ(keys_of(p.rotor), (std::vector<std::string>{"group_id", "material_assigned", "rotor_outer_diameter",
                                                               "rotor_inner_diameter", "air_gap"}));
    }
    // A rotor without a stator: no gap and no radius, so every outline keeps its tag's group.
    std::vector<Region> rotor_only;
    rotor_only.emplace_back(annulus(5, 30), TAG_ROTOR, "", std::nullopt, "rotor");
    rotor_only.emplace_back(small_box({40, 0}), TAG_UNASSIGNED);
    const CadPayload p = build_payload(rotor_only);
    EXPECT_EQ(p.rotor["air_gap"], 0.0);
    EXPECT_TRUE(p.air_gap_radius.is_null());
    EXPECT_EQ(p.region_outlines[0]["group_id"], 2);
    EXPECT_EQ(p.region_outlines[1]["group_id"], 0);
    EXPECT_EQ(p.stator, Json::object());
}

TEST(BuildPayload, PolePairsAndMagnetDirections) {
    const auto magnets = [](int n) {
        std::vector<Region> out;
        for (int k = 0; k < n; ++k) out.emplace_back(small_box(polar(27, 360.0 * k / n), 0.5), TAG_MAGNET, "N42", 0.0, "magnet");
        return out;
    };
    struct Case {
        int magnets;
        std::optional<int> given;
        int pole_pairs;
    };
    for (const Case c : {Case{1, {}, 1}, Case{5, {}, 2}, Case{8, 3, 3}}) {
        auto regions = magnets(c.magnets);
        regions.emplace_back(annulus(4, 25), TAG_ROTOR, "M-19 Steel", std::nullopt, "rotor");
        const CadPayload p = build_payload(regions, "PMSM", "Custom DXF", c.given);
        EXPECT_EQ(p.rotor["pole_pairs"], c.pole_pairs) << c.magnets;
        EXPECT_EQ(p.magnets["elements"].size(), static_cast<std::size_t>(c.magnets));
    }
    // No magnets: the pole pairs only when given.
    std::vector<Region> bare;
    bare.emplace_back(annulus(4, 25), TAG_ROTOR, "M-19 Steel", std::nullopt, "rotor");
    EXPECT_FALSE(build_payload(bare).rotor.contains("pole_pairs"));
    EXPECT_EQ(build_payload(bare, "PMSM", "Custom DXF", 4).rotor["pole_pairs"], 4);
    EXPECT_EQ(build_payload(bare).magnets, Json::object());

    // Magnets without a rotor core: the magnet record, and no pole pairs anywhere.
    std::vector<Region> loose;
    loose.emplace_back(small_box({0, -10}), TAG_MAGNET, "N42", std::nullopt, "magnet");
    loose.emplace_back(small_box({10, 0}), TAG_MAGNET, "N35", 0.0, "magnet");
    loose.emplace_back(small_box({0, 10}), TAG_MAGNET, "N35", 12.3456, "magnet");
    const CadPayload p = build_payload(loose);
    EXPECT_EQ(p.rotor, Json::object());
    EXPECT_EQ(keys_of(p.magnets), (std::vector<std::string>{"group_id", "magnet_material", "elements", "mag_thickness", "embrace"}));
    EXPECT_EQ(p.magnets["group_id"], 21);
    EXPECT_EQ(p.magnets["magnet_material"], "N42");
    const Json& el = p.magnets["elements"];
    EXPECT_EQ(el[0], (Json{{"centroid", Json::array({0.0, -10.0})}, {"magnetization_angle", 270.0}, {"material", "N42"}}));
    EXPECT_EQ(el[1]["magnetization_angle"], 0.0);
    EXPECT_EQ(el[2]["magnetization_angle"], 12.35);
}

TEST(BuildPayload, CoilOrderLabelPointsAndAreas) {
    std::vector<Region> regions;
    regions.emplace_back(annulus(30, 60), TAG_STATOR, "M-19 Steel");
    for (double a : {180.0, 359.9, 0.0, 90.0}) regions.emplace_back(small_box(polar(45, a)), TAG_COIL);
    regions.emplace_back(small_box({45, -0.000001}), TAG_COIL);  // just below +x: last
    // Two coils on one centroid keep their region order: a tall box, then a wide one.
    regions.emplace_back(box(44.5, 9, 45.5, 13), TAG_COIL);
    regions.emplace_back(box(43, 10.5, 47, 11.5), TAG_COIL);
    regions.emplace_back(small_box(polar(45, 200), 2.0), TAG_COIL_MAIN);
    regions.emplace_back(small_box(polar(45, 20), 1.5), TAG_COIL_MAIN);
    const CadPayload p = build_payload(regions);
    const Json& s = p.stator;
    // Counter-clockwise from +x: 0, the two at 13.7 degrees in region order, 90, 180, 359.9,
    // then the one just below +x.
    Json l1 = Json::array(), l2 = Json::array();
    for (int k : {3, 6, 7, 4, 1, 2, 5}) {
        const auto [a, b] = _coil_label_points(regions[static_cast<std::size_t>(k)].poly);
        l1.push_back(Json::array({a.x, a.y}));
        l2.push_back(Json::array({b.x, b.y}));
    }
    EXPECT_EQ(s["slot_label_points_l1"], l1);
    EXPECT_EQ(s["slot_label_points_l2"], l2);
    EXPECT_EQ(s["slot_area"], infra::round_half_even((5 * 4.0 + 4.0 + 4.0) / 7, 4));  // the coils' mean
    EXPECT_EQ(s["slot_area_main"], (16.0 + 9.0) / 2);
    const auto [main20, unused] = _coil_label_points(regions[9].poly);
    ASSERT_EQ(s["slot_label_points_l1_main"].size(), 2u);
    EXPECT_EQ(s["slot_label_points_l1_main"][0], Json::array({main20.x, main20.y}));  // 20 degrees before 200
    EXPECT_FALSE(s.contains("slot_area_aux"));
    EXPECT_EQ(keys_of(s), (std::vector<std::string>{
                              "group_id", "material_assigned", "stator_outer_diameter", "stator_inner_diameter",
                              "slot_count", "slot_depth", "slot_opening_width", "slot_area", "tooth_width",
                              "yoke_thickness", "slot_label_points_l1", "slot_label_points_l2", "slot_area_main",
                              "slot_label_points_l1_main", "slot_label_points_l2_main"}));
    // No stator core: coil regions are ignored.
    regions.erase(regions.begin());
    const CadPayload none = build_payload(regions);
    EXPECT_EQ(none.stator, Json::object());
    EXPECT_EQ(none.region_outlines.size(), regions.size());
}

TEST(BuildPayload, SlotPolygonsAndTheFallbackCount) {
    const auto slot = [](double deg) { return Geometry::polygon(radial_slot(33, 48, deg, 0.06)); };
    const Geometry core = annulus(30, 60, {radial_slot(33, 48, 0, 0.06), radial_slot(33, 48, 90, 0.06)});
    std::vector<Region> regions;
    regions.emplace_back(core, TAG_STATOR, "M-19 Steel");
    regions.emplace_back(annulus(70, 80), TAG_STATOR, "other");  // only the first core counts
    regions.emplace_back(slot(0), TAG_UNASSIGNED);
    regions.emplace_back(slot(90), TAG_SHAFT);
    regions.emplace_back(Geometry::polygon(circle_ring(30)), TAG_UNASSIGNED);  // the bore, round the axis
    regions.emplace_back(core, TAG_UNASSIGNED);                                  // as large as the core
    regions.emplace_back(small_box({0, 20}), TAG_SHAFT, "", std::nullopt, "rotor");  // a rotor pocket
    const CadPayload p = build_payload(regions);
    const Json& s = p.stator;
    EXPECT_EQ(s["material_assigned"], "M-19 Steel");
    EXPECT_EQ(s["slot_count"], 2);
    EXPECT_EQ(s["stator_outer_diameter"], 120.0);
    EXPECT_EQ(s["stator_inner_diameter"], 60.0);
    EXPECT_EQ(s["slot_depth"], 15.0);
    EXPECT_EQ(s["slot_opening_width"], infra::round_half_even(2 * 33 * std::sin(0.06), 4));
    EXPECT_EQ(s["slot_area"], infra::round_half_even(0.5 * std::sin(0.12) * (48 * 48 - 33 * 33), 4));
    EXPECT_EQ(s["tooth_width"], infra::round_half_even(2 * kPi * 30 / 2 - 30 * 0.12, 4));
    EXPECT_EQ(s["yoke_thickness"], 12.0);

    // Slots tagged as coils leave no slot polygon to measure; they still count, the bore and
    // another drawing's pocket still do not.
    regions[2].tag = TAG_COIL;
    regions[3].tag = TAG_COIL;
    const CadPayload coils = build_payload(regions);
    EXPECT_EQ(coils.stator["slot_count"], 2);
    EXPECT_EQ(coils.stator["slot_depth"], 0.0);
    EXPECT_EQ(coils.stator["slot_opening_width"], 0.0);
    EXPECT_EQ(coils.stator["tooth_width"], 0.0);
    EXPECT_EQ(coils.stator["yoke_thickness"], 7.5);  // a quarter of the core's depth
    EXPECT_EQ(coils.stator["slot_area"], s["slot_area"]);
}

TEST(BuildPayload, CageBars) {
    std::vector<Region> regions;
    regions.emplace_back(box(20, -1, 22, 4), TAG_ROTOR_BAR, "Aluminium", std::nullopt, "bar");
    regions.emplace_back(box(-22, -1, -20, 4.5), TAG_ROTOR_BAR, "Aluminium", std::nullopt, "bar");
    const CadPayload loose = build_payload(regions);
    EXPECT_EQ(loose.rotor, Json::object());
    ASSERT_EQ(loose.end_ring_geometry["bars"].size(), 2u);
    EXPECT_EQ(keys_of(loose.end_ring_geometry), (std::vector<std::string>{"bar_count", "bars", "ring_height", "ring_thickness"}));
    EXPECT_EQ(loose.end_ring_geometry["bar_count"], 2);
    EXPECT_TRUE(loose.end_ring_geometry["ring_height"].is_null());
    EXPECT_TRUE(loose.end_ring_geometry["ring_thickness"].is_null());
    const Json& bar = loose.end_ring_geometry["bars"][0];
    EXPECT_EQ(keys_of(bar), (std::vector<std::string>{"centroid", "material", "bar_outer_radius", "bar_inner_radius", "exterior"}));
    EXPECT_EQ(bar["centroid"], Json::array({21.0, 1.5}));
    EXPECT_EQ(bar["bar_outer_radius"], infra::round_half_even(std::hypot(22, 4), 4));
    EXPECT_EQ(bar["bar_inner_radius"], infra::round_half_even(std::hypot(20, 1), 4));
    EXPECT_EQ(bar["exterior"].size(), 5u);
    EXPECT_EQ(loose.region_outlines[0]["group_id"], 22);

    regions.emplace_back(annulus(4, 25), TAG_ROTOR, "M-19 Steel", std::nullopt, "rotor");
    const CadPayload caged = build_payload(regions);
    EXPECT_EQ(caged.rotor["bar_count"], 2);
    EXPECT_EQ(caged.rotor["bar_area"], 10.5);
}

TEST(BuildPayload, StatorSlotsAreNotTheBoreShaftOrRotorPockets) {
    DrawingFolder dir;
    std::vector<Region> regions;
    add_drawing(regions, dir, "stator.dxf", dxf_fixture::stator_drawing(60, 30, 24, 33, 48, 4), "stator");
    add_drawing(regions, dir, "rotor.dxf", drawing([](DxfWriter& w) {
                    w.circle(0, 0, 25).circle(0, 0, 4).rectangle(10, -2, 20, 2).rectangle(-20, -2, -10, 2);
                }), "rotor");
    ASSERT_EQ(regions.size(), 26u + 4u);
    int pockets = 0;
    for (auto& r : regions)
        if (r.component == "rotor" && r.tag == TAG_UNASSIGNED && pockets++ == 0) r.tag = TAG_SHAFT;
    const CadPayload p = build_payload(regions);
    EXPECT_EQ(p.stator["slot_count"], 24);
    EXPECT_EQ(p.stator["slot_area"], 60.0);
    EXPECT_EQ(p.stator["stator_inner_diameter"], 60.0);
    EXPECT_EQ(p.rotor["rotor_outer_diameter"], 50.0);
    EXPECT_EQ(p.rotor["air_gap"], 5.0);
    // Every outline on its side of the 27.5 mm gap radius; the bore face round the axis too.
    ASSERT_EQ(p.region_outlines.size(), regions.size());
    for (std::size_t i = 0; i < regions.size(); ++i)
        EXPECT_EQ(p.region_outlines[i]["group_id"], regions[i].component == "rotor" || regions[i].poly.contains(Point{0, 0}) ? 2 : 1)
            << i << " " << regions[i].tag;
}

TEST(BuildPayload, SurfaceMagnetsFaceTheGap) {
    DrawingFolder dir;
    std::vector<Region> regions;
    add_drawing(regions, dir, "stator.dxf", dxf_fixture::stator_drawing(60, 30, 12, 32, 48, 8), "stator");
    add_drawing(regions, dir, "rotor.dxf", dxf_fixture::rotor_drawing(25, 4), "rotor");
    add_drawing(regions, dir, "magnets.dxf", dxf_fixture::arc_magnets_drawing(4, 25.5, 28.5, 70), "magnet",
                [](double c) { return std::fmod(c + (std::lround(c / 90) % 2 ? 180.0 : 0.0), 360.0); });
    const CadPayload p = build_payload(regions);
    // The rotor's surface is the magnets' outer arc, not the core under them.
    EXPECT_EQ(p.rotor["rotor_outer_diameter"], 57.0);
    EXPECT_EQ(p.rotor["rotor_inner_diameter"], 8.0);
    EXPECT_EQ(p.rotor["air_gap"], 1.5);
    EXPECT_DOUBLE_EQ(num(p.air_gap_radius), 29.25);
    EXPECT_EQ(p.rotor["pole_pairs"], 2);
    EXPECT_EQ(p.magnets["mag_thickness"], 3.0);
    EXPECT_EQ(p.magnets["embrace"], infra::round_half_even(70.0 / 90, 4));
    const Json vars = p.to_page2_vars();
    EXPECT_EQ(vars["RotorOD"], 57.0);
    EXPECT_EQ(vars["NumPoles"], 4);
    EXPECT_EQ(vars["Inner_Outer"], "Inner Rotor");
    for (const Json& rec : p.region_outlines) {
        if (rec["tag"] == TAG_MAGNET) {
            EXPECT_EQ(rec["group_id"], 21);
        }
    }
}

// Hand-checked figures on two stators: the tooth-coil machine above (12 closed rectangular
// slots 8 mm wide from r 32 to r 48, bore 60, outer diameter 120) and a distributed-winding
// stator of 36 semi-closed slots.
TEST(BuildPayload, MeasuresOfRealStatorsByHand) {
    DrawingFolder dir;
    {
        std::vector<Region> regions;
        add_drawing(regions, dir, "tooth_coil.dxf", dxf_fixture::stator_drawing(60, 30, 12, 32, 48, 8), "stator");
        const Json s = build_payload(regions).stator;
        EXPECT_EQ(s["slot_count"], 12);
        EXPECT_EQ(s["stator_outer_diameter"], 120.0);
        EXPECT_EQ(s["stator_inner_diameter"], 60.0);
        EXPECT_NEAR(num(s["slot_area"]), 16 * 8, 1e-4);
        EXPECT_NEAR(num(s["slot_depth"]), std::hypot(48, 4) - std::hypot(32, 4), 1e-4);  // 15.9174
        EXPECT_NEAR(num(s["slot_opening_width"]), 8.0, 1e-4);
        // Pitch on the 30 mm bore less the slot's inner corners (8 mm at r 32) seen from there.
        EXPECT_NEAR(num(s["tooth_width"]), 2 * kPi * 30 / 12 - 30 * 2 * std::atan(4.0 / 32), 1e-4);  // 8.2483
        EXPECT_NEAR(num(s["yoke_thickness"]), 60 - std::hypot(48, 4), 1e-4);  // 11.8336
    }
    {
        std::vector<Region> regions;
        add_drawing(regions, dir, "distributed.dxf", semi_closed_36(), "stator");
        const Json s = build_payload(regions).stator;
        EXPECT_EQ(s["slot_count"], 36);
        EXPECT_EQ(s["stator_outer_diameter"], 150.0);
        EXPECT_EQ(s["stator_inner_diameter"], 80.0);
        EXPECT_NEAR(num(s["slot_depth"]), std::hypot(55, 4) - 40, 1e-4);  // 15.1453
        // The mouth, 2.5 mm; corner to corner through the tips it would be 2.70 mm.
        EXPECT_NEAR(num(s["slot_opening_width"]), 2.5, 1e-4);
        // Tip 1.0199 x 2.5, wedge (2.5 + 5) / 2 x 1, body (5 + 8) / 2 x 13, less at most the
        // 0.033 mm2 the mouth arc cuts off the chord.
        const double trapezoids = (41 - std::sqrt(40 * 40 - 1.25 * 1.25)) * 2.5 + 3.75 + 84.5;  // 90.7988
        EXPECT_LE(num(s["slot_area"]), trapezoids + 1e-4);
        EXPECT_GE(num(s["slot_area"]), trapezoids - 0.033);
        // Tooth tip width on the bore: 2 pi 40 / 36 less the mouth's arc 40 x 2 asin(1.25 / 40).
        EXPECT_NEAR(num(s["tooth_width"]), 2 * kPi * 40 / 36 - 40 * 2 * std::asin(1.25 / 40), 1e-4);  // 4.4809
        EXPECT_NEAR(num(s["yoke_thickness"]), 75 - std::hypot(55, 4), 1e-4);  // 19.8547
    }
}
