// update_fields and get_values: what a project restores and what the page hands back.
#include <QLineEdit>
#include <QPushButton>

#include "../shell/message_boxes.hpp"
#include "winding_fixture.hpp"

namespace wdg_test {
namespace {

// Lists the keys in the order the object iterates them. That is the order of insertion and not the
// alphabet, so the comparisons with this list also fix the order in which the page writes its
// keys.
std::vector<std::string> keys_of(const Json& m) {
    std::vector<std::string> out;
    for (auto it = m.begin(); it != m.end(); ++it) out.push_back(it.key());
    return out;
}

// A fresh page still gives a complete set: fill_factor is the displayed text "N/A", while
// fill_factor_main is the number 0.0, and the table is an empty array instead of a missing key.
TEST_F(WindingPageTest, BeforeAnyDataOnlyTheWindingKeysInOrder) {
    auto page = make_page();
    EXPECT_EQ(keys_of(page->get_values()),
              (std::vector<std::string>{"num_layers", "de_overhang", "nde_overhang", "parallel_paths", "fill_factor",
                                        "fill_factor_main", "fill_factor_aux", "phase_resistance", "WindingTable",
                                        "wire_size", "num_wires"}));
    const Json v = page->get_values();
    EXPECT_EQ(v["num_layers"], "Single Layer");
    EXPECT_EQ(v["parallel_paths"], "1");
    EXPECT_EQ(v["fill_factor"], "N/A");
    EXPECT_EQ(v["fill_factor_main"], 0.0);
    EXPECT_EQ(v["WindingTable"], Json::array());
}

TEST_F(WindingPageTest, CustomTableRestoredExactlyFromTheMapOrItsText) {
    Json saved = table({{"1", "4", "Phase A", "12"}, {"4", "7", "Phase B", "12"}, {"7", "10", "x y", "12"},
                        {"10", "13", "Phase A", "12"}, {"13", "16", "Phase B", "12"},
                        {"16", "19", "Phase C", "12"}, {"19", "22", "Phase A", "12"}});
    // The saved coils are numbered 7 to 13, so the test can tell the page's own numbering from the
    // stored one.
    for (std::size_t i = 0; i < saved.size(); ++i) saved[i]["Coil No."] = std::to_string(i + 7);
    saved[1]["Turns"] = 12;  // a stored number
    saved[2].erase("Turns");
    const Json data{{"Mot_Family", "PMSM"}, {"NumSlots", "24"}, {"num_layers", "Custom"}, {"WindingTable", saved}};
    // The same project is handed over once as an object and once as its JSON text; both must
    // restore the same page.
    for (const Json& handed : {data, Json(data.dump())}) {
        SCOPED_TRACE(handed.type_name());
        auto page = make_page();
        WindingPage& p = *page;
        const std::string out = printed([&] { p.update_fields(handed); });
        EXPECT_NE(out.find("[Page3] Custom winding restored: 7 rows from saved WindingTable\n"), std::string::npos);
        // Compares two truths: the warning has to be printed for text input and must be absent for
        // an object.
        EXPECT_EQ(handed.is_string(), out.find("Warning: Page 3 received non-dictionary type: string. Attempting "
                                               "JSON decode.") != std::string::npos);
        // A custom table is taken from the saved rows and not generated. That is why 24 slots go
        // with 7 rows.
        EXPECT_EQ(p.table_rebuilds, 0);
        EXPECT_EQ(p.stator_base_count, 24);
        EXPECT_EQ(p.num_layers_input()->currentText(), "Custom");
        ASSERT_EQ(p.coil_table->rowCount(), 7);
        for (int r = 0; r < 7; ++r) {
            EXPECT_EQ(cell(p, r, 0), QString::number(r + 1));
            // Custom rows hold the phase as plain cell text without a selector, which lets a free
            // text such as "x y" survive.
            EXPECT_EQ(phase_combo(p, r), nullptr);
        }
        EXPECT_EQ(cell(p, 1, 4), "12");
        // The row without Turns gets an empty cell; the row itself is kept and the ones after it
        // do not shift.
        EXPECT_EQ(cell(p, 2, 4), "");
        EXPECT_EQ(cell(p, 2, 3), "x y");
        // isVisibleTo asks whether the button would show if the page did, so the check does not
        // depend on the page being on screen.
        EXPECT_TRUE(p.add_row_button->isVisibleTo(&p));
        const Json rows = p.get_values()["WindingTable"];
        ASSERT_EQ(rows.size(), 7u);
        // Each row comes back with the five keys in this order, including the one saved without
        // Turns.
        for (const Json& r : rows)
            EXPECT_EQ(keys_of(r), (std::vector<std::string>{"Coil No.", "in slot", "Out slot", "Phase", "Turns"}));
        // The last coil was saved as number 13 and comes back as "7": coils are renumbered by
        // their place in the table.
        EXPECT_EQ(rows[6], Json::parse(R"({"Coil No.":"7","in slot":"19","Out slot":"22","Phase":"Phase A","Turns":"12"})"));
    }
}

TEST_F(WindingPageTest, RefusedInputLeavesThePageAsItWas) {
    auto page = make_page();
    WindingPage& p = *page;
    // Gives the page values that differ from a fresh one, so a reset caused by refused input would
    // be noticed.
    printed([&] { p.update_fields(Json{{"Mot_Family", "PMSM"}, {"NumSlots", "24"}, {"de_overhang", "5"}}); });
    const Json before = p.get_values();
    // The last case is text that decodes well but to an array. It gets the message for a wrong
    // type, not the one for failed decoding.
    const struct {
        Json input;
        const char* text_start;
    } cases[] = {
        {Json("not json {"), "Received string input failed JSON decode: "},
        {Json(5), "Received data is neither a dictionary nor a JSON string."},
        {Json(nullptr), "Received data is neither a dictionary nor a JSON string."},
        {Json("[1, 2]"), "Received data is neither a dictionary nor a JSON string."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.dump());
        // Must be set up before the call: the message box is modal and would otherwise hold
        // update_fields until someone closes it.
        auto seen = close_next_box();
        const std::string out = printed([&] { p.update_fields(c.input); });
        // Stops the test if no box came, since the lines below look into it.
        ASSERT_TRUE(seen->has_value());
        EXPECT_EQ((*seen)->title, "Data Error");
        EXPECT_EQ((*seen)->icon, QMessageBox::Critical);
        EXPECT_TRUE((*seen)->text.startsWith(c.text_start)) << (*seen)->text.toStdString();
        // The printed type is that of the input as it was handed over, so "[1, 2]" is reported as
        // string although it decodes to an array.
        EXPECT_NE(out.find(std::string("Type of received data: ") + c.input.type_name()), std::string::npos);
        EXPECT_NE(out.find("Data content: "), std::string::npos);
        EXPECT_EQ(p.get_values(), before);
    }
}

// JSON has no form for NaN, and text that is not UTF-8 cannot be dumped strictly. The debug print
// has to cope with both, because the restore comes after it and would be lost to an exception.
TEST_F(WindingPageTest, DebugDumpNeverStopsTheRestore) {
    auto page = make_page();
    WindingPage& p = *page;
    const std::string out = printed([&] {
        p.update_fields(Json{{"Mot_Family", "PMSM"}, {"NumSlots", "8"}, {"odd", std::nan("")}});
    });
    EXPECT_NE(out.find("--- Page 3: update_fields received data ---\nType of received data: object\n{"),
              std::string::npos);
    EXPECT_NE(out.find("\"odd\": NaN"), std::string::npos);
    EXPECT_NE(out.find("\n-------------------------------------------\n"), std::string::npos);
    EXPECT_EQ(p.stator_base_count, 8);
    // Bytes that are no UTF-8 text still print and restore.
    printed([&] { p.update_fields(Json{{"Mot_Family", "PMSM"}, {"NumSlots", "12"}, {"bytes", "\xff\xfe"}}); });
    EXPECT_EQ(p.stator_base_count, 12);
    // The layer choice is still Single Layer, where a coil takes two slots: 12 slots give 6 rows.
    EXPECT_EQ(p.coil_table->rowCount(), 6);
}

TEST_F(WindingPageTest, BaseCount) {
    const struct {
        Json data;
        int count;
        const char* line;
    } cases[] = {
        {Json{{"Mot_Family", "PMSM"}, {"NumSlots", " 24 "}}, 24, "Using NumSlots for row calculation (PMSM)."},
        {Json{{"Mot_Family", "PMSM"}, {"NumSlots", "24.0"}}, 0, "Using NumSlots"},
        {Json{{"Mot_Family", "PMSM"}, {"NumSlots", 24.0}}, 0, "Using NumSlots"},
        {Json{{"Mot_Family", "PMSM"}, {"NumSlots", 24}}, 24, "Using NumSlots"},
        {Json{{"Mot_Family", "PMSM"}, {"NumSlots", "abc"}}, 0, "Using NumSlots"},
        {Json{{"Mot_Family", "PMSM"}, {"NumSlots", "24"}, {"NumTeeth", "12"}}, 24, "Using NumSlots"},
        {Json{{"Mot_Family", "SRM"}, {"NumSlots", "24"}, {"NumTeeth", "12"}}, 12,
         "Page 3 Logic: Using NumTeeth for row calculation (SRM)."},
        {Json{{"Mot_Family", "SRM"}, {"NumSlots", "24"}}, 24, "Using NumSlots for row calculation (SRM)."},
        {Json{{"Mot_Family", "SRM"}, {"NumSlots", "24"}, {"NumTeeth", "0"}}, 24, "Using NumSlots"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data.dump());
        auto page = make_page();
        WindingPage& p = *page;
        {
            // Sets the layers without the change signal, so no rebuild runs before the data
            // arrives. The blocker ends with its scope, and update_fields then meets a selector
            // that signals again.
            const QSignalBlocker block(p.num_layers_input());
            p.num_layers_input()->setCurrentText("Double Layer");
        }
        const std::string out = printed([&] { p.update_fields(c.data); });
        EXPECT_EQ(p.stator_base_count, c.count);
        // With a double layer there is one coil per slot, so the row count equals the base count;
        // a single layer would show half of it.
        EXPECT_EQ(p.coil_table->rowCount(), c.count);
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
    }
}

TEST_F(WindingPageTest, SavedDoubleLayerTableWrittenBackOnlyWhenItFits) {
    Json rows = Json::array();
    // The saved rows use Phase B and Phase C, C on each third coil, so that written cells can be
    // recognized. The last out slot wraps round: 24 % 24 + 1 = 1.
    for (int i = 1; i <= 24; ++i)
        rows.push_back(Json{{"Coil No.", std::to_string(i)}, {"in slot", std::to_string(i)},
                            {"Out slot", std::to_string(i % 24 + 1)}, {"Phase", i % 3 == 0 ? "Phase C" : "Phase B"},
                            {"Turns", "9"}});
    const Json base{{"Mot_Family", "PMSM"}, {"NumSlots", "24"}, {"num_layers", "Double Layer"}};
    auto page = make_page();
    WindingPage& p = *page;
    printed([&] { p.update_fields(base); });
    // Rebuilds are counted from here on, so the test does not depend on how many the first restore
    // needed.
    const int after_first = p.table_rebuilds;

    Json with = base;
    with["WindingTable"] = rows;
    printed([&] { p.update_fields(with); });
    // One rebuild lays out the 24 rows, and the saved cells are then written into them. A second
    // rebuild would wipe what was written.
    EXPECT_EQ(p.table_rebuilds, after_first + 1);
    EXPECT_EQ(cell(p, 0, 1), "1");
    EXPECT_EQ(cell(p, 2, 3), "Phase C");
    EXPECT_EQ(cell(p, 3, 3), "Phase B");
    // Writing a saved phase goes through the selector of a double layer row and leaves it in
    // place, unlike in a custom table.
    EXPECT_NE(phase_combo(p, 3), nullptr);

    Json short_table = base;
    // 23 saved rows against 24 in the table: the saved table does not fit. The 99 is a mark that
    // would appear in the first row if it were written all the same.
    rows.erase(rows.size() - 1);
    rows[0]["in slot"] = "99";
    short_table["WindingTable"] = rows;
    printed([&] { p.update_fields(short_table); });
    EXPECT_EQ(cell(p, 0, 1), "1");  // not written

    // Same count, no layer type: no rebuild, but a fitting table is written.
    Json no_layers{{"Mot_Family", "PMSM"}, {"NumSlots", "24"}, {"WindingTable", with["WindingTable"]}};
    // Differs from the value now in the cell, so the check below proves that the row was written
    // and not merely left alone.
    no_layers["WindingTable"][0]["in slot"] = "5";
    const int before = p.table_rebuilds;
    printed([&] { p.update_fields(no_layers); });
    EXPECT_EQ(p.table_rebuilds, before);
    EXPECT_EQ(cell(p, 0, 1), "5");

    // Choosing by hand afterwards rebuilds again.
    p.num_layers_input()->setCurrentText("Single Layer");
    // The restore must leave the selector's signal connected and unblocked: one change by the user
    // gives exactly one rebuild.
    EXPECT_EQ(p.table_rebuilds, before + 1);
}

// A project with only the shared wire keys fills both the main and the auxiliary field from them.
TEST_F(WindingPageTest, SinglePhaseWireFieldsFallBackAndOldKeysStay) {
    auto page = make_page();
    WindingPage& p = *page;
    printed([&] {
        p.update_fields(Json{{"Mot_Family", "Single phase Induction motor"}, {"wire_size", "0.5"}, {"num_wires", "2"}});
    });
    EXPECT_EQ(p.wire_size_main_input->text(), "0.5");
    EXPECT_EQ(p.wire_size_aux_input->text(), "0.5");
    EXPECT_EQ(p.num_wires_main_input->text(), "2");
    EXPECT_EQ(p.num_wires_aux_input->text(), "2");
    EXPECT_TRUE(p.wire_size_main_input->isVisibleTo(&p));
    // With a single phase family the shared field gives way to the main and auxiliary pair.
    EXPECT_FALSE(p.wire_size_input->isVisibleTo(&p));
    const Json v = p.get_values();
    for (const char* k : {"wire_size_main", "wire_size_aux", "num_wires_main", "num_wires_aux"})
        EXPECT_TRUE(v.contains(k)) << k;
    // The shared keys are still handed back beside the four new ones, so code that reads the old
    // names keeps finding them.
    EXPECT_EQ(v["wire_size"], "0.5");
    EXPECT_EQ(v["num_wires"], "2");
}

TEST_F(WindingPageTest, TextKeysFieldsAndFillFactorNumbers) {
    auto page = make_page();
    WindingPage& p = *page;
    printed([&] {
        // Numbers are accepted where the page holds text: 2 is shown as "2" and 0.5 as "0.5", and
        // get_values gives the text back.
        p.update_fields(Json{{"Mot_Family", "PMSM"}, {"parallel_paths", 2}, {"wire_size", 0.5}, {"de_overhang", "12"},
                             {"fill_factor", "0.41"}, {"fill_factor_main", "0.41"}, {"fill_factor_aux", "abc"},
                             {"phase_resistance", "Phase A: 1.0000"}, {"custom_key", "kept"}});
    });
    EXPECT_EQ(p.parallel_path_input->text(), "2");
    EXPECT_EQ(p.wire_size_input->text(), "0.5");
    EXPECT_EQ(p.de_overhang_input->text(), "12");
    EXPECT_EQ(p.fill_factor_input->text(), "0.41");
    EXPECT_EQ(p.resistance_input->text(), "Phase A: 1.0000");
    Json v = p.get_values();
    // The main and auxiliary fill factors travel as numbers: the text "0.41" becomes 0.41, and
    // "abc", which is no number, becomes 0.0.
    EXPECT_EQ(v["fill_factor_main"], 0.41);
    EXPECT_EQ(v["fill_factor_aux"], 0.0);
    // A key the page does not know is carried through unchanged, so data of other pages is not
    // lost here.
    EXPECT_EQ(v["custom_key"], "kept");
    EXPECT_EQ(v["parallel_paths"], "2");

    // Another project without results shows none (and no stale numbers).
    printed([&] { p.update_fields(Json{{"Mot_Family", "PMSM"}, {"fill_factor", ""}}); });
    EXPECT_EQ(p.fill_factor_input->text(), "N/A");
    EXPECT_EQ(p.resistance_input->text(), "N/A");
    // A key missing from the new project sets its field back to the default instead of keeping the
    // 2 of the project before.
    EXPECT_EQ(p.parallel_path_input->text(), "1");
    v = p.get_values();
    EXPECT_EQ(v["fill_factor_main"], 0.0);
    // Unknown keys are carried for the current project alone and must not leak into the next one.
    EXPECT_FALSE(v.contains("custom_key"));
}

TEST_F(WindingPageTest, DestroyedLayerSelectorChangesNothing) {
    auto page = make_page();
    WindingPage& p = *page;
    printed([&] { p.update_fields(Json{{"Mot_Family", "PMSM"}, {"NumSlots", "12"}, {"de_overhang", "4"}}); });
    // Destroys the widget behind the page's back. num_layers_input() must then give null and not a
    // dangling pointer, as the next line checks.
    delete p.num_layers_input();
    ASSERT_EQ(p.num_layers_input(), nullptr);
    std::string out = printed([&] { p.update_fields(Json{{"Mot_Family", "PMSM"}, {"NumSlots", "24"}}); });
    EXPECT_NE(out.find("ERROR: num_layers_input has been deleted\n"), std::string::npos);
    // The dump header is missing, so the page looked at the selector before it printed or changed
    // anything. The old count of 12 and the overhang of 4 therefore stay.
    EXPECT_EQ(out.find("--- Page 3"), std::string::npos);
    EXPECT_EQ(p.stator_base_count, 12);
    EXPECT_EQ(p.de_overhang_input->text(), "4");
    // The row update has a check of its own, because it can be called without going through
    // update_fields.
    out = printed([&] { p._update_table_rows(); });
    EXPECT_EQ(out, "WARNING: Cannot update table rows - widgets have been deleted\n");
    // Still the 6 rows of the first project, 12 slots in a single layer.
    EXPECT_EQ(p.coil_table->rowCount(), 6);
}

}  // namespace
}  // namespace wdg_test

