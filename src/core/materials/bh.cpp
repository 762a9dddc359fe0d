/*
 * Turns stored or typed B-H rows into points for the solver, and judges and sorts curves for the
 * user. Rows are read by read_row, which takes numbers or number texts; the cleaning functions
 * then drop points the solver supplies itself and pass the rest to nudge. The curve check and the
 * sorting instead pair each point with its place in the given list, so a message can name it. A
 * magnet curve goes through shift_magnet_bh before _clean_bh_data_magnet, because that cleaning
 * looks for H == 0 on the shifted scale.
 */
#include "core/materials/bh.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "core/infra/decimal.hpp"
#include "core/infra/text_form.hpp"

namespace materials {

namespace {

// Compares with fixed characters, so the answer does not depend on the locale, and a byte above
// 0x7F is no blank even where char is signed.
bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// One row read as a point, or none when the row is to be skipped.
std::optional<BHPoint> read_row(const Json& row) {
    // This has to stand before the array test, which would otherwise skip an object as quietly as
    // a null or a text.
    if (row.is_object())
        throw std::invalid_argument("B-H row " + infra::quoted_excerpt(row) + " is not a list of two values");
    if (!row.is_array() || row.size() < 2) return std::nullopt;
    auto b = number_of(row[0]);
    auto h = number_of(row[1]);
    if (!b || !h) return std::nullopt;
    return BHPoint{*b, *h};
}

std::vector<BHPoint> readable(const Json& bh_data) {
    std::vector<BHPoint> out;
    if (!bh_data.is_array()) return out;
    for (const Json& row : bh_data)
        if (auto p = read_row(row)) out.push_back(*p);
    return out;
}

// A readable row with the number the user knows it by (its place in the given list).
struct Numbered {
    BHPoint p;
    std::size_t number = 0;
};

std::vector<Numbered> numbered(const Json& bh_data) {
    std::vector<Numbered> out;
    if (!bh_data.is_array()) return out;
    // Skipped rows still use up a number: in [null, [0.5, 100]] the only point is number 2.
    for (std::size_t i = 0; i < bh_data.size(); ++i)
        if (auto p = read_row(bh_data[i])) out.push_back({*p, i + 1});
    return out;
}

// Stable, so points of equal B keep the order they were given in.
std::vector<Numbered> by_b(std::vector<Numbered> pts, bool falling) {
    // Both directions compare strictly; a >= or <= here would break the ordering std::stable_sort
    // requires.
    std::stable_sort(pts.begin(), pts.end(),
                     [falling](const Numbered& a, const Numbered& b) { return falling ? a.p.b > b.p.b : a.p.b < b.p.b; });
    return pts;
}

std::string num(double v) {
    std::string s = infra::format_real(v);
    // Shortens a text such as "200.0" to "200" for the messages.
    if (s.size() > 2 && s.ends_with(".0")) s.resize(s.size() - 2);
    return s;
}

std::string point(std::size_t n) { return "Point " + std::to_string(n) + ": "; }

std::string at(const BHPoint& p) { return num(p.h) + " A/m at " + num(p.b) + " T"; }

// A value equal to the one before it (as output, or as it stood in the input) moves to
// the previous output value + epsilon, so the solver never sees a repeated value.
std::vector<BHPoint> nudge(const std::vector<BHPoint>& pts, double epsilon) {
    std::vector<BHPoint> out;
    if (pts.empty()) return out;
    out.reserve(pts.size());
    out.push_back(pts.front());
    for (std::size_t i = 1; i < pts.size(); ++i) {
        const BHPoint& prev_out = out.back();
        const BHPoint& prev_in = pts[i - 1];
        BHPoint p = pts[i];
        // Both comparisons are needed. With B = 1, 1, 1 and epsilon 0.0001 the second point
        // becomes 1.0001; the third no longer equals that output, but it equals the input before
        // it, so it becomes 1.0002 instead of falling back to 1. B and H are moved independently
        // of each other.
        if (p.b == prev_out.b || p.b == prev_in.b) p.b = prev_out.b + epsilon;
        if (p.h == prev_out.h || p.h == prev_in.h) p.h = prev_out.h + epsilon;
        out.push_back(p);
    }
    return out;
}

}  // namespace

std::optional<double> parse_number_text(std::string_view text) {
    std::size_t a = 0, e = text.size();
    while (a < e && space(text[a])) ++a;
    while (e > a && space(text[e - 1])) --e;
    std::string_view t = text.substr(a, e - a);
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t int_digits = 0, frac_digits = 0;
    while (i < t.size() && digit(t[i])) ++i, ++int_digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && digit(t[i])) ++i, ++frac_digits;
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, while "", "+", "." and
    // "inf" end here.
    if (int_digits + frac_digits == 0) return std::nullopt;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < t.size() && digit(t[i])) ++i, ++exp_digits;
        if (exp_digits == 0) return std::nullopt;
    }
    // Whatever the grammar did not consume refuses the whole text, as in "1,5" or "3 mm".
    if (i != t.size()) return std::nullopt;
    // At least one digit has been counted by now, so the text is not empty and front() is valid.
    std::string_view body = t;
    if (body.front() == '+') body.remove_prefix(1);  // from_chars takes no plus sign
    return infra::detail::decimal_to_double(body);
}

