/*
 * Builds a ResultsPage with no window around it and compares the widgets it creates with two
 * tables of expected sections, one per column. A helper pulls the sections out of a column's
 * layout in display order, so position, title, field count and hidden state are checked row by
 * row. Further checks cover the page's keyed section lookup, its placeholders and labels, and that
 * equal field keys in different sections keep separate values. The last test uses a fixture that
 * puts the page in a window and checks its place in the stack.
 */
#include <gtest/gtest.h>

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "app/results/results_page.hpp"
#include "results_fixture.hpp"

namespace {

// One expected section. Titles repeat ("Supply" occurs three times on the left), so a row is
// matched by its position in the table, not by its title.
struct Placed {
    const char* title;
    // Compared with the size of the section's fields, not with the row count of its form layout.
    int rows;
    // State right after construction, before any results are loaded.
    bool visible;
};

// The two columns as a user sees them, top to bottom.
const Placed kLeft[] = {
    {"Drive", 9, true},
    {"Material", 10, true},
    {"Torque", 4, true},
    {"Winding", 9, true},
    {"Supply", 5, false},
    {"Supply", 5, false},
    {"Material", 10, false},
    {"Material", 14, false},
    {"Cage / End Ring", 7, false},
    {"Equivalent Circuit (Referred to Stator)", 6, false},
    {"Equivalent Circuit (1-Phase)", 16, false},
    {"Magnetising Inductance", 5, false},
    {"Supply", 7, false},
    {"Material", 8, false},
    {"Equivalent Circuit Parameters", 10, false},
    {"Magnetising Inductance", 6, false},
};
const Placed kRight[] = {
    {"Flux - No Load", 5, true},
    {"Flux - At Load", 5, true},
    {"Power", 11, true},
    {"Back EMF", 4, true},
    {"Switched Reluctance (Static)", 11, false},
    {"IM Rated Torque", 20, false},
    {"Drive / Capacitor", 7, false},
    {"Rated Operating Point", 10, false},
    {"IM T-S Curve Summary", 7, false},
    {"Loss Breakdown at Full Load", 8, false},
    {"IM Efficiency Map Summary", 4, false},
    {"IM MEC Diagnostics", 17, false},
    {"Rated Operating Point", 9, false},
    {"T-S Curve Summary", 9, false},
    {"Loss Breakdown at Full Load", 7, false},
    {"No-Load Test", 5, false},
    {"Locked-Rotor Test", 6, false},
    {"Rated Operating Point", 9, false},
    {"T-S Curve Summary", 7, false},
    {"Loss Breakdown at Full Load", 7, false},
    {"Performance Highlights", 5, false},
    {"Stator Loading", 4, false},
};

// The sections of one column layout, in order, and what follows the last.
std::vector<results::CollapsibleSection*> column(QBoxLayout* layout, bool* ends_in_stretch) {
    // Items that are spacers or nested layouts have no widget, and qobject_cast turns that null
    // into null, so they are skipped and only sections are collected.
    std::vector<results::CollapsibleSection*> out;
    for (int i = 0; i < layout->count(); ++i)
        if (auto* s = qobject_cast<results::CollapsibleSection*>(layout->itemAt(i)->widget())) out.push_back(s);
    *ends_in_stretch = layout->count() > 0 && layout->itemAt(layout->count() - 1)->spacerItem() != nullptr;
    return out;
}

// Row is zero-based and must exist with a label item, as the item is dereferenced unchecked. A
// label widget that is not a QLabel gives an empty string.
std::string label_of(const results::CollapsibleSection* s, int row) {
    auto* l = qobject_cast<QLabel*>(s->content_layout->itemAt(row, QFormLayout::LabelRole)->widget());
    return l ? l->text().toStdString() : "";
}

}  // namespace