namespace wdg_test {
namespace {

// What the question before a change of family says of the coil table is what the next
// update_fields does to it: the coils it keeps, those it drops, the phases it sets again,
// or the whole table emptied.
TEST_F(WindingPageTest, WhatAFamilyChangeSaysOfTheTableIsWhatItThenHolds) {
    const char* phases[] = {"Phase A", "Phase B", "Phase C"};
    Json rows = Json::array();
    // Coil i runs from slot i to the slot six further on, wrapping at 24: coil 1 ends in slot 7
    // and coil 24 in slot 29 % 24 + 1 = 6. The phases go round A, B, C.
    for (int i = 1; i <= 24; ++i)
        rows.push_back(Json{{"Coil No.", std::to_string(i)}, {"in slot", std::to_string(i)},
                            {"Out slot", std::to_string((i + 5) % 24 + 1)}, {"Phase", phases[(i - 1) % 3]},
                            {"Turns", "10"}});
    const Json pm{{"Mot_Family", "PMSM"}, {"NumSlots", "24"}, {"num_layers", "Double Layer"}, {"WindingTable", rows}};
    const std::string keeps = "The Winding Layout Table keeps the slot numbers and turns of coils 1 to ";
    // `words` without a value means that no sentence is expected: either nothing in the table
    // changes, or it is emptied as a whole, which values_lost_to reports instead.
    const struct {
        const char* family;
        const char* count;
        bool emptied;
        std::optional<std::string> words;
    } cases[] = {
        {"Three phase Induction motor", "24", false, std::nullopt},
        {"Single phase Induction motor", "24", false, keeps + "24 and gives every coil the phase Main."},
        {"PMSM", "12", false, keeps + "12 and drops coils 13 to 24."},
        {"Single phase Induction motor", "12", false, keeps + "12, drops coils 13 to 24 and gives every coil the phase Main."},
        {"PMSM", "", true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " with " + c.count + " slots");
        auto page = make_page();
        WindingPage& p = *page;
        printed([&] { p.update_fields(pm); });
        // Both questions are asked before the change, while the page still holds the 24 coils;
        // neither call may alter the table the change then works on.
        EXPECT_EQ(p.values_lost_to(c.family, c.count), c.emptied ? std::vector<std::string>{"Winding Layout Table"}
                                                                 : std::vector<std::string>{});
        EXPECT_EQ(p.table_change_to(c.family, c.count), c.words);

        // The new project starts from the page's own values, as after a real change of family: the
        // table handed back still has its 24 rows, even when the new count is 12.
        Json next = p.get_values();
        next["Mot_Family"] = c.family;
        next["NumSlots"] = c.count;
        printed([&] { p.update_fields(next); });
        // An empty count has to be caught first, because std::stoi throws on it.
        const int kept = c.emptied ? 0 : std::stoi(c.count);
        ASSERT_EQ(p.coil_table->rowCount(), kept);
        const bool single = std::string(c.family) == "Single phase Induction motor";
        for (int r = 0; r < kept; ++r) {
            EXPECT_EQ(cell(p, r, 1), QString::number(r + 1)) << r;
            // The kept slot numbers are not fitted to the new count: with 12 slots, row 11 still
            // ends in slot 17 % 24 + 1 = 18.
            EXPECT_EQ(cell(p, r, 2), QString::number((r + 6) % 24 + 1)) << r;
            EXPECT_EQ(cell(p, r, 4), "10") << r;
            // For the single phase family each kept coil becomes Main, whatever it was. The three
            // phase families keep the saved A, B, C order.
            EXPECT_EQ(cell(p, r, 3), single ? "Main" : phases[r % 3]) << r;
        }
    }
}

}  // namespace
}  // namespace wdg_test
