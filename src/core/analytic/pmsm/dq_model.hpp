#pragma once
// The d-q machine model: inductances and magnet flux linkage from the gap geometry, and
// the steady-state torque, voltages and MTPA split the studies evaluate per point.
// d axis on the magnet axis; a current at angle γ from +d has Id = I·cos γ, Iq = I·sin γ.
#include "core/infra/json/json.hpp"

namespace analytic::mec {

struct DqParams {
    double Ld;      // H
    double Lq;      // H
    double psi_pm;  // Wb, peak magnet flux linkage of one phase
};

// Three-phase magnetising inductance over the d-axis gap (whole magnet) and the q-axis
// gap (Embrace share of the magnet), plus 12 % of the d-axis value as leakage, for
// `N_ph_series` turns with winding factor `kw`; ψ_pm = N·kw·Φ₁. Prints the air-gap line
// and "[MEC] Ld=… mH  Lq=… mH  ψ_pm=… Wb". mu_r 0 or NumPoles 0 throws std::domain_error.
DqParams _calc_inductances(const Json& all_data, double kw, double N_ph_series);

// 1.5·p·(ψ_pm·Iq + (Ld − Lq)·Id·Iq), N·m.
double _dq_torque(double p, double psi_pm, double Ld, double Lq, double Id, double Iq);

struct DqVoltages {
    double Vd, Vq;
};
// Vd = R·Id − ω·Lq·Iq, Vq = R·Iq + ω·(Ld·Id + ψ_pm).
DqVoltages _dq_voltages(double R, double omega_e, double Ld, double Lq, double psi_pm, double Id, double Iq);

struct MtpaPoint {
    double Id, Iq, torque;
};
// The best of γ = 90, 92, …, 150° at |I| = I_max (the smaller angle on a tie).
MtpaPoint _mtpa_search(double I_max, double p, double psi_pm, double Ld, double Lq);

}  // namespace analytic::mec
