/*
 * Tables pin down how the lenient readers `_fget`, `_iget` and `_conn_factor` turn a JSON member
 * into a number, and where the strict `to_number`, `to_integer` and `require` throw instead. A
 * table row becomes an object with one member, or with none, and the reader's answer is compared
 * exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/modelprep/readers.hpp"

using modelprep::_conn_factor;
using modelprep::_fget;
using modelprep::_iget;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Readers, FgetTable) {
    struct Case {
        Json stored;  // null member: key absent
        // Decides whether the key is written at all: null with `present` true is a stored null, a
        // different input from a missing key.
        bool present;
        double def;
        double want;
    };
    // The default 7 equals no parsed value, so a fallback shows. An underscore counts only between
    // two digits: "1_000" reads as 1000, while "1_.5" falls back. A stored 0 stays 0 and is not
    // taken for missing.
    const Case cases[] = {
        {nullptr, false, 0.0, 0.0},        {" 12.5 ", true, 7.0, 12.5},   {"1_000", true, 7.0, 1000.0},
        {".5", true, 7.0, 0.5},            {"5.", true, 7.0, 5.0},        {"1e3", true, 7.0, 1000.0},
        {"1,5", true, 7.0, 7.0},           {"abc", true, 7.0, 7.0},       {"", true, 7.0, 7.0},
        {"   ", true, 7.0, 7.0},           {nullptr, true, 7.0, 7.0},     {0, true, 7.0, 0.0},
        {true, true, 7.0, 1.0},            {false, true, 7.0, 0.0},       {Json::array({1}), true, 7.0, 7.0},
        {Json::object(), true, 7.0, 7.0},  {"1__000", true, 7.0, 7.0},    {"_1", true, 7.0, 7.0},
        {"1_", true, 7.0, 7.0},            {"1_.5", true, 7.0, 7.0},      {"0x10", true, 7.0, 7.0},
        {"-inf", true, 7.0, -INFINITY},    {"Infinity", true, 7.0, INFINITY}, {"2.5 mm", true, 7.0, 7.0},
    };
    for (const auto& c : cases) {
        Json d = Json::object();
        if (c.present) d["k"] = c.stored;
        EXPECT_EQ(_fget(d, "k", c.def), c.want) << d.dump();
    }
    // NaN compares unequal even to itself, so these two cannot be rows of the table.
    EXPECT_TRUE(std::isnan(_fget(Json{{"k", "nan"}}, "k", 7.0)));
    EXPECT_TRUE(std::isnan(_fget(Json{{"k", "-NaN"}}, "k", 7.0)));
}

TEST(Readers, IgetTable) {
    struct Case {
        Json stored;
        bool present;
        std::int64_t def;
        std::int64_t want;
    };
    // Fractions are cut towards zero, so "-3.9" gives -3 and not -4. 1e19 is beyond the 64-bit
    // maximum of about 9.22e18 and yields the default, as NaN and the infinities do.
    const Case cases[] = {
        {nullptr, false, 2, 2}, {"3.9", true, 9, 3},   {"-3.9", true, 9, -3}, {4.7, true, 9, 4},
        {"3", true, 9, 3},      {"1e1", true, 9, 10},  {true, true, 9, 1},    {"", true, 9, 9},
        {"abc", true, 9, 9},    {"nan", true, 9, 9},   {"inf", true, 9, 9},   {"-inf", true, 9, 9},
        {"1e999", true, 9, 9},  {1e19, true, 9, 9},    {"1_0", true, 9, 10},  {Json::array(), true, 9, 9},
        {kNaN, true, 9, 9},
    };
    for (const auto& c : cases) {
        Json d = Json::object();
        if (c.present) d["k"] = c.stored;
        EXPECT_EQ(_iget(d, "k", c.def), c.want) << d.dump();
    }
    EXPECT_EQ(_iget(Json::object(), "k"), 0);
}

TEST(Readers, ConnectionFactor) {
    const double root3 = std::sqrt(3.0);
    // The whole trimmed text has to match, in either case: " d " gives root 3, but "Delta-Y" gives
    // 1.
    const struct {
        Json stored;
        bool present;
        double want;
    } cases[] = {{"Delta", true, root3}, {"DELTA", true, root3}, {" d ", true, root3}, {"D", true, root3},
                 {"Y", true, 1.0},       {"Star", true, 1.0},    {"", true, 1.0},    {nullptr, false, 1.0},
                 {3, true, 1.0},         {nullptr, true, 1.0},   {"Delta-Y", true, 1.0}};
    for (const auto& c : cases) {
        Json d = Json::object();
        if (c.present) d["Connection"] = c.stored;
        EXPECT_EQ(_conn_factor(d), c.want) << d.dump();
    }
}

TEST(Readers, StrictConversions) {
    using modelprep::to_integer;
    using modelprep::to_number;
    EXPECT_EQ(to_number(Json("1_000")), 1000.0);
    EXPECT_EQ(to_number(Json(" 79 ")), 79.0);
    EXPECT_THROW(to_number(Json("abc")), std::invalid_argument);
    EXPECT_THROW(to_number(Json(nullptr)), std::invalid_argument);
    EXPECT_EQ(to_integer(Json(" -36 ")), -36);
    EXPECT_EQ(to_integer(Json("+36")), 36);
    EXPECT_EQ(to_integer(Json(35.9)), 35);
    // Text must itself be an integer here, although the number 35.9 above is cut to 35 and `_iget`
    // takes "3.9".
    EXPECT_THROW(to_integer(Json("36.0")), std::invalid_argument);
    EXPECT_THROW(to_integer(Json("")), std::invalid_argument);
    // `std::overflow_error` is no `std::invalid_argument`, so a handler for bad text does not
    // catch it.
    EXPECT_THROW(to_integer(Json(INFINITY)), std::overflow_error);
    EXPECT_THROW(modelprep::require(Json::object(), "Corelength"), modelprep::KeyError);
}

}  // namespace
