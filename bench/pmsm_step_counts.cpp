// The studies' sampled figures against the step count, on four motors the builders draw:
// a 36-slot 4-pole V-magnet and a 48-slot 8-pole V-magnet interior motor, a 12-slot
// 10-pole interior motor with tooth coils and a 24-slot 4-pole surface-magnet motor. Each
// runs the back-EMF and the torque-ripple study (MTPA, 1500 rpm, iron loss on) at every
// count from 6 to 40, at 72 and at 144, and writes one line per count and study: the
// figures, and the notes the records carry for the figures they mark (bench/README.md
// holds the table against the 144-step run). One motor per benchmark, so that three can
// run at once: --benchmark_filter=BM_StepCounts/0 … /3. Lines go to the file named by
// QVL_STEP_COUNTS_OUT (appended), else to standard error; QVL_STEP_COUNTS="10,37" runs
// those counts alone; QVL_STEP_COUNTS_RECORDS names a folder for the records themselves.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

#include "core/modelprep/dq/transforms.hpp"
#include "core/modelprep/prepare.hpp"
#include "core/modelprep/readers.hpp"
#include "core/pmsm/bemf_study.hpp"
#include "core/pmsm/losses/record_values.hpp"
#include "core/pmsm/periodic_series.hpp"
#include "core/pmsm/study_sequence.hpp"
#include "core/pmsm/torque_ripple_study.hpp"
#include "core/waveform/period_samples.hpp"
#include "core/pmsm/pm_motor_fixture.hpp"
#include "pmsm_bench_support.hpp"
#include "pmsm_motor_48s8p.hpp"

