/*
 * Checks how a result section turns JSON values into text, lays out its rows, folds, and colours
 * its header. Rows are added under a key first; values set by that key then land in a read-only
 * box and are read back singly or as an ordered list of pairs. The number tests repeat their
 * tables under a German locale, where the decimal sign is a comma. Locale and dark query are
 * process-wide, so a test that changes one puts it back before it ends.
 */
#include <gtest/gtest.h>

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "app/results/collapsible_section.hpp"
#include "app/shell/temp_home.hpp"
#include "app/shell/theme.hpp"

using results::CollapsibleSection;

namespace {

// One input and the exact text its box must hold; the table mixes numbers, booleans, null and
// strings, hence Json.
struct ShownCase {
    Json value;
    const char* text;
};

// Needs a section that already has a row under "x", since setting an unknown key does nothing. The
// same box is overwritten by one value after another, so the order of the table does not matter.
void expect_table(CollapsibleSection& s) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Four decimals is the rule from 0.01 upwards; smaller magnitudes get three significant
    // digits, so 0.0099 gives 0.00990 and -0.00001 gives -1.00e-05. 1.03125 and 1.09375 lie
    // exactly halfway and go to the even digit: 1.0312 and 1.0938. Booleans count as 1 and 0, and
    // non-finite figures become a dash.
    const ShownCase table[] = {
        {3, "3.0000"},           {0.123456, "0.1235"},   {12.34565, "12.3456"}, {1.03125, "1.0312"},
        {1.09375, "1.0938"},     {-0.00001, "-1.00e-05"}, {0.000976, "0.000976"}, {0.0099, "0.00990"}, {0.01, "0.0100"},  {true, "1.0000"},      {false, "0.0000"},
        {nan, "\u2014"},         {-nan, "\u2014"},       {-INFINITY, "\u2014"}, {INFINITY, "\u2014"},
        {nullptr, "None"},       {"N/A", "N/A"},         {48, "48.0000"},       {1234567.891, "1234567.8910"},
    };
    for (const ShownCase& c : table) {
        s.set_field_value("x", c.value);
        EXPECT_EQ(s.get_field_value("x"), c.text) << c.value.dump();
    }
}

// Plain functions, because they are handed to set_dark_query in place of the real theme lookup.
bool always_dark() { return true; }
bool always_light() { return false; }
// Stands for a theme lookup that fails; the section must catch this and fall back to the light
// colours.
bool broken() { throw std::runtime_error("no settings"); }

// Holds a copy of the style sheet, so it does not follow later restyling; call header() again
// after a change.
struct HeaderColours {
    std::string sheet;
    bool has(const char* colour) const { return sheet.find(colour) != std::string::npos; }
};

HeaderColours header(const CollapsibleSection& s) { return {s.toggle_btn->styleSheet().toStdString()}; }

}  // namespace

TEST(ResultSection, ValuesShowFourDecimalsInTheCFormAndOtherValuesAsText) {
    CollapsibleSection s("Drive");
    s.add_field("X", "x");
    expect_table(s);
    const char* before = std::setlocale(LC_ALL, nullptr);
    // The returned pointer may refer to storage that the next setlocale call overwrites, so the
    // name is copied before the locale changes.
    const std::string saved = before ? before : "C";
    // setlocale returns null for a locale the system does not have. That counts as a failure here,
    // because otherwise the comma case would go untested unnoticed.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        expect_table(s);
    } else {
        ADD_FAILURE() << "de_DE.UTF-8 is not generated";
    }
    std::setlocale(LC_ALL, saved.c_str());

    // A long text shows from its start in the box.
    s.set_field_value("x", "Phase A: 0.1000, Phase B: 0.1000, Phase C: 0.1000");
    // Setting text on a line edit leaves the cursor at the end, which would scroll a long text to
    // its tail.
    EXPECT_EQ(s.fields.find("x")[0]->cursorPosition(), 0);

    // A figure the file holds as NaN or an infinity is missing, and says so on hover; the
    // next figure clears the note.
    s.set_field_value("x", -INFINITY);
    EXPECT_EQ(s.fields.find("x")[0]->toolTip(), "The results file holds no finite figure here (-inf).");
    s.set_field_value("x", 2.5);
    EXPECT_EQ(s.fields.find("x")[0]->toolTip(), "");

    // A key the section lacks changes nothing.
    s.set_field_value("x", "kept");
    s.set_field_value("nope", 5);
    EXPECT_EQ(s.get_field_value("x"), "kept");
    // An unknown key reads as nullopt, which callers can tell apart from the empty text of a row
    // without a value.
    EXPECT_EQ(s.get_field_value("nope"), std::nullopt);
    EXPECT_EQ(s.get_all_values(), (exports::SectionValues{{"x", "kept"}}));
}

