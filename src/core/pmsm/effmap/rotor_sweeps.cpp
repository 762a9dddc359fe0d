#include "core/pmsm/effmap/rotor_sweeps.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <exception>
#include <functional>
#include <numeric>
#include <optional>
#include <stdexcept>

#include "core/infra/femm/femm.hpp"
#include "core/infra/text_form.hpp"
#include "core/inputs/run_inputs.hpp"
#include "core/modelprep/dq/transforms.hpp"
#include "core/modelprep/readers.hpp"
#include "core/pmsm/effmap/lut_point.hpp"
#include "core/pmsm/effmap/rotor_fit.hpp"
#include "core/pmsm/effmap/sweep_plan.hpp"
#include "core/pmsm/slotting_folds.hpp"
#include "core/pmsm/losses/console.hpp"
#include "core/pmsm/losses/core_loss.hpp"
#include "core/pmsm/losses/magnet_loss.hpp"
#include "core/pmsm/losses/mesh_sampling.hpp"
#include "core/pmsm/losses/period_history.hpp"
#include "core/pmsm/losses/record_values.hpp"
#include "core/pmsm/losses/stator_symmetry.hpp"
#include "core/pmsm/losses/steel_coeffs.hpp"
#include "core/pmsm/effmap/base_losses.hpp"
#include "core/pmsm/engine_setup.hpp"
#include "fem/text/excerpt.hpp"