namespace {

struct Motor {
    const char* name;
    Json data;
};

// Draws motor `which` into the current folder (temp_wdg.FEM) and gives its project data.
Motor draw(int which) {
    bench_pmsm::QuietStdout quiet;
    Motor m;
    if (which == 1) {
        bench_pmsm::build_pmsm_motor_48s8p();
        m = {"48s8p V", bench_pmsm::pmsm_motor_48s8p_data()};
        m.data["Current (A)"] = 100;
    } else {
        test_support::PmMotor pm = which == 0 ? pmsmtest::v_36_4()
                                   : which == 2 ? pmsmtest::ten_pole_interior_motor()
                                                : pmsmtest::surface_24_4();
        femm::openfemm(1);
        test_support::build_pm_assembly(pm);
        femm::closefemm();
        m = {which == 0 ? "36s4p V" : which == 2 ? "12s10p interior" : "24s4p surface", test_support::pm_motor_data(pm)};
        m.data["Current (A)"] = which == 0 ? 20 : which == 2 ? 20 : 10;
        m.data["phase_resistance"] = "Phase A: 0.2, Phase B: 0.2, Phase C: 0.2";
    }
    m.data["InnerOuter"] = "Inner Rotor";
    m.data["Mesh_Density"] = "Medium";
    m.data["Speed_RPM"] = 1500;
    m.data["Drive_Method"] = "MTPA";
    m.data["CoreLoss_Enabled"] = true;
    m.data["Rotor_Position"] = modelprep::SetRotortoIq(m.data);
    pmsm::prepare_study_file(m.data, "temp_Bemf.FEM");
    pmsm::prepare_study_file(m.data, "temp_TorqueRipple.FEM");
    return m;
}

double num(const Json& v) { return v.is_number() ? v.get<double>() : std::nan(""); }

std::string notes_of(const Json& record, std::initializer_list<const char*> keys) {
    std::string out;
    for (const char* key : keys)
        if (const std::string n = pmsm::not_resolved_of(record, key); !n.empty()) out += std::string(key) + "=" + n + "|";
    return out;
}

// The first harmonic's amplitude of the back-EMF (V) from the flux linkage's period.
double emf_fundamental(const Json& bemf, const char* phase) {
    std::vector<double> psi;
    for (const Json& v : bemf.at("flux_linkages_Wb").at(phase)) psi.push_back(v.get<double>());
    const std::vector<double> period = waveform::distinct_samples(psi);
    const pmsm::Harmonics c = pmsm::harmonics_of(period);
    if (c.size() < 2 || period.size() < 3) return 0.0;
    const Json& p = bemf.at("simulation_parameters");
    const double w = 2 * std::numbers::pi * num(p.at("RPM")) / 60.0 * num(p.at("NumPoles")) / 2.0;
    return std::abs(c[1]) * w;
}

// Mean torque of the d-q flux linkages and currents over the distinct steps.
double dq_torque(const Json& tr, double poles) {
    const Json& psi = tr.at("flux_linkages_Wb");
    const Json& cur = tr.at("phase_currents_A");
    const Json& angles = tr.at("angles_degrees");
    std::vector<double> t;
    for (std::size_t k = 0; k < angles.size(); ++k) {
        const double th = num(angles[k]) * poles / 2.0;
        const auto [pd, pq] = modelprep::dq::ClarkePark(num(psi.at("Phase A")[k]), num(psi.at("Phase B")[k]),
                                                          num(psi.at("Phase C")[k]), th);
        const auto [id, iq] = modelprep::dq::ClarkePark(num(cur.at("Phase A")[k]), num(cur.at("Phase B")[k]),
                                                          num(cur.at("Phase C")[k]), th);
        t.push_back(1.5 * poles / 2.0 * (pd * iq - pq * id));
    }
    return waveform::period_mean(t, "dq torque");
}

void BM_StepCounts(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    bench_pmsm::WorkFolder folder("qvl_bench_step_counts_" + std::to_string(which));
    Motor m = draw(which);
    const double poles = static_cast<double>(modelprep::_iget(m.data, "NumPoles", 4));
    std::ostream* out = &std::cerr;
    std::ofstream file;
    if (const char* path = std::getenv("QVL_STEP_COUNTS_OUT")) {
        file.open(path, std::ios::app);
        out = &file;
    }
    std::vector<int> counts;
    for (int n = 6; n <= 40; ++n) counts.push_back(n);
    counts.push_back(72);
    counts.push_back(144);
    // QVL_STEP_COUNTS="10,37" runs those counts alone (a quick look).
    if (const char* only = std::getenv("QVL_STEP_COUNTS")) {
        counts.clear();
        for (const char* c = only; *c;) {
            char* end = nullptr;
            counts.push_back(static_cast<int>(std::strtol(c, &end, 10)));
            c = *end ? end + 1 : end;
        }
    }
    for (auto _ : state) {
        for (const int n : counts) {
            Json b, t;
            {
                bench_pmsm::QuietStdout quiet;
                femm::openfemm(1);
                femm::opendocument("temp_Bemf.FEM");
                b = pmsm::getbemf("temp_Bemf.FEM", static_cast<std::int64_t>(poles), n, false, "Inner Rotor",
                                  m.data.at("WindingTable"), 1500.0, 1, m.data);
                femm::openfemm(1);
                femm::opendocument("temp_TorqueRipple.FEM");
                Json d = m.data;
                d["Num Steps_TorqueSim"] = n;
                t = pmsm::CurrentStepping(d, "temp_TorqueRipple.FEM");
                // Later runs keep the operating point the first one's scan found.
                for (const char* key : {"_Id_best", "_Iq_best"}) m.data[key] = d.at(key);
                m.data["_MTPA_fixed"] = true;
            }
            // QVL_STEP_COUNTS_RECORDS=<folder>: each study's record as the run made it.
            if (const char* dir = std::getenv("QVL_STEP_COUNTS_RECORDS")) {
                const std::string stem = std::string(dir) + "/" + std::to_string(which) + "_" + std::to_string(n);
                std::ofstream(stem + "_bemf.json") << b.dump();
                std::ofstream(stem + "_ripple.json") << t.dump();
            }
            const Json& a = b.at("back_emf_analysis").at("Phase A");
            std::vector<double> cog;
            for (const Json& v : b.at("torque_Nm")) cog.push_back(num(v));
            const auto [lo, hi] = std::minmax_element(cog.begin(), cog.end());
            const Json& cl_nl = b.at("core_loss_NL");
            const Json& ts = t.at("torque_statistics");
            const Json& cl_l = t.at("core_loss_L");
            *out << m.name << ";bemf;" << n << ";rms=" << num(a.at("RMS_V")) << ";e1=" << emf_fundamental(b, "Phase A")
                 << ";max=" << num(a.at("Max_V")) << ";pp=" << num(a.at("Peak_to_Peak_V"))
                 << ";thd=" << num(a.at("THD_percent")) << ";cogging_pp=" << (*hi - *lo)
                 << ";stator=" << num(cl_nl.value("stator_core_loss_W", Json())) << ";notes="
                 << notes_of(a, {"RMS_V", "Max_V", "Peak_to_Peak_V", "THD_percent"})
                 << notes_of(b, {"torque_Nm"}) << notes_of(cl_nl, {"stator_core_loss_W"}) << "\n";
            *out << m.name << ";ripple;" << n << ";avg=" << num(ts.at("average_Nm"))
                 << ";dq=" << dq_torque(t, poles) << ";ripple=" << num(ts.at("ripple_percent"))
                 << ";max=" << num(ts.at("maximum_Nm")) << ";min=" << num(ts.at("minimum_Nm"))
                 << ";stator=" << num(cl_l.value("stator_core_loss_W", Json()))
                 << ";cu=" << num(t.at("copper_loss").at("per_phase_avg_copper_loss_W").at("Phase A"))
                 << ";notes=" << notes_of(ts, {"average_Nm", "ripple_percent", "maximum_Nm", "minimum_Nm"})
                 << notes_of(cl_l, {"stator_core_loss_W"})
                 << notes_of(t.at("copper_loss"), {"per_phase_avg_copper_loss_W"}) << "\n";
            out->flush();
        }
    }
}
BENCHMARK(BM_StepCounts)->DenseRange(0, 3)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
