// The solver writer on a recording connection: the drawing primitives' exact commands,
// segment and label groups, magnet directions, materials, the accepted payload forms,
// and what it refuses before sending anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/dxf/femm_writer.hpp"
#include "core/dxf/records.hpp"
#include "core/infra/femm/recording.hpp"

using namespace dxf;

namespace {

using Commands = std::vector<std::string>;

Json ring(std::initializer_list<std::pair<double, double>> pts) {
    Json out = Json::array();
    for (auto [x, y] : pts) out.push_back(Json::array({x, y}));
    return out;
}

Json pt(double x, double y) { return Json::array({x, y}); }

Json outline(const std::string& tag, int group, const std::string& material, Json exterior, Json label_point,
             Json holes = Json::array()) {
    return {{"tag", tag},        {"component", "rotor"},       {"group_id", group},
            {"material", material}, {"magnetization_angle", nullptr}, {"centroid", label_point},
            {"label_point", label_point}, {"exterior", std::move(exterior)}, {"holes", std::move(holes)}};
}

// A connection of the test's own on a recording endpoint, its start-up commands dropped.
class WriterTest : public testing::Test {
protected:
    void SetUp() override {
        client.openfemm();
        recording.last()->clear();
    }
    Commands sent() const { return recording.last()->commands(); }
    Commands sent_since_clear() {
        Commands c = sent();
        recording.last()->clear();
        return c;
    }
    // Every command of the endpoints made since the test began.
    Commands all_sent() const {
        Commands out;
        for (const auto& ep : recording.endpoints())
            for (const auto& c : ep->commands()) out.push_back(c);
        return out;
    }
    static Commands named(const Commands& cs, const std::string& name) {
        Commands out;
        for (const auto& c : cs)
            if (c.rfind(name + "(", 0) == 0) out.push_back(c);
        return out;
    }

    femm::ScopedRecording recording;
    femm::FemmClient client;
};

const Commands kTriangle = {
    "mi_addnode(0,0)",        "mi_addnode(10,0)",        "mi_addnode(10,5)",
    "mi_addsegment(0,0,10,0)", "mi_selectsegment(5,0)",   "mi_setgroup(7)", "mi_clearselected()",
    "mi_addsegment(10,0,10,5)", "mi_selectsegment(10,2.5)", "mi_setgroup(7)", "mi_clearselected()",
    "mi_addsegment(10,5,0,0)", "mi_selectsegment(5,2.5)", "mi_setgroup(7)", "mi_clearselected()"};

}  // namespace

TEST_F(WriterTest, RingsAsNodesThenGroupedSegments) {
    _draw_ring(client, ring({{0, 0}, {10, 0}, {10, 5}}), 7);
    EXPECT_EQ(sent_since_clear(), kTriangle);
    _draw_ring(client, ring({{0, 0}, {10, 0}, {10, 5}, {0, 0}}), 7);
    EXPECT_EQ(sent_since_clear(), kTriangle);

    // A zero-length piece: both nodes, no segment between them.
    _draw_ring(client, ring({{0, 0}, {10, 0}, {10, 0}, {10, 5}}), 7);
    Commands zero = kTriangle;
    zero.insert(zero.begin() + 2, "mi_addnode(10,0)");
    EXPECT_EQ(sent_since_clear(), zero);

    _draw_ring(client, Json::array(), 7);
    _draw_ring(client, Json::array({pt(1, 1)}), 7);
    EXPECT_TRUE(sent_since_clear().empty());
    _draw_ring(client, ring({{0, 0}, {4, 0}}), 3);
    EXPECT_EQ(sent_since_clear(),
              (Commands{"mi_addnode(0,0)", "mi_addnode(4,0)", "mi_addsegment(0,0,4,0)", "mi_selectsegment(2,0)",
                        "mi_setgroup(3)", "mi_clearselected()", "mi_addsegment(4,0,0,0)", "mi_selectsegment(2,0)",
                        "mi_setgroup(3)", "mi_clearselected()"}));

    // A point that is no pair fails where it is reached; what came before stays sent.
    EXPECT_THROW(_draw_ring(client, Json::array({Json::array({0, 0}), "x", Json::array({1, 1})}), 1), std::invalid_argument);
    EXPECT_EQ(sent_since_clear(), Commands{"mi_addnode(0,0)"});
    EXPECT_THROW(_draw_ring(client, Json(nullptr), 1), std::invalid_argument);
}