namespace pmsm {

namespace {

constexpr const char* kKeys[3] = {"P_hyst_rotor_base_W", "P_eddy_rotor_base_W", "P_mag_base_W"};
constexpr const char* kStatorSpectrum = "stator_per_harmonic_W";
constexpr const char* kSlottingShares = "slotting_shares";

// The sweeps' currents as shares of I_max (I_d, I_q): the zero-current point, the ends and
// middles of both axes, the current limit's arc at 45° and the quarter disc's middle.
constexpr std::pair<double, double> kShares[] = {{0, 0},    {-1, 0},  {0, 1},
                                                 {-0.5, 0}, {0, 0.5}, {-0.70710678118654752, 0.70710678118654752},
                                                 {-0.4, 0.4}};

int slot_count(const Json& all_data) {
    const std::int64_t q = modelprep::_iget(all_data, "NumSlots", 0);
    return q > 0 && q <= 100000 ? static_cast<int>(q) : 0;
}

// The rotor side's grid over its first period, solved whole by a sweep.
RotorSampling sweep_sampling(const Json& all_data, std::int64_t NumPoles) {
    const int p = static_cast<int>(std::max<std::int64_t>(1, NumPoles / 2));
    return rotor_sampling(1, p, field_orders(all_data, true, true).rotor, slot_count(all_data), 1, true,
                          kMostRotorSweepPlaces - 1);
}

// Per slotting harmonic m = 1, 2, … of the ripple period (harmonic m·h), as far as the
// positions' grid resolves it: "flux", the larger share of the flux linkages' magnitude in
// psi_d or psi_q; "torque", the amplitude in the torque the map takes (three phases:
// 1.5·p·(psi_d·I_q − psi_q·I_d) over the connection factor, `torque_factor`; otherwise the
// gap torque), beside "torque_mean", its mean (to weigh against the motor's torque, not the
// point's: a point on the d-axis makes almost none).
Json slotting_shares(const std::vector<double>& psid, const std::vector<double>& psiq, const std::vector<double>& gap,
                     const std::vector<double>& phase, int h, double torque_factor, double I_d, double I_q) {
    Json flux = Json::array(), torque = Json::array();
    const auto n = static_cast<double>(phase.size());
    if (h <= 0 || phase.empty()) return Json{{"flux", flux}, {"torque", torque}, {"torque_mean", 0.0}};
    std::vector<double> distinct = phase;
    for (double& x : distinct) x = std::round(x * 1e9) / 1e9;
    std::sort(distinct.begin(), distinct.end());
    const auto grid = static_cast<int>(std::unique(distinct.begin(), distinct.end()) - distinct.begin());
    auto harmonic = [&](const std::vector<double>& x, int k) {
        std::complex<double> c = 0.0;
        for (std::size_t j = 0; j < x.size(); ++j) c += x[j] * std::polar(1.0, -2 * std::numbers::pi * k * phase[j]);
        return c * (2.0 / n);
    };
    auto mean = [&](const std::vector<double>& x) { return std::accumulate(x.begin(), x.end(), 0.0) / n; };
    const double d0 = mean(psid), q0 = mean(psiq), psi = std::hypot(d0, q0);
    const double T0 = torque_factor > 0 ? torque_factor * (d0 * I_q - q0 * I_d) : mean(gap);
    for (int m = 1; 2 * m * h < grid; ++m) {
        const int k = m * h;
        const std::complex<double> dk = harmonic(psid, k), qk = harmonic(psiq, k);
        const std::complex<double> Tk = torque_factor > 0 ? torque_factor * (dk * I_q - qk * I_d) : harmonic(gap, k);
        flux.push_back(psi > 0 ? std::max(std::abs(dk), std::abs(qk)) / psi : 0.0);
        torque.push_back(std::abs(Tk));
    }
    return Json{{"flux", flux}, {"torque", torque}, {"torque_mean", T0}};
}

}  // namespace

RotorSweepPlan rotor_sweep_plan(const EffMapContext& ctx) {
    RotorSweepPlan plan;
    if (!(ctx.core_loss_enabled || ctx.magnet_loss_enabled) || slot_count(ctx.all_data) == 0) return plan;
    const RotorSampling s = sweep_sampling(ctx.all_data, ctx.NumPoles);
    if (!s.resolved) {
        plan.not_resolved = "not resolved: the rotor side's period takes " + std::to_string(s.needed) +
                            " positions, a rotor sweep at most " + std::to_string(kMostRotorSweepPlaces);
        plan.reason = not_resolved_reason(s, "exceed the " + std::to_string(kMostRotorSweepPlaces) +
                                                 " a rotor sweep of the map solves at most");
        return plan;
    }
    plan.places = s.plan.places;
    for (const auto& [d, q] : kShares) plan.currents.emplace_back(d * ctx.I_max, q * ctx.I_max);
    return plan;
}

Json _run_rotor_sweep(double I_d, double I_q, std::int64_t NumPoles, const std::string& Inner_Outer, int places,
                      const Json& all_data, std::int64_t parallel_paths, const std::vector<std::string>& phases,
                      const ElementList& stator_elements, const ElementList& rotor_elements,
                      const ElementList& magnet_elements, bool core_loss_enabled, bool magnet_loss_enabled,
                      double RPM_base) {
    if (NumPoles == 0) throw std::invalid_argument("NumPoles is 0: no electrical period");
    const int band_index = Inner_Outer == "Inner Rotor" ? 10 : 11;
    const double poles = static_cast<double>(NumPoles);
    const long long p = std::max<std::int64_t>(1, NumPoles / 2);
    const double divisor = static_cast<double>(std::max<std::int64_t>(parallel_paths, 1)) * modelprep::_conn_factor(all_data);
    const RotorSampling s = sweep_sampling(all_data, NumPoles);
    if (places != s.plan.places)
        throw std::invalid_argument("a rotor sweep of " + std::to_string(places) + " positions where the rotor side takes " +
                                    std::to_string(s.plan.places));
    const bool iron = core_loss_enabled && !rotor_elements.empty();
    const bool magnets = magnet_loss_enabled && !magnet_elements.empty();
    // Position q lies at p·q/(g·M) of the electrical period: place a·q of a grid of G.
    const long long gM = static_cast<long long>(s.plan.order) * places, G = gM / std::gcd(gM, p), a = p / std::gcd(gM, p);
    std::optional<StatorSymmetryReads> stator;
    PeriodHistory B_s, B_r, A_m;
    const FieldSymmetry symmetry = field_symmetry(all_data, NumPoles);
    if (core_loss_enabled && !stator_elements.empty()) {
        stator.emplace(stator_elements, symmetry, static_cast<int>(G), false);
        B_s = stator->history(static_cast<int>(p));
    }
    B_r.plan = A_m.plan = s.plan;
    // The flux linkages and torque over the positions, each at its share of the ripple period,
    // for the slotting's harmonics they carry.
    std::vector<double> psid, psiq, gap, phase;
    for (int q = 0; q < places; ++q) {
        const double theta_mech = s.plan.angle(q);
        femm::mi_modifyboundprop("SlidingBand", band_index, theta_mech);
        auto abc = modelprep::dq::InvClarkePark(I_d, I_q, theta_mech * poles / 2.0, static_cast<int>(phases.size()));
        abc.resize(std::max(abc.size(), phases.size()), 0.0);
        for (std::size_t k = 0; k < phases.size(); ++k) femm::mi_setcurrent(phases[k], abc[k] / divisor);
        femm::mi_analyze(1);
        femm::mi_loadsolution();
        // Only the solves within the first ripple period for the stator and the slotting: a
        // place of the stator then comes from the same turn of every solve, and positions a
        // whole ripple period apart, which differ only by the small differences of the mesh
        // between them (the loss weighs them with the square of their harmonic), do not
        // interleave into the harmonics of the ripple period.
        if (a * q * symmetry.fold < G) {
            const auto [d, qq] = phase_dq_flux(phases, static_cast<double>(std::max<std::int64_t>(parallel_paths, 1)),
                                               theta_mech * poles / 2.0);
            psid.push_back(d);
            psiq.push_back(qq);
            gap.push_back(femm::mo_gapintegral("SlidingBand", 0));
            phase.push_back(theta_mech / symmetry.span_deg);
            if (stator) stator->read(B_s, a * q);
        }
        if (iron) {
            FluxSample b = sample_B_components(rotor_elements);
            B_r.add_place(q, std::move(b.Bx), std::move(b.By));
        }
        if (magnets) A_m.add_place(q, _sample_A_mesh(magnet_elements));
    }
    const double L = modelprep::_fget(all_data, "Corelength", 100.0) / 1000.0;
    IronLoss rotor;
    if (iron)
        rotor = iron_loss_parts(rotor_elements, B_r, _get_steel_coreloss_coeffs(all_data, "RotorSteel", "Rotor"),
                                RPM_base, L);
    double magnet = 0.0;
    if (magnets) {
        try {
            const Json rec = calculate_magnet_eddy_current_loss(magnet_elements, A_m, _get_magnet_coreloss_coeffs(all_data),
                                                                RPM_base, poles, L);
            magnet = real_or(rec, "total_magnet_loss_W", 0.0);
        } catch (const std::exception& e) {
            engine_print(std::string("    [LUT magnet loss] ") + e.what());
        }
    }
    Json out{{kKeys[0], rotor.hysteresis_W}, {kKeys[1], rotor.eddy_W}, {kKeys[2], magnet}};
    // Positions an even grid of the ripple period (where the rotor side repeats with it), or
    // none to tell the slotting's harmonics by.
    const bool even = gM % (static_cast<long long>(symmetry.fold) * p) == 0;
    if (!even) phase.clear();
    out[kSlottingShares] = slotting_shares(psid, psiq, gap, phase, sweep_plan(all_data, 1, NumPoles).slot_harmonic,
                                           phases.size() == 3 ? 1.5 * poles / 2.0 / modelprep::_conn_factor(all_data) : 0.0,
                                           I_d, I_q);
    if (stator) {
        const IronLoss st = iron_loss_parts(stator->elements(), B_s,
                                            _get_steel_coreloss_coeffs(all_data, "StatorSteel", "Stator"), RPM_base, L);
        out[kStatorSpectrum] = st.per_harmonic_W;
    }
    return out;
}

namespace {

// One sweep, tried once more where it fails; null where it fails twice.
Json sweep_twice(const std::function<Json()>& run, double I_d, double I_q, const std::string& where) {
    for (int attempt = 1; attempt <= 2; ++attempt) {
        try {
            return run();
        } catch (const std::exception& e) {
            print_line(where + "rotor sweep (Id=" + infra::format_fixed(I_d, 1) + ",Iq=" + infra::format_fixed(I_q, 1) +
                           ") failed" + (attempt == 1 ? ", trying once more: " : ": ") + e.what(),
                       true);
        }
    }
    return Json();
}

}  // namespace

std::vector<Json> _solve_rotor_sweeps(const EffMapContext& ctx, const RotorSweepPlan& plan, const ElementList& stator,
                                      const ElementList& rotor, const ElementList& magnets, const std::string& slice_tag) {
    std::vector<Json> out;
    const auto n = static_cast<std::int64_t>(plan.currents.size());
    for (std::int64_t k = 0; k < n; ++k) {
        const auto [I_d, I_q] = plan.currents[static_cast<std::size_t>(k)];
        const std::string label = "Efficiency map" + slice_tag + " \u2014 rotor sweep " + std::to_string(k + 1) + "/" +
                                  std::to_string(n);
        if (ctx.progress) {
            infra::throw_if_stopped(ctx.stop_check_callback);
            ctx.progress->tick(label, plan.places);
        } else {
            report(ctx, k + 1, n, label);
        }
        out.push_back(sweep_twice(
            [&] {
                return _run_rotor_sweep(I_d, I_q, ctx.NumPoles, ctx.Inner_Outer, plan.places, ctx.all_data,
                                        ctx.parallel_paths, ctx.phases, stator, rotor, magnets, ctx.core_loss_enabled,
                                        ctx.magnet_loss_enabled, ctx.RPM_base);
            },
            I_d, I_q, "    "));
    }
    return out;
}

Json rotor_sweep_entries(const Json& spec, const ElementList& stator, const ElementList& rotor,
                         const ElementList& magnets) {
    Json out = Json::array();
    const auto it = spec.find("rotor_sweeps");
    if (it == spec.end()) return out;
    for (const Json& w : *it) {
        if (!w.is_array() || w.size() != 3)
            throw std::invalid_argument("a rotor sweep is not (k, I_d, I_q): " + fem::text::excerpt(w.dump()));
        const double I_d = w.at(1).get<double>(), I_q = w.at(2).get<double>();
        Json losses = sweep_twice(
            [&] {
                return _run_rotor_sweep(I_d, I_q, spec.at("NumPoles").get<std::int64_t>(),
                                        spec.at("Inner_Outer").get<std::string>(), spec.at("rotor_places").get<int>(),
                                        spec.at("all_data"), spec.at("parallel_paths").get<std::int64_t>(),
                                        spec.at("phases").get<std::vector<std::string>>(), stator, rotor, magnets,
                                        spec.at("core_loss_enabled").get<bool>(),
                                        spec.at("magnet_loss_enabled").get<bool>(), spec.at("RPM_base").get<double>());
            },
            I_d, I_q, "[worker] eff ");
        if (!losses.is_null()) out.push_back(Json{{"rotor_sweep", w.at(0)}, {"losses", std::move(losses)}});
    }
    return out;
}

void add_rotor_sweeps(Json& spec, const RotorSweepPlan& plan, const std::vector<std::size_t>& sweeps) {
    if (sweeps.empty()) return;
    Json list = Json::array();
    for (const std::size_t k : sweeps) list.push_back(Json{k, plan.currents.at(k).first, plan.currents.at(k).second});
    spec["rotor_sweeps"] = std::move(list);
    spec["rotor_places"] = plan.places;
}

long long rotor_sweep_index(const Json& entry) {
    if (!entry.is_object()) return -1;
    const auto it = entry.find("rotor_sweep");
    return it != entry.end() && it->is_number_integer() ? it->get<long long>() : -1;
}

std::vector<ChunkWork> deal_work(const std::vector<PointEntry>& points, const RotorSweepPlan& plan,
                                 std::size_t n_chunks, std::int64_t n_rotor) {
    const std::size_t items = points.size() + plan.currents.size();
    std::vector<ChunkWork> out(std::max<std::size_t>(1, std::min(n_chunks, items)));
    std::vector<std::int64_t> load(out.size(), 0);
    auto least = [&] { return static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin()); };
    // The sweeps cost the most: first, then the points in their order.
    for (std::size_t k = 0; k < plan.currents.size(); ++k) {
        const std::size_t c = least();
        out[c].sweeps.push_back(k);
        load[c] += plan.places;
    }
    for (const PointEntry& p : points) {
        const std::size_t c = least();
        out[c].points.push_back(p);
        load[c] += std::max<std::int64_t>(1, n_rotor);
    }
    std::erase_if(out, [](const ChunkWork& w) { return w.points.empty() && w.sweeps.empty(); });
    return out;
}

