#include "core/pmsm/effmap/lut_point.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <stdexcept>

#include "core/infra/femm/femm.hpp"
#include "core/inputs/run_inputs.hpp"
#include "core/modelprep/dq/transforms.hpp"
#include "core/modelprep/readers.hpp"
#include "core/pmsm/effmap/base_losses.hpp"
#include "core/pmsm/effmap/sweep_plan.hpp"
#include "core/pmsm/losses/magnet_loss.hpp"
#include "core/pmsm/losses/mesh_sampling.hpp"
#include "core/pmsm/losses/period_history.hpp"
#include "core/pmsm/losses/stator_symmetry.hpp"

namespace pmsm {

namespace {

// Sets every phase circuit to its transform value / divisor (missing phases 0.0).
void apply_currents(const std::vector<std::string>& phases, double I_d, double I_q, double theta_e, double divisor) {
    auto abc = modelprep::dq::InvClarkePark(I_d, I_q, theta_e, static_cast<int>(phases.size()));
    abc.resize(std::max(abc.size(), phases.size()), 0.0);
    for (std::size_t idx = 0; idx < phases.size(); ++idx) femm::mi_setcurrent(phases[idx], abc[idx] / divisor);
}

double mean(const std::vector<double>& v) {
    if (v.empty()) return 0.0;
    double s = 0.0;
    for (double x : v) s += x;
    return s / static_cast<double>(v.size());
}

}  // namespace

std::pair<double, double> phase_dq_flux(const std::vector<std::string>& phases, double paths, double theta_e) {
    std::vector<double> psi;
    psi.reserve(phases.size());
    for (const auto& p : phases) psi.push_back(femm::mo_getcircuitproperties(p).flux_linkage.real() / paths);
    if (psi.size() >= 3) return modelprep::dq::ClarkePark(psi[0], psi[1], psi[2], theta_e);
    // Two phases: the transform of the pair alone, (a, (a + 2b)/√3), with the third the
    // pair's balancing value.
    if (psi.size() == 2) return modelprep::dq::ClarkePark(psi[0], psi[1], -(psi[0] + psi[1]), theta_e);
    return {0.0, 0.0};
}

Json _run_lut_point_swept(const std::string& /*filename*/, double I_d, double I_q, std::int64_t NumPoles,
                          const std::string& Inner_Outer, std::int64_t n_rotor_steps, const Json& all_data,
                          std::int64_t parallel_paths, const std::vector<std::string>& phases,
                          const ElementList& stator_elements, const ElementList& rotor_elements,
                          const ElementList& magnet_elements, bool core_loss_enabled, bool magnet_loss_enabled,
                          double RPM_base, double R_dc) {
    if (NumPoles == 0) throw std::invalid_argument("NumPoles is 0: no electrical period");
    if (parallel_paths == 0) throw std::invalid_argument("parallel_paths is 0: the flux linkage cannot be divided by it");
    const int band_index = Inner_Outer == "Inner Rotor" ? 10 : 11;
    const double poles = static_cast<double>(NumPoles);
    const double divisor = static_cast<double>(std::max<std::int64_t>(parallel_paths, 1)) * modelprep::_conn_factor(all_data);
    std::vector<double> psid_list, psiq_list, torque_list;
    const int steps = static_cast<int>(std::clamp<std::int64_t>(n_rotor_steps, 1, 1 << 20));
    const int solves = n_rotor_steps > 0 ? steps : 0;
    const SweepPlan sweep = sweep_plan(all_data, steps, NumPoles);
    const int pole_pairs = static_cast<int>(std::max<std::int64_t>(1, NumPoles / 2));
    // The currents are balanced sine waves: the rotor sees the stator's slotting and
    // winding together (see period_history).
    const FieldOrders orders = field_orders(all_data, true, true);
    PeriodHistory B_s, B_r, A_m;
    const std::int64_t slots = modelprep::_iget(all_data, "NumSlots", 0);
    // The map repeats its sweep at every point: extra positions for the rotor side would
    // multiply its solves (twelve places a slot pitch against 2 to 10 sweep steps), so the
    // sweep's own positions resolve it or the point says it is not resolved. Its solves lie
    // `fold` times closer than steps over the electrical period would.
    const int slot_count = slots > 0 && slots <= 100000 ? static_cast<int>(slots) : 0;
    auto rotor_side = [&](int n) {
        return rotor_sampling(sweep.symmetry.fold * n, pole_pairs, orders.rotor, slot_count, n, false);
    };
    RotorSampling rotor = rotor_side(steps);
    B_r.plan = A_m.plan = rotor.plan;
    // An unresolved rotor side is left out of the base losses: no samples for it.
    const bool stator_iron = core_loss_enabled && !stator_elements.empty();
    const bool rotor_iron = core_loss_enabled && !rotor_elements.empty() && rotor.resolved;
    const bool magnets = magnet_loss_enabled && !magnet_elements.empty() && rotor.resolved;
    if (!rotor.resolved) {
        RotorSampling shown = rotor;
        shown.plan.steps = steps;
        shown.resolving_steps = 0;
        constexpr int most = static_cast<int>(inputs::kMostRotorSweepSteps);
        for (int n = steps + 1; n <= most && !shown.resolving_steps; ++n)
            if (rotor_side(n).resolved) shown.resolving_steps = n;
        B_r.not_resolved = A_m.not_resolved = not_resolved_note(shown, 0, "rotor sweep steps", most);
    }
    // Solve j lies at place j of N × fold over the electrical period; its reads turned back
    // by whole ripple periods give the others.
    std::optional<StatorSymmetryReads> stator_reads;
    if (stator_iron) {
        stator_reads.emplace(stator_elements, sweep.symmetry, steps * sweep.symmetry.fold, false);
        B_s = stator_reads->history(pole_pairs);
    }
    for (int j = 0; j < solves; ++j) {
        const double theta_mech = sweep.angle(j);
        const double theta_e = theta_mech * poles / 2.0;
        femm::mi_modifyboundprop("SlidingBand", band_index, theta_mech);
        apply_currents(phases, I_d, I_q, theta_e, divisor);
        femm::mi_analyze(1);
        femm::mi_loadsolution();
        torque_list.push_back(femm::mo_gapintegral("SlidingBand", 0));
        const auto [d, q] = phase_dq_flux(phases, static_cast<double>(parallel_paths), theta_e);
        psid_list.push_back(d);
        psiq_list.push_back(q);
        if (stator_reads) stator_reads->read(B_s, j);
        // The rotor side's series takes the steps in its field's first period only.
        if ((rotor_iron || magnets) && B_r.plan.place(j) < 0) {
            B_r.pass_step(j);
            A_m.pass_step(j);
            continue;
        }
        if (rotor_iron) {
            FluxSample b = sample_B_components(rotor_elements);
            B_r.add_step(j, std::move(b.Bx), std::move(b.By));
        }
        if (magnets) A_m.add_step(j, _sample_A_mesh(magnet_elements));
    }
    const double psi_d = mean(psid_list), psi_q = mean(psiq_list);
    // Three phases: the torque of the mean flux linkages, whose ripple is a small part of
    // the gap torque's (the co-energy's slope averages out over the ripple but aliases on
    // a few positions: 2 positions of a 36-slot, 6-pole interior-magnet rotor read 6 % low).
    const double torque = phases.size() == 3 && !psid_list.empty()
                              ? 1.5 * poles / 2.0 * (psi_d * I_q - psi_q * I_d) / modelprep::_conn_factor(all_data)
                              : mean(torque_list);
    const double I_mag = std::hypot(I_d, I_q);
    const double gamma = I_mag > 1e-09 ? std::atan2(I_q, I_d) * 180.0 / std::numbers::pi : 90.0;
    const ElementList& stator_read = stator_reads ? stator_reads->elements() : stator_elements;
    Json base = _lut_base_losses_swept(all_data, stator_read, rotor_elements, magnet_elements, B_s, B_r, A_m,
                                       RPM_base, poles, parallel_paths, phases, R_dc);
    Json out{{"I_mag", I_mag},   {"gamma_deg", gamma}, {"I_d", I_d},
             {"I_q", I_q},       {"torque", torque},   {"psi_d", psi_d},
             {"psi_q", psi_q},   {"psi_total", std::hypot(psi_d, psi_q)}, {"base_losses", std::move(base)}};
    if (stator_reads) out[kStatorUnresolvedShare] = stator_unresolved_share(all_data, stator_read, B_s, RPM_base);
    // Its base losses then leave the rotor iron and the magnets out.
    if (!rotor.resolved && ((core_loss_enabled && !rotor_elements.empty()) ||
                            (magnet_loss_enabled && !magnet_elements.empty())))
        out[kRotorSideNotResolved] = B_r.not_resolved;
    return out;
}

Json _run_lut_point(const std::string& /*femm_filename*/, double I_mag, double gamma_deg, const Json& all_data,
                    std::int64_t parallel_paths, const std::vector<std::string>& phases) {
    if (parallel_paths == 0) throw std::invalid_argument("parallel_paths is 0: the flux linkage cannot be divided by it");
    const double g = gamma_deg * std::numbers::pi / 180.0;
    const double I_d = I_mag * std::cos(g), I_q = I_mag * std::sin(g);
    const double divisor = static_cast<double>(std::max<std::int64_t>(parallel_paths, 1)) * modelprep::_conn_factor(all_data);
    apply_currents(phases, I_d, I_q, 0.0, divisor);
    femm::mi_analyze(1);
    femm::mi_loadsolution();
    const double torque = femm::mo_gapintegral("SlidingBand", 0);
    const auto [psi_d, psi_q] = phase_dq_flux(phases, static_cast<double>(parallel_paths), 0.0);
    return Json{{"I_mag", I_mag},
                {"gamma_deg", gamma_deg},
                {"I_d", I_d},
                {"I_q", I_q},
                {"torque", torque},
                {"psi_d", psi_d},
                {"psi_q", psi_q},
                {"psi_total", std::sqrt(psi_d * psi_d + psi_q * psi_q)},
                {"Ld_approx", std::fabs(I_d) > 1e-06 ? psi_d / I_d : 0.0},
                {"Lq_approx", std::fabs(I_q) > 1e-06 ? psi_q / I_q : 0.0}};
}

}  // namespace pmsm
