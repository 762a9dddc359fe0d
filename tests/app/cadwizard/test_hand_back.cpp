/*
 * Checks how confirmed values travel into a CadPayload and out again as one flat set of values.
 * write_back_values changes the payload in place, using the offered materials to decide which
 * regions follow the confirmed ones; compose_values then merges the payload, the template figures
 * and the confirmed values. The payload and the confirmed values differ in outer diameters, pole
 * count and materials, so each of those assertions shows which source won.
 */
#include <gtest/gtest.h>

#include "app/cad/hand_back.hpp"

namespace {

// A payload as the backend builds it for an inner-rotor magnet machine, trimmed to what
// the hand-back touches.
dxf::CadPayload payload() {
    dxf::CadPayload p;
    p.stator = {{"stator_outer_diameter", 119.8}, {"stator_inner_diameter", 70.1}, {"slot_count", 36},
                {"material_assigned", "M-19 Steel"}, {"slot_area", 40.0}, {"slot_depth", 10.0},
                {"slot_opening_width", 2.0}, {"tooth_width", 3.0}, {"yoke_thickness", 12.0}};
    // Four pole pairs agree with the eight magnet elements below, so the 8 poles expected before a
    // finish fit both. The null air_gap must not come out as an AirGap value.
    p.rotor = {{"rotor_outer_diameter", 69.0}, {"rotor_inner_diameter", 20.0}, {"material_assigned", "M-19 Steel"},
               {"pole_pairs", 4}, {"air_gap", nullptr}};
    Json elements = Json::array();
    for (int i = 0; i < 8; ++i) elements.push_back({{"centroid", {1.0, 2.0}}, {"magnetization_angle", 0.0}});
    p.magnets = {{"group_id", 21}, {"magnet_material", "N42"}, {"elements", elements}, {"mag_thickness", 3.0},
                 {"embrace", 0.8}};
    p.region_outlines = Json::array({{{"tag", "Stator Core"}, {"material", "M-19 Steel"}},
                                     {{"tag", "Stator Core"}, {"material", "M-36 Steel"}},
                                     {{"tag", "Rotor Core"}, {"material", ""}},
                                     {{"tag", "Magnet"}, {"material", "N42"}},
                                     {{"tag", "Coil Region"}, {"material", ""}}});
    return p;
}

Json confirmed() {
    return {{"StatorOD", 120.0}, {"StatorID", 70.0}, {"RotorOD", 69.5}, {"RotorID", 20.0}, {"NumSlots", 36},
            {"NumPoles", 10}, {"StatorSteel", "M270-50A"}, {"RotorSteel", "M270-50A"}, {"Corelength", 50.0},
            {"Magnet", "N48"}, {"MagReduction", 0.95}};
}

// The materials proposed before the user confirmed, keyed by role. A region still carrying its
// role's offer counts as unchanged and follows the confirmed grade: a stator core on M-19 becomes
// M270-50A, one on M-36 keeps its own.
const Json kOffered = {{"StatorSteel", "M-19 Steel"}, {"RotorSteel", "M-19 Steel"}, {"Magnet", "N42"}, {"RotorBar", ""}};

}  // namespace

TEST(HandBack, WriteBackFillsTheRecordsAndTheOfferedMaterials) {
    dxf::CadPayload p = payload();
    cad::write_back_values(p, confirmed(), kOffered);
    EXPECT_EQ(p.stator["stator_outer_diameter"], 120.0);
    EXPECT_EQ(p.stator["slot_count"], 36);
    EXPECT_EQ(p.stator["material_assigned"], "M270-50A");
    EXPECT_EQ(p.rotor["rotor_outer_diameter"], 69.5);
    // The confirmed 10 poles are stored as 10 / 2 = 5 pairs, replacing the payload's 4.
    EXPECT_EQ(p.rotor["pole_pairs"], 5);
    EXPECT_EQ(p.rotor["mag_reduction"], 0.95);
    EXPECT_EQ(p.magnets["magnet_material"], "N48");
    EXPECT_EQ(p.magnets["elements"].size(), 8u);
    // The offered grade and an unnamed core take the confirmed one; a deliberately
    // different grade and other roles stay.
    EXPECT_EQ(p.region_outlines[0]["material"], "M270-50A");
    EXPECT_EQ(p.region_outlines[1]["material"], "M-36 Steel");
    EXPECT_EQ(p.region_outlines[2]["material"], "M270-50A");
    EXPECT_EQ(p.region_outlines[3]["material"], "N48");
    EXPECT_EQ(p.region_outlines[4]["material"], "");
    // No end ring: nothing is made up.
    EXPECT_TRUE(p.end_ring_geometry.empty());

    // Odd counts drop the remainder, so 5 poles give 2 pairs, and a single pole gives 1 pair, not
    // 0. Each turn needs a fresh payload because the write-back alters it.
    for (const auto& [poles, pairs] : std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {5, 2}, {8, 4}}) {
        dxf::CadPayload q = payload();
        Json v = confirmed();
        v["NumPoles"] = poles;
        cad::write_back_values(q, v, kOffered);
        EXPECT_EQ(q.rotor["pole_pairs"], pairs) << poles;
    }
}

TEST(HandBack, ValuesLayerPayloadTemplatesAndConfirmedOnes) {
    dxf::CadPayload p = payload();
    const Json templ = {{"CoilRStart", 40.1123}, {"SlotArea", 41.5}, {"CoilRegionTemplate", Json::array()}};
    // Before a finish: no confirmed values, so no Corelength, and the payload's pole count.
    Json v = cad::compose_values(p, templ, Json::object());
    EXPECT_EQ(v["GeometrySource"], "custom_dxf");
    EXPECT_FALSE(v.contains("Corelength"));
    EXPECT_FALSE(v.contains("AirGap"));
    EXPECT_EQ(v["NumPoles"], 8);
    // The payload's slot_area is 40.0; the figure measured from the template wins.
    EXPECT_EQ(v["SlotArea"], 41.5);
    EXPECT_EQ(v["CoilRStart"], 40.1123);

    // The write-back comes first, so the second composition reads a payload already holding the
    // confirmed values, as after a finish.
    cad::write_back_values(p, confirmed(), kOffered);
    v = cad::compose_values(p, templ, confirmed());
    EXPECT_EQ(v["NumPoles"], 10);
    // The type needs its own check: JSON numbers compare by value, so 36.0 would also equal 36.
    EXPECT_TRUE(v["NumSlots"].is_number_integer());
    EXPECT_EQ(v["NumSlots"], 36);
    EXPECT_EQ(v["Corelength"], 50.0);
    EXPECT_EQ(v["MagReduction"], 0.95);
    EXPECT_EQ(v["StatorSteel"], "M270-50A");
    EXPECT_EQ(v["SlotArea"], 41.5);
    EXPECT_EQ(v["GeometrySource"], "custom_dxf");
}