namespace {

// Each point whose stator loss its N × fold places do not resolve: by the sweeps' fuller
// spectra, which leave more than a twentieth of it unseen at N steps, or without them by its
// own spectrum reaching the harmonics its places hardly tell apart.
void mark_stator_resolution(PointMap& map, const EffMapContext& ctx, const std::vector<Json>& results) {
    const int N = static_cast<int>(ctx.n_rotor), most = static_cast<int>(inputs::kMostRotorSweepSteps);
    const int fold = field_symmetry(ctx.all_data, ctx.NumPoles).fold;
    // The least count from `from` at which every sweep's stator is resolved; 0 where none is.
    std::vector<std::vector<double>> spectra;
    for (const Json& r : results)
        if (const auto it = r.is_object() ? r.find(kStatorSpectrum) : r.end(); r.is_object() && it != r.end())
            spectra.push_back(it->get<std::vector<double>>());
    auto resolving_from = [&](int from) {
        for (int n = std::max(1, from); n <= most; ++n)
            if (std::all_of(spectra.begin(), spectra.end(),
                            [&](const auto& s) { return share_unseen(s, n * fold) <= kUnresolvedShare; }))
                return n;
        return 0;
    };
    const int resolving = spectra.empty() ? 1 : resolving_from(1);
    const bool sweeps_ask_more = resolving == 0 || resolving > N;
    std::string note;
    for (auto& row : map)
        for (Json& pt : row) {
            if (!pt.is_object()) continue;
            const double share = real_or(pt, kStatorUnresolvedShare, 0.0);
            pt.erase(kStatorUnresolvedShare);
            // The sweeps' fuller spectra decide where there are any: a point's own places can
            // only hint at what lies beyond them.
            if (spectra.empty() ? !(share > kUnresolvedShare) : !sweeps_ask_more) continue;
            if (note.empty()) {
                if (spectra.empty()) {
                    note = "not resolved at " + std::to_string(N) + " rotor sweep steps; " +
                           infra::format_fixed(100.0 * share, 0) + " % of it lies in the harmonics its " +
                           std::to_string(N * fold) + " places hardly resolve";
                } else {
                    RotorSampling shown;
                    shown.plan.steps = N;
                    shown.resolving_steps = resolving_from(N + 1);
                    note = not_resolved_note(shown, 0, "rotor sweep steps", most);
                }
            }
            pt[kStatorNotResolved] = note;
        }
}

// Each point with the note of a step count whose mean reads a slotting harmonic that the
// sweeps show carrying the flux linkages or the torque (kCarriedShare at any of them).
void mark_slotting(PointMap& map, const EffMapContext& ctx, const std::vector<Json>& results) {
    // [m − 1]: the largest share of harmonic m over the sweeps, its torque against the
    // largest torque of any of them.
    std::vector<double> most;
    double torque_scale = 0.0;
    for (const Json& r : results)
        if (r.is_object() && r.contains(kSlottingShares))
            torque_scale = std::max(torque_scale, std::fabs(real_or(r[kSlottingShares], "torque_mean", 0.0)));
    for (const Json& r : results) {
        const Json* shares = r.is_object() && r.contains(kSlottingShares) ? &r[kSlottingShares] : nullptr;
        if (!shares || !shares->contains("flux") || !shares->contains("torque")) continue;
        const Json &flux = (*shares)["flux"], &torque = (*shares)["torque"];
        most.resize(std::max(most.size(), flux.size()), 0.0);
        for (std::size_t m = 0; m < flux.size(); ++m) {
            double share = flux[m].get<double>();
            if (torque_scale > 0 && m < torque.size()) share = std::max(share, torque[m].get<double>() / torque_scale);
            most[m] = std::max(most[m], share);
        }
    }
    const int h = sweep_plan(ctx.all_data, 1, ctx.NumPoles).slot_harmonic;
    if (h <= 0 || std::none_of(results.begin(), results.end(),
                               [](const Json& r) { return r.is_object() && r.contains(kSlottingShares); }))
        return;
    // n steps fold the multiples of their least folded harmonic; one the sweeps' positions
    // do not resolve counts as carrying within the first kSlottingHarmonicsOfFlux.
    const int measured = static_cast<int>(most.size());
    auto carried = [&](int m) {
        return m <= measured ? most[static_cast<std::size_t>(m - 1)] >= kCarriedShare : m <= kSlottingHarmonicsOfFlux;
    };
    auto folds = [&](int n) {
        const int first = folded_slotting_harmonic(h, n, std::max(measured, kSlottingHarmonicsOfFlux));
        for (int m = first; first > 0 && m <= std::max(measured, kSlottingHarmonicsOfFlux); m += first)
            if (carried(m)) return true;
        return false;
    };
    const int N = static_cast<int>(ctx.n_rotor), top = static_cast<int>(inputs::kMostRotorSweepSteps);
    if (!folds(N)) return;
    RotorSampling shown;
    shown.plan.steps = N;
    for (int n = N + 1; n <= top && !shown.resolving_steps; ++n)
        if (!folds(n)) shown.resolving_steps = n;
    const std::string note = not_resolved_note(shown, 0, "rotor sweep steps", top);
    for (auto& row : map)
        for (Json& pt : row)
            if (pt.is_object()) pt[kSlottingNotResolved] = note;
}

// The losses whose quadratic cannot be trusted within kRotorFitTrusted by the sweeps held
// out of it (held_out_misses): {"rotor_iron" / "magnet": {"miss", "held_out", "I_d_A",
// "I_q_A"}}, the weighed and the plain miss and the currents of the sweep they are largest
// at; empty where each holds, or too few sweeps came back to tell.
Json fit_misses(const SweepShares& at, const SweepLosses& Y, double scale) {
    SweepLosses judged;
    for (const auto& row : Y) judged.push_back({row[0] + row[1], row[2]});
    const std::vector<HeldOutMiss> m = held_out_misses(at, judged);
    Json out = Json::object();
    for (std::size_t c = 0; c < m.size(); ++c) {
        if (!(m[c].share > kRotorFitTrusted)) continue;
        const auto& [x, y] = at[static_cast<std::size_t>(m[c].sweep)];
        out[c == 0 ? kRotorIronFit : kMagnetFit] =
            Json{{"miss", m[c].share}, {"held_out", m[c].held_out}, {"I_d_A", x * scale}, {"I_q_A", y * scale}};
    }
    return out;
}

}  // namespace

