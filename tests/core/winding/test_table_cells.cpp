// The whole-number cell reader of the resistance and fill-factor computations.
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

#include "core/winding/table_cells.h"

namespace {

// Text has to spell a whole number, blanks around it allowed, while a stored real number is cut
// toward zero: 2.9 gives 2 and -2.9 gives -2, yet the text "2.5" throws.
TEST(TableCells, WholeNumbersAndWhatTheyRefuse) {
    const struct {
        Json value;
        std::int64_t want;
    } good[] = {{Json("12"), 12}, {Json(" -3 "), -3}, {Json(7), 7}, {Json(2.9), 2}, {Json(-2.9), -2},
                {Json(true), 1},  {Json(false), 0}};
    for (const auto& c : good) EXPECT_EQ(winding::cells::whole(c.value, "Turns"), c.want) << c.value.dump();

    for (const Json& bad : {Json("2.5"), Json("24.0"), Json(""), Json("ab"), Json(nullptr), Json::array(),
                            Json(std::numeric_limits<double>::infinity())}) {
        try {
            winding::cells::whole(bad, "Turns");
            ADD_FAILURE() << bad.dump() << " read";
        } catch (const std::invalid_argument& e) {
            // rfind from position 0 can match only at the start, so the message must open with the
            // field name passed in.
            EXPECT_EQ(std::string(e.what()).rfind("Turns: not a whole number: ", 0), 0u) << e.what();
        }
    }
    // The default 10 stands in for an absent key only; a key holding null throws.
    EXPECT_EQ(winding::cells::whole_or(Json{{"a", "4"}}, "NumSlots", 10), 10);
    EXPECT_THROW(winding::cells::whole_or(Json{{"NumSlots", nullptr}}, "NumSlots", 10), std::invalid_argument);
}

}  // namespace
