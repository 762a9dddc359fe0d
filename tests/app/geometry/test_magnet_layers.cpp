// The layer rows of the V-shaped magnet rotor: rebuilt from inside the count combo's own
// signal, so these tests are meant to run under AddressSanitizer too.
#include "page_fixture.hpp"

using namespace geom_test;

namespace {
Json vipm() { return config("PMSM", "Inner Rotor", "V IPM"); }

// Counts the buttons instead of looking for one, so a rebuild that leaves the old button beside
// the new one shows up as 2.
int preview_buttons(geom::CollapsibleSection* s) {
    int n = 0;
    for (QWidget* w : spanning(s))
        if (auto* b = qobject_cast<QPushButton*>(w); b && b->text() == "Rotor Preview") ++n;
    return n;
}

// Looked up again at each use. A new layer count replaces the whole form, so a pointer kept from
// before would dangle once the deferred deletes have run.
QComboBox* layers_combo(GeometryPage& page) {
    return qobject_cast<QComboBox*>(field(page.rotor_section, "NumMagnetLayers"));
}
}  // namespace

TEST_F(PageTest, SavedTwoLayersComeBackFilled) {
    Json data = vipm();
    data["NumPoles"] = "8";
    data["NumMagnetLayers"] = "2";
    data["Magnet V angle (Layer 1)"] = "110";
    data["Magnet Post (Layer 2)"] = "1.5";
    // Belongs to a layer beyond the saved count of 2, so it gets no row and is absent from the
    // values read back below.
    data["Magnet Post (Layer 3)"] = "9";
    update(data);
    flush_deletes();
    EXPECT_EQ(field_rows(page->rotor_section), 22);  // 4 + 2 x 9, then the button
    EXPECT_EQ(form_of(page->rotor_section)->rowCount(), 23);
    EXPECT_EQ(layers_combo(*page)->currentText(), "2");
    EXPECT_EQ(text_in(page->rotor_section, "NumPoles"), "8");
    EXPECT_EQ(text_in(page->rotor_section, "Magnet V angle (Layer 1)"), "110");
    EXPECT_EQ(text_in(page->rotor_section, "Magnet Post (Layer 2)"), "1.5");
    EXPECT_EQ(preview_buttons(page->rotor_section), 1);
    EXPECT_NE(page->rotor_section->content_area->widget()->findChild<QPushButton*>("RotorPreviewButton"),
              nullptr);
    for (auto* s : {page->material_selection, page->stator_section, page->rotor_section,
                    page->skew_selection})
        EXPECT_TRUE(closed(s));
    EXPECT_FALSE(values().contains("Magnet Post (Layer 3)"));

    // The user picks three layers: a new, empty form in an open section.
    layers_combo(*page)->setCurrentIndex(2);
    flush_deletes();
    // 4 common rows, 3 x 9 layer rows and the button make 32. The combo index starts at 0, so
    // index 2 is the entry "3".
    EXPECT_EQ(form_of(page->rotor_section)->rowCount(), 32);
    EXPECT_EQ(layers_combo(*page)->currentText(), "3");
    EXPECT_EQ(text_in(page->rotor_section, "NumPoles"), "");
    EXPECT_EQ(text_in(page->rotor_section, "Magnet Post (Layer 3)"), "");
    EXPECT_EQ(preview_buttons(page->rotor_section), 1);
    // A choice by the user opens the section, whereas restoring the same kind of count from a
    // record left it closed.
    EXPECT_TRUE(page->rotor_section->toggle_button->isChecked());
    EXPECT_GT(page->rotor_section->content_area->maximumHeight(), 0);

    // Coming back with the selection values only keeps the count and what was typed.
    type_into(page->rotor_section, "Web Length (Layer 3)", "4");
    // This record has no count, so the page takes the 3 from the form on screen. The rows of layer
    // 3 must exist before the texts are put back, or the 4 typed there would have nowhere to go.
    update(vipm());
    flush_deletes();
    EXPECT_EQ(layers_combo(*page)->currentText(), "3");
    EXPECT_EQ(text_in(page->rotor_section, "Web Length (Layer 3)"), "4");
}

TEST_F(PageTest, SavedLayerCountIsReadStrictly) {
    struct Case {
        const char* what;
        Json extra;
        int layers;
    };
    // Only whole counts from 1 to 3 are taken, as a number or as plain digits; anything else gives
    // one layer. NumLayers is read only when the NumMagnetLayers key is absent, so an empty
    // NumMagnetLayers still hides it.
    const std::vector<Case> cases = {
        {"empty count, NumLayers ignored", {{"NumMagnetLayers", ""}, {"NumLayers", "3"}}, 1},
        {"no count key, NumLayers used", {{"NumLayers", "3"}}, 3},
        {"number two", {{"NumMagnetLayers", 2}}, 2},
        {"decimal text", {{"NumMagnetLayers", "2.0"}}, 1},
        {"out of range", {{"NumMagnetLayers", "4"}}, 1},
        {"zero", {{"NumMagnetLayers", 0}}, 1},
        {"word", {{"NumMagnetLayers", "two"}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh page for each case, because a page that is already showing layers would pass its
        // count on to a record without one.
        page = std::make_unique<GeometryPage>();
        Json data = vipm();
        for (auto it = c.extra.begin(); it != c.extra.end(); ++it) data[it.key()] = it.value();
        update(data);
        flush_deletes();
        // 4 common rows plus the button, then 9 for each layer: 14, 23 or 32 rows.
        EXPECT_EQ(form_of(page->rotor_section)->rowCount(), 5 + 9 * c.layers);
        EXPECT_EQ(layers_combo(*page)->currentText(), QString::number(c.layers));
        EXPECT_EQ(preview_buttons(page->rotor_section), 1);
    }
    // Other rotor types get no layer rows whatever the record says.
    Json spm = config("PMSM", "Inner Rotor", "SPM");
    spm["NumMagnetLayers"] = "3";
    update(spm);
    EXPECT_EQ(field_rows(page->rotor_section), 6);
}