void apply_rotor_sweeps(PointMap& map, const EffMapContext& ctx, const RotorSweepPlan& plan,
                        const std::vector<Json>& results) {
    auto for_points = [&](auto&& fn) {
        for (auto& row : map)
            for (Json& pt : row)
                if (pt.is_object()) fn(pt);
    };
    mark_stator_resolution(map, ctx, results);
    mark_slotting(map, ctx, results);
    if (plan.currents.empty()) {
        if (plan.not_resolved.empty()) return;
        bool noted = false;
        for_points([&](Json& pt) {
            if (!pt.contains(kRotorSideNotResolved)) return;
            pt[kRotorSideNotResolved] = plan.not_resolved;
            noted = true;
        });
        if (noted) print_line("  Rotor iron and magnet loss " + plan.not_resolved + " (" + plan.reason + ").");
        return;
    }
    // The sweeps that came back, at shares of I_max.
    std::vector<std::pair<double, double>> at;
    std::vector<const Json*> got;
    const double scale = ctx.I_max > 0 ? ctx.I_max : 1.0;
    for (std::size_t k = 0; k < plan.currents.size() && k < results.size(); ++k)
        if (results[k].is_object()) {
            at.emplace_back(plan.currents[k].first / scale, plan.currents[k].second / scale);
            got.push_back(&results[k]);
        }
    const int n = static_cast<int>(got.size());
    if (n == 0) {
        for_points([&](Json& pt) {
            if (pt.contains(kRotorSideNotResolved)) pt[kRotorSideNotResolved] = "not resolved: every rotor sweep failed";
        });
        return;
    }
    SweepLosses Y;
    for (const Json* r : got) Y.push_back({real_or(*r, kKeys[0], 0.0), real_or(*r, kKeys[1], 0.0), real_or(*r, kKeys[2], 0.0)});
    const RotorFit fit = fit_rotor_losses(at, Y);
    Json misses = fit_misses(at, Y, scale);
    // A loss every sweep holds that the quadratic takes below 0 at a point (where the point
    // then holds 0 W) misses it wholly there: the first such point, where the held-out
    // sweeps said less.
    for (std::size_t loss = 0; loss < 2; ++loss) {
        const char* key = loss == 0 ? kRotorIronFit : kMagnetFit;
        if (misses.contains(key) && real_or(misses[key], "miss", 0.0) >= 1.0) continue;
        const std::vector<std::size_t> parts = loss == 0 ? std::vector<std::size_t>{0, 1} : std::vector<std::size_t>{2};
        std::vector<std::size_t> held;  // the parts every sweep holds
        for (const std::size_t c : parts)
            if (std::all_of(Y.begin(), Y.end(), [&](const std::vector<double>& row) { return row[c] > 0; })) held.push_back(c);
        bool found = false;
        for_points([&](Json& pt) {
            if (found) return;
            const double I_d = real_or(pt, "I_d", 0.0), I_q = real_or(pt, "I_q", 0.0);
            const std::vector<double> v = fit.raw(I_d / scale, I_q / scale);
            if (std::none_of(held.begin(), held.end(), [&](std::size_t c) { return v[c] < 0; })) return;
            misses[key] = Json{{"miss", 1.0}, {"below_zero", true}, {"I_d_A", I_d}, {"I_q_A", I_q}};
            found = true;
        });
    }
    for_points([&](Json& pt) {
        Json& base = pt["base_losses"];
        const std::vector<double> v = fit.at(real_or(pt, "I_d", 0.0) / scale, real_or(pt, "I_q", 0.0) / scale);
        for (std::size_t c = 0; c < 3; ++c) base[kKeys[c]] = v[c];
        base["P_core_base_W"] = real_or(base, "P_hyst_stator_base_W", 0.0) + real_or(base, "P_eddy_stator_base_W", 0.0) +
                                base[kKeys[0]].get<double>() + base[kKeys[1]].get<double>();
        if (n < static_cast<int>(plan.currents.size())) pt[kRotorSweepsFailed] = static_cast<int>(plan.currents.size()) - n;
        if (!misses.empty()) pt[kRotorFitMisses] = misses;
        pt.erase(kRotorSideNotResolved);
    });
}

}  // namespace pmsm
