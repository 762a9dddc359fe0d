// A number stored with a decimal comma, as a German desktop once wrote the fill factor and
// the resistance: every reader the winding and resistance keys go through refuses it with
// its message or, where the reader has a default, gives that default; none reads the
// digits before the comma.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "core/infra/num.hpp"
#include "core/winding/table_cells.h"

namespace {

TEST(DecimalComma, StrictReadersRefuseItWithTheirMessage) {
    const struct {
        const char* reader;
        std::function<void(const std::string&)> read;
        const char* message;  // what follows the quoted text
    } readers[] = {
        {"_float", [](const std::string& t) { num::_float(t); }, "could not convert text to a number: "},
        {"_int", [](const std::string& t) { num::_int(t); }, "could not convert text to a number: "},
        {"to_real", [](const std::string& t) { num::to_real(Json(t)); }, "could not convert text to a number: "},
        {"to_whole", [](const std::string& t) { num::to_whole(Json(t)); }, "could not convert text to a number: "},
        {"whole_number", [](const std::string& t) { num::whole_number(Json(t)); }, "not a whole number: "},
        {"cells::whole", [](const std::string& t) { winding::cells::whole(Json(t), "Turns"); },
         "Turns: not a whole number: "},
    };
    for (const char* text : {"0,4512", "1,3513", "18,0", " 0,5 "}) {
        for (const auto& r : readers) {
            try {
                r.read(text);
                ADD_FAILURE() << r.reader << " read '" << text << "'";
            } catch (const std::invalid_argument& e) {
                EXPECT_EQ(std::string(e.what()), r.message + std::string("'") + text + "'") << r.reader;
            }
        }
        EXPECT_FALSE(num::parse_real(text).has_value()) << text;
        EXPECT_FALSE(num::parse_int_text(text).has_value()) << text;
    }
}

TEST(DecimalComma, DefaultingReadersGiveTheirDefault) {
    const Json data{{"Corelength", "0,1"}, {"StatorID", "120,5"}, {"parallel_paths", "1,0"}};
    EXPECT_EQ(num::fnum(data, "Corelength", 100.0), 100.0);
    EXPECT_EQ(num::fnum(data, "StatorID", 0.0), 0.0);
    EXPECT_EQ(num::fnum(data, "StatorID", 80.0), 80.0);  // not the 120 before the comma
    EXPECT_THROW(winding::cells::whole_or(data, "parallel_paths", 1), std::invalid_argument);
}

TEST(DecimalComma, WireSizeWithACommaIsTwoEntriesAndRefusedAgainstOneCount) {
    const Json data{{"wire_size", "0,8"}, {"num_wires", "2"}};
    try {
        num::wire_groups(data);
        ADD_FAILURE() << "a decimal-comma wire size was read";
    } catch (const std::invalid_argument& e) {
        const std::string m = e.what();
        EXPECT_EQ(m.rfind("Wire size and number-of-wires must have the same number of comma-separated entries.", 0), 0u);
        EXPECT_NE(m.find("Wire sizes:      2  ->  [0.0, 8.0]"), std::string::npos) << m;
    }
}

}  // namespace
