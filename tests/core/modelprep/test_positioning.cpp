#include <gtest/gtest.h>

#include <cctype>
#include <string>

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

Json turns_row(const char* phase, int in, int out, int turns = 10) {
    return Json{{"Phase", phase}, {"in slot", std::to_string(in)}, {"Out slot", std::to_string(out)},
                {"Turns", std::to_string(turns)}};
}

// 36 slots, 4 poles, single layer, listed phase by phase: each phase's coils span nine
// slots, A from slots 1 to 3 and 19 to 21, B a third of a pole pair on, C two thirds.
Json single_layer_36_4() {
    Json t = Json::array();
    for (const auto& [phase, first] : {std::pair{"Phase A", 1}, std::pair{"Phase B", 7}, std::pair{"Phase C", 13}})
        for (int group : {0, 18})
            for (int k = 0; k < 3; ++k) {
                const int in = first + group + k;
                t.push_back(turns_row(phase, (in - 1) % 36 + 1, (in + 8) % 36 + 1));
            }
    return t;
}

// 12 slots, 10 poles, one tooth coil per tooth in slot order: A a b B C c a A B b c C,
// a lower-case coil entered from the far side of its tooth.
Json tooth_coil_12_10() {
    Json t = Json::array();
    const char* order = "AabBCcaABbcC";
    for (int k = 0; k < 12; ++k) {
        const char c = order[k];
        const bool reversed = std::islower(static_cast<unsigned char>(c)) != 0;
        const std::string name = std::string("Phase ") + static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const int a = k + 1, b = k + 2 > 12 ? 1 : k + 2;
        t.push_back(turns_row(name.c_str(), reversed ? b : a, reversed ? a : b));
    }
    return t;
}

TEST(SetRotortoIq, Table) {
    const Json a = "Phase A", b = "Phase B", none = nullptr;
    const struct {
        Json slots, poles;
        Json table;
        double want;
    } cases[] = {
        // One coil group per phase: the mid-angle of the first phase's run.
        {"36", "4", Json::array({row(a, "1", "10"), row(a, "2", "11"), row(a, "3", "12"), row(b, "13", "22"),
                                 row(b, "14", "23")}),
         55.0},
        {"36", "4", Json::array({row(a, "35", "2")}), 175.0},
        {"36", 2, Json::array({row(a, "35", "2")}), 355.0},  // one pole pair: no equivalent angle at 175
        {"36", "4", Json::array({row(none, "5", "9"), row(a, "1", "10"), row(a, "2", "11")}), 50.0},
        {"36", "4", Json::array({row(none, "1", "2"), row(none, "3", "5"), row(none, "4", "7")}), 45.0},
        {" +36 ", "4", Json::array({row(a, " 1 ", 10.9)}), 45.0},
        // Phase A's coils wherever the table lists them: 1-10 and 7-16 meet half way.
        {36, 4, Json::array({row(a, 1, 10), row(b, 4, 13), row(a, 7, 16)}), 75.0},
        // All six coils of A, not the run from slot 1 to slot 30 (145 degrees).
        {"36", "4", single_layer_36_4(), 55.0},
        // Tooth coils A+ (1-2), A- (3-2), A- (8-7), A+ (8-9): 12 degrees, not 15.
        {"12", "10", tooth_coil_12_10(), 12.0},
    };
    for (const auto& c : cases) {
        const Json data = {{"NumSlots", c.slots}, {"NumPoles", c.poles}, {"WindingTable", c.table}};
        EXPECT_NEAR(SetRotortoIq(data), c.want, 1e-9) << data.dump();
    }
    // Exactly the mid-angle where that is the axis.
    EXPECT_EQ(SetRotortoIq(Json{{"NumSlots", "36"}, {"NumPoles", "4"}, {"WindingTable", cases[0].table}}), 55.0);
    EXPECT_EQ(SetRotortoIq(Json{{"NumSlots", "36"}, {"NumPoles", "4"}, {"WindingTable", single_layer_36_4()}}), 55.0);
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
        {Json{{"NumSlots", "36"}, {"WindingTable", good}}, "NumPoles not found in data"},
        {Json{{"NumSlots", "36"}, {"NumPoles", "5"}, {"WindingTable", good}},
         "NumPoles must be a positive even number, not 5"},
        {Json{{"NumSlots", "36"}, {"NumPoles", 0}, {"WindingTable", good}},
         "NumPoles must be a positive even number, not 0"},
        // A later coil of the phase is read too.
        {Json{{"NumSlots", "36"}, {"NumPoles", "4"}, {"WindingTable", Json::array({row(a, "1", "10"), row("Phase B", "4", "13"), row(a, nullptr, "16")})}},
         "'In' slot not found in winding table row: {\"Phase\":\"Phase A\",\"Out slot\":\"16\"}"},
        // Coils that cancel, and coils without turns, give no axis.
        {Json{{"NumSlots", "36"}, {"NumPoles", "4"}, {"WindingTable", Json::array({row(a, "1", "10"), row(a, "10", "1")})}},
         "The coils of 'Phase A' have no magnetic axis with 4 poles: they cancel or carry no turns."},
        {Json{{"NumSlots", "36"}, {"NumPoles", "4"}, {"WindingTable", Json::array({turns_row("Phase A", 1, 10, 0)})}},
         "The coils of 'Phase A' have no magnetic axis with 4 poles: they cancel or carry no turns."},
        {Json{{"NumSlots", "36"}, {"NumPoles", "4"}, {"WindingTable", Json::array({row(a, "3", "3")})}},
         "The coils of 'Phase A' have no magnetic axis with 4 poles: they cancel or carry no turns."},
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
    const auto with_poles = [](Json d) {
        d["NumPoles"] = "4";
        return d;
    };
    EXPECT_THROW(SetRotortoIq(with_poles(Json{{"NumSlots", "36.0"}, {"WindingTable", good}})), std::invalid_argument);
    EXPECT_THROW(SetRotortoIq(with_poles(Json{{"NumSlots", ""}, {"WindingTable", good}})), std::invalid_argument);
    EXPECT_THROW(SetRotortoIq(with_poles(Json{{"NumSlots", "36"}, {"WindingTable", Json::array({row(a, "1.5", "3")})}})),
                 std::invalid_argument);
    Json fraction = turns_row("Phase A", 1, 10);
    fraction["Turns"] = "2.5";
    EXPECT_THROW(SetRotortoIq(with_poles(Json{{"NumSlots", "36"}, {"WindingTable", Json::array({fraction})}})),
                 std::invalid_argument);
    EXPECT_THROW(SetRotortoIq(with_poles(Json{{"NumSlots", "0"}, {"WindingTable", good}})), std::domain_error);
    EXPECT_THROW(SetRotortoIq(with_poles(Json{{"NumSlots", 0}, {"WindingTable", good}})), std::domain_error);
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
