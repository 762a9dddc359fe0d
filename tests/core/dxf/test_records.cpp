// Region records and the payload's nested, flat and stored forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dxf/cad_payload.hpp"
#include "core/dxf/records.hpp"
#include "core/infra/json/reader.hpp"
#include "core/infra/json/writer.hpp"

using namespace dxf;

namespace {

// Keys come back in the object's own iteration order, so comparing the result with a list checks
// the order as well as the names.
std::vector<std::string> keys_of(const Json& m) {
    std::vector<std::string> out;
    for (auto it = m.begin(); it != m.end(); ++it) out.push_back(it.key());
    return out;
}

// Takes the lower left corner and the side. The four corners are passed without repeating the
// first.
Geometry square(double x0, double y0, double side) {
    return Geometry::polygon({{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}});
}

// A payload with each section filled, mixing the values a text round trip can easily alter:
// integers beside whole-number doubles, an empty string, nulls, empty arrays and a number as small
// as 1e-7.
CadPayload full_payload() {
    CadPayload p;
    p.topology = "Outer Rotor";
    p.stator = {{"group_id", 1},
                {"material_assigned", "M270-35A"},
                {"stator_outer_diameter", 120.0},
                {"stator_inner_diameter", 60.0001},
                {"slot_count", 36},
                {"slot_depth", 12.3457},
                {"slot_opening_width", 0.0},
                {"slot_area", 45.123456789},
                {"tooth_width", 3.1},
                {"yoke_thickness", 7.25},
                {"slot_label_points_l1", Json::array({Json::array({12.5, -0.333333})})},
                {"slot_label_points_l2", Json::array({Json::array({15.0, 0.0})})}};
    p.rotor = {{"group_id", 2}, {"material_assigned", ""}, {"rotor_outer_diameter", 57.0},
               {"rotor_inner_diameter", 8.0}, {"air_gap", 1.5}, {"pole_pairs", 2}};
    p.magnets = {{"group_id", 21},
                 {"magnet_material", "N42"},
                 {"elements", Json::array({{{"centroid", Json::array({27.0, 1e-7})},
                                            {"magnetization_angle", 0.0},
                                            {"material", "N42"}}})},
                 {"mag_thickness", 3.0},
                 {"embrace", 0.7778}};
    p.end_ring_geometry = {{"bar_count", 1}, {"bars", Json::array()}, {"ring_height", nullptr}, {"ring_thickness", nullptr}};
    // The next double above 29.25. It takes 17 significant digits to write; at 16 it would read
    // back as 29.25 and the exact comparison of the gap radius would fail.
    p.air_gap_radius = 29.250000000000004;
    p.region_outlines = Json::array({{{"tag", "Magnet"},
                                      {"component", "magnet"},
                                      {"group_id", 21},
                                      {"material", "N42"},
                                      {"magnetization_angle", nullptr},
                                      {"centroid", Json::array({27.0, 1e-7})},
                                      {"label_point", Json::array({27.0, 0.0})},
                                      {"exterior", Json::array({Json::array({25.5, 0.1}), Json::array({28.5, 0.1})})},
                                      {"holes", Json::array()}}});
    return p;
}

}  // namespace

TEST(RegionRecord, DefaultsGroupsAndCentroids) {
    const Region r(square(0, 0, 3));
    EXPECT_EQ(r.tag, "Unassigned");
    EXPECT_EQ(r.material, "");
    EXPECT_FALSE(r.magnetization_angle.has_value());
    EXPECT_EQ(r.component, "stator");
    EXPECT_EQ(r.group_id(), 0);
    EXPECT_EQ(r.centroid(), (Point{1.5, 1.5}));

    // The tag has to match exactly, case included: "Stator Core" gives 1, while "Stator core" and
    // the empty tag fall to 0 like the coil regions.
    const struct {
        const char* tag;
        int group;
    } groups[] = {{"Stator Core", 1},        {"Stator Air Pocket", 1}, {"Rotor Core", 2},
                  {"Magnet", 21},            {"Rotor Bar", 22},        {"Shaft / Air", 2},
                  {"Coil Region", 0},        {"Coil Region (Main)", 0}, {"Coil Region (Aux)", 0},
                  {"Stator core", 0},        {"", 0}};
    for (const auto& g : groups) EXPECT_EQ(Region(square(0, 0, 1), g.tag).group_id(), g.group) << g.tag;

    // The mean of the corners is (1/3, 1/3). The exact comparison passes because the centroid is
    // rounded to six places.
    const Region third(Geometry::polygon({{0, 0}, {1, 0}, {0, 1}}));
    EXPECT_EQ(third.centroid(), (Point{0.333333, 0.333333}));
    // The centroid of this ring lies in its hole, so a centroid need not be a point of the region.
    // The four corners given for the outline come back as five, with the closing vertex.
    const Region ring(Geometry::polygon({{-5, -5}, {5, -5}, {5, 5}, {-5, 5}}, {{{-2, -2}, {-2, 2}, {2, 2}, {2, -2}}}));
    EXPECT_EQ(ring.centroid(), (Point{0.0, 0.0}));
    EXPECT_EQ(ring.holes().size(), 1u);
    EXPECT_EQ(ring.exterior().size(), 5u);

    // Equal in all five fields, the polygons vertex by vertex.
    Region a(square(0, 0, 1), "Magnet", "N42", 90.0, "magnet");
    // The copy differs from the original in nothing but the angle set next, so the inequality can
    // come only from that field.
    Region b = a;
    EXPECT_TRUE(a == b);
    b.magnetization_angle = 91.0;
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(a == Region(square(0, 0, 1.5), "Magnet", "N42", 90.0, "magnet"));
}

