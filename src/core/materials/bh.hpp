#pragma once
// B-H points made ready for the solver, and the number-text reader the material dialogs
// share with them.
//
// A B-H point is [B, H]: B in tesla, H in A/m. The solver supplies the origin of every
// curve itself and cannot fit its spline through repeated values, so the cleaning drops
// unreadable rows and origin points and moves a repeated value by a small step.
// Every function here is pure: the input is never changed.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/infra/json/json.hpp"

namespace materials {

// A decimal number text: optional sign, digits with an optional point, optional
// exponent, blanks around it. No comma, no unit, no words (inf and nan included).
std::optional<double> parse_number_text(std::string_view text);

// A number as it is, or a text read by parse_number_text; none for anything else.
std::optional<double> number_of(const Json& value);

struct BHPoint {
    double b = 0.0;
    double h = 0.0;
    bool operator==(const BHPoint&) const = default;
};

inline constexpr double kBHEpsilon = 0.0001;

// Steel curve: readable rows in order, without the points at the exact origin, each value
// equal to the previous output value or to the previous remaining input value moved to
// the previous output value + epsilon. A null, a number or a text in place of a row, a
// row with fewer than two entries or an entry that is no number: skipped. A row that is
// an object throws std::invalid_argument. A non-list input gives [].
std::vector<BHPoint> _clean_bh_data(const Json& bh_data, double epsilon = kBHEpsilon);

// Magnet curve after shift and reversal: as the steel cleaning, but every point with
// H == 0 is removed, whatever its B.
std::vector<BHPoint> _clean_bh_data_magnet(const Json& bh_data, double epsilon = kBHEpsilon);

// Whether a nonlinear curve is one the solver can use, checked on its readable rows
// (unreadable ones are skipped as the cleaning skips them), numbered as the user gave them:
// - a steel ("steel") magnetisation curve: B >= 0 and H >= 0, and once sorted by B with the
//   origin (given or implied) in front, both B and H strictly increasing;
// - a magnet ("magnet") demagnetisation curve: B >= 0 and H <= 0, and once sorted by B
//   from Br down, both B and H strictly decreasing.
// The message names the first point that breaks them, such as "Point 2: H must increase
// with B (100 A/m at 1.0 T is not above 200 A/m at 0.8 T, point 1)."; none when the curve
// keeps them or the category has no curve rules.
std::optional<std::string> bh_curve_problem(const Json& bh_data, std::string_view category);

// The readable rows in the order bh_curve_problem sorts them: by B rising for a steel,
// falling for a magnet; rows of equal B keep their order.
Json sorted_bh(const Json& bh_data, std::string_view category);

// Every stored row [B, H] becomes [B, H + hc], B taken as stored. A row that is no list
// of at least two entries, or whose H is no number, throws std::invalid_argument.
// A non-list input gives [].
Json shift_magnet_bh(const Json& bh_data, double hc);
// The rows in reverse order.
Json reverse_bh(const Json& rows);

}  // namespace materials