TEST(ResultsPageBuild, WithoutAWindowTheColumnsHoldEverySectionInPlace) {
    ResultsPage page;
    EXPECT_EQ(page.parent_window(), nullptr);
    EXPECT_EQ(page.results_dir, ".");
    EXPECT_EQ(page.status_label->text().toStdString(), "Click 'Load Results' to load simulation data");
    EXPECT_TRUE(page.solver_info_label->isHidden());
    EXPECT_EQ(page.reload_btn->text().toStdString(), "\U0001F504 Load Results");
    EXPECT_EQ(page.export_btn->text().toStdString(), "Export Results");

    // The two column layouts are the boxes inside the scroll area's content.
    auto* first = page.drive_section->parentWidget()->layout();
    ASSERT_NE(first, nullptr);
    std::vector<QBoxLayout*> columns;
    for (int i = 0; i < first->count(); ++i)
        if (auto* box = qobject_cast<QBoxLayout*>(first->itemAt(i)->layout())) columns.push_back(box);
    // Fatal, because the loop below indexes columns 0 and 1.
    ASSERT_EQ(columns.size(), 2u);
    for (int c = 0; c < 2; ++c) {
        bool stretch = false;
        const auto found = column(columns[c], &stretch);
        const Placed* expected = c == 0 ? kLeft : kRight;
        const std::size_t n = c == 0 ? std::size(kLeft) : std::size(kRight);
        // Also fatal: the inner loop indexes found up to n, so a shorter column would be read out
        // of range.
        ASSERT_EQ(found.size(), n) << "column " << c;
        EXPECT_TRUE(stretch);
        for (std::size_t i = 0; i < n; ++i) {
            // The title follows a down arrow and a space, so "Drive" is expected as "▼ Drive", for
            // hidden sections too.
            EXPECT_EQ(found[i]->toggle_btn->text().toStdString(), std::string("\u25bc ") + expected[i].title)
                << c << "/" << i;
            EXPECT_EQ(found[i]->fields.size(), static_cast<std::size_t>(expected[i].rows)) << expected[i].title;
            // The page is never shown, so isVisible() would be false for every section; isHidden()
            // still tells the explicitly hidden ones apart.
            EXPECT_EQ(!found[i]->isHidden(), expected[i].visible) << expected[i].title;
        }
    }
    // The tables mark 30 sections as hidden, 12 left and 18 right, so at least one hidden section
    // is outside this list.
    EXPECT_EQ(page.im_sections().size(), 29u);
    for (auto* s : page.im_sections()) EXPECT_TRUE(s->isHidden());

    // The vector comparison fixes iteration order as well as content. Eight sections start visible
    // but only seven have keys: Back EMF is left out.
    std::vector<std::string> keys;
    for (const auto& [key, section] : page.sections) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"drive", "material", "torque", "flux_no_load", "flux_load", "winding",
                                              "power"}));
    EXPECT_EQ(*page.sections.find("flux_load"), page.flux_load_section);
    EXPECT_FALSE(page.sections.contains("back_emf"));

    // Placeholders, indented labels and units as the user reads them.
    EXPECT_EQ(page.drive_section->fields.find("power_factor")[0]->placeholderText().toStdString(), "Not yet enabled");
    EXPECT_EQ(page.winding_section->fields.find("lq")[0]->placeholderText().toStdString(), "Not computed");
    EXPECT_EQ(page.power_section->fields.find("p_fw")[0]->placeholderText().toStdString(), "From Page 1 input");
    EXPECT_EQ(label_of(page.im_1ph_ec_section, 3), "  slot:");
    EXPECT_EQ(label_of(page.im_1ph_ec_section, 9), "  end-turn:");
    EXPECT_EQ(label_of(page.im_fea_cage_section, 5), "\u03c3_eff (end-ring corrected):");
    EXPECT_EQ(label_of(page.winding_section, 0), "DC Resistance at 20 \u00b0C (per phase):");
    // The winding page stores the fill factor as a fraction: a bare row.
    EXPECT_EQ(page.winding_section->content_layout->itemAt(7, QFormLayout::FieldRole)->widget(),
              page.winding_section->fields.find("fill_factor")[0]);
}

// Each pair writes a key in one section and reads it in another; a store shared across the page by
// key would return the written value instead of an empty string.
TEST(ResultsPageBuild, RowsOfTheSameKeyInTwoSectionsAreApart) {
    ResultsPage page;
    page.winding_section->set_field_value("current_density", 3.1831);
    EXPECT_EQ(page.im_loading_section->get_field_value("current_density"), "");
    page.im_1ph_rated_section->set_field_value("rated_slip", 0.05);
    EXPECT_EQ(page.im_fea_rated_section->get_field_value("rated_slip"), "");
    page.im_fea_material_section->set_field_value("rotor_inertia", 1);
    EXPECT_EQ(page.material_section->get_field_value("rotor_inertia"), "");
    EXPECT_EQ(page.im_1ph_material_section->get_field_value("rotor_inertia"), "");
}

using PageInWindow = rtest::ResultsWindow;

TEST_F(PageInWindow, InAWindowThePageIsTheFifthAndKnowsItsWindow) {
    // Stack indexes start at zero, so 4 is the fifth page.
    EXPECT_EQ(window->stack->indexOf(page), 4);
    EXPECT_EQ(page->parent_window(), window.get());
    // QStackedWidget reparents the pages added to it, so the Qt parent cannot stand in for
    // parent_window().
    EXPECT_NE(page->parentWidget(), static_cast<QWidget*>(window.get()));
}
