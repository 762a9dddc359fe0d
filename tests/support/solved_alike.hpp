#pragma once
// Results of two solves of the same model whose Newton iterations started from different
// fields (a study's step against the same step solved on its own): equal to the solver's
// precision, not in every bit. Reals agree within `rel` of the largest magnitude among the
// reals of their array (a lone real: of itself), everything else exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "fem/text/number_text.hpp"

namespace test_support {

// The engine's models stop at a precision of 1e-8; their results agree to about that.
constexpr double kSolvedAlike = 1e-7;

// The largest magnitude among the numbers of a list: the scale a value of it is compared on.
inline double peak_of(const nlohmann::ordered_json& list) {
    double peak = 0;
    for (const auto& v : list)
        if (v.is_number()) peak = std::max(peak, std::fabs(v.get<double>()));
    return peak;
}

inline ::testing::AssertionResult solved_alike(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b,
                                               double rel = kSolvedAlike, const std::string& at = "$", double scale = 0) {
    auto fail = [&](const std::string& why) { return ::testing::AssertionFailure() << at << ": " << why; };
    if (a.is_number_float() || b.is_number_float()) {
        if (!a.is_number() || !b.is_number()) return fail("kinds differ");
        const double x = a.get<double>(), y = b.get<double>();
        const double s = std::max({scale, std::fabs(x), std::fabs(y)});
        if (!(std::fabs(x - y) <= rel * s)) return fail(fem::text::shortest(x) + " against " + fem::text::shortest(y));
        return ::testing::AssertionSuccess();
    }
    if (a.type() != b.type()) return fail(std::string("kinds differ: ") + a.type_name() + " against " + b.type_name());
    if (a.is_object()) {
        if (a.size() != b.size()) return fail("sizes differ");
        for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
            if (ia.key() != ib.key()) return fail("keys differ: " + ia.key() + " against " + ib.key());
            auto r = solved_alike(ia.value(), ib.value(), rel, at + "." + ia.key());
            if (!r) return r;
        }
        return ::testing::AssertionSuccess();
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return fail("sizes differ");
        const double peak = std::max(peak_of(a), peak_of(b));
        for (std::size_t k = 0; k < a.size(); ++k) {
            auto r = solved_alike(a[k], b[k], rel, at + "[" + std::to_string(k) + "]", peak);
            if (!r) return r;
        }
        return ::testing::AssertionSuccess();
    }
    if (a != b) return fail("values differ");
    return ::testing::AssertionSuccess();
}

}  // namespace test_support
