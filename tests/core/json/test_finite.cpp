// Where a record holds a number that is not finite: the first one, depth first in member
// order, by its path.
#include <gtest/gtest.h>

#include <limits>

#include "core/infra/json/finite.hpp"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(FirstNonFinite, NamesThePathOfTheFirstInMemberOrder) {
    const struct {
        Json value;
        std::optional<std::string> where;
    } cases[] = {
        {Json{{"a", 1}, {"b", Json::array({1.5, -1.7e308, "inf", nullptr, true})}}, std::nullopt},
        {Json{{"b", Json::array({1, Json{{"c", Json::array({2.0, kInf})}}})}, {"a", kNaN}}, "b[1].c[1] is Infinity"},
        {Json{{"z", -kInf}, {"a", kNaN}}, "z is -Infinity"},
        {Json::array({Json::array(), Json::array({0.0, kNaN})}), "[1][1] is NaN"},
        {Json(kNaN), "NaN"},
    };
    for (const auto& c : cases) EXPECT_EQ(infra::first_non_finite(c.value), c.where) << c.value.dump();
}

}  // namespace
