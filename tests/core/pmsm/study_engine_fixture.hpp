#pragma once
// The studies on the engine with the 12-slot 4-pole surface-magnet fixture motor
// (tests/support/machine_fixture.hpp): a prepared study model in the test's folder and
// the calls the driver makes around a study.
#include <complex>
#include <numbers>
#include <string>

#include "core/infra/femm/femm.hpp"
#include "core/modelprep/prepare.hpp"
#include "core/pmsm/bemf_study.hpp"
#include "core/pmsm/torque_ripple_study.hpp"
#include "pmsm_test_support.hpp"
#include "support/machine_fixture.hpp"

namespace pmsmtest {

// The project data of the fixture, with its slot heights so that the iron samplings find
// the teeth's radial extent and the middle of the yoke.
inline Json fixture_data(const modelprep::testing::Machine& m) {
    Json d = modelprep::testing::machine_data(m);
    d["Hs0"] = 1;
    d["Hs1"] = 0;
    d["Hs2"] = 11;
    d["InnerOuter"] = d["Inner_Outer"];
    return d;
}

// temp_wdg.FEM drawn, prepared with the band and turned by rotor_position, saved as
// `study_file`; the connection closed.
inline void prepare_fixture(const modelprep::testing::Machine& m, const Json& data, double rotor_position,
                            const std::string& study_file) {
    femm::openfemm(1);
    modelprep::testing::draw_machine(m, "temp_wdg.FEM");
    modelprep::SetInitialAngle(rotor_position);
    modelprep::AddBoundaryCondition(data);
    femm::mi_saveas(study_file);
    femm::closefemm();
}

inline Json run_bemf(const Json& data, const std::string& file, std::int64_t steps, double rpm,
                     const Json& save_steps = false) {
    femm::openfemm(1);
    femm::opendocument(file);
    Json r;
    captured([&] {
        r = pmsm::getbemf(file, 4, steps, save_steps, data.at("Inner_Outer"), data.at("WindingTable"), rpm, 1, data);
    });
    return r;
}

// The on-load study on a copy of `data`, or on `data` itself (to read its MTPA point).
inline Json run_ripple_on(Json& data, const std::string& file) {
    femm::openfemm(1);
    femm::opendocument(file);
    Json r;
    captured([&] { r = pmsm::CurrentStepping(data, file); });
    return r;
}
inline Json run_ripple(Json data, const std::string& file) { return run_ripple_on(data, file); }

// Amplitude and phase (degrees) of a·cos(kθ − φ) over the first n samples.
inline std::pair<double, double> harmonic(const std::vector<double>& x, std::size_t n, int k) {
    std::complex<double> s = 0;
    for (std::size_t j = 0; j < n; ++j) s += x[j] * std::polar(1.0, -2 * std::numbers::pi * k * j / n);
    return {2 * std::abs(s) / n, -std::arg(s) * 180 / std::numbers::pi};
}

inline std::vector<double> reals(const Json& list) {
    std::vector<double> out;
    for (const Json& v : list) out.push_back(v.get<double>());
    return out;
}

}  // namespace pmsmtest
