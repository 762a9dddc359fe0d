/*
 * Checks that read_decimal accepts a text only when all of it, apart from surrounding spaces, is
 * one finite decimal number.
 */
#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "app/cad/verify_fields.hpp"

TEST(VerifyFields, StrictNumbersOnly) {
    // 1e999 is well formed but too large for a double, so it yields no value instead of infinity.
    const std::vector<std::pair<const char*, std::optional<double>>> cases = {
        {"-90", -90.0}, {"400", 400.0}, {"1e2", 100.0}, {" 30 ", 30.0}, {".5", 0.5}, {"+7.", 7.0},
        {"30\u00b0", std::nullopt}, {"45,5", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt},
        {"nan", std::nullopt}, {"inf", std::nullopt}, {"0x10", std::nullopt}, {"1e999", std::nullopt},
        {"1 2", std::nullopt}, {"-", std::nullopt}};
    for (const auto& [text, want] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(cad::read_decimal(text), want);
    }
}
