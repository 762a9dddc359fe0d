// The coil table's rows checked before the winding page computes or draws anything.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/winding/table_check.h"

namespace {

// Runs coil_table_problem on small coil tables and compares the text it returns, where an empty
// optional means there is nothing to report. The rows built here hold text cells, as a user would
// type them. With the last argument false the numbers are slots and both ends of a coil are
// needed; with true they are teeth and the out slot may stay empty.
Json row(const char* in, const char* out, const char* phase, const char* turns) {
    return Json{{"Coil No.", "1"}, {"in slot", in}, {"Out slot", out}, {"Phase", phase}, {"Turns", turns}};
}

}  // namespace

TEST(CoilTableCheck, NamesEveryRowThatCannotBeWound) {
    Json rows = Json::array();
    // Six good rows, 1 to 7 up to 6 to 12, put the row under test at 7. "Coil No." is "1" in each,
    // so the 7 in "coil 7" comes from the row's position.
    for (int i = 1; i <= 6; ++i) rows.push_back(row(std::to_string(i).c_str(), std::to_string(i + 6).c_str(), "Phase A", "10"));
    EXPECT_FALSE(winding::coil_table_problem(rows, 36, false).has_value());
    EXPECT_FALSE(winding::coil_table_problem(Json::array(), 36, false).has_value());

    // Faults of one row share a line, joined by "; " in the order in slot, out slot, turns. The
    // out slot " 5" still equals "5", since the blank is dropped before comparing.
    const struct {
        Json row;
        const char* line;
    } cases[] = {
        {row("1", "99", "Phase A", "10"), "Row 7: out slot 99 is not between 1 and 36"},
        {row("0", "7", "Phase A", "10"), "Row 7: in slot 0 is not between 1 and 36"},
        {row("2.5", "7", "Phase A", "10"), "Row 7: in slot '2.5' is not a whole number between 1 and 36"},
        {row(" ", "7", "Phase A", "10"), "Row 7: in slot is empty"},
        {row("1", "7", "Phase A", "0"), "Row 7: turns '0' is not a positive whole number"},
        {row("1", "7", "Phase A", "-3"), "Row 7: turns '-3' is not a positive whole number"},
        {row("1", "7", "Phase A", "1.5"), "Row 7: turns '1.5' is not a positive whole number"},
        {row("1", "7", "", "10"), "Row 7: the phase is empty"},
        {row("40", "", "Phase A", ""), "Row 7: in slot 40 is not between 1 and 36; out slot is empty; turns is empty"},
        {row("5", " 5", "Phase A", "10"), "Row 7: coil 7 enters and leaves slot 5: its out slot must be another slot"},
        {row("5", "5", "Phase A", "0"),
         "Row 7: coil 7 enters and leaves slot 5: its out slot must be another slot; turns '0' is not a positive whole "
         "number"},
    };
    for (const auto& c : cases) {
        Json bad = rows;
        bad.push_back(c.row);
        EXPECT_EQ(winding::coil_table_problem(bad, 36, false).value_or("<none>"), c.line);
    }
    // Numbers stored as numbers read as their text; a row that is no map is named too.
    Json stored = Json::array({Json{{"in slot", 1}, {"Out slot", 37}, {"Phase", "A"}, {"Turns", 5}}, "x"});
    EXPECT_EQ(winding::coil_table_problem(stored, 36, false).value_or(""),
              "Row 1: out slot 37 is not between 1 and 36\nRow 2: not a row of cells");
    EXPECT_EQ(winding::coil_table_problem(Json("rows"), 36, false).value_or(""), "The coil table is not a list of rows.");
}

TEST(CoilTableCheck, ToothCoilsAndLongLists) {
    // A tooth coil names its tooth alone.
    const Json teeth = Json::array({row("3", "", "Phase A", "40"), row("7", "7", "Phase B", "40")});
    // Tooth 7 with out slot 7 passes here, though with false it would enter and leave one slot.
    EXPECT_FALSE(winding::coil_table_problem(teeth, 8, true).has_value());
    EXPECT_EQ(winding::coil_table_problem(Json::array({row("9", "", "Phase A", "40")}), 8, true).value_or(""),
              "Row 1: tooth 9 is not between 1 and 8");

    Json many = Json::array();
    for (int i = 0; i < 13; ++i) many.push_back(row("50", "1", "Phase A", "1"));
    const std::string text = winding::coil_table_problem(many, 36, false).value_or("");
    // Thirteen bad rows give ten row lines and a closing count of the other three: 11 lines, so 10
    // line breaks and none at the end.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 10);
    EXPECT_NE(text.find("Row 10: in slot 50"), std::string::npos);
    EXPECT_EQ(text.find("Row 11:"), std::string::npos);
    EXPECT_EQ(text.substr(text.rfind('\n') + 1), "\u2026 and 3 more rows");
}
