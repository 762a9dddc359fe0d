/*
 * Turns flux density sampled over a field period into iron loss per region, by summing a
 * hysteresis and an eddy-current term over harmonics and mesh elements. wave_loss does the work
 * both for calculate_core_loss_mesh, which wraps the figures in a JSON record, and for
 * iron_loss_parts, which returns the bare numbers. Two simpler paths take |B| itself as the
 * amplitude at one frequency: a single sample in _compute_per_step_core_loss, and the peak of each
 * element in iron_loss_at_peaks. calculate_combined_core_loss takes finished stator and rotor
 * records and adds them. Steel coefficients come in as JSON and are unpacked by read_steel.
 */
#include "core/pmsm/losses/core_loss.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "core/infra/text_form.hpp"
#include "core/modelprep/readers.hpp"
#include "core/pmsm/losses/console.hpp"
#include "core/pmsm/losses/history_matrix.hpp"
#include "core/pmsm/losses/period_series.hpp"
#include "core/pmsm/losses/record_values.hpp"
#include "core/pmsm/losses/steel_coeffs.hpp"

namespace pmsm {

namespace {

// kh and kc give loss per kilogram, so density and fill act through the element mass alone; fill
// is the share of the stack length that is steel.
struct Steel {
    double kh, kc, n, density, fill;
};

Steel read_steel(const Json& coeffs) {
    return {required_number(coeffs, "kh"), required_number(coeffs, "kc"), required_number(coeffs, "n"),
            required_number(coeffs, "density"), required_number(coeffs, "lam_fill_factor")};
}

// Element masses in kg.
Eigen::ArrayXd masses(const ElementList& elements, const Steel& s, double core_length_m) {
    // Example: 2 mm² of a 0.1 m stack with fill 0.95 and density 7650 kg/m³ is 2e-6·0.1·0.95·7650
    // ≈ 0.00145 kg.
    return areas_m2(elements) * (core_length_m * s.fill * s.density);
}

// B^n for |B| >= 0 as exp(n·ln B) on whole packets: 1 for n = 0 (where 0·ln 0 would be
// NaN), 0 for B = 0 otherwise (the packet logarithm of 0 is finite).
template <class A>
Eigen::ArrayXd power(const A& B, double n) {
    if (n == 0) return Eigen::ArrayXd::Ones(B.size());
    const Eigen::ArrayXd b = B;
    return (b > 0).select((b.log() * n).exp(), 0.0);
}

// Σ_e (kh·f·B_e^n + kc·f²·B_e²)·m_e over one column of |B| taken as amplitudes at f.
template <class A>
double region_loss(const A& B, const Eigen::ArrayXd& m, const Steel& s, double f) {
    return (((s.kh * f) * power(B, s.n) + (s.kc * f * f) * B.square()) * m).sum();
}

// One region's loss from its waveforms over the field's period.
struct WaveLoss {
    double hysteresis = 0, eddy = 0, mass = 0, mean_peak = 0, max_peak = 0;
    std::vector<double> per_step;      // at the study steps' places
    std::vector<double> per_harmonic;  // [h]: the loss of harmonic h of the period (0: none)
};

std::optional<WaveLoss> wave_loss(const ElementList& elements, const PeriodHistory& B, const Steel& s, double f0,
                                  double core_length_m) {
    const std::size_t n = elements.size();
    const int M = B.plan.places;
    auto bx = period_series(B.x, B.place, M, n);
    auto by = period_series(B.y, B.place, M, n);
    if (!bx || !by) return std::nullopt;
    // A half-wave field's even harmonics are the mesh's: places read in other slot pitches
    // sit a little differently in their elements, a pattern that repeats with the solves.
    if (B.plan.half_wave)
        for (auto* s : {&*bx, &*by})
            for (Eigen::Index h = 0; h < s->c.cols(); h += 2) s->c.col(h).setZero();
    // A limit of 0 means no limit. Zeroing the columns, rather than ending the loss loop early,
    // also takes these harmonics out of the slopes behind the per-step figures, so both views of
    // the loss agree.
    if (B.plan.max_harmonic > 0)
        for (auto* s : {&*bx, &*by})
            for (Eigen::Index h = B.plan.max_harmonic + 1; h < s->c.cols(); ++h) s->c.col(h).setZero();
    const Eigen::ArrayXd m = masses(elements, s, core_length_m);
    WaveLoss out;
    out.mass = m.sum();
    // Harmonic h of each element, B_h = √(|Bx_h|² + |By_h|²), at h·f0. A harmonic that is
    // not there (round-off beside the element's own field) loses nothing whatever n.
    const Eigen::ArrayXXd b = (bx->c.array().abs2() + by->c.array().abs2()).sqrt();
    // The floor is relative to the element's own largest column, the constant part included, so a
    // weakly magnetised element is not judged by a strong neighbour.
    const Eigen::ArrayXd floor = 1e-12 * b.rowwise().maxCoeff();
    Eigen::ArrayXd hyst = Eigen::ArrayXd::Zero(static_cast<Eigen::Index>(n));
    out.per_harmonic.assign(static_cast<std::size_t>(b.cols()), 0.0);
    // Column 0 is the constant part of the field and is left out, since it causes no loss.
    for (Eigen::Index h = 1; h < b.cols(); ++h) {
        const double fh = static_cast<double>(h) * f0;
        const Eigen::ArrayXd bh = (b.col(h) > floor).select(b.col(h), 0.0);
        // The outer select matters for n = 0, where power gives 1 even for a harmonic set to 0 and
        // would charge hysteresis for it.
        const Eigen::ArrayXd hyst_h = (s.kh * fh) * (bh > 0).select(power(bh, s.n), 0.0);
        // Eddy loss grows with the square of the harmonic's frequency: at f0 = 50 Hz, h = 3 has fh
        // = 150 Hz and a factor kc·22500, against kc·2500 for h = 1.
        const double eddy = (s.kc * fh * fh) * (bh.square() * m).sum();
        hyst += hyst_h;
        out.eddy += eddy;
        out.per_harmonic[static_cast<std::size_t>(h)] = (hyst_h * m).sum() + eddy;
    }
    out.hysteresis = (hyst * m).sum();
    // The eddy density of an instant kc·|dB/dt|²/(2π²) = 2·kc·f0²·|dB/dφ|², dB/dt = dB/dφ·2π·f0.
    const Eigen::ArrayXd w = m * (2 * s.kc * f0 * f0);
    const std::vector<double>& at = B.step_phase;
    const int images = std::max(1, B.images);
    if (images == 1) {
        const std::vector<double> sx = weighted_slope_squares(*bx, w, at), sy = weighted_slope_squares(*by, w, at);
        for (std::size_t k = 0; k < at.size(); ++k) out.per_step.push_back(out.hysteresis + sx[k] + sy[k]);
    } else {
        // The elements stand for copies round the machine: copy j's instant at a step is the
        // elements' own j·image_shift of the period earlier.
        std::vector<double> eddy(at.size(), 0.0);
        for (int j = 0; j < images; ++j) {
            std::vector<double> shifted = at;
            for (double& a : shifted) {
                // Phases are fractions of the period and wrap into 0 to 1: a = 0.1 with j = 1 and
                // a shift of 0.25 gives x = -0.15, floor -1, and so 0.85.
                const double x = a - j * B.image_shift;
                a = x - std::floor(x);
            }
            const std::vector<double> ex = weighted_slope_squares(*bx, w, shifted), ey = weighted_slope_squares(*by, w, shifted);
            // Dividing by the number of copies makes this the mean over them, so the step values
            // stay on the scale of the region's own mass.
            for (std::size_t k = 0; k < at.size(); ++k) eddy[k] += (ex[k] + ey[k]) / images;
        }
        for (const double e : eddy) out.per_step.push_back(out.hysteresis + e);
    }
    // Peaks come from the raw samples, not from the harmonics, so they still hold the constant
    // part and whatever was zeroed above. Squares are compared, and the root is taken once at the
    // end.
    Eigen::ArrayXd peak2 = Eigen::ArrayXd::Zero(static_cast<Eigen::Index>(n));
    for (std::size_t k = 0; k < B.x.size(); ++k) {
        const Eigen::Map<const Eigen::ArrayXd> x(B.x[k].data(), peak2.size()), y(B.y[k].data(), peak2.size());
        peak2 = peak2.max(x.square() + y.square());
    }
    const Eigen::ArrayXd peak = peak2.sqrt();
    const double peak_sum = peak.sum();
    out.max_peak = n ? peak.maxCoeff() : 0.0;
    out.mean_peak = n ? peak_sum / static_cast<double>(n) : 0.0;
    return out;
}

// Starts as the zero record, so an early return in the caller already has the full set of keys.
Json loss_record(const Json& coeffs, double f, double core_length_m, std::size_t count) {
    return Json{{"total_core_loss_W", 0.0},
                {"mass_kg", 0.0},
                {"mean_B_peak_T", 0.0},
                {"max_B_peak_T", 0.0},
                {"kh", coeffs.at("kh")},
                {"kc", coeffs.at("kc")},
                {"n", coeffs.at("n")},
                {"electrical_freq_Hz", f},
                {"lam_fill_factor", coeffs.at("lam_fill_factor")},
                {"core_length_m", core_length_m},
                {"num_elements", count},
                {"per_step_loss_W", Json::array()}};
}

}  // namespace

Json calculate_core_loss_mesh(const ElementList& elements, const PeriodHistory& B, const Json& coeffs, double RPM,
                              double NumPoles, double core_length_m, std::string_view label) {
    // Read before the early returns, so an incomplete coefficient record throws even for an empty
    // region.
    const Steel s = read_steel(coeffs);
    // Electrical frequency for the record: 3000 rpm with 8 poles gives 200 Hz. The loss itself
    // runs on the plan's base frequency, which belongs to the sampled period.
    const double f = RPM * NumPoles / 120.0;
    Json rec = loss_record(coeffs, f, core_length_m, elements.size());
    if (!(f > 0) || B.empty() || elements.empty()) return rec;
    const auto w = wave_loss(elements, B, s, B.plan.base_freq(RPM), core_length_m);
    if (!w) return rec;
    const double total = w->hysteresis + w->eddy;
    rec["total_core_loss_W"] = total;
    rec["mass_kg"] = w->mass;
    rec["mean_B_peak_T"] = w->mean_peak;
    rec["max_B_peak_T"] = w->max_peak;
    // Mass and peaks are kept, since they do not rest on the loss figure; the per-step list stays
    // the empty one of the start record.
    if (!B.not_resolved.empty()) {
        rec["total_core_loss_W"] = nullptr;
        rec["not_resolved"] = Json{{"total_core_loss_W", B.not_resolved}};
        engine_print("[CoreLoss " + std::string(label) + "] " + std::to_string(elements.size()) +
                     " elements | f=" + infra::format_fixed(f, 1) + " Hz | mass=" + infra::format_fixed(w->mass, 4) +
                     " kg | P_core " + B.not_resolved);
        return rec;
    }
    Json per_step = Json::array();
    for (const double p : w->per_step) per_step.push_back(p);
    rec["per_step_loss_W"] = std::move(per_step);
    engine_print("[CoreLoss " + std::string(label) + "] " + std::to_string(elements.size()) +
                 " elements | f=" + infra::format_fixed(f, 1) + " Hz | B_peak mean=" +
                 infra::format_fixed(w->mean_peak, 4) + " T | mass=" + infra::format_fixed(w->mass, 4) +
                 " kg | P_core=" + infra::format_fixed(total, 3) + " W");
    return rec;
}

Json calculate_combined_core_loss(const Json& stator_result, const Json& rotor_result,
                                  const std::vector<double>& angles) {
    const double s = real_or(stator_result, "total_core_loss_W", 0.0);
    const double r = real_or(rotor_result, "total_core_loss_W", 0.0);
    const std::string rotor_note = not_resolved_of(rotor_result, "total_core_loss_W");
    auto ps = reals_or_empty(stator_result, "per_step_loss_W");
    auto pr = reals_or_empty(rotor_result, "per_step_loss_W");
    const std::size_t n = std::max(ps.size(), pr.size());
    ps = padded(std::move(ps), n);
    pr = padded(std::move(pr), n);
    std::vector<double> total(n);
    for (std::size_t k = 0; k < n; ++k) total[k] = ps[k] + pr[k];
    Json out{{"stator_core_loss_W", s},
             {"rotor_core_loss_W", r},
             {"total_core_loss_W", s + r},
             {"stator_mass_kg", real_or(stator_result, "mass_kg", 0.0)},
             {"rotor_mass_kg", real_or(rotor_result, "mass_kg", 0.0)},
             {"kh", real_or(stator_result, "kh", 0.0)},
             {"kc", real_or(stator_result, "kc", 0.0)},
             {"n", real_or(stator_result, "n", 0.0)},
             {"electrical_freq_Hz", real_or(stator_result, "electrical_freq_Hz", 0.0)},
             {"per_step_angles_deg", first_n(angles, n)},
             {"per_step_stator_loss_W", ps},
             {"per_step_rotor_loss_W", pr},
             {"per_step_total_loss_W", total},
             {"stator_detail", stator_result},
             {"rotor_detail", rotor_result}};
    if (!rotor_note.empty()) {
        // Neither the rotor's figure nor a total holding it is a number.
        out["rotor_core_loss_W"] = out["total_core_loss_W"] = nullptr;
        out["per_step_rotor_loss_W"] = out["per_step_total_loss_W"] = Json::array();
        out["not_resolved"] = Json{{"rotor_core_loss_W", rotor_note}, {"total_core_loss_W", rotor_note}};
    }
    return out;
}

double _compute_per_step_core_loss(const ElementList& elements, const FieldSample& B_step, const Json& coeffs,
                                   double freq, double core_length_m) {
    if (elements.empty() || !(freq > 0)) return 0.0;
    const Steel s = read_steel(coeffs);
    // The map below takes its length from the sample, and the product with the masses needs equal
    // sizes, so a mismatch has to stop here.
    if (B_step.size() != elements.size())
        throw std::invalid_argument("the flux-density sample has " + std::to_string(B_step.size()) +
                                    " values for " + std::to_string(elements.size()) + " elements");
    const Eigen::Map<const Eigen::ArrayXd> B(B_step.data(), static_cast<Eigen::Index>(B_step.size()));
    return region_loss(B, masses(elements, s, core_length_m), s, freq);
}

Json calculate_stator_core_loss_mesh(const ElementList& stator_elements, const PeriodHistory& B,
                                     const Json& all_data, double RPM, double NumPoles) {
    const Json coeffs = _get_steel_coreloss_coeffs(all_data, "StatorSteel", "Stator");
    // Corelength is in millimetres while the loss functions take metres, so the default of 100
    // becomes 0.1 m.
    const double core_length_m = modelprep::_fget(all_data, "Corelength", 100.0) / 1000.0;
    Json rec = calculate_core_loss_mesh(stator_elements, B, coeffs, RPM, NumPoles, core_length_m, "Stator");
    const double mass = real_or(rec, "mass_kg", 0.0);
    rec.erase("mass_kg");
    rec["stator_mass_kg"] = mass;
    return rec;
}

// The same harmonic sums as in the record function, without the record or the console line; no
// pole count is needed because the frequency comes from the plan.
IronLoss iron_loss_parts(const ElementList& elements, const PeriodHistory& B, const Json& coeffs, double RPM,
                         double core_length_m) {
    if (elements.empty() || B.empty() || !(RPM > 0)) return {};
    const auto w = wave_loss(elements, B, read_steel(coeffs), B.plan.base_freq(RPM), core_length_m);
    if (!w) return {};
    return {w->hysteresis, w->eddy, std::move(w->per_harmonic)};
}

IronLoss iron_loss_at_peaks(const ElementList& elements, const FieldHistory& B_history, const Json& coeffs,
                            double freq, double core_length_m) {
    if (elements.empty() || B_history.empty()) return {};
    const auto B = history_matrix(B_history, elements.size());
    if (!B) return {};
    const Steel s = read_steel(coeffs);
    // The matrix has one row per element and one column per step, so this is each element's
    // largest sample over the run; elements may peak at different steps.
    const Eigen::ArrayXd peak = B->rowwise().maxCoeff();
    const Eigen::ArrayXd m = masses(elements, s, core_length_m);
    return {(s.kh * freq * power(peak, s.n) * m).sum(), (s.kc * freq * freq * peak.square() * m).sum(), {}};
}

}  // namespace pmsm
