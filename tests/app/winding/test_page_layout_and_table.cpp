// The winding page as built, and its coil table: rebuilds, carried entries, Custom rows.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTest>
#include <cstdint>

#include "app/shell/theme.hpp"
#include "support/painted_contrast.hpp"
#include "core/pmsm/losses/phase_resistance.hpp"
#include "winding_fixture.hpp"

namespace wdg_test {
namespace {

// The result captions sit on the window background: in the dark theme black text on it
// could not be read.
TEST_F(WindingPageTest, ResultCaptionsReadableInBothThemes) {
    for (const char* mode : {"dark", "light"}) {
        SCOPED_TRACE(mode);
        // Comes before make_page because the page takes its colours while it is built. apply_theme
        // sets the application's palette, from which the window colour is read below.
        set_theme(mode);
        theme::apply_theme(qApp, std::string(mode));
        auto page = make_page();
        const QColor window = QApplication::palette().color(QPalette::Window);
        for (QLabel* caption : {page->fill_factor_label, page->resistance_label}) {
            // Measured on the painted pixels, so it is the drawn colour that counts and not the
            // style sheet. Lightness runs from 0 to 255: on a window of lightness 43, for example,
            // black text differs by 43 at most and misses the 120.
            EXPECT_GT(test_support::largest_lightness_step(caption->grab().toImage(), window.lightness()), 120)
                << caption->text().toStdString();
        }
    }
}

// A new page is compared with its starting state once per theme. The expected colours are searched
// for as parts of the style sheets, so other style rules may be added without breaking the test.
TEST_F(WindingPageTest, ConstructionInBothThemes) {
    const struct {
        const char* theme;
        std::vector<const char*> placeholder;
        const char* scroll_style;
        const char* field_colours;  // of the fill-factor and resistance fields
    } cases[] = {
        {"light", {"#ccc", "#f7f7f7", "#888"}, "", "background: #ffffff; color: #000000;"},
        {"dark", {"#555", "#2b2b2b", "#aaa"}, "QScrollArea { background-color: #2b2b2b; border: none; }",
         "background: #232323; color: #dcdcdc;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.theme);
        set_theme(c.theme);
        auto page = make_page();
        WindingPage& p = *page;
        // make_page keeps what the constructor printed in construction_out. The id is the page's
        // own address written as a decimal number, so the expected text can be put together only
        // once the page exists.
        EXPECT_EQ(construction_out,
                  "DEBUG: WindingPage initialized, id=" + std::to_string(reinterpret_cast<std::uintptr_t>(&p)) + "\n");
        EXPECT_EQ(p.num_layers_input()->currentText(), "Single Layer");
        EXPECT_EQ(p.num_layers_input()->count(), 3);
        // The page is not shown in this test, so isVisible() would be false for its children.
        // isVisibleTo(&p) answers whether a widget would appear if the page did.
        EXPECT_TRUE(p.wire_size_input->isVisibleTo(&p));
        EXPECT_TRUE(p._num_wires_label->isVisibleTo(&p));
        // The casts give the braced list a single element type, without which the loop would not
        // compile. The four stand for the single-phase fields and labels, hidden until such a
        // motor is loaded.
        for (QWidget* w : {static_cast<QWidget*>(p.wire_size_main_input), static_cast<QWidget*>(p.num_wires_aux_input),
                           p._wire_size_main_label, p._num_wires_aux_label})
            EXPECT_FALSE(w->isVisibleTo(&p));
        // The one wire input that starts with a text: a blank parallel path has no default and is
        // refused by the preview.
        EXPECT_EQ(p.parallel_path_input->text(), "1");
        for (QLineEdit* e : {p.fill_factor_input, p.resistance_input}) {
            EXPECT_EQ(e->text(), "N/A");
            // The result fields stay editable because a user may type a known value over the
            // computed one.
            EXPECT_FALSE(e->isReadOnly());
            EXPECT_TRUE(e->styleSheet().contains(c.field_colours)) << e->styleSheet().toStdString();
        }
        EXPECT_EQ(p.coil_table->columnCount(), 5);
        EXPECT_EQ(p.coil_table->rowCount(), 0);
        EXPECT_EQ(p.coil_table->horizontalHeaderItem(3)->text(), "Phase");
        // Rows are added and removed by hand in Custom mode, and the page starts on Single Layer.
        EXPECT_FALSE(p.add_row_button->isVisibleTo(&p));
        EXPECT_FALSE(p.remove_row_button->isVisibleTo(&p));
        EXPECT_EQ(p.preview_button->text(), "Preview winding");
        const QString style = p._diagram_placeholder->styleSheet();
        for (const char* colour : c.placeholder) EXPECT_TRUE(style.contains(colour)) << colour;
        EXPECT_TRUE(style.contains("2px dashed"));
        EXPECT_TRUE(p._diagram_placeholder->isVisibleTo(&p));
        EXPECT_FALSE(p._diagram_scroll->isVisibleTo(&p));
        // The diagram fits its panel: nothing to scroll.
        EXPECT_TRUE(p._diagram_scroll->widgetResizable());
        EXPECT_EQ(p._diagram_scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(p._diagram_scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(p._diagram_scroll->styleSheet(), c.scroll_style);
        EXPECT_EQ(p._diagram_canvas, nullptr);

        // Building the page must not rebuild the table, and one change of the layer choice must
        // rebuild it exactly once; a count of 2 would mean the change is handled twice.
        EXPECT_EQ(p.table_rebuilds, 0);
        p.num_layers_input()->setCurrentText("Double Layer");
        EXPECT_EQ(p.table_rebuilds, 1);
    }
}

// One page goes through the families in turn, so rows hidden by the first case have to come back
// in the second. The texts must survive both the hiding and the showing.
TEST_F(WindingPageTest, WireRowsFollowTheFamilyAndKeepTheirTexts) {
    auto page = make_page();
    WindingPage& p = *page;
    QLineEdit* fields[] = {p.wire_size_input, p.num_wires_input, p.wire_size_main_input, p.wire_size_aux_input,
                           p.num_wires_main_input, p.num_wires_aux_input};
    int n = 0;
    // The fields hold 1 to 6, a different digit in each, so a text that moved to another field
    // would be noticed as well as a lost one.
    for (QLineEdit* e : fields) QTest::keyClicks(e, QString::number(++n));
    const struct {
        const char* family;
        // The family name is matched exactly: the same words in lower case count as not
        // single-phase, as does an empty family.
        bool single;
    } cases[] = {{"Single phase Induction motor", true}, {"single phase induction motor", false},
                 {"PMSM", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        p._update_winding_field_visibility(c.family);
        EXPECT_EQ(p.wire_size_input->isVisibleTo(&p), !c.single);
        EXPECT_EQ(p._wire_size_label->isVisibleTo(&p), !c.single);
        EXPECT_EQ(p.num_wires_aux_input->isVisibleTo(&p), c.single);
        EXPECT_EQ(p._wire_size_aux_label->isVisibleTo(&p), c.single);
        n = 0;
        for (QLineEdit* e : fields) EXPECT_EQ(e->text(), QString::number(++n));
    }
}

// Builds the table for a family, a base count and a layer type without the signal.
void rebuild(WindingPage& p, const char* family, int base, const char* layer) {
    p.motor_family = family;
    p.stator_base_count = base;
    {
        // Without the blocker, setCurrentText would itself rebuild the table when the choice
        // differs. The inner scope ends the blocking, so that later layer changes in a test are
        // handled as usual.
        const QSignalBlocker block(p.num_layers_input());
        p.num_layers_input()->setCurrentText(layer);
    }
    // The one rebuild, run when family, slot count and layer type are all in place.
    p._update_table_rows();
}

// Double Layer gives a row per slot, Single Layer one per two slots rounded down: 9 slots give 4
// rows and 1 slot gives none. A negative count gives an empty table. Phase cells are combo boxes
// for the PMSM and induction families listed, and text for SRM and for no family.
TEST_F(WindingPageTest, RowsAndPhaseCellsByFamilyCountAndLayer) {
    const struct {
        const char* family;
        int base;
        const char* layer;
        int rows;
        const char* combo_phase;  // null: text phase cells
        bool buttons;
    } cases[] = {
        {"PMSM", 24, "Double Layer", 24, "Phase A", false},
        {"PMSM", 24, "Single Layer", 12, "Phase A", false},
        {"Single phase Induction motor", 24, "Single Layer", 12, "Main", false},
        {"Three phase Induction motor", 9, "Single Layer", 4, "Phase A", false},
        {"PMSM", 1, "Single Layer", 0, nullptr, false},
        {"PMSM", 0, "Custom", 0, nullptr, true},
        {"PMSM", -3, "Double Layer", 0, nullptr, false},
        {"SRM", 12, "Double Layer", 12, nullptr, false},
        {"", 6, "Single Layer", 3, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.base) + " " + c.layer);
        auto page = make_page();
        WindingPage& p = *page;
        rebuild(p, c.family, c.base, c.layer);
        ASSERT_EQ(p.coil_table->rowCount(), c.rows);
        for (int r = 0; r < c.rows; ++r) {
            EXPECT_EQ(cell(p, r, 0), QString::number(r + 1));
            // The coil number follows from the row, so the user cannot edit it.
            EXPECT_FALSE(p.coil_table->item(r, 0)->flags() & Qt::ItemIsEditable);
            if (c.combo_phase) {
                ASSERT_NE(phase_combo(p, r), nullptr);
                EXPECT_EQ(phase_combo(p, r)->currentText(), c.combo_phase);
                // A combo box is a cell widget and leaves no table item behind it. Code reading
                // the phase has to look for the combo first, since item(r, 3) is null here.
                EXPECT_EQ(p.coil_table->item(r, 3), nullptr);
            } else {
                EXPECT_EQ(phase_combo(p, r), nullptr);
                ASSERT_NE(p.coil_table->item(r, 3), nullptr);
            }
        }
        // The buttons depend on the layer choice and not on the rows: the Custom case shows them
        // over an empty table, which could not be filled otherwise.
        EXPECT_EQ(p.add_row_button->isVisibleTo(&p), c.buttons);
        EXPECT_EQ(p.remove_row_button->isVisibleTo(&p), c.buttons);
    }
}

TEST_F(WindingPageTest, AddAndRemoveRowsInCustomMode) {
    auto page = make_page();
    WindingPage& p = *page;
    // A slot count of 0 gives a Custom table without rows, the state in which the remove button
    // has nothing to take.
    rebuild(p, "PMSM", 0, "Custom");
    QTest::mouseClick(p.remove_row_button, Qt::LeftButton);  // empty: nothing happens
    EXPECT_EQ(p.coil_table->rowCount(), 0);
    p.show();
    QTest::mouseClick(p.add_row_button, Qt::LeftButton);
    QTest::mouseClick(p.add_row_button, Qt::LeftButton);
    ASSERT_EQ(p.coil_table->rowCount(), 2);
    EXPECT_EQ(cell(p, 1, 0), "2");
    // An added row has a real, editable item in the four entry columns, phase included, so later
    // code can read the cells without finding null.
    for (int c = 1; c < 5; ++c) {
        ASSERT_NE(p.coil_table->item(1, c), nullptr);
        EXPECT_EQ(p.coil_table->item(1, c)->text(), "");
        EXPECT_TRUE(p.coil_table->item(1, c)->flags() & Qt::ItemIsEditable);
    }
    // Removal takes the last row, so the numbering of the remaining ones needs no change.
    QTest::mouseClick(p.remove_row_button, Qt::LeftButton);
    EXPECT_EQ(p.coil_table->rowCount(), 1);
    EXPECT_EQ(cell(p, 0, 0), "1");
}

TEST_F(WindingPageTest, EntriesCarriedByRowPositionBetweenLayerTypes) {
    auto page = make_page();
    WindingPage& p = *page;
    rebuild(p, "PMSM", 24, "Double Layer");
    // In slot r + 1 and out slot r + 7 make the rows distinct. The last out slot is 30, beyond the
    // 24 slots; the table takes it as typed, as the range is checked by the preview and not on
    // entry.
    for (int r = 0; r < 24; ++r) {
        set_text(p, r, 1, QString::number(r + 1));
        set_text(p, r, 2, QString::number(r + 7));
        set_text(p, r, 4, "20");
    }
    phase_combo(p, 4)->setCurrentText("Phase B");
    p.num_layers_input()->setCurrentText("Single Layer");
    ASSERT_EQ(p.coil_table->rowCount(), 12);
    // Row index 11 was filled with 11 + 1 = 12 and 11 + 7 = 18, so the single-layer table keeps
    // the first twelve rows by position and does not pick every other one.
    EXPECT_EQ(cell(p, 11, 1), "12");
    EXPECT_EQ(cell(p, 11, 2), "18");
    EXPECT_EQ(cell(p, 4, 3), "Phase B");
    EXPECT_EQ(cell(p, 3, 3), "Phase A");
    p.num_layers_input()->setCurrentText("Double Layer");
    ASSERT_EQ(p.coil_table->rowCount(), 24);
    EXPECT_EQ(cell(p, 4, 3), "Phase B");
    // Rows 12 to 23 were dropped by the single-layer table and are not remembered: they return
    // blank, with the phase on the family's first name.
    for (int r = 12; r < 24; ++r) {
        EXPECT_EQ(cell(p, r, 1), "");
        EXPECT_EQ(cell(p, r, 4), "");
        EXPECT_EQ(cell(p, r, 3), "Phase A");
    }

    // Entering Custom blanks every entry, phases become text.
    p.num_layers_input()->setCurrentText("Single Layer");
    p.num_layers_input()->setCurrentText("Custom");
    // Custom keeps the number of rows it finds, here the twelve of the single-layer table.
    ASSERT_EQ(p.coil_table->rowCount(), 12);
    for (int r = 0; r < 12; ++r)
        for (int c = 1; c < 5; ++c) {
            ASSERT_NE(p.coil_table->item(r, c), nullptr);
            EXPECT_EQ(p.coil_table->item(r, c)->text(), "");
            EXPECT_TRUE(p.coil_table->item(r, c)->flags() & Qt::ItemIsEditable);
        }
    // With the combo gone, the phase is read from the text item checked above.
    EXPECT_EQ(phase_combo(p, 0), nullptr);
}

// A phase typed as a short or differently written name is shown, and carried into the
// combo boxes, as the name it stands for; one that stands for none is kept as typed (the
// preview refuses it), never turned into the first phase.
TEST_F(WindingPageTest, TypedPhasesKeepTheNamesTheyStandFor) {
    // `shown` and `switched` differ in one case alone: "Phase B" in a single-phase motor stays as
    // typed in the text cell but becomes Main in the combo box, while an unknown "X" is kept in
    // both.
    struct Case {
        const char* family;
        const char* typed;
        const char* shown;     // the text cell after typing
        const char* switched;  // the combo after the switch
    };
    // Covered are another case, a bare letter, blanks around it and a prefix of a name. "Phase" by
    // itself could begin any of the three names, so it stands for none and is left alone.
    const Case cases[] = {
        {"PMSM", "Phase C", "Phase C", "Phase C"}, {"PMSM", "phase c", "Phase C", "Phase C"},
        {"PMSM", "b", "Phase B", "Phase B"},       {"PMSM", " A ", "Phase A", "Phase A"},
        {"PMSM", "X", "X", "X"},                   {"PMSM", "Phase", "Phase", "Phase"},
        {"Single phase Induction motor", "aux", "Aux", "Aux"},
        {"Single phase Induction motor", "M", "Main", "Main"},
        // Another family's phase takes this family's first, as a change of family does.
        {"Single phase Induction motor", "Phase B", "Phase B", "Main"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + ": " + c.typed);
        auto page = make_page();
        WindingPage& p = *page;
        rebuild(p, c.family, 24, "Custom");
        // On a new page with 24 slots, Custom starts with two rows: the first takes the typed
        // phase, the second stays empty to show the default.
        ASSERT_EQ(p.coil_table->rowCount(), 2);
        set_text(p, 0, 3, c.typed);
        set_text(p, 0, 1, "1");
        EXPECT_EQ(cell(p, 0, 3), c.shown);
        // The switch replaces the text cells with combo boxes. This is where a typed phase could
        // be lost to the first option, so the combo and the saved table are both checked after it.
        p.num_layers_input()->setCurrentText("Double Layer");
        ASSERT_NE(phase_combo(p, 0), nullptr);
        EXPECT_EQ(phase_combo(p, 0)->currentText(), c.switched);
        EXPECT_EQ(cell(p, 0, 1), "1");
        EXPECT_EQ(p.get_values()["WindingTable"][0]["Phase"], c.switched);
        // An empty phase starts on the first name.
        EXPECT_EQ(phase_combo(p, 1)->currentText(), QString::fromStdString(WindingPage::phase_options_of(c.family)[0]));
    }
    auto page = make_page();
    WindingPage& p = *page;
    rebuild(p, "PMSM", 24, "Double Layer");
    phase_combo(p, 0)->setCurrentText("Phase B");
    EXPECT_EQ(p.get_values()["WindingTable"][0]["Phase"], "Phase B");
    // Asking for more rows than the table's 24 pads the answer up to the requested count. Index 25
    // is the last padded row, which has the same five keys with empty texts, so callers can index
    // it like a real one.
    EXPECT_EQ(p._get_table_data(26).size(), 26u);
    EXPECT_EQ(p._get_table_data(26)[25], Json::parse(R"({"Coil No.":"","in slot":"","Out slot":"","Phase":"","Turns":""})"));
}

TEST_F(WindingPageTest, SwitchedReluctancePhasesStayText) {
    auto page = make_page();
    WindingPage& p = *page;
    rebuild(p, "SRM", 12, "Double Layer");
    // Row index 2 lies within the six rows that 12 slots leave in a single layer, so the entry
    // must survive the switch in both directions. A free name such as "Coil X" is possible because
    // this family has no list of phases.
    set_text(p, 2, 3, "Coil X");
    p.num_layers_input()->setCurrentText("Single Layer");
    ASSERT_EQ(p.coil_table->rowCount(), 6);
    EXPECT_EQ(phase_combo(p, 2), nullptr);
    EXPECT_EQ(cell(p, 2, 3), "Coil X");
    p.num_layers_input()->setCurrentText("Double Layer");
    EXPECT_EQ(cell(p, 2, 3), "Coil X");
    EXPECT_EQ(phase_combo(p, 2), nullptr);
}

// The resistance field says at which temperature its value holds, and that is the one at
// which the studies take a typed resistance: unchanged at 20 °C, raised above it.
TEST_F(WindingPageTest, TheResistanceCaptionNamesTheTemperatureTheStudiesTakeItAt) {
    auto page = make_page();
    EXPECT_EQ(page->resistance_label->text(), QString::fromUtf8("Resistance (Ohm, at 20 \u00b0C):"));
    EXPECT_TRUE(page->resistance_label->toolTip().contains("Motor Temperature"));
    // The typed resistance goes in as text, as the page saves it, and the winding material
    // supplies the temperature coefficient.
    Json run{{"phase_resistance", "0.5"}, {"Winding", "Copper"}, {"Motor_Temperature", "20"}};
    double at_20 = 0, at_75 = 0;
    printed([&] {
        at_20 = pmsm::Resistance_at_temp(run);
        // The same run with nothing but the temperature changed, so the difference between the two
        // results comes from it alone.
        run["Motor_Temperature"] = "75";
        at_75 = pmsm::Resistance_at_temp(run);
    });
    // At 20 °C the rise is zero and the factor 1 + 0.00393 x 0 is 1, so the typed value must come
    // back unchanged.
    EXPECT_DOUBLE_EQ(at_20, 0.5);
    // Copper's 0.00393 per kelvin over the 55 K above 20 °C: 0.608 Ω, as a run at 75 °C takes it.
    EXPECT_NEAR(at_75, 0.5 * (1 + 0.00393 * 55), 1e-12);
}

}  // namespace
}  // namespace wdg_test
