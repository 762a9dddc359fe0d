/*
 * Checks how text and JSON values become numbers, and how each reader reports input it cannot use.
 * The two text parsers answer with an empty optional, the converting readers throw
 * std::invalid_argument, and fnum hands back the caller's default. The list reader splits a field
 * at commas and puts each token through a cast, real by default or whole when num::_int is passed,
 * so its results follow the scalar rules checked before it. Whole results are held within kMin and
 * kMax, the ends of the 64-bit range.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/infra/num.hpp"

namespace {
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
}  // namespace

TEST(ParseReal, AcceptedForms) {
    struct Case {
        const char* text;
        double value;
    };
    // Out-of-range magnitudes are accepted, not refused: 1e400 reads as infinity and 1e-400 as
    // zero, while 4.9e-324 survives as the smallest subnormal.
    const Case cases[] = {
        {"12.5", 12.5},       {" 12.5 ", 12.5},    {"\t-3\n", -3.0},     {"+4", 4.0},
        {"1e3", 1000.0},      {"1E+3", 1000.0},    {"2.5e-3", 0.0025},   {".5", 0.5},
        {"5.", 5.0},          {"007", 7.0},        {"0.1", 0.1},         {"1e400", HUGE_VAL},
        {"-1e400", -HUGE_VAL}, {"1e-400", 0.0},    {"4.9e-324", 4.9e-324}, {"inf", HUGE_VAL},
        {"-Infinity", -HUGE_VAL}, {"+INF", HUGE_VAL}, {"iNfInItY", HUGE_VAL},
    };
    for (const auto& c : cases) {
        auto r = num::parse_real(c.text);
        ASSERT_TRUE(r.has_value()) << c.text;
        EXPECT_EQ(*r, c.value) << c.text;
    }
    auto nan = num::parse_real(" -NaN ");
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));
    // Since -0.0 == 0.0, comparing values would miss a lost sign; the sign bit has to be read.
    EXPECT_TRUE(std::signbit(*num::parse_real("-0.0")));
}

TEST(ParseReal, RefusedForms) {
    // The whole text must be a number: a valid start such as "1.2" in "1.2.3" is not enough, and
    // neither is a cut-off exponent or a prefix of a word such as "infinit".
    const char* texts[] = {"",     "   ",  "abc",   "0,5",  "1_000", "1 000", "0x10", "0x1p3", "nan(1)",
                           "+-1",  "--1",  "++1",   "+",    "-",     ".",     "e5",   "1e",    "1e+",
                           "1.2.3", "5 x", "infinit", "nana", "1d5",  "\xd9\xa5"};
    for (const char* t : texts) EXPECT_FALSE(num::parse_real(t).has_value()) << t;
}

TEST(ParseReal, IgnoresTheProcessLocale) {
    // A decimal-comma locale must not change what "1.5" means.
    const char* names[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE"};
    // Remembers whether a locale was really installed; the checks below run either way, but
    // without a switch they prove nothing about locales.
    bool switched = false;
    for (const char* n : names)
        if (std::setlocale(LC_NUMERIC, n)) {
            switched = true;
            break;
        }
    EXPECT_EQ(num::parse_real("1.5"), 1.5);
    EXPECT_FALSE(num::parse_real("1,5").has_value());
    // The locale belongs to the whole process, so it is put back before the skip, which returns
    // from the test.
    std::setlocale(LC_NUMERIC, "C");
    if (!switched) GTEST_SKIP() << "no decimal-comma locale installed";
}

TEST(ParseIntText, WholeDecimalTextsOnlyAndSaturating) {
    EXPECT_EQ(num::parse_int_text(" 5 "), 5);
    EXPECT_EQ(num::parse_int_text("+12"), 12);
    EXPECT_EQ(num::parse_int_text("-3"), -3);
    // Twenty nines exceed the 64-bit range, so the result is clamped to the nearest end instead of
    // being refused.
    EXPECT_EQ(num::parse_int_text("99999999999999999999"), kMax);
    EXPECT_EQ(num::parse_int_text("-99999999999999999999"), kMin);
    EXPECT_EQ(num::parse_int_text("-9223372036854775808"), kMin);
    EXPECT_EQ(num::parse_int_text("9223372036854775807"), kMax);
    for (const char* t : {"5.0", "1e3", "abc", "", " ", "+", "+-5", "1_0", "0x5", "5 5"})
        EXPECT_FALSE(num::parse_int_text(t).has_value()) << t;
}

TEST(ToWhole, CutsTowardZeroAndSaturates) {
    EXPECT_EQ(num::to_whole(Json(2.9)), 2);
    EXPECT_EQ(num::to_whole(Json(-1.5)), -1);
    EXPECT_EQ(num::to_whole(Json("2.0")), 2);
    EXPECT_EQ(num::to_whole(Json(" 2.9 ")), 2);
    EXPECT_EQ(num::to_whole(Json(true)), 1);
    // 9007199254740993 is 2^53 + 1, which a double cannot hold; a detour through double would
    // change the last digit.
    EXPECT_EQ(num::to_whole(Json(9007199254740993LL)), 9007199254740993LL);
    EXPECT_EQ(num::to_whole(Json(18446744073709551615ull)), kMax);
    EXPECT_EQ(num::to_whole(Json("1e30")), kMax);
    EXPECT_EQ(num::to_whole(Json(-1e300)), kMin);
    EXPECT_EQ(num::_int("1e30"), kMax);
    EXPECT_EQ(num::_int("2.9"), 2);
    // Infinity is refused although the finite 1e30 saturates: a huge number still has a nearest
    // end, while inf and nan count as unreadable.
    EXPECT_THROW(num::to_whole(Json("inf")), std::invalid_argument);
    EXPECT_THROW(num::to_whole(Json(std::nan(""))), std::invalid_argument);
    EXPECT_THROW(num::_int("nan"), std::invalid_argument);
    EXPECT_THROW(num::to_whole(Json(nullptr)), std::invalid_argument);
    EXPECT_THROW(num::to_whole(Json::array()), std::invalid_argument);
}

TEST(ToReal, ConversionFailuresNameTheValue) {
    EXPECT_EQ(num::to_real(Json(7)), 7.0);
    EXPECT_EQ(num::to_real(Json(false)), 0.0);
    try {
        num::_float("0.5x");
        // Reached when nothing was thrown; without it the test would pass silently.
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("'0.5x'"), std::string::npos) << e.what();
    }
    EXPECT_THROW(num::to_real(Json::object()), std::invalid_argument);
}

TEST(Fnum, DefaultForEverythingUnreadable) {
    const Json d = Json::parse(R"({"null": null, "empty": "", "blanks": "   ", "list": [1], "map": {},
        "comma": "0,5", "word": "abc", "padded": " 12.5 ", "exp": "1e3", "num": 4, "zero": "0", "yes": true})");
    // -7.25 appears nowhere in the map, so getting it back shows that the default was used and no
    // value was read.
    for (const char* key : {"missing", "null", "empty", "blanks", "list", "map", "comma", "word"})
        EXPECT_EQ(num::fnum(d, key, -7.25), -7.25) << key;
    EXPECT_EQ(num::fnum(d, "padded"), 12.5);
    EXPECT_EQ(num::fnum(d, "exp"), 1000.0);
    EXPECT_EQ(num::fnum(d, "num", 9.0), 4.0);
    EXPECT_EQ(num::fnum(d, "zero", 9.0), 0.0);
    EXPECT_EQ(num::fnum(d, "yes"), 1.0);
    EXPECT_EQ(num::fnum(d, "Corelength", 100), 100.0);
    EXPECT_EQ(num::fnum(d, "missing"), 0.0);
    // A value that is not a map has no keys, so it yields the default instead of throwing.
    EXPECT_EQ(num::fnum(Json("not a map"), "x", 3.0), 3.0);
}

TEST(ParseNumList, TokensAndFailures) {
    using V = std::vector<double>;
    EXPECT_EQ(num::parse_num_list(Json("0.5, 0.8, 0.2")), (V{0.5, 0.8, 0.2}));
    EXPECT_EQ(num::parse_num_list(Json("0.5")), (V{0.5}));
    EXPECT_EQ(num::parse_num_list(Json(0.5)), (V{0.5}));
    EXPECT_EQ(num::parse_num_list(Json("0.5,")), (V{0.5}));
    EXPECT_EQ(num::parse_num_list(Json("0.5,,0.8")), (V{0.5, 0.8}));
    // A decimal comma is taken as a separator here: "0,5" gives 0 and 5, where parse_real refuses
    // the same text.
    EXPECT_EQ(num::parse_num_list(Json("0,5")), (V{0.0, 5.0}));
    EXPECT_TRUE(num::parse_num_list(Json(",  ,")).empty());
    EXPECT_TRUE(num::parse_num_list(Json("")).empty());
    EXPECT_TRUE(num::parse_num_list(Json(nullptr)).empty());
    EXPECT_TRUE(num::parse_num_list(Json::array()).empty());
    EXPECT_EQ(num::parse_num_list(Json::parse(R"([0.5, " 2 ", 3])")), (V{0.5, 2.0, 3.0}));

    // Blanks and semicolons do not separate, so "0.5 0.8" is one token and fails as a number; one
    // bad token refuses the whole list.
    for (const char* bad : {"0.5 0.8", "0.5;0.8", "0.5, x"}) EXPECT_THROW(num::parse_num_list(Json(bad)), std::invalid_argument) << bad;
    // List items are stricter than to_whole and to_real: true is refused here although those
    // readers convert booleans.
    for (const char* bad : {"[null]", "[true]", "[[1]]", "[\"a\"]"})
        EXPECT_THROW(num::parse_num_list(Json::parse(bad)), std::invalid_argument) << bad;
    EXPECT_THROW(num::parse_num_list(Json(true)), std::invalid_argument);
}

TEST(ParseNumList, WholeNumberCast) {
    using V = std::vector<std::int64_t>;
    // The cast works token by token and cuts toward zero, so 2.9 becomes 2 and -1.5 becomes -1.
    EXPECT_EQ(num::parse_num_list(Json("2.0, 2.9, -1.5"), num::_int), (V{2, 2, -1}));
    EXPECT_EQ(num::parse_num_list(Json("1e30"), num::_int), (V{kMax}));
    EXPECT_EQ(num::parse_num_list(Json::parse("[3, 2.5]"), num::_int), (V{3, 2}));
    EXPECT_THROW(num::parse_num_list(Json("2, inf"), num::_int), std::invalid_argument);
}