// Counts without decimals, inductances in mH to four significant digits, in every locale.
TEST(ResultSection, CountsAndInductancesReadAsAnEngineerWritesThem) {
    using results::shown_text;
    using K = results::Shown;
    struct Case {
        Json value;
        K shown;
        const char* text;
    };
    // HenryAsMilli multiplies by 1000 first: 0.0123456 H is 12.3456 mH, shown as 12.35. Whole
    // drops the decimals only when nothing is lost, so 2.5 falls back to 2.5000. Missing figures
    // and plain texts read the same in the different styles.
    const Case cases[] = {
        {0.000245, K::HenryAsMilli, "0.2450"},  {0.0021, K::HenryAsMilli, "2.100"},
        {0.0123456, K::HenryAsMilli, "12.35"},  {0.54576, K::HenryAsMilli, "545.8"},
        {1.5, K::HenryAsMilli, "1500"},         {0.0, K::HenryAsMilli, "0.0000"},
        {27.45169, K::Significant4, "27.45"},   {150, K::Significant4, "150.0"},
        {2.0, K::Whole, "2"},                   {28, K::Whole, "28"},
        {2.5, K::Whole, "2.5000"},              {-4.0, K::Whole, "-4"},
        {std::nan(""), K::HenryAsMilli, "\u2014"}, {"N/A", K::Whole, "N/A"},
        {-INFINITY, K::Whole, "\u2014"},        {INFINITY, K::Significant4, "\u2014"},
        {2.0, K::Fixed4, "2.0000"},             {48, K::Fixed4, "48.0000"},
    };
    const char* before = std::setlocale(LC_ALL, nullptr);
    const std::string saved = before ? before : "C";
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        // A locale that is not installed is skipped here; the test above already reports its
        // absence.
        if (!std::setlocale(LC_ALL, locale)) continue;
        for (const Case& c : cases) EXPECT_EQ(shown_text(c.value, c.shown), c.text) << c.value.dump() << " " << locale;
    }
    std::setlocale(LC_ALL, saved.c_str());

    // A row keeps the way it was added with.
    CollapsibleSection s("Winding");
    // With the default style these two values would read 0.000245 and 2.0000, so the checks below
    // show that the style given to add_field is stored with the row.
    s.add_field("Ld", "ld", "mH", true, "Not computed", K::HenryAsMilli);
    s.add_field("Pole Pairs", "p", "", true, "", K::Whole);
    s.set_field_value("ld", 0.000245);
    s.set_field_value("p", 2.0);
    EXPECT_EQ(s.get_field_value("ld"), "0.2450");
    EXPECT_EQ(s.get_field_value("p"), "2");
}

TEST(ResultSection, RowsKeepTheirOrderUnitsAndPlaceholdersAndARepeatedKeyTakesTheOldPlace) {
    CollapsibleSection s("Winding");
    EXPECT_TRUE(s.get_all_values().empty());
    QLineEdit* ld = s.add_field("Ld", "ld", "H", true, "Not yet enabled");
    s.add_field("Fill Factor", "fill");
    QLineEdit* older = s.add_field("Weight", "w", "kg");
    // The second "w" adds a visible row but takes over the key, so the layout has four rows while
    // the values list has three entries.
    QLineEdit* newer = s.add_field("Weight again", "w", "kg");
    ASSERT_EQ(s.content_layout->rowCount(), 4);
    EXPECT_TRUE(ld->isReadOnly());

    auto* label = qobject_cast<QLabel*>(s.content_layout->itemAt(0, QFormLayout::LabelRole)->widget());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text().toStdString(), "Ld:");
    // A unit stands to the right of its box, at least 40 px wide; no unit, no label.
    QLayout* with_unit = s.content_layout->itemAt(0, QFormLayout::FieldRole)->layout();
    // A row with a unit puts a layout in the field column, box first and unit second; a row
    // without one puts the box there directly.
    ASSERT_NE(with_unit, nullptr);
    auto* unit = qobject_cast<QLabel*>(with_unit->itemAt(1)->widget());
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->text().toStdString(), "H");
    EXPECT_GE(unit->minimumWidth(), 40);
    EXPECT_EQ(s.content_layout->itemAt(1, QFormLayout::FieldRole)->widget(), s.fields.find("fill")[0]);

    s.set_field_value("w", 2.5);
    EXPECT_EQ(newer->text().toStdString(), "2.5000");
    // The older box stays on screen but is no longer reachable by key, so it must remain empty.
    EXPECT_TRUE(older->text().isEmpty());
    EXPECT_EQ(s.get_all_values(), (exports::SectionValues{{"ld", ""}, {"fill", ""}, {"w", "2.5000"}}));

    s.set_field_value("ld", 0.0012);
    s.clear_all_fields();
    EXPECT_EQ(s.get_all_values(), (exports::SectionValues{{"ld", ""}, {"fill", ""}, {"w", ""}}));
    // Clearing empties the text and leaves the placeholder, which is what the user then sees.
    EXPECT_EQ(ld->placeholderText().toStdString(), "Not yet enabled");
}

