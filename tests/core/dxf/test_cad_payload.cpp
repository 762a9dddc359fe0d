// The payload record of a custom DXF geometry and the writer registry.
#include <gtest/gtest.h>

#include <stdexcept>
#include <tuple>
#include <vector>

#include "core/dxf/cad_payload.hpp"
#include "core/dxf/payload_writer.hpp"
#include "core/infra/femm/client.hpp"

using dxf::CadPayload;

namespace {

// Checks that a CadPayload keeps its fields through JSON and back, and that write_payload_to_femm
// calls whichever writer is installed. The serialisation tests go through to_serializable and
// from_serialized. The writer test changes a registry that outlives it, so it puts the earlier
// writer back when it ends.
std::vector<std::string> keys_of(const Json& m) {
    std::vector<std::string> out;
    for (auto it = m.begin(); it != m.end(); ++it) out.push_back(it.key());
    return out;
}

}  // namespace

TEST(CadPayload, DefaultsSerialiseAsTenKeysInFieldOrder) {
    const Json s = CadPayload{}.to_serializable();
    // Comparing lists makes order count as well as presence: a moved, added or renamed field fails
    // here.
    EXPECT_EQ(keys_of(s), (std::vector<std::string>{"source_type", "topology", "motor_family", "motor_type", "stator",
                                                    "rotor", "magnets", "end_ring_geometry", "air_gap_radius",
                                                    "region_outlines"}));
    EXPECT_EQ(s["source_type"], "custom_dxf");
    EXPECT_EQ(s["topology"], "Inner Rotor");
    EXPECT_EQ(s["motor_family"], "PMSM");
    EXPECT_EQ(s["motor_type"], "Custom DXF");
    for (const char* k : {"stator", "rotor", "magnets", "end_ring_geometry"}) EXPECT_EQ(s[k], Json::object()) << k;
    EXPECT_TRUE(s["air_gap_radius"].is_null());
    EXPECT_EQ(s["region_outlines"], Json::array());
}

TEST(CadPayload, SerialisedFormComesBackUnchangedAndMissingKeysTakeDefaults) {
    CadPayload p;
    p.topology = "Outer Rotor";
    p.motor_family = "SynRM";
    p.stator = {{"NumSlots", 36}, {"outline", Json::array({1.5, 2.5})}};
    p.magnets = {{"m1", {{"magnetization_angle", 22.5}}}};
    p.air_gap_radius = 40.25;
    // Pairs that start with a string become an object, so this is an array of one object, whose
    // exterior is an array holding the single point [0, 0].
    p.region_outlines = Json::array({{{"tag", "Stator"}, {"exterior", Json::array({Json::array({0, 0})})}}});
    const Json s = p.to_serializable();
    EXPECT_EQ(CadPayload::from_serialized(s).to_serializable(), s);

    // Values are taken as they are, even of another type; absent ones are the defaults.
    const CadPayload q = CadPayload::from_serialized(Json{{"motor_type", 7}, {"rotor", nullptr}, {"extra", "x"}});
    EXPECT_EQ(q.motor_type, 7);
    // A key present with null counts as present: rotor stays null and does not fall back to the
    // empty object that the absent stator gets.
    EXPECT_TRUE(q.rotor.is_null());
    EXPECT_EQ(q.source_type, "custom_dxf");
    EXPECT_EQ(q.topology, "Inner Rotor");
    EXPECT_EQ(q.stator, Json::object());
    EXPECT_TRUE(q.air_gap_radius.is_null());
    EXPECT_EQ(q.region_outlines, Json::array());
    // The unknown key "extra" is dropped, so the count is 10 and not 11.
    EXPECT_EQ(q.to_serializable().size(), 10u);
    EXPECT_EQ(CadPayload::from_serialized(Json::object()).to_serializable(), CadPayload{}.to_serializable());
}

TEST(CadPayload, FromSerializedRefusesWhatIsNotAMap) {
    // The first case is a string that holds JSON text; it is refused as a string, not parsed.
    for (const Json& bad : {Json("{\"stator\": {}}"), Json::array({1}), Json(nullptr), Json(3)}) {
        try {
            CadPayload::from_serialized(bad);
            // Reached only when nothing was thrown; the failure is non-fatal, so the remaining
            // values are still tried.
            ADD_FAILURE() << bad.dump();
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), std::string("a serialized CadPayload must be a map, not ") + bad.type_name());
        }
    }
}

TEST(PayloadWriter, CallsTheInstalledWriterAndFailsWithoutOne) {
    struct Restore {
        // One call both fetches the earlier writer and leaves none installed; the destructor
        // restores it even if an ASSERT returns early.
        dxf::PayloadWriter previous = dxf::set_payload_writer({});
        ~Restore() { dxf::set_payload_writer(previous); }
    } restore;

    CadPayload p;
    p.motor_family = "SRM";
    EXPECT_THROW(
        {
            try {
                dxf::write_payload_to_femm(p);
            } catch (const std::runtime_error& e) {
                // The message is checked here, then the rethrow lets EXPECT_THROW check the type.
                EXPECT_STREQ(e.what(), "the DXF geometry writer is not available in this build");
                throw;
            }
        },
        std::runtime_error);

    std::vector<std::tuple<Json, bool, femm::FemmClient*>> calls;
    // The lambda holds the local calls by reference, so it must not stay installed after this
    // test.
    dxf::set_payload_writer([&](const CadPayload& payload, bool new_document, femm::FemmClient* client) {
        calls.emplace_back(payload.to_serializable(), new_document, client);
        return Json{{"regions_drawn", 3}};
    });
    // With only the payload given, the writer receives true and a null client, as checked below.
    EXPECT_EQ(dxf::write_payload_to_femm(p), (Json{{"regions_drawn", 3}}));
    femm::FemmClient other;
    femm::FemmClient* some_client = &other;
    dxf::write_payload_to_femm(p, false, some_client);
    // Fatal, because the lines below index both entries.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(std::get<0>(calls[0]), p.to_serializable());
    EXPECT_TRUE(std::get<1>(calls[0]));
    EXPECT_EQ(std::get<2>(calls[0]), nullptr);
    EXPECT_FALSE(std::get<1>(calls[1]));
    EXPECT_EQ(std::get<2>(calls[1]), some_client);

    // Installing hands back the writer it replaces.
    const dxf::PayloadWriter mine = dxf::set_payload_writer({});
    ASSERT_TRUE(mine);
    EXPECT_FALSE(dxf::payload_writer());
}
