// The table of motors over the builders' range (tests/support/motor_table.hpp): every
// motor's elements at "Medium" against its budget, the fundamental of its flux linkage at
// "Medium" against its own "Fine" mesh (the back-EMF fundamental is that times the
// electrical speed; for the cage motors a direct-current excitation), and one band step of
// the motor that meshes to the most elements. Counters per motor are named by its number in
// the table; the full lines go to stderr. The element and accuracy figures run over two tables:
// the one the mesher's rules were developed against and a second drawn from another seed,
// which no rule was fitted to: a rule that holds on the first alone is fitted, not found.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pmsm_bench_support.hpp"
#include "support/motor_table.hpp"
#include "support/motor_table_figures.hpp"

namespace {

using test_support::TableMotor;

std::string index_of(const TableMotor& m) { return m.name.substr(0, 2); }

std::vector<TableMotor> table_of(const benchmark::State& state) {
    return test_support::motor_table(static_cast<std::uint64_t>(state.range(0)));
}

void BM_TableElements(benchmark::State& state) {
    bench_pmsm::WorkFolder folder("qvl_bench_table_elements");
    const auto table = table_of(state);
    for (auto _ : state) {
        double worst = 0, over = 0;
        for (const TableMotor& m : table) {
            test_support::draw_table_motor(m);
            const auto f = test_support::mesh_figures(m, test_support::prepare_table_motor(m, "Medium"));
            const double share = static_cast<double>(f.elements) / m.element_budget();
            worst = std::max(worst, share);
            over += share > 1;
            state.counters[index_of(m) + "_elements"] = static_cast<double>(f.elements);
            state.counters[index_of(m) + "_edge_share"] = f.shortest_edge / m.smallest_feature;
            std::fprintf(stderr, "%-28s %8zu elements (budget %6.0f, %5.0f a slot pitch), shortest edge %.4g mm, %.3g of %s\n",
                         m.name.c_str(), f.elements, m.element_budget(), double(f.elements) / m.slots,
                         f.shortest_edge, f.shortest_edge / m.smallest_feature, m.smallest_name.c_str());
        }
        state.counters["worst_budget_share"] = worst;
        state.counters["over_budget"] = over;
    }
}
BENCHMARK(BM_TableElements)->Arg(test_support::kTableSeed)->Arg(test_support::kHeldOutTableSeed)->Unit(benchmark::kSecond)->Iterations(1);

void BM_TableMediumAgainstFine(benchmark::State& state) {
    bench_pmsm::WorkFolder folder("qvl_bench_table_accuracy");
    const auto table = table_of(state);
    for (auto _ : state) {
        double worst = 0;
        for (const TableMotor& m : table) {
            test_support::draw_table_motor(m);
            const std::string medium_model = test_support::prepare_table_motor(m, "Medium");
            const double medium = test_support::flux_fundamental(m, medium_model);
            const auto mf = test_support::solved_figures(medium_model);
            const std::string fine_model = test_support::prepare_table_motor(m, "Fine");
            const double fine = test_support::flux_fundamental(m, fine_model);
            const double pct = 100 * (medium / fine - 1);
            worst = std::max(worst, std::abs(pct));
            state.counters[index_of(m) + "_pct"] = pct;
            std::fprintf(stderr, "%-28s Medium %8zu elements, fundamental %.6g Wb, Fine %.6g Wb: %+.3f %%\n",
                         m.name.c_str(), mf.elements, medium, fine, pct);
        }
        state.counters["worst_abs_pct"] = worst;
    }
}
BENCHMARK(BM_TableMediumAgainstFine)->Arg(test_support::kTableSeed)->Arg(test_support::kHeldOutTableSeed)->Unit(benchmark::kSecond)->Iterations(1);

// One band step (turn, solve, load) of the motor with the most elements at "Medium".
void BM_CostliestBandStep(benchmark::State& state) {
    bench_pmsm::WorkFolder folder("qvl_bench_table_band_step");
    const auto table = test_support::motor_table();
    const TableMotor* costliest = nullptr;
    std::size_t most = 0;
    for (const TableMotor& m : table) {
        test_support::draw_table_motor(m);
        const auto f = test_support::mesh_figures(m, test_support::prepare_table_motor(m, "Medium"));
        if (f.elements > most) most = f.elements, costliest = &m;
    }
    test_support::draw_table_motor(*costliest);
    const std::string model = test_support::prepare_table_motor(*costliest, "Medium");
    femm::openfemm(1);
    femm::opendocument(model);
    const int band = costliest->outer ? 11 : 10;
    femm::mi_analyze(1);  // the mesh once, as a study's first step makes it
    int k = 0;
    for (auto _ : state) {
        femm::mi_modifyboundprop("SlidingBand", band, 0.5 * ++k);
        femm::mi_analyze(1);
        femm::mi_loadsolution();
    }
    femm::closefemm();
    state.counters["elements"] = static_cast<double>(most);
    state.SetLabel(costliest->name);
}
BENCHMARK(BM_CostliestBandStep)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
