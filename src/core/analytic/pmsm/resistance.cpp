/*
 * Reads the phase resistance as the mean of a labelled list and corrects it for the winding
 * temperature. The coefficient comes from the library record of the winding material, else from a
 * small table searched by name; with neither, the resistance stays uncorrected.
 */
#include "core/analytic/pmsm/resistance.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/analytic/pmsm/inputs.hpp"
#include "core/infra/num.hpp"

namespace analytic::mec {

namespace {

// The pieces are views into s and must not outlive its text. Empty pieces are kept, so n
// separators give n + 1 pieces.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    // The index runs one past the end so that the last piece is pushed; the size test must come
    // before s[i].
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == sep) {
            out.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

struct Coefficient {
    const char* key;
    double alpha, t_ref;
};

// Both spellings need a row, as neither contains the other.
constexpr Coefficient kTable[] = {{"copper", 0.00393, 20.0}, {"aluminium", 0.00403, 20.0}, {"aluminum", 0.00403, 20.0}};

std::string ascii_lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

double _get_resistance(const Json& all_data) {
    constexpr double kDefault = 0.1;
    const Json* v = member(all_data, "phase_resistance");
    if (!v || !v->is_string() || v->get_ref<const std::string&>().empty()) return kDefault;
    double sum = 0.0;
    int count = 0;
    for (std::string_view piece : split(v->get_ref<const std::string&>(), ',')) {
        const auto parts = split(piece, ':');
        // Pieces without exactly one colon are skipped: "A: 0.1, B: 0.12, note" averages two
        // values to 0.11.
        if (parts.size() != 2) continue;
        const std::optional<double> r = num::parse_real(stripped(parts[1]));
        // One unreadable value voids the whole text.
        if (!r) return kDefault;
        sum += *r;
        ++count;
    }
    // Negative or infinite values reach the mean; check_resistance refuses such a result before
    // the on-load studies.
    return count > 0 ? sum / count : kDefault;
}

double _get_resistance_at_temp(const Json& all_data) {
    const double R20 = _get_resistance(all_data);
    const Json* stored = member(all_data, "Winding");
    const std::string mat = stored ? text_of(*stored) : std::string("Copper");
    const double T = _fget(all_data, "Motor_Temperature", 20.0);

    const Json lib = _load_lib();
    const Json* windings = member(lib, "winding");
    if (windings && windings->is_array()) {
        for (const Json& rec : *windings) {
            if (!name_matches(rec, mat)) continue;
            const double t_ref = record_real(rec, "temp_coeff_ref_temp", 20.0);
            // A record without a coefficient is passed over, leaving a later one of the same name
            // or the table to supply it.
            if (record_blank(rec, "temp_coeff_resistance")) continue;
            const double alpha = record_real(rec, "temp_coeff_resistance", 0.0);
            return R20 * (1.0 + alpha * (T - t_ref));
        }
    }
    const std::string lower = ascii_lower(mat);
    // The key may stand anywhere in the name. Copper at 120 degrees turns 0.1 ohm into 0.1 * (1 +
    // 0.00393 * 100) = 0.1393 ohm.
    for (const Coefficient& row : kTable)
        if (lower.find(row.key) != std::string::npos) return R20 * (1.0 + row.alpha * (T - row.t_ref));
    return R20;
}

}  // namespace analytic::mec
