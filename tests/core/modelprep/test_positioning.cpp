#include <gtest/gtest.h>

#include "core/modelprep/prepare.hpp"
#include "recorded.hpp"

using modelprep::GetStatorPhaseAxisAngle_IM;
using modelprep::SetInitialAngle;
using modelprep::SetRotortoIq;
using modelprep::testing::run_recorded;

namespace {

Json row(const Json& phase, const Json& in, const Json& out) {
    Json r = Json::object();
    if (!phase.is_null()) r["Phase"] = phase;
    if (!in.is_null()) r["in slot"] = in;
    if (!out.is_null()) r["Out slot"] = out;
    return r;
}

TEST(SetInitialAngle, SendsSixCommandsForAnyAngle) {
    for (const auto& [angle, text] : {std::pair{0.0, "0"}, std::pair{-7.5, "-7.5"}}) {
        const auto r = run_recorded([&] { SetInitialAngle(angle); });
        EXPECT_EQ(r.commands, (std::vector<std::string>{"mi_selectgroup(2)", "mi_selectgroup(21)", "mi_selectgroup(22)",
                                                        "mi_selectgroup(23)",
                                                        "mi_moverotate(0,0," + std::string(text) + ")",
                                                        "mi_clearselected()"}));
    }
}

TEST(SetRotortoIq, Table) {
    const Json a = "Phase A", b = "Phase B", none = nullptr;
    const struct {
        Json slots;
        Json table;
        double want;
    } cases[] = {
        {"36", Json::array({row(a, "1", "10"), row(a, "2", "11"), row(a, "3", "12"), row(b, "13", "22"),
                            row(b, "14", "23")}),
         55.0},
        {36, Json::array({row(a, 1, 10), row(b, 4, 13), row(a, 7, 16)}), 45.0},
        {"36", Json::array({row(a, "35", "2")}), 175.0},
        {"36", Json::array({row(none, "5", "9"), row(a, "1", "10"), row(a, "2", "11")}), 50.0},
        {"36", Json::array({row(none, "1", "2"), row(none, "3", "5"), row(none, "4", "7")}), 45.0},
        {" +36 ", Json::array({row(a, " 1 ", 10.9)}), 45.0},
    };
    for (const auto& c : cases) {
        const Json data = {{"NumSlots", c.slots}, {"WindingTable", c.table}};
        EXPECT_DOUBLE_EQ(SetRotortoIq(data), c.want) << data.dump();
    }
}

TEST(SetRotortoIq, ErrorsInCheckOrder) {
    const Json a = "Phase A";
    const Json good = Json::array({row(a, "1", "10")});
    const struct {
        Json data;
        const char* message;  // "" : a conversion error of some text
    } cases[] = {
        {Json{{"WindingTable", good}}, "NumSlots not found in data"},
        {Json{{"NumSlots", nullptr}, {"WindingTable", good}}, "NumSlots not found in data"},
        // An empty table is reported before a slot count of 0 can divide.
        {Json{{"NumSlots", "0"}, {"WindingTable", Json::array()}}, "WindingTable is empty"},
        {Json{{"NumSlots", "36"}}, "WindingTable is empty"},
        {Json{{"NumSlots", "36"}, {"WindingTable", nullptr}}, "WindingTable is empty"},
        {Json{{"NumSlots", "36"}, {"WindingTable", Json::array({row(a, nullptr, "10")})}},
         "'In' slot not found in winding table row: {\"Phase\":\"Phase A\",\"Out slot\":\"10\"}"},
        {Json{{"NumSlots", "36"}, {"WindingTable", Json::array({row(a, "1", nullptr)})}},
         "'Out' slot not found in winding table row: {\"Phase\":\"Phase A\",\"in slot\":\"1\"}"},
        {Json{{"NumSlots", "36"}, {"WindingTable", Json::array({Json{{"Phase", a}, {"in slot", "1"}, {"Out slot", nullptr}}})}},
         "'Out' slot not found in winding table row: {\"Phase\":\"Phase A\",\"in slot\":\"1\",\"Out slot\":null}"},
        {Json{{"NumSlots", "36"}, {"WindingTable", Json::array({Json::object()})}},
         "'In' slot not found in winding table row: {}"},
    };
    for (const auto& c : cases) {
        try {
            SetRotortoIq(c.data);
            ADD_FAILURE() << "no error for " << c.data.dump();
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // Conversions, then the division last.
    EXPECT_THROW(SetRotortoIq(Json{{"NumSlots", "36.0"}, {"WindingTable", good}}), std::invalid_argument);
    EXPECT_THROW(SetRotortoIq(Json{{"NumSlots", ""}, {"WindingTable", good}}), std::invalid_argument);
    EXPECT_THROW(SetRotortoIq(Json{{"NumSlots", "36"}, {"WindingTable", Json::array({row(a, "1.5", "3")})}}),
                 std::invalid_argument);
    EXPECT_THROW(SetRotortoIq(Json{{"NumSlots", "0"}, {"WindingTable", good}}), std::domain_error);
    EXPECT_THROW(SetRotortoIq(Json{{"NumSlots", 0}, {"WindingTable", good}}), std::domain_error);
}

TEST(GetStatorPhaseAxisAngle, TableAndFallbacks) {
    const Json first = row("Phase A", "3", "8");
    const struct {
        Json data;
        double want;
    } cases[] = {
        {Json{{"NumSlots", "24"}, {"WindingTable", Json::array({first, row("Phase B", "1", "1")})}}, 67.5},
        {Json{{"NumSlots", "24"}}, 0.0},
        {Json{{"NumSlots", "24"}, {"WindingTable", Json::array()}}, 0.0},
        {Json{{"WindingTable", Json::array({first})}}, 0.0},
        {Json{{"NumSlots", "0"}, {"WindingTable", Json::array({first})}}, 0.0},
        // A missing "in slot" counts as slot 1: (0 + 105) / 2.
        {Json{{"NumSlots", 24}, {"WindingTable", Json::array({row("Phase A", nullptr, "8")})}}, 52.5},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(GetStatorPhaseAxisAngle_IM(c.data), c.want) << c.data.dump();
    EXPECT_THROW(GetStatorPhaseAxisAngle_IM(Json{{"NumSlots", "24.0"}, {"WindingTable", Json::array({first})}}),
                 std::invalid_argument);
}

}  // namespace