TEST_F(WriterTest, SegmentGroupsByTheMidpointRadius) {
    // The midpoint (10, 0) lies exactly on the gap radius: inside.
    EXPECT_EQ(_segment_group(10, -3, 10, 3, 10, "Inner Rotor"), 2);
    EXPECT_EQ(_segment_group(10, -3, 10, 3, 10, "Outer Rotor"), 1);
    EXPECT_EQ(_segment_group(10.1, -3, 10.1, 3, 10, "Inner Rotor"), 1);
    EXPECT_EQ(_segment_group(10.1, -3, 10.1, 3, 10, "inner rotor"), 2);  // any other text: outer rotor

    const Json square = ring({{5, -1}, {9, -1}, {15, -1}, {15, 1}, {9, 1}, {5, 1}});
    const auto groups = [&](const Json& rec, std::optional<double> r_gap) {
        _draw_outline(client, rec, r_gap);
        Commands g = named(sent_since_clear(), "mi_setgroup");
        return g;
    };
    // Across the gap radius 10: the pieces nearer the axis in 2, the others in 1.
    const Json unassigned = outline(TAG_UNASSIGNED, 0, "", square, pt(6, 0));
    EXPECT_EQ(groups(unassigned, 10.0), (Commands{"mi_setgroup(2)", "mi_setgroup(1)", "mi_setgroup(1)", "mi_setgroup(1)",
                                                  "mi_setgroup(2)", "mi_setgroup(2)"}));
    for (const std::optional<double> none : {std::optional<double>{}, std::optional<double>{0.0}, std::optional<double>{-1.0}})
        EXPECT_EQ(groups(unassigned, none), Commands(6, "mi_setgroup(0)"));
    // Magnets and bars put their own group on every edge, holes included.
    Json magnet = outline(TAG_MAGNET, 2, "N42", square, pt(6, 0), Json::array({ring({{7, -0.5}, {8, -0.5}, {8, 0.5}})}));
    EXPECT_EQ(groups(magnet, 10.0), Commands(9, "mi_setgroup(21)"));
    EXPECT_EQ(groups(outline(TAG_ROTOR_BAR, 2, "Aluminium", square, pt(6, 0)), 10.0), Commands(6, "mi_setgroup(22)"));
    // A shaft wholly inside the gap radius: 2 on every edge, whatever its own group.
    const Json shaft = ring({{-2, -2}, {2, -2}, {2, 2}, {-2, 2}});
    EXPECT_EQ(groups(outline(TAG_SHAFT, 0, "", shaft, pt(0, 0)), 10.0), Commands(4, "mi_setgroup(2)"));
    // No tag and no group: the air group.
    EXPECT_EQ(groups(Json{{"exterior", shaft}}, std::nullopt), Commands(4, "mi_setgroup(0)"));
    EXPECT_THROW(_draw_outline(client, Json{{"tag", "Magnet"}}), std::invalid_argument);
    EXPECT_TRUE(sent().empty());
}

TEST_F(WriterTest, BlockLabelsAndMaterialLoads) {
    _add_block_label(client, 1, 2, "Air", 3);
    EXPECT_EQ(sent_since_clear(), (Commands{"mi_addblocklabel(1,2)", "mi_selectlabel(1,2)",
                                            "mi_setblockprop(\"Air\",1,0,\"None\",0,3,0)", "mi_clearselected()"}));
    _add_block_label(client, 1, 2, "N42", 21, 315, 4, "A", 0, 0.5);
    EXPECT_EQ(named(sent_since_clear(), "mi_setblockprop"), Commands{"mi_setblockprop(\"N42\",0,0.5,\"A\",315,21,4)"});

    _load_material("", client);
    EXPECT_TRUE(sent().empty());
    _load_material("M-19 Steel", client);
    EXPECT_EQ(sent_since_clear(), Commands{"mi_getmaterial(\"M-19 Steel\")"});
    // In neither library: the solver's library is asked once more, and nothing fails.
    recording.last()->answer_name("mi_getmaterial", "error: no material named Unobtainium");
    EXPECT_NO_THROW(_load_material("Unobtainium", client));
    EXPECT_EQ(sent_since_clear(), Commands(2, "mi_getmaterial(\"Unobtainium\")"));
}

