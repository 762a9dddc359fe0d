/*
 * Checks how values are written as text for messages. format_real gives the shortest digits that
 * read back as the same double, quote_text wraps and escapes a string, and plain_form and
 * quoted_form apply such rules to whole JSON values. The last two differ for a bare string and
 * agree on a list, whose string items are quoted either way.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "core/infra/text_form.hpp"

using infra::format_real;

TEST(FormatReal, ShortestDigitsFixedOrExponentByMagnitude) {
    struct Case {
        double x;
        const char* text;
    };
    // Fixed notation holds from 0.0001 up to just below 1e16 and always shows a decimal part;
    // outside that range an exponent of at least two digits is used, so 123e-7 becomes 1.23e-05.
    const Case cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {7650.0, "7650.0"},
        {2.5, "2.5"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {0.0001, "0.0001"},
        {0.00025, "0.00025"},
        {1e-05, "1e-05"},
        {123e-7, "1.23e-05"},
        {-1.5e-7, "-1.5e-07"},
        {1e15, "1000000000000000.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {123456789.125, "123456789.125"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {1e22, "1e+22"},
        {1e100, "1e+100"},
        {1e-100, "1e-100"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_real(c.x), c.text) << c.text;
}

TEST(FormatReal, NonFiniteWordsForTheConsole) {
    EXPECT_EQ(format_real(std::numeric_limits<double>::quiet_NaN()), "nan");
    EXPECT_EQ(format_real(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(format_real(-std::numeric_limits<double>::infinity()), "-inf");
}

TEST(FormatReal, EveryTextReadsBackAsTheSameDouble) {
    const double xs[] = {1.0 / 3.0, 2.0 / 3.0 * 1e-5, 6.02214076e23, 299792458.0, -4.9406564584124654e-324, 0.0001 - 1e-20};
    for (double x : xs) {
        const std::string t = format_real(x);
        double back = 0.0;
        auto res = std::from_chars(t.data(), t.data() + t.size(), back);
        // Parsing must stop at the very end; otherwise a trailing character could go unnoticed.
        EXPECT_EQ(res.ptr, t.data() + t.size()) << t;
        EXPECT_EQ(back, x) << t;
    }
}

TEST(QuoteText, SingleQuotesUnlessOnlySingleQuotesInside) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Double quotes are chosen when the text holds a single quote and no double quote; with both
    // inside, single quotes stay and the inner one is escaped. Control, invisible and
    // direction-changing characters and invalid bytes become escapes, while printable non-ASCII
    // text is kept.
    const Case cases[] = {
        {"0.5, x", "'0.5, x'"},
        {"", "''"},
        {"it's", "\"it's\""},
        {"a\"b", "'a\"b'"},
        {"a'b\"c", "'a\\'b\"c'"},
        {"x\\y", "'x\\\\y'"},
        {"l1\nl2\r\t", "'l1\\nl2\\r\\t'"},
        {"\x01\x7f", "'\\x01\\x7f'"},
        {"\xc2\x85|\xc2\xa0", "'\\x85|\\xa0'"},
        {"\xc3\xa9 \xf0\x9f\x98\x80", "'\xc3\xa9 \xf0\x9f\x98\x80'"},
        {"bad\xff", "'bad\\xff'"},
        {"a\u202eb\u2066c\u2069\u061c\u2064\u200b", "'a\\u202eb\\u2066c\\u2069\\u061c\\u2064\\u200b'"},
        {"\U000e0041\U0001f600", "'\\U000e0041\U0001f600'"},
    };
    for (const auto& c : cases) EXPECT_EQ(infra::quote_text(c.in), c.out) << c.in;
}

TEST(TextForms, PlainAndQuotedFormsOfEachKind) {
    // One list with each kind of value, since nested items follow the same rules: 2 and 2.0 stay
    // distinct, and null and booleans are written as words.
    const Json list = Json::parse(R"(["0.5", "x", 2, 2.0, null, true, false, [], {"k": "v"}])");
    EXPECT_EQ(infra::quoted_form(list), "['0.5', 'x', 2, 2.0, None, True, False, [], {'k': 'v'}]");
    EXPECT_EQ(infra::plain_form(list), infra::quoted_form(list));

    EXPECT_EQ(infra::plain_form(Json("a 'b'")), "a 'b'");
    EXPECT_EQ(infra::quoted_form(Json("a 'b'")), "\"a 'b'\"");
    EXPECT_EQ(infra::plain_form(Json(nullptr)), "None");
    EXPECT_EQ(infra::plain_form(Json(true)), "True");
    EXPECT_EQ(infra::plain_form(Json(false)), "False");
    EXPECT_EQ(infra::plain_form(Json(-12)), "-12");
    // The largest unsigned 64-bit value must keep all its digits, which a signed or floating
    // conversion would lose.
    EXPECT_EQ(infra::plain_form(Json(18446744073709551615ull)), "18446744073709551615");
    EXPECT_EQ(infra::plain_form(Json(1e16)), "1e+16");
    EXPECT_EQ(infra::plain_form(Json(std::nan(""))), "nan");
    EXPECT_EQ(infra::quoted_form(Json::object()), "{}");
}
