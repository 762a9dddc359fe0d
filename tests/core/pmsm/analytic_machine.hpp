#pragma once
// A linear d-q machine behind the solver connection, for the torque-speed and
// efficiency-map tests: circuit currents and the band angle in, flux linkages and torque
// out, no mesh. With phases a, b, c in name order, rotor electrical angle p·θ (θ the
// band property 10, or 11 for an outer rotor) and winding currents paths × circuit
// currents: ψd = ψpm + Ld·id, ψq = Lq·iq, T = 1.5·p·(ψd·iq − ψq·id); a circuit reports
// paths × its winding's flux linkage.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/infra/femm/endpoint.hpp"

namespace efftest {

struct MachineParams {
    double psi_pm = 0.1;
    double Ld = 1e-3;
    double Lq = 2e-3;
    int pole_pairs = 4;
    int paths = 1;
    bool outer_rotor = false;
    std::vector<std::string> phases{"Phase A", "Phase B", "Phase C"};
    // The n-th mi_analyze (from 1) answers an error; 0: never.
    int fail_analyze = 0;
    // Every mi_analyze of the winding currents (i_d, i_q) this gives true for answers an
    // error, after the first (the zero-current reference).
    std::function<bool(double i_d, double i_q)> fail_at;
};

class AnalyticMachine : public femm::SolverEndpoint {
public:
    explicit AnalyticMachine(std::shared_ptr<const MachineParams> params, std::shared_ptr<std::atomic<int>> solves)
        : p_(std::move(params)), solves_(std::move(solves)) {}
    std::string execute(std::string_view command) override;

private:
    std::shared_ptr<const MachineParams> p_;
    std::shared_ptr<std::atomic<int>> solves_;
    std::vector<double> circuit_current_ = std::vector<double>(3, 0.0);
    double angle_inner_ = 0.0, angle_outer_ = 0.0;
    bool solved_ = false;
    double psi_d_ = 0, psi_q_ = 0, i_d_ = 0, i_q_ = 0, theta_e_ = 0;
};

// Installs a factory of analytic machines with `params` while alive; counts solves.
class ScopedAnalyticMachine {
public:
    explicit ScopedAnalyticMachine(MachineParams params = {});
    ~ScopedAnalyticMachine();
    ScopedAnalyticMachine(const ScopedAnalyticMachine&) = delete;
    ScopedAnalyticMachine& operator=(const ScopedAnalyticMachine&) = delete;
    int solves() const { return *solves_; }
    const MachineParams& params() const { return *params_; }

private:
    std::shared_ptr<MachineParams> params_;
    std::shared_ptr<std::atomic<int>> solves_;
    femm::EndpointFactory previous_;
};

}  // namespace efftest