namespace {

// A rotor core and a magnet sharing the edge x = 5 from y = -1 to 1, two more magnets, a
// shaft naming a steel, a stator pocket, an unassigned region naming copper and a coil.
CadPayload machine() {
    CadPayload p;
    p.air_gap_radius = 20.0;
    Json core = outline(TAG_ROTOR, 2, "M-19 Steel", ring({{1, -1}, {5, -1}, {5, 1}, {1, 1}}), pt(3, 0));
    Json magnet = outline(TAG_MAGNET, 2, "N42", ring({{5, -1}, {7, -1}, {7, 1}, {5, 1}}), pt(6, 0));
    magnet["centroid"] = pt(3, -3);
    Json left = outline(TAG_MAGNET, 21, "N42", ring({{-7, -1}, {-5, -1}, {-5, 1}, {-7, 1}}), Json::array());
    left["centroid"] = pt(-1, 0);
    Json plain = outline(TAG_MAGNET, 21, "N42", ring({{-1, 8}, {1, 8}, {1, 9}}), pt(0, 8.5));
    plain.erase("centroid");
    Json fixed = outline(TAG_MAGNET, 21, "N42", ring({{-1, 11}, {1, 11}, {1, 12}}), pt(0, 11.5));
    fixed["magnetization_angle"] = 0.0;
    Json shaft = outline(TAG_SHAFT, 2, "M-19 Steel", ring({{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}}), pt(0.2, -0.2));
    shaft.erase("group_id");
    Json pocket = outline(TAG_STATOR_AIR, 1, "", ring({{30, 0}, {31, 0}, {31, 1}}), pt(30.8, 0.3));
    Json copper = outline(TAG_UNASSIGNED, 0, "Copper", ring({{40, 0}, {41, 0}, {41, 1}}), pt(40.8, 0.3));
    Json coil = outline(TAG_COIL, 1, "", ring({{50, 0}, {51, 0}, {51, 1}}), pt(50.8, 0.3));
    p.region_outlines = Json::array({core, magnet, left, plain, fixed, shaft, pocket, copper, coil});
    return p;
}

}  // namespace