std::optional<double> number_of(const Json& value) {
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) return parse_number_text(value.get_ref<const std::string&>());
    return std::nullopt;
}

std::vector<BHPoint> _clean_bh_data(const Json& bh_data, double epsilon) {
    std::vector<BHPoint> pts = readable(bh_data);
    // Origin points must go before the nudging: a second [0, 0] row would be moved to (epsilon,
    // epsilon) and no longer be recognised. A point with only one zero, such as (0, 50), stays.
    std::erase_if(pts, [](const BHPoint& p) { return p.b == 0.0 && p.h == 0.0; });
    return nudge(pts, epsilon);
}

std::vector<BHPoint> _clean_bh_data_magnet(const Json& bh_data, double epsilon) {
    std::vector<BHPoint> pts = readable(bh_data);
    // The solver anchors a magnet curve at H = 0 itself; after the shift one or two
    // points sit there.
    std::erase_if(pts, [](const BHPoint& p) { return p.h == 0.0; });
    return nudge(pts, epsilon);
}

Json shift_magnet_bh(const Json& bh_data, double hc) {
    Json out = Json::array();
    if (!bh_data.is_array()) return out;
    for (const Json& row : bh_data) {
        // Stricter than the cleaning: a short or non-list row throws here instead of being
        // skipped, and a number written as text is not accepted for H.
        if (!row.is_array() || row.size() < 2)
            throw std::invalid_argument("magnet B-H row " + infra::quoted_excerpt(row) + " is not a list of two values");
        if (!row[1].is_number())
            throw std::invalid_argument("magnet B-H row " + infra::quoted_excerpt(row) + " has an H that is not a number");
        // With hc = 900000 a row [0, -900000] becomes [0, 0], which _clean_bh_data_magnet later
        // drops. Entries after the second are not carried over.
        out.push_back(Json::array({row[0], row[1].get<double>() + hc}));
    }
    return out;
}

Json reverse_bh(const Json& rows) {
    Json out = Json::array();
    if (!rows.is_array()) return out;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) out.push_back(*it);
    return out;
}

std::optional<std::string> bh_curve_problem(const Json& bh_data, std::string_view category) {
    const bool magnet = category == "magnet";
    if (!magnet && category != "steel") return std::nullopt;
    const std::vector<Numbered> given = numbered(bh_data);
    // The sign rules run over the list as given, before sorting, so the first offending row in the
    // user's own order is the one named.
    for (const Numbered& n : given) {
        if (n.p.b < 0) return point(n.number) + "B must not be negative (" + num(n.p.b) + " T).";
        if (!magnet && n.p.h < 0) return point(n.number) + "H must not be negative (" + num(n.p.h) + " A/m).";
        if (magnet && n.p.h > 0)
            return point(n.number) + "H must not be positive on a demagnetisation curve (" + num(n.p.h) + " A/m).";
    }
    const std::vector<Numbered> sorted = by_b(given, magnet);
    // The solver puts a steel's curve through the origin itself; a given origin is that one.
    std::optional<Numbered> before;
    // Number 0 marks the implied origin as no row of the user's; the messages then say "the
    // origin" instead of a point number.
    if (!magnet) before = Numbered{{0.0, 0.0}, 0};
    for (const Numbered& n : sorted) {
        // A given origin does not replace `before`, so origin rows, even repeated ones, never
        // count as duplicates.
        if (!magnet && n.p.b == 0 && n.p.h == 0) continue;
        if (before) {
            const std::string ref = before->number ? ", point " + std::to_string(before->number) : ", the origin";
            // Equal B is tested before H, so it is reported as a duplicate and not as a wrong
            // slope. A steel point (0, 50) is refused here against the implied origin.
            if (n.p.b == before->p.b)
                return point(n.number) + "B = " + num(n.p.b) + " T is given twice (also " +
                       (before->number ? "point " + std::to_string(before->number) : std::string("the origin")) + ").";
            const bool h_follows = magnet ? n.p.h < before->p.h : n.p.h > before->p.h;
            if (!h_follows)
                return point(n.number) + "H must " + (magnet ? "fall" : "increase") + " with B (" + at(n.p) +
                       " is not " + (magnet ? "below " : "above ") + at(before->p) + ref + ").";
        }
        before = n;
    }
    return std::nullopt;
}

Json sorted_bh(const Json& bh_data, std::string_view category) {
    Json out = Json::array();
    // Writes the parsed values, so number texts come back as numbers, and unreadable rows and
    // extra entries are gone.
    for (const Numbered& n : by_b(numbered(bh_data), category == "magnet")) out.push_back(Json::array({n.p.b, n.p.h}));
    return out;
}

}  // namespace materials