TEST(ResultSection, TwoHeaderClicksFoldTheRowsAwayAndBack) {
    CollapsibleSection s("Drive");
    s.add_field("DC Bus Voltage", "dc_bus", "V");
    // A child widget reports itself visible only once its window is shown, so without this the
    // visibility checks below would say nothing about folding.
    s.show();
    EXPECT_EQ(s.toggle_btn->text().toStdString(), "\u25bc Drive");
    EXPECT_TRUE(s.toggle_btn->isChecked());
    s.toggle_btn->click();
    EXPECT_EQ(s.toggle_btn->text().toStdString(), "\u25b6 Drive");
    EXPECT_FALSE(s.toggle_btn->isChecked());
    EXPECT_FALSE(s.content_frame->isVisible());
    // Folded rows still take values.
    s.set_field_value("dc_bus", 48);
    EXPECT_EQ(s.get_all_values(), (exports::SectionValues{{"dc_bus", "48.0000"}}));
    s.toggle_btn->click();
    EXPECT_EQ(s.toggle_btn->text().toStdString(), "\u25bc Drive");
    EXPECT_TRUE(s.toggle_btn->isChecked());
    EXPECT_TRUE(s.content_frame->isVisible());
}

TEST(ResultSection, HeaderColoursFollowTheThemeAndABrokenThemeCountsAsLight) {
    // The query and whether the header must come out dark; the throwing query expects light.
    struct Case {
        results::DarkQuery query;
        bool dark;
    } cases[] = {{always_dark, true}, {always_light, false}, {broken, false}};
    for (const Case& c : cases) {
        // Set before the section is built, since the header is styled during construction.
        results::set_dark_query(c.query);
        CollapsibleSection s("Power");
        const HeaderColours h = header(s);
        if (c.dark) {
            for (const char* colour : {"#3a3f44", "#dcdcdc", "#55595f", "#454b52", "#2e3338"})
                EXPECT_TRUE(h.has(colour)) << colour << " in " << h.sheet;
            EXPECT_FALSE(h.has("#e0e0e0"));
        } else {
            for (const char* colour : {"#e0e0e0", "#000000", "#c0c0c0", "#d0d0d0"})
                EXPECT_TRUE(h.has(colour)) << colour << " in " << h.sheet;
            EXPECT_FALSE(h.has("#3a3f44"));
        }
        // The checked rule comes after the hover rule, so an open header keeps its colour.
        EXPECT_LT(h.sheet.find("QPushButton:hover"), h.sheet.find("QPushButton:checked"));
    }
    // The query is shared by the whole process; null removes the replacement, so later sections
    // ask the saved theme again.
    results::set_dark_query(nullptr);
}

TEST(ResultSection, WithoutAReplacementTheSavedThemeDecides) {
    TempHome home;
    theme::set_theme("dark");
    CollapsibleSection s("Torque");
    EXPECT_TRUE(header(s).has("#3a3f44"));
    theme::set_theme("light");
    // The existing section is told to restyle itself after the theme changes; constructing a new
    // one would not test that path.
    s.apply_header_style();
    EXPECT_TRUE(header(s).has("#e0e0e0"));
}