TEST_F(WriterTest, WholePayloadLabelsMaterialsAndSummary) {
    const Json summary = write_cad_payload(machine(), false, &client);
    EXPECT_EQ(summary, (Json{{"regions_drawn", 9}, {"magnets_drawn", 4},
                             {"materials_loaded", Json::array({"Air", "Copper", "M-19 Steel", "N42"})}}));
    const Commands c = sent();
    // Nothing opens or starts a document; every material once, before any geometry.
    EXPECT_TRUE(named(c, "openfemm").empty());
    EXPECT_TRUE(named(c, "newdocument").empty());
    EXPECT_EQ(std::vector<std::string>(c.begin(), c.begin() + 4),
              (Commands{"mi_getmaterial(\"M-19 Steel\")", "mi_getmaterial(\"N42\")", "mi_getmaterial(\"Copper\")",
                        "mi_getmaterial(\"Air\")"}));
    EXPECT_EQ(named(c, "mi_getmaterial").size(), 4u);
    // Labels come after all geometry, in outline order; none for the unassigned and coil regions.
    const auto first_label = std::find_if(c.begin(), c.end(), [](const std::string& s) { return s.rfind("mi_addblocklabel", 0) == 0; });
    EXPECT_TRUE(named(Commands(first_label, c.end()), "mi_addsegment").empty());
    EXPECT_EQ(named(c, "mi_setblockprop"),
              (Commands{"mi_setblockprop(\"M-19 Steel\",1,0,\"None\",0,2,0)",
                        "mi_setblockprop(\"N42\",1,0,\"None\",315,21,0)",  // centroid (3, -3); its group 2 ignored
                        "mi_setblockprop(\"N42\",1,0,\"None\",180,21,0)",  // centroid (-1, 0)
                        "mi_setblockprop(\"N42\",1,0,\"None\",0,21,0)",    // no centroid
                        "mi_setblockprop(\"N42\",1,0,\"None\",0,21,0)",    // its own angle 0
                        "mi_setblockprop(\"Air\",1,0,\"None\",0,2,0)",     // the shaft's steel: air, group by tag
                        "mi_setblockprop(\"Air\",1,0,\"None\",0,1,0)"}));
    EXPECT_EQ(named(c, "mi_addblocklabel"),
              // The magnet with an empty label point: the middle of its own ring, not its
              // centroid (-1, 0), which lies outside it.
              (Commands{"mi_addblocklabel(3,0)", "mi_addblocklabel(6,0)", "mi_addblocklabel(-6,0)",
                        "mi_addblocklabel(0,8.5)", "mi_addblocklabel(0,11.5)", "mi_addblocklabel(0.2,-0.2)",
                        "mi_addblocklabel(30.8,0.3)"}));
    // The shared edge is sent by the core in 2, then by the magnet in 21, which stays.
    Commands shared;
    for (std::size_t i = 0; i + 1 < c.size(); ++i)
        if (c[i] == "mi_selectsegment(5,0)") shared.push_back(c[i + 1]);
    EXPECT_EQ(shared, (Commands{"mi_setgroup(2)", "mi_setgroup(21)"}));

    // Listed the other way round, the core's group is sent last.
    CadPayload swapped = machine();
    std::swap(swapped.region_outlines[0], swapped.region_outlines[1]);
    recording.last()->clear();
    write_cad_payload(swapped, false, &client);
    const Commands d = sent();
    shared.clear();
    for (std::size_t i = 0; i + 1 < d.size(); ++i)
        if (d[i] == "mi_selectsegment(5,0)") shared.push_back(d[i + 1]);
    EXPECT_EQ(shared, (Commands{"mi_setgroup(21)", "mi_setgroup(2)"}));

    // No material named anywhere: only air is loaded.
    CadPayload bare;
    bare.region_outlines = Json::array({outline(TAG_UNASSIGNED, 0, "", ring({{0, 0}, {1, 0}, {1, 1}}), pt(0.7, 0.3))});
    recording.last()->clear();
    EXPECT_EQ(write_cad_payload(bare, false, &client)["materials_loaded"], Json::array({"Air"}));
    EXPECT_EQ(named(sent(), "mi_getmaterial"), Commands{"mi_getmaterial(\"Air\")"});
}

TEST_F(WriterTest, NewDocumentAndTheAcceptedForms) {
    const CadPayload p = machine();
    write_cad_payload(p, true, &client);
    ASSERT_EQ(recording.count(), 2u);  // openfemm made a new connection
    const Commands record = sent();
    ASSERT_GE(record.size(), 4u);
    EXPECT_EQ(record[0].rfind("setcurrentdirectory(", 0), 0u);
    EXPECT_EQ(record[1], "main_restore()");
    EXPECT_EQ(record[2], "newdocument(0)");
    EXPECT_EQ(record[3], "mi_getmaterial(\"M-19 Steel\")");

    // The stored form draws exactly as the record.
    client.openfemm();
    recording.last()->clear();
    write_cad_payload(p.to_serializable(), true, &client);
    EXPECT_EQ(sent(), record);

    // A map without topology and gap radius: inner rotor, segments in their region's group.
    Json map = Json{{"region_outlines", Json::array({outline(TAG_UNASSIGNED, 7, "", ring({{25, 0}, {26, 0}, {26, 1}}), pt(25.8, 0.3))})}};
    recording.last()->clear();
    write_cad_payload(map, false, &client);
    EXPECT_EQ(named(sent(), "mi_setgroup"), Commands(3, "mi_setgroup(7)"));
    // The same map with a gap radius and a null topology: the radius rule, inner-rotor sides.
    map["air_gap_radius"] = 10.0;
    map["topology"] = nullptr;
    recording.last()->clear();
    write_cad_payload(map, false, &client);
    EXPECT_EQ(named(sent(), "mi_setgroup"), Commands(3, "mi_setgroup(1)"));
    map["topology"] = "Outer Rotor";
    recording.last()->clear();
    write_cad_payload(map, false, &client);
    EXPECT_EQ(named(sent(), "mi_setgroup"), Commands(3, "mi_setgroup(2)"));
}

