// The bridges over closed rotor slots of the benchmark cage motor (0.4 mm under the surface),
// for four slot tops: the slices' permeabilities from the bar current against the engine's
// own nonlinear field. Bar 0 carries the current and the bar opposite it the return, the
// stator none; one nonlinear magnetostatic solve with the bridges in the rotor steel, one
// with each slice linear at its permeability. Counters: the flux through the bridge on the
// bar's axis and across its outer sides (over the whole top), slices over nonlinear, at a
// rated and a starting bar current. And the rotor stage of the closed-slot motor whole, its
// fixed point with the circuit in the harmonic solves.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/im/bridge_saturation.hpp"
#include "core/im/precompute.hpp"
#include "core/im/rotor_params.hpp"
#include "core/im/saturation_map.hpp"
#include "core/modelprep/prepare.hpp"
#include "fem/io/fem_file.hpp"
#include "im_bench_motor.hpp"

namespace {

struct Shape {
    const char* name;
    std::vector<std::pair<const char*, const char*>> set;
};

const Shape kShapes[] = {
    {"opening and neck", {}},
    {"pointed top", {{"Hs0_r", "0"}, {"Bs0_r", "0"}}},
    {"flat top", {{"Hs0_r", "0"}, {"Bs0_r", "0"}, {"Hs1_r", "0"}}},
    {"round top", {{"Hs0_r", "0"}, {"Bs0_r", "0"}, {"Hs1_r", "0"}, {"R2_r", "2.6"}}},
};

Json closed_motor(const Shape& s) {
    Json d = im_bench::bench_motor_data();
    d["Hs01_r"] = "0.4";
    for (const auto& [k, v] : s.set) d[k] = v;
    return d;
}

// Flux per metre (Wb/m) through the radial line at `deg` from the outline at `r_in` to the
// surface, read from the loaded solution.
double flux_across(const im::BridgeLayout& b, double deg, double r_in) {
    const double a = deg * std::numbers::pi / 180.0, e = 1e-4;
    return std::abs(femm::mo_geta((b.r_gap - e) * std::cos(a), (b.r_gap - e) * std::sin(a)) -
                    femm::mo_geta((r_in + e) * std::cos(a), (r_in + e) * std::sin(a)));
}

void BM_BridgeSlicesAgainstNonlinear(benchmark::State& state) {
    const Shape& shape = kShapes[state.range(0)];
    state.SetLabel(shape.name);
    im_bench::BenchFolder folder("qvl_bench_im_bridges", closed_motor(shape));
    const Json& d = folder.data;
    const im::BridgeLayout b = im::bridge_layout(d);
    const fem::model::Point corner = b.cuts.back();
    const double corner_deg = b.slices.back().theta1, corner_r = std::hypot(corner.x, corner.y);
    for (auto _ : state) {
        im_bench::QuietStdout quiet;
        femm::openfemm(1);
        femm::opendocument("temp_wdg.FEM");
        im::draw_bridges(b, fem::io::load_fem("temp_wdg.FEM"));
        modelprep::AddBoundaryCondition(d, 0);
        femm::mi_probdef(0, "millimeters", "planar", 1e-8, 100, 30, 0);
        for (const char* ph : {"Phase A", "Phase B", "Phase C"}) femm::mi_modifycircprop(ph, 1, 0.0);
        femm::mi_saveas("bridges.FEM");
        const fem::model::Document doc = fem::io::load_fem("bridges.FEM");
        const fem::model::Material steel = *im::rotor_steel(doc);
        const auto labels = im::bridge_labels(b, doc);
        const auto slices_of = [&](const std::vector<double>& mu) {
            for (std::size_t j = 0; j < b.slices.size(); ++j) {
                std::string name = steel.name;
                if (!mu.empty()) {
                    name = "bridge slice " + std::to_string(j);
                    femm::mi_addmaterial(name, {mu[j], mu[j], 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0});
                }
                for (const auto& q : labels[j]) femm::mi_selectlabel(q.x, q.y);
                femm::mi_setblockprop(name, 1, 0, "<None>", 0, 2, 0);
                femm::mi_clearselected();
            }
        };
        for (const double I : {450.0, 2600.0}) {
            femm::mi_modifycircprop("Bar_0", 1, I);
            femm::mi_modifycircprop("Bar_14", 1, -I);
            double axis[2], top[2];
            for (int linear = 0; linear < 2; ++linear) {
                slices_of(linear ? im::bridge_permeabilities(steel, I, b) : std::vector<double>{});
                femm::mi_analyze(1);
                femm::mi_loadsolution();
                axis[linear] = flux_across(b, 0.0, b.r_top);
                top[linear] = flux_across(b, corner_deg, corner_r);
                femm::mo_close();
            }
            const std::string at = std::to_string(static_cast<int>(I)) + "A";
            state.counters["axis_" + at] = axis[1] / axis[0];
            state.counters["top_" + at] = top[1] / top[0];
            state.counters["top_nonlinear_mWb_per_m_" + at] = 1e3 * top[0];
        }
        femm::closefemm();
    }
}
BENCHMARK(BM_BridgeSlicesAgainstNonlinear)->DenseRange(0, 3)->Unit(benchmark::kSecond)->Iterations(1);

void BM_HarmonicRotorParamsClosed(benchmark::State& state) {
    im_bench::BenchFolder folder("qvl_bench_im_bridged_run", closed_motor(kShapes[1]));
    Json precomp;
    {
        im_bench::QuietStdout quiet;
        precomp = im::precompute_all(folder.data);
        im::MagnetostaticLmMap(folder.data, precomp);
    }
    im::RotorCurves curves;
    for (auto _ : state) {
        im_bench::QuietStdout quiet;
        curves = im::HarmonicRotorParams(folder.data, precomp);
    }
    state.SetLabel(curves.bridges);
    state.counters["L_lr_mH_s0.05"] = 1e3 * curves.rotor_table.front().L_lr;
    state.counters["L_lr_mH_s1"] = 1e3 * curves.rotor_table.back().L_lr;
}
BENCHMARK(BM_HarmonicRotorParamsClosed)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
