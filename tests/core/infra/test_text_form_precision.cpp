/*
 * Checks the fixed, scientific and general number formatters against two kinds of reference. One
 * is the C library's own output, produced under a temporary C locale and compared over a grid of
 * values and precisions. The other is a set of literal texts that pin down rounding, signs and odd
 * precisions without relying on the library. Non-finite values get their own test because one of
 * them departs from printf. The last test switches the thread to a decimal-comma locale and
 * expects the formatters to keep writing a point.
 */
#include <gtest/gtest.h>

#include <locale.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "core/infra/text_form.hpp"

namespace {

// The C library's text for `spec` ("%.*f", "%.*e", "%.*g") in the C locale, whatever this
// thread's locale is.
std::string c_printf(const char* spec, int precision, double x) {
    // uselocale changes only the calling thread. The previous locale must be back in place before
    // c_locale is freed, or the thread would go on using a freed object.
    locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
    locale_t before = uselocale(c_locale);
    // The longest text asked for here is DBL_MAX in fixed form with 25 places: 309 digits, a point
    // and 25 more, 335 characters in all.
    char buf[2048];
    std::snprintf(buf, sizeof buf, spec, precision, x);
    uselocale(before);
    freelocale(c_locale);
    return buf;
}

// Some entries carry into a new digit: 9.9999 to 3 places becomes 10.000, and 999999.5 to 6
// significant digits ties up to 1000000, which moves the general form to 1e+06.
const double kValues[] = {
    0.0, -0.0, 1e-300, -1e-300, 1e300, -1e300, 5e-324, DBL_MIN, DBL_MAX, 1.0, -1.0,
    // Exact binary halves at several digits, and decimal-looking values just below a half.
    0.5, 1.5, 2.5, -2.5, 3.5, 0.125, 0.375, -0.625, 1234.5, 2.675, 1.005, 0.285, 99.5, 9.9999,
    0.05, 0.0001, -0.0001, 1e-5, 0.1 + 0.2, 1.0 / 3.0, 0.4548, 0.033912, 123456.789, 1e15,
    1e16, 123456789012345678.0, 6.02214076e23, 100000.0, 1e6, 999999.5, 0.00009999995,
};
const int kPrecisions[] = {0, 1, 2, 3, 4, 6, 10, 17, 25};

}  // namespace

TEST(FormatWithPrecision, EqualsTheCLibraryInTheCLocale) {
    for (double x : kValues) {
        for (int p : kPrecisions) {
            EXPECT_EQ(infra::format_fixed(x, p), c_printf("%.*f", p, x)) << x << " fixed " << p;
            EXPECT_EQ(infra::format_sci(x, p), c_printf("%.*e", p, x)) << x << " sci " << p;
            EXPECT_EQ(infra::format_general(x, p), c_printf("%.*g", p, x)) << x << " general " << p;
        }
    }
}

TEST(FormatWithPrecision, KnownTextsAndTheirRoundingOfTies) {
    struct Case {
        std::string got;
        const char* want;
    };
    // Precisions out of the usual range are covered too. A fixed precision of -3 acts as 0, so 1.5
    // gives "2", and a general precision of 0 acts as 1, so 1234.5 keeps one digit and becomes
    // "1e+03".
    const Case cases[] = {
        {infra::format_fixed(0.4548, 4), "0.4548"},
        {infra::format_fixed(-0.0, 4), "-0.0000"},
        {infra::format_fixed(-0.00001, 2), "-0.00"},
        {infra::format_fixed(0.125, 2), "0.12"},  // exact tie: to even
        {infra::format_fixed(0.375, 2), "0.38"},
        {infra::format_fixed(2.5, 0), "2"},
        {infra::format_fixed(2.675, 2), "2.67"},  // stored just below the half
        {infra::format_fixed(1e300, 0).substr(0, 4), "1000"},
        {infra::format_fixed(1.5, -3), "2"},
        {infra::format_sci(123.456, 4), "1.2346e+02"},
        {infra::format_sci(-0.0, 2), "-0.00e+00"},
        {infra::format_sci(1e-300, 1), "1.0e-300"},
        {infra::format_general(0.5, 3), "0.5"},
        {infra::format_general(100000.0, 6), "100000"},
        {infra::format_general(1e6, 6), "1e+06"},
        {infra::format_general(0.0001, 6), "0.0001"},
        {infra::format_general(0.00001, 6), "1e-05"},
        {infra::format_general(-0.0, 6), "-0"},
        {infra::format_general(2.5, 1), "2"},
        {infra::format_general(1234.5, 0), "1e+03"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(FormatWithPrecision, NonFiniteWords) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (int p : {0, 4}) {
        for (auto* f : {&infra::format_fixed, &infra::format_sci, &infra::format_general}) {
            EXPECT_EQ(f(nan, p), "nan");
            EXPECT_EQ(f(-nan, p), "nan");  // the C library would write "-nan"
            EXPECT_EQ(f(inf, p), "inf");
            EXPECT_EQ(f(-inf, p), "-inf");
        }
    }
    // The words agree with the C library for a positive NaN and for both infinities' spelling, so
    // only the sign of a NaN is treated differently.
    EXPECT_EQ(infra::format_fixed(nan, 3), c_printf("%.*f", 3, nan));
    EXPECT_EQ(infra::format_general(-inf, 3), c_printf("%.*g", 3, -inf));
}

TEST(FormatWithPrecision, DecimalPointUnderADecimalCommaLocale) {
    locale_t comma = newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
    if (comma == nullptr) GTEST_SKIP() << "de_DE.UTF-8 is not generated (scripts/install-deps.sh does it)";
    locale_t before = uselocale(comma);
    // The plain snprintf result is a control: if it showed a point, the comma locale would not be
    // in force and the checks below would prove nothing.
    char library[64];
    std::snprintf(library, sizeof library, "%.4f", 0.4548);
    const std::string fixed = infra::format_fixed(0.4548, 4);
    const std::string sci = infra::format_sci(0.4548, 2);
    const std::string general = infra::format_general(0.4548, 3);
    // All texts are made before this line, so the assertions and their messages run under the
    // thread's former locale.
    uselocale(before);
    freelocale(comma);
    EXPECT_STREQ(library, "0,4548");  // the fault these formatters avoid
    EXPECT_EQ(fixed, "0.4548");
    EXPECT_EQ(sci, "4.55e-01");
    EXPECT_EQ(general, "0.455");
}
