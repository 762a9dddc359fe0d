// The strict readers of geometry field texts.
#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>

#include "core/builders/field_numbers.hpp"

namespace {

// Whitespace around the number is dropped, and the rest must be a decimal in full or the reader
// returns nullopt. Out-of-range values are refused too: 1e999 does not become infinity, nor 1e-999
// zero.
TEST(FieldNumbers, RealsAreFiniteDecimalsOnly) {
    const std::vector<std::pair<std::string, std::optional<double>>> cases = {
        {"24", 24.0},      {" 12.5 ", 12.5},  {"+3", 3.0},    {"-0.5", -0.5},   {".5", 0.5},
        {"5.", 5.0},       {"1e-05", 1e-05},  {"2E+3", 2000}, {"\t7\n", 7.0},   {"", std::nullopt},
        {"  ", std::nullopt}, {"2,5", std::nullopt}, {"inf", std::nullopt}, {"-inf", std::nullopt},
        {"nan", std::nullopt}, {"1e999", std::nullopt}, {"-1e999", std::nullopt}, {"1e-999", std::nullopt},
        {"1_000", std::nullopt}, {"0x10", std::nullopt}, {"12 mm", std::nullopt}, {"1e", std::nullopt},
        {"+", std::nullopt}, {".", std::nullopt}, {"--1", std::nullopt}, {"1 2", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(builders::read_real_text(text), expected) << text;
}

TEST(FieldNumbers, WholeNumbersAreDigitsWithASign) {
    // 8.0 and 1e3 are whole in value but refused for their form; the twenty nines are refused
    // because they exceed long long.
    const std::vector<std::pair<std::string, std::optional<long long>>> cases = {
        {"8", 8}, {" -3 ", -3}, {"+2", 2}, {"8.0", std::nullopt}, {"", std::nullopt}, {"-", std::nullopt},
        {"1e3", std::nullopt}, {"99999999999999999999", std::nullopt}, {"2 ", 2},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(builders::read_whole_text(text), expected) << text;
}

TEST(FieldNumbers, ADecimalCommaLocaleChangesNothing) {
    bool switched = false;
    // setlocale returns null for a locale that is not installed, so the first one present stays in
    // force for the reads below.
    for (const char* n : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE"})
        if (std::setlocale(LC_NUMERIC, n)) {
            switched = true;
            break;
        }
    EXPECT_EQ(builders::read_real_text("2.5"), 2.5);
    EXPECT_EQ(builders::read_real_text("2,5"), std::nullopt);
    // The locale belongs to the whole process, so it goes back to "C" before the skip, which
    // returns from the test.
    std::setlocale(LC_NUMERIC, "C");
    if (!switched) GTEST_SKIP() << "no decimal-comma locale installed";
}

}  // namespace