// Takes the payload through the whole path: stored form, JSON text, parsed JSON, payload again.
// Fields are compared with exact equality, so a stored value rounded on the way would fail here.
TEST(CadPayloadForms, StoredFormComesBackExactlyThroughTheJsonFile) {
    const CadPayload p = full_payload();
    const std::string bytes = infra::write_json(p.to_serializable(), 2);
    const CadPayload back = CadPayload::from_serialized(infra::read_json(bytes));
    EXPECT_EQ(back.stator, p.stator);
    EXPECT_EQ(back.rotor, p.rotor);
    EXPECT_EQ(back.magnets, p.magnets);
    EXPECT_EQ(back.end_ring_geometry, p.end_ring_geometry);
    EXPECT_EQ(back.air_gap_radius, p.air_gap_radius);
    EXPECT_EQ(back.region_outlines, p.region_outlines);
    EXPECT_EQ(back.topology, p.topology);
    // JSON numbers compare by value, 36 equal to 36.0, so the comparisons above would not notice a
    // count that came back as a double.
    EXPECT_TRUE(back.stator["slot_count"].is_number_integer());
    EXPECT_TRUE(back.rotor["pole_pairs"].is_number_integer());
    // Writing the restored payload again must give the same text, which also covers key order and
    // number formatting.
    EXPECT_EQ(infra::write_json(back.to_serializable(), 2), bytes);
}

// The five keys are there even when their sections are empty; the end ring is left out until it
// holds something, and then comes last.
TEST(CadPayloadForms, NestedFormHasFiveKeysAndTheEndRingWhenBuilt) {
    CadPayload p;
    EXPECT_EQ(keys_of(p.to_dict()), (std::vector<std::string>{"source_type", "topology", "stator", "rotor", "magnets"}));
    p.end_ring_geometry = {{"bar_count", 2}};
    const Json d = p.to_dict();
    EXPECT_EQ(keys_of(d), (std::vector<std::string>{"source_type", "topology", "stator", "rotor", "magnets",
                                                    "end_ring_geometry"}));
    EXPECT_EQ(d["end_ring_geometry"], p.end_ring_geometry);
}

TEST(CadPayloadForms, FlatPageVariables) {
    const std::vector<std::string> identity = {"Mot_Family", "MotorFamily", "Inner_Outer", "InnerOuter",
                                               "Mot_Type",   "Motor_Type",  "MotorType",   "GeometrySource"};
    // With its sections empty, a payload yields just the identity keys, and the topology defaults
    // to an inner rotor.
    CadPayload empty;
    const Json e = empty.to_page2_vars();
    EXPECT_EQ(keys_of(e), identity);
    EXPECT_EQ(e["GeometrySource"], "custom_dxf");
    EXPECT_EQ(e["Inner_Outer"], "Inner Rotor");

    CadPayload p;
    // Leaves out the slot count and the material, and pairs an empty label list with a zero area,
    // to separate absent, empty and zero values.
    p.stator = {{"stator_outer_diameter", 120.0}, {"slot_label_points_l1", Json::array()}, {"slot_area_main", 0.0},
                {"slot_label_points_l1_main", Json::array({Json::array({1.0, 2.0})})}};
    p.rotor = {{"rotor_outer_diameter", 57.0}, {"pole_pairs", 3}, {"bar_count", nullptr}};
    p.end_ring_geometry = {{"bar_count", 2}, {"ring_height", nullptr}, {"ring_thickness", nullptr}};
    Json v = p.to_page2_vars();
    EXPECT_FALSE(v.contains("NumSlots"));
    // A stator section that names no material still yields the steel key, as an empty string,
    // unlike the slot count, whose key is left out.
    EXPECT_EQ(v["StatorSteel"], "");
    EXPECT_FALSE(v.contains("SlotLabelPointsL1"));
    // Zero counts as a value and is kept, whereas an empty label list drops its key.
    EXPECT_EQ(v["SlotArea_m"], 0.0);
    EXPECT_EQ(v["SlotLabelPointsL1_m"], Json::array({Json::array({1.0, 2.0})}));
    // Without magnets the pole count is twice the pole pairs: 2 * 3 = 6.
    EXPECT_EQ(v["NumPoles"], 6);
    EXPECT_TRUE(v["NumPoles"].is_number_integer());
    // The rotor's null bar count drops the key; the end ring's count of 2 does not stand in for
    // it.
    EXPECT_FALSE(v.contains("NumSlots_r"));
    EXPECT_EQ(v["RotorSteel"], "");
    EXPECT_FALSE(v.contains("EndRingHeight"));
    EXPECT_FALSE(v.contains("EndRingThickness"));
    EXPECT_FALSE(v.contains("air_gap_radius"));

    // Eight magnet elements set the pole count whatever the pole pairs, in the rotor's place.
    p.magnets = {{"magnet_material", "N42"}, {"elements", Json::array()}};
    // A magnet material alone is not enough: with no elements the magnet key stays out.
    EXPECT_FALSE(p.to_page2_vars().contains("Magnet"));
    for (int i = 0; i < 8; ++i) p.magnets["elements"].push_back(Json::object());
    p.magnets["mag_thickness"] = 3.0;
    // The pole pairs are still 3, which would give 6, so the 8 can come only from counting the
    // elements.
    v = p.to_page2_vars();
    EXPECT_EQ(v["NumPoles"], 8);
    EXPECT_EQ(v["Magnet"], "N42");
    const auto keys = keys_of(v);
    // Gives a key's position in the output, or the number of keys if it is not found.
    const auto at = [&](const char* k) { return std::find(keys.begin(), keys.end(), k) - keys.begin(); };
    EXPECT_LT(at("NumPoles"), at("Magnet"));
    EXPECT_EQ(v["MagThickness"], 3.0);
    EXPECT_FALSE(v.contains("Embrace"));
}