TEST_F(WriterTest, RefusalsBeforeAnythingIsSent) {
    const std::string none =
        "payload has no region_outlines to draw. Pass the CadPayload object produced by build_payload().";
    CadPayload empty;
    CadPayload with_records = machine();
    for (const Json& form : {empty.to_serializable(), with_records.to_dict(), Json{{"region_outlines", nullptr}}}) {
        try {
            write_cad_payload(form, true, &client);
            ADD_FAILURE() << form.dump();
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), none);
        }
    }
    EXPECT_THROW(write_cad_payload(empty, true, &client), std::invalid_argument);
    EXPECT_THROW(write_cad_payload(Json::array(), true, &client), std::invalid_argument);
    EXPECT_EQ(recording.count(), 1u);  // not even openfemm
    EXPECT_TRUE(all_sent().empty());

    // A core, magnet or bar still without a material after its record's is taken.
    CadPayload unnamed = machine();
    unnamed.region_outlines[0]["material"] = "";
    unnamed.region_outlines[0]["label_point"] = pt(1.5, 2);
    try {
        write_cad_payload(unnamed, true, &client);
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Region 'Rotor Core' at (1.5, 2.0) has no material: assign one in the CAD import wizard.");
    }
    EXPECT_TRUE(all_sent().empty());
    CadPayload bar = machine();
    bar.region_outlines[8] = outline(TAG_ROTOR_BAR, 22, "", ring({{50, 0}, {51, 0}, {51, 1}}), pt(50.8, 0.3));
    EXPECT_THROW(write_cad_payload(bar, false, &client), std::invalid_argument);
    EXPECT_TRUE(all_sent().empty());
    // With the rotor record's material the label takes it.
    unnamed.rotor = {{"material_assigned", "M-27 Steel"}};
    unnamed.region_outlines[1]["material"] = "";
    unnamed.magnets = {{"magnet_material", "N35"}};
    write_cad_payload(unnamed, false, &client);
    const Commands props = named(sent(), "mi_setblockprop");
    EXPECT_EQ(props[0], "mi_setblockprop(\"M-27 Steel\",1,0,\"None\",0,2,0)");
    EXPECT_EQ(props[1], "mi_setblockprop(\"N35\",1,0,\"None\",315,21,0)");
}

TEST_F(WriterTest, FailuresWhereTheyAreMet) {
    // A record without its ring: the records before it are drawn, no label is placed.
    CadPayload p = machine();
    p.region_outlines[2].erase("exterior");
    EXPECT_THROW(write_cad_payload(p, false, &client), std::invalid_argument);
    const Commands c = sent();
    EXPECT_EQ(named(c, "mi_addsegment").size(), 8u);  // the core's and the first magnet's
    EXPECT_TRUE(named(c, "mi_addblocklabel").empty());

    // A magnet material the connection cannot quote: its refusal, and nothing of that label.
    CadPayload quoted = machine();
    quoted.region_outlines[1]["material"] = "N42 \"grade\"";
    recording.last()->clear();
    try {
        write_cad_payload(quoted, false, &client);
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("mi_setblockprop"), std::string::npos) << e.what();
    }
    const Commands q = sent();
    EXPECT_EQ(named(q, "mi_addblocklabel"), Commands{"mi_addblocklabel(3,0)"});  // the core's only
    EXPECT_EQ(q.back(), "mi_clearselected()");

    // A solver error while drawing ends the call at once.
    recording.last()->clear();
    recording.last()->answer_name("mi_addsegment", "error: segment refused", femm::RecordingEndpoint::Times::Once);
    EXPECT_THROW(write_cad_payload(machine(), false, &client), femm::FemmError);
    EXPECT_EQ(named(sent(), "mi_addsegment").size(), 1u);
    EXPECT_EQ(sent().back().rfind("mi_addsegment", 0), 0u);
}
