/*
 * Works out the eddy-current loss in the magnets from the vector potential sampled over a field
 * period, and sums it with the iron losses. The calculation splits the potential history into
 * harmonics, removes the net current of each connected piece and adds up the remaining loss over
 * the elements. Element order ties sampling and calculation together: sample i belongs to element
 * i. Conductivity, density and segment counts come from the material library and the inputs, with
 * built-in defaults if the lookup fails. An unusable history gives a zero record and a warning,
 * while too large a segment count throws.
 */
#include "core/pmsm/losses/magnet_loss.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"
#include "core/inputs/run_inputs.hpp"
#include "core/materials/manager.hpp"
#include "core/modelprep/readers.hpp"
#include "core/pmsm/losses/console.hpp"
#include "core/pmsm/losses/history_matrix.hpp"
#include "core/pmsm/losses/record_values.hpp"
#include "core/pmsm/losses/period_series.hpp"
#include "fem/text/excerpt.hpp"

namespace pmsm {

namespace {

constexpr double kDefaultConductivity = 556000.0;  // S/m
constexpr std::int64_t kDefaultCoercivity = 1007000;
constexpr double kDefaultRelPermeability = 1.0277;
constexpr std::int64_t kDefaultDensity = 7600;
// Length of the per-harmonic maps in the record; the total is summed over the whole spectrum
// before the lists are cut to this length.
constexpr int kHarmonics = 20;

bool blank(const Json& v) {
    if (v.is_null()) return true;
    if (!v.is_string()) return false;
    return v.get_ref<const std::string&>().find_first_not_of(" \t\n\r\f\v") == std::string::npos;
}

std::string too_many_segments(const std::string& what, std::int64_t n) {
    return what + " is " + std::to_string(n) + ": a magnet is cut into at most " +
           std::to_string(inputs::kMostMagnetSegments) + " pieces each way";
}

// A segment count: blank, null or absent is 1; otherwise a whole number, at least 1 and at
// most the pieces a magnet may be cut into.
std::int64_t segment_count(const Json& all_data, const std::string& key) {
    const Json* v = modelprep::find_member(all_data, key);
    if (!v || blank(*v)) return 1;
    std::int64_t n = 1;
    try {
        // A count of 0 or less is raised to 1 without a message, so it does not reach the lower
        // limit that the loss calculation enforces by throwing.
        n = std::max<std::int64_t>(1, modelprep::to_integer(*v));
    } catch (const std::exception& e) {
        throw std::invalid_argument(key + ": " + e.what());
    }
    if (n > inputs::kMostMagnetSegments) throw std::invalid_argument(too_many_segments(key, n));
    return n;
}

// Null, zero, false and empty text take the default; anything else is read as a real.
Json real_or_default(const Json& v, const Json& def) { return truthy(v) ? Json(num::to_real(v)) : def; }

// Expects at least kHarmonics values and does not check, so the caller resizes first; values[0]
// becomes key 1, the fundamental of the field's period.
Json harmonic_map(const std::vector<double>& values) {
    Json out = Json::object();
    for (int h = 1; h <= kHarmonics; ++h) out[std::to_string(h)] = values[static_cast<std::size_t>(h - 1)];
    return out;
}

}  // namespace

Json _get_magnet_coreloss_coeffs(const Json& all_data) {
    const Json* found = modelprep::find_member(all_data, "Magnet");
    const Json name = found ? *found : Json("");
    // Both counts are read outside the try block below, so a bad one reaches the caller as an
    // error instead of ending in the fallback record.
    const std::int64_t n_ax = segment_count(all_data, "Magnet_Axial_Segments");
    const std::int64_t n_rad = segment_count(all_data, "Magnet_Radial_Segments");
    const std::string segs = "axial_seg=" + std::to_string(n_ax) + ", radial_seg=" + std::to_string(n_rad);
    try {
        const Json lib = materials::_load_lib();
        const std::string wanted = stripped_text(name, "the magnet name");
        for (const Json& entry : library_list(lib, "magnet")) {
            if (stripped_text(entry_value(entry, "name", ""), "a library magnet name") != wanted) continue;
            // Conductivities are kept in MS/m; a stored 0 is a real value (ferrites).
            const Json sigma = entry_value(entry, "conductivity");
            // Null, false and empty text mean not given. A plain truth test as in real_or_default
            // would also replace 0, and a non-conducting magnet would then be charged a loss.
            const bool sigma_unset = sigma.is_null() || (sigma.is_boolean() && !sigma.get<bool>()) ||
                                     (sigma.is_string() && sigma.get_ref<const std::string&>().empty());
            Json rec = Json::object();
            // From MS/m to S/m: 0.625 in the library becomes 625000.
            rec["conductivity"] = sigma_unset ? kDefaultConductivity : num::to_real(sigma) * 1e6;
            rec["coercivity"] = real_or_default(entry_value(entry, "coercivity"), kDefaultCoercivity);
            rec["rel_permeability"] =
                real_or_default(entry_value(entry, "relative_permeability"), kDefaultRelPermeability);
            rec["density"] = real_or_default(entry_value(entry, "density"), kDefaultDensity);
            rec["axial_segments"] = n_ax;
            rec["radial_segments"] = n_rad;
            rec["name"] = name;
            engine_print("[MagnetLoss] Properties for '" + infra::plain_form(name) +
                         "': σ=" + infra::format_sci(rec["conductivity"].get<double>(), 3) + " S/m, " + segs);
            return rec;
        }
    } catch (const std::exception& e) {
        // An exception from the loading or from a value of the matching entry lands here, so one
        // unreadable number drops the whole entry in favour of the defaults below.
        engine_print(std::string("[MagnetLoss] Could not read material_lib.json: ") + e.what());
    }
    engine_print("[MagnetLoss] Using N42UH fallback for '" + fem::text::excerpt(infra::plain_form(name)) + "': " + segs);
    return Json{{"conductivity", kDefaultConductivity}, {"coercivity", kDefaultCoercivity},
                {"rel_permeability", kDefaultRelPermeability}, {"density", kDefaultDensity},
                {"axial_segments", n_ax}, {"radial_segments", n_rad}, {"name", "N42UH_fallback"}};
}

FieldSample _sample_A_mesh(const ElementList& elements) {
    FieldSample out(elements.size(), 0.0);
    for (std::size_t i = 0; i < elements.size(); ++i) {
        try {
            out[i] = femm::mo_geta(elements[i].cx, elements[i].cy);
        } catch (const std::exception&) {
            // The place is kept with 0 rather than dropped, as the history needs one value per
            // element in the same order.
            out[i] = 0.0;
        }
    }
    return out;
}

FieldSample _sample_B_mesh_magnet(const ElementList& elements) { return _sample_B_mesh(elements); }

// The eddy current density follows σ·∂A/∂t, less a constant per piece that makes the piece's net
// current zero. In harmonics that constant is the area-weighted mean of the potential, so the loss
// is built from each element's deviation from the mean of its piece.
Json calculate_magnet_eddy_current_loss(const ElementList& magnet_elements, const PeriodHistory& A,
                                        const Json& coeffs, double RPM, double NumPoles, double core_length_m) {
    const double sigma_in = required_number(coeffs, "conductivity");
    const double rho = required_number(coeffs, "density");
    auto segments = [&](const char* key) {
        auto it = coeffs.find(key);
        return it == coeffs.end() ? std::int64_t{1} : modelprep::to_integer(*it);
    };
    const std::int64_t n_ax = segments("axial_segments"), n_rad = segments("radial_segments");
    // Held to the form's range before they multiply, so the factor is exact and positive.
    for (const auto& [what, n] : {std::pair{"axial_segments", n_ax}, std::pair{"radial_segments", n_rad}}) {
        if (n < 1) throw std::invalid_argument(std::string(what) + " is " + std::to_string(n) + ": at least 1");
        if (n > inputs::kMostMagnetSegments) throw std::invalid_argument(too_many_segments(what, n));
    }
    const std::int64_t seg = n_ax * n_rad;
    // A NaN, infinite, zero or negative conductivity is taken as 0 and the calculation still runs,
    // so the record gets its mass and piece count beside a zero loss.
    const bool conducting = std::isfinite(sigma_in) && sigma_in > 0;
    const double sigma = conducting ? sigma_in : 0.0;
    const double f = RPM * NumPoles / 120.0;
    const double f0 = A.plan.base_freq(RPM);

    // Filled with zeros first, so the early returns below hand back the full set of keys.
    Json rec{{"total_magnet_loss_W", 0.0},
             {"magnet_mass_kg", 0.0},
             {"electrical_freq_Hz", f},
             {"core_length_m", core_length_m},
             {"num_elements", magnet_elements.size()},
             {"per_harmonic_loss_W", Json::object()},
             {"per_step_loss_W", Json::array()},
             {"constraint_current_density_A_m2", Json::object()},
             {"conductivity_S_m", sigma},
             {"axial_segments", n_ax},
             {"radial_segments", n_rad},
             {"segmentation_factor", seg},
             {"num_pieces", 0},
             {"harmonic_base_freq_Hz", f0}};
    if (!(f > 0) || !(f0 > 0)) {
        engine_print("[MagnetLoss] Warning: electrical frequency ≤ 0 — returning zero.");
        return rec;
    }
    if (A.empty() || magnet_elements.empty()) {
        engine_print("[MagnetLoss] Warning: empty A/B history or element list.");
        return rec;
    }
    const std::size_t M = magnet_elements.size();
    const int places = A.plan.places;
    const auto series = period_series(A.x, A.place, places, M);
    if (!series) {
        engine_print("[MagnetLoss] Warning: A/B history has unexpected shape.");
        return rec;
    }
    if (!conducting) engine_print("[MagnetLoss] Warning: conductivity ≤ 0 — magnet loss taken as zero.");

    const Eigen::ArrayXd a = areas_m2(magnet_elements);
    // Not the true volume: dividing by the segment product is how segmentation lowers the loss.
    // With 2 axial and 3 radial segments each loss term falls to a sixth, while the mass on the
    // next line keeps the full length.
    const Eigen::ArrayXd V = a * (core_length_m / static_cast<double>(seg));
    const double mass = (a * core_length_m).sum() * rho;
    const std::vector<int> piece = connected_pieces(magnet_elements);
    // Piece numbers are used as row indices from 0, so the count is the largest plus 1.
    const auto pieces = static_cast<Eigen::Index>(piece.empty() ? 0 : *std::max_element(piece.begin(), piece.end()) + 1);
    // Placed after the mass and piece count, which need no loss figure, and before the harmonic
    // work, whose result would not be reported.
    if (!A.not_resolved.empty()) {
        rec["total_magnet_loss_W"] = nullptr;
        rec["magnet_mass_kg"] = mass;
        rec["num_pieces"] = pieces;
        rec["not_resolved"] = Json{{"total_magnet_loss_W", A.not_resolved}};
        engine_print("[MagnetLoss] " + std::to_string(M) + " elements | f=" + infra::format_fixed(f, 1) +
                     " Hz | mass=" + infra::format_fixed(mass, 4) + " kg | P_magnet " + A.not_resolved);
        return rec;
    }

    // Each element's harmonics less its piece's area-weighted mean (the part that would
    // carry a net current through the piece).
    const Eigen::Index H = series->c.cols();
    // Example for one piece: areas 1 and 3 with values 4 and 8 give a mean of 4·0.25 + 8·0.75 = 7.
    // The deviations are -3 and 1, and weighted by area they cancel, -3 + 3 = 0, so no net current
    // is left.
    Eigen::ArrayXd piece_area = Eigen::ArrayXd::Zero(pieces);
    for (std::size_t j = 0; j < M; ++j) piece_area[piece[j]] += a[static_cast<Eigen::Index>(j)];
    Eigen::MatrixXcd mean = Eigen::MatrixXcd::Zero(pieces, H);
    for (std::size_t j = 0; j < M; ++j)
        if (piece_area[piece[j]] > 0)
            mean.row(piece[j]) += series->c.row(static_cast<Eigen::Index>(j)) * (a[static_cast<Eigen::Index>(j)] / piece_area[piece[j]]);
    PeriodSeries eddy = *series;
    for (std::size_t j = 0; j < M; ++j) eddy.c.row(static_cast<Eigen::Index>(j)) -= mean.row(piece[j]);
    // Round-off beside the potentials' own size is no harmonic.
    const double floor = 1e-12 * series->c.cwiseAbs().maxCoeff();
    for (Eigen::MatrixXcd* m : {&eddy.c, &mean})
        *m = (m->array().abs() > floor).select(*m, std::complex<double>(0.0));

    const double area_sum = a.sum();
    std::vector<double> loss(H > 1 ? static_cast<std::size_t>(H - 1) : 0, 0.0), current(loss.size(), 0.0);
    for (Eigen::Index h = 1; h < H; ++h) {
        const double omega = 2.0 * std::numbers::pi * static_cast<double>(h) * f0;
        // The factor 0.5 turns a squared amplitude into its mean over a period.
        loss[static_cast<std::size_t>(h - 1)] = sigma * omega * omega * 0.5 * (eddy.c.col(h).array().abs2() * V).sum();
        // The removed mean times σ·ω is the current density a piece would have carried without the
        // zero-net-current constraint. This gives its rms over time and over the pieces, weighted
        // by area; it is reported and does not enter the loss.
        const double j2 = (mean.col(h).array().abs2() * piece_area).sum();
        current[static_cast<std::size_t>(h - 1)] = area_sum > 0 ? sigma * omega * std::sqrt(j2 / area_sum) / std::sqrt(2.0) : 0.0;
    }
    double total = 0.0;
    for (double p : loss) total += p;

    // The loss of each step's instant: σ·Σ_j (∂A/∂t of the eddy part)²·V_j, ∂/∂t = 2π·f0·∂/∂φ.
    const double w = 2.0 * std::numbers::pi * f0;
    Json per_step = Json::array();
    // No factor 0.5 here, since these are instants and not period means; the segment factor comes
    // in through V, as it does for the harmonics.
    for (const double p : weighted_slope_squares(eddy, V * (sigma * w * w), A.step_phase)) per_step.push_back(p);

    // Cut or filled with zeros to 20 entries after the total was taken: with 32 harmonics the
    // total holds all 32 and the map shows the first 20.
    loss.resize(kHarmonics, 0.0);
    current.resize(kHarmonics, 0.0);
    rec["total_magnet_loss_W"] = total;
    rec["magnet_mass_kg"] = mass;
    rec["num_elements"] = M;
    rec["per_harmonic_loss_W"] = harmonic_map(loss);
    rec["per_step_loss_W"] = std::move(per_step);
    rec["constraint_current_density_A_m2"] = harmonic_map(current);
    rec["num_pieces"] = pieces;
    engine_print("[MagnetLoss] " + std::to_string(M) + " elements | f=" + infra::format_fixed(f, 1) +
                 " Hz | mass=" + infra::format_fixed(mass, 4) + " kg | P_magnet=" + infra::format_fixed(total, 4) +
                 " W | segmentation=" + std::to_string(n_ax) + "×" + std::to_string(n_rad) + "=" +
                 std::to_string(seg));
    return rec;
}

ElementList _collect_magnet_elements(std::string_view label) {
    ElementList out = collect_group_elements(21);
    engine_print("[MagnetLoss] Found " + std::to_string(out.size()) + " " + std::string(label) +
                 " elements (Group 21).");
    return out;
}

Json calculate_combined_losses_with_magnets(const Json& stator_result, const Json& rotor_result,
                                            const Json& magnet_result, const std::vector<double>& angles) {
    auto present = [](const Json& r) { return r.is_object() && !r.empty(); };
    // Stands in for a null or empty record, so the lookups below need no null checks. It is a
    // named object because st, ro and mg may refer to it until the function returns.
    const Json none = Json::object();
    const Json& st = present(stator_result) ? stator_result : none;
    const Json& ro = present(rotor_result) ? rotor_result : none;
    const Json& mg = present(magnet_result) ? magnet_result : none;
    const double s = real_or(st, "total_core_loss_W", 0.0);
    const double r = real_or(ro, "total_core_loss_W", 0.0);
    const double m = real_or(mg, "total_magnet_loss_W", 0.0);
    auto ps = reals_or_empty(st, "per_step_loss_W");
    auto pr = reals_or_empty(ro, "per_step_loss_W");
    auto pm = reals_or_empty(mg, "per_step_loss_W");
    const std::size_t n = std::max({ps.size(), pr.size(), pm.size()});
    ps = padded(std::move(ps), n);
    pr = padded(std::move(pr), n);
    pm = padded(std::move(pm), n);
    std::vector<double> total(n);
    for (std::size_t k = 0; k < n; ++k) total[k] = ps[k] + pr[k] + pm[k];
    const auto harmonics = mg.find("per_harmonic_loss_W");
    return Json{{"stator_core_loss_W", s},
                {"rotor_core_loss_W", r},
                {"magnet_eddy_loss_W", m},
                {"total_loss_W", s + r + m},
                {"stator_mass_kg", real_or(st, "mass_kg", 0.0)},
                {"rotor_mass_kg", real_or(ro, "mass_kg", 0.0)},
                {"magnet_mass_kg", real_or(mg, "magnet_mass_kg", 0.0)},
                {"electrical_freq_Hz", real_or(st, "electrical_freq_Hz", 0.0)},
                {"per_step_angles_deg", first_n(angles, n)},
                {"per_step_stator_loss_W", ps},
                {"per_step_rotor_loss_W", pr},
                {"per_step_magnet_loss_W", pm},
                {"per_step_total_loss_W", total},
                {"per_harmonic_magnet_loss_W", harmonics != mg.end() ? *harmonics : Json::object()},
                {"stator_detail", stator_result},
                {"rotor_detail", rotor_result},
                {"magnet_detail", magnet_result}};
}

}  // namespace pmsm
