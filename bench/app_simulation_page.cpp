// The simulation page's form work on a page switch: the permanent-magnet form with every
// option ticked, rebuilt and restored from its saved record; and reading the record.
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>

#include "app/simulation/simulation_page.hpp"
#include "app_bench_main.hpp"

namespace {

// The page on screen with the form of every option ticked and filled; its record.
Json fill_all_options(SimulationPage& page) {
    page.update_fields(Json{{"Mot_Family", "PMSM"}});
    PmsmForm& f = *page.pmsm;
    for (QCheckBox* b : {f.core_loss_cb, f.magnet_loss_cb, f.back_emf_cb, f.back_emf_nvh_cb, f.bemf_inductance_cb,
                         f.ripple_cb, f.ripple_nvh_cb, f.inductance_cb, f.ts_curve_cb, f.eff_map_cb})
        b->setChecked(true);
    for (QLineEdit* e : f.eff_sub->findChildren<QLineEdit*>()) e->setText("12");
    return page.get_values();
}

void settle() { QCoreApplication::processEvents(); }

}  // namespace

static void BM_UpdateFieldsPmsm(benchmark::State& state) {
    SimulationPage page;
    page.resize(1000, 700);
    page.show();
    Json data = fill_all_options(page);
    data["Mot_Family"] = "PMSM";
    settle();
    for (auto _ : state) {
        page.update_fields(data);
        settle();  // layout and the old form's deletion, as when the switch returns to the loop
    }
    if (!page.pmsm || !page.pmsm->eff_map_cb->isChecked()) state.SkipWithError("the form was not restored");
}
BENCHMARK(BM_UpdateFieldsPmsm)->Unit(benchmark::kMillisecond);

static void BM_GetValues(benchmark::State& state) {
    SimulationPage page;
    page.show();
    const Json record = fill_all_options(page);
    settle();
    for (auto _ : state) benchmark::DoNotOptimize(page.get_values());
    state.counters["keys"] = static_cast<double>(record.size());
}
BENCHMARK(BM_GetValues)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return run_app_benchmarks(argc, argv); }
