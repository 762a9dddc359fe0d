/*
 * Provides a stator phase resistance in two independent ways: by reading a value stored with the
 * design, or by estimating it from the winding table, wire section and conductor temperature. The
 * reader returns nothing when the stored entry is unusable, which leaves the choice of a
 * substitute to its caller. The estimate adds up coil resistances per phase and then accounts for
 * parallel paths.
 */
#include "core/analytic/im/stator_resistance.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/analytic/im/inputs.hpp"
#include "core/infra/num.hpp"

namespace analytic::mec_im {

namespace {

// A finite plain decimal (sign, digits, point, exponent), nothing else.
std::optional<double> plain_decimal(const std::string& s) {
    if (s.empty()) return std::nullopt;
    // This filter runs before parsing so that words such as "nan" or "inf", and text with units,
    // are refused.
    for (const char c : s)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E'))
            return std::nullopt;
    const std::optional<double> v = num::parse_real(s);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

std::string lower(std::string s) {
    // The cast to unsigned char is required because tolower is undefined for negative character
    // values.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A slot cell holding a value: absent, null and "" hold none.
const Json* slot_cell(const Json& row, const char* key) {
    const Json* v = member(row, key);
    if (!v || v->is_null() || (v->is_string() && v->get_ref<const std::string&>().empty())) return nullptr;
    return v;
}

}  // namespace

// Accepts a number, a plain decimal text, or comma-separated "label: value" pairs. For pairs, the
// first label containing "main" wins, otherwise the values are averaged: "U: 1.0, V: 1.2" gives
// 1.1, while "Main: 2.0, Aux: 4.0" gives 2.0.
std::optional<double> _read_user_resistance(const Json& all_data) {
    const Json* stored = member(all_data, "phase_resistance");
    if (!stored || stored->is_null()) return std::nullopt;
    if (stored->is_number()) {
        const double v = stored->get<double>();
        // A numeric zero counts as not given.
        if (v == 0.0 || !std::isfinite(v)) return std::nullopt;
        return v;
    }
    const std::string s = stripped(text_of(*stored));
    if (s.empty()) return std::nullopt;
    if (const auto v = plain_decimal(s)) return v;
    std::vector<double> vals, mains;
    std::size_t start = 0;
    while (start <= s.size()) {
        // Without a further comma the piece runs to the end of the text, and start then moves past
        // the size, which ends the loop.
        const std::size_t comma = std::min(s.find(',', start), s.size());
        const std::string piece = stripped(std::string_view(s).substr(start, comma - start));
        start = comma + 1;
        const std::size_t colon = piece.find(':');
        if (colon == std::string::npos) continue;
        const std::string label = lower(stripped(std::string_view(piece).substr(0, colon)));
        const std::optional<double> v = plain_decimal(stripped(std::string_view(piece).substr(colon + 1)));
        // One labelled value that cannot be read rejects the whole entry, whereas a piece without
        // a colon is just skipped.
        if (!v) return std::nullopt;
        vals.push_back(*v);
        if (label.find("main") != std::string::npos) mains.push_back(*v);
    }
    if (!mains.empty()) return mains.front();
    if (vals.empty()) return std::nullopt;
    double sum = 0.0;
    for (const double v : vals) sum += v;
    return sum / static_cast<double>(vals.size());
}

double _estimate_stator_resistance(const Json& all_data, double T) {
    const Json* w = member(all_data, "Winding");
    const std::shared_ptr<const Json> mat = _find_mat(w ? *w : Json("Copper"), "winding");
    double rho_20 = COPPER_RHO_20, alpha = alpha_Cu;
    if (mat && !mat->empty()) {
        // The factor of a million turns MS/m into S/m, so 58 gives 1/58e6 = 1.72e-8 Ω·m.
        rho_20 = 1.0 / (record_number(*mat, "conductivity", 58.0) * 1000000.0);
        alpha = record_number(*mat, "temp_coeff_resistance", alpha_Cu);
    }
    // Linear rise from 20 °C: with a coefficient of 0.00393, 120 °C multiplies the resistivity by
    // 1.393.
    const double rho = rho_20 * (1.0 + alpha * (T - 20.0));
    const double core_length = _fget(all_data, "Corelength", 100.0) / 1000.0;
    const double de_oh = _fget(all_data, "de_overhang", 10.0) / 1000.0;
    const double nde_oh = _fget(all_data, "nde_overhang", 10.0) / 1000.0;
    // The lower bounds here and on poles and slots keep the later divisions and remainders away
    // from zero.
    const std::int64_t par_paths = std::max<std::int64_t>(1, _iget(all_data, "parallel_paths", 1));
    const double bore = _fget(all_data, "StatorID", 100.0) / 1000.0;
    const std::int64_t num_poles = std::max<std::int64_t>(2, _iget(all_data, "NumPoles", 4));
    const std::int64_t num_slots = std::max<std::int64_t>(1, _iget(all_data, "NumSlots", 36));
    const double wire_area_total = num::total_wire_area_m2(all_data, "wire_size", "num_wires");

    const Json* table = member(all_data, "WindingTable");
    if (!table || !table->is_array() || table->empty()) return 1.0;
    const auto wrap = [num_slots](std::int64_t k) {
        // The C++ remainder keeps the dividend's sign, so negative slot numbers are shifted back
        // into range: -1 of 36 becomes 35.
        const std::int64_t r = k % num_slots;
        return r < 0 ? r + num_slots : r;
    };
    const auto arc_length = [&](const Json& row) {
        const Json* in = slot_cell(row, "in slot");
        const Json* out = slot_cell(row, "Out slot");
        // A coil with either slot missing is assumed to span one full pole pitch.
        if (!in || !out) return std::numbers::pi * bore / static_cast<double>(num_poles);
        // The span is taken the shorter way round the bore. With 36 slots, a coil from 34 to 7
        // wraps -27 to 9 slots, a quarter of the circumference, and a span of 27 counts as 9 too.
        const std::int64_t d = wrap(wrap(num::whole_number(*out)) - wrap(num::whole_number(*in)));
        return std::numbers::pi * bore * static_cast<double>(std::min(d, num_slots - d)) /
               static_cast<double>(num_slots);
    };
    std::vector<std::pair<std::string, double>> phase_totals;
    for (const Json& row : *table) {
        const Json* p = member(row, "Phase");
        const std::string ph = p ? text_of(*p) : std::string();
        const Json* t = member(row, "Turns");
        // The sign of the turns is dropped because resistance depends only on their number.
        const double turns = static_cast<double>(t ? std::llabs(num::whole_number(*t)) : 0);
        // A turn has two sides, each with the core length, both overhangs and one end arc.
        const double turn_length = 2.0 * (core_length + de_oh + nde_oh + arc_length(row));
        if (wire_area_total == 0.0) throw std::domain_error("division by zero (copper section is 0)");
        const double coil_R = rho * turns * turn_length / wire_area_total;
        auto it = std::find_if(phase_totals.begin(), phase_totals.end(), [&](const auto& e) { return e.first == ph; });
        // New phases are appended, so the totals stay in table order and front() below is the
        // phase of the first row.
        if (it == phase_totals.end()) it = phase_totals.insert(phase_totals.end(), {ph, 0.0});
        it->second += coil_R;
    }
    const double pp = static_cast<double>(par_paths);
    // Each path holds 1/pp of the coils and pp paths share the current, so 8 Ω in series becomes 2
    // Ω with two paths.
    return phase_totals.front().second / (pp * pp);
}

}  // namespace analytic::mec_im
