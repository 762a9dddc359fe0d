#pragma once
// Shared by the efficiency-map tests: the project data of a three-phase motor on the
// analytic machine and a run of EfficiencyMap on the calling thread's connection.
#include <string>
#include <vector>

#include "analytic_machine.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/pmsm/effmap/efficiency_map.hpp"
#include "loss_fixture.hpp"
#include "pmsm_test_support.hpp"

namespace efftest {

inline Json map_data() {
    Json table = Json::array();
    for (const char* p : {"Phase A", "Phase B", "Phase C"}) table.push_back(Json{{"Phase", p}});
    return Json{{"WindingTable", table},
                {"NumPoles", "8"},
                {"Max Current (A)", "100"},
                {"DC Bus Voltage (V)", "300"},
                {"Speed_RPM", "1000"},
                {"phase_resistance", "Phase A: 0.05"},
                {"Winding", "Copper"},
                {"Speed Step", "10"}};
}

// EfficiencyMap with one worker on a fresh analytic machine (a library without windings).
inline Json run_map(Json data, const MachineParams& params = {}, std::vector<std::string>* lines = nullptr,
                    int* solves = nullptr) {
    losstest::LibraryFolder lib(Json{{"winding", Json::array()}});
    pmsmtest::ScopedCores cores(1);
    ScopedAnalyticMachine machine(params);
    femm::openfemm(1);
    Json out;
    const auto printed = losstest::printed_lines([&] { out = pmsm::EfficiencyMap(data, "temp_EffMap.FEM"); });
    if (lines) *lines = printed;
    if (solves) *solves = machine.solves();
    if (femm::default_client().is_open()) femm::closefemm();
    return out;
}

}  // namespace efftest

#include <cmath>

#include "core/pmsm/effmap/context.hpp"

namespace efftest {

// The build context of a grid up to i_max in steps of step_A, three phases, 8 poles.
inline pmsm::EffMapContext make_ctx(double i_max, double step_A, std::int64_t n_rotor = 5) {
    pmsm::EffMapContext c;
    c.all_data = map_data();
    c.I_max = i_max;
    c.step_A = step_A;
    const auto n = pmsm::current_axis_steps(i_max, step_A);
    c.Id_axis = pmsm::linspace(-i_max, 0.0, static_cast<std::size_t>(n + 1));
    c.Iq_axis = pmsm::linspace(0.0, i_max, static_cast<std::size_t>(n + 1));
    c.n_id = c.Id_axis.size();
    c.n_iq = c.Iq_axis.size();
    c.n_rotor = n_rotor;
    c.phases = {"Phase A", "Phase B", "Phase C"};
    c.NumPoles = 8;
    c.R_dc = 0.05;
    for (std::size_t i = 0; i < c.n_id; ++i)
        for (std::size_t j = 0; j < c.n_iq; ++j) c.total_lut_points += c.valid(i, j) ? 1 : 0;
    return c;
}

}  // namespace efftest
