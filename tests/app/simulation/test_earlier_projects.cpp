// Projects that earlier versions of the program saved, each made through that version's own
// pages and run there (the versions of 28 and 29 December 2026; the fields nobody touched
// as those pages stored them, blank wire sizes and DC buses among them), opened and run
// again: whatever ran then runs now, reading each blank as the default it stood for.
#include <gtest/gtest-spi.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/project/file_manager.hpp"
#include "core/infra/num.hpp"
#include "core/inputs/run_inputs.hpp"
#include "core/winding/resistance.h"
#include "real_pages.hpp"
#include "support/checkout_paths.hpp"
#include "support/file_dialogs.hpp"
#include "support/sanitized.hpp"

namespace simtest {
namespace {

class EarlierProjects : public EndToEnd {
protected:
    // The program started again with the project opened, on the simulation page.
    void open(const std::string& name) {
        const fs::path copy = folder.file(name);
        fs::copy_file(checkout::test_data_dir() / "project" / "earlier" / name, copy,
                      fs::copy_options::overwrite_existing);
        reopen_window(QString::fromStdString(copy.string()));
        click(window->page4_btn);
        page = static_cast<SimulationPage*>(window->simulation_page);
    }
    // One Start, which must succeed; the results it left.
    Json run() {
        note_reports();
        test_support::MessageBoxLog boxes;
        click(page->simulate_btn);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !page->simulation_running(); }, 600000));
        EXPECT_EQ(boxes.seen.size(), 1u);
        if (!boxes.seen.empty()) {
            EXPECT_EQ(boxes.seen[0].title, "Success") << boxes.seen[0].text.toStdString();
        }
        return page->get_simulation_results();
    }
};

// The phase resistance the run took against the winding's own with one 1 mm strand a turn.
void expect_one_millimetre_wire(Json run_data) {
    ASSERT_EQ(run_data["wire_size"], "");
    const std::string shown = run_data["phase_resistance"];
    ASSERT_EQ(shown.rfind("Phase A: ", 0), 0u) << shown;
    run_data["wire_size"] = "1";
    testing::internal::CaptureStdout();
    const Json r = winding::GetResistance(run_data, 20.0);
    testing::internal::GetCapturedStdout();
    EXPECT_NEAR(num::parse_real(shown.substr(9, shown.find(',') - 9)).value(), r["Phase A"].get<double>(), 5e-5)
        << shown;
}

// The key figures of each project: torque, back-EMF, losses, the induction motors' circuit.
// The archives hold the project data only, no results of the versions that saved them, so
// these are the figures this program gave for them on 30 December 2026 (the three-phase
// motor's line current and power factor on 31 December, when the current of its core loss
// joined the line's); from then on a run that moves one by more than a hundredth of a
// percent fails.
struct Figure {
    const char* pointer;
    double value;
};
struct SavedFigures {
    const char* file;
    std::vector<Figure> figures;
};
const std::vector<Figure> kPmBackEmf = {{"/back_emf/back_emf_analysis/Phase A/RMS_V", 42.77381},
                                        {"/back_emf/back_emf_analysis/Phase A/Max_V", 60.49131},
                                        {"/material_weights/total_weight", 5.590513}};
const std::vector<Figure> kSinglePhase = {
    {"/results/torque_Nm", 2.569412},    {"/results/I_line_A", 2.095424},     {"/results/power_factor", 0.9265804},
    {"/results/efficiency", 84.25433},   {"/results/T_start_Nm", 0.1871467}, {"/results/T_pullout_Nm", 2.932295},
    {"/R1_main", 7.248862},              {"/X1_main", 27.3256},               {"/R2_prime_main", 10.45918},
    {"/X2_prime_main", 15.30924},        {"/Xm_main", 322.0479}};
const SavedFigures kSaved[] = {
    {"2026-12-28_pm_bemf_blank_wire.qvl", kPmBackEmf},
    {"2026-12-29_pm_bemf_blank_wire.qvl", kPmBackEmf},
    {"2026-12-28_pm_curve_blank_bus.qvl",
     {{"/torque_speed_curve/torque_Nm/0", 4.533856},
      {"/torque_speed_curve/base_speed_rpm", 5316.581},
      {"/torque_speed_curve/max_speed_rpm", 6182.924}}},
    {"2026-12-28_pm_custom_ripple.qvl",
     {{"/torque_ripple/torque_statistics/average_Nm", -4.587735},
      {"/torque_ripple/copper_loss/avg_total_copper_loss_W", 58.08812}}},
    {"2026-12-28_pm_every_study.qvl",
     {{"/back_emf/back_emf_analysis/Phase A/RMS_V", 67.06097},
      {"/torque_ripple/torque_statistics/average_Nm", 0.4537854},
      {"/torque_ripple/copper_loss/avg_total_copper_loss_W", 0.5808844},
      {"/torque_speed_curve/base_speed_rpm", 5458.832},
      {"/efficiency_map/flux_lut/psi_pm_Wb", 0.07565489},
      // The map's torque from the mean flux linkages of its sweep since 31 December 2026
      // (44.44592 from the mean gap torque at the same five places of the ripple).
      {"/efficiency_map/simulation_parameters/T_max_lut", 44.43086}}},
    {"2026-12-28_im3_blank_wire.qvl",
     {{"/results/rated_torque/torque_Nm", 5.634103},
      {"/results/rated_torque/I_phase_A", 1.877001},
      {"/results/rated_torque/power_factor", 0.7192756},
      {"/results/rated_torque/P_cu_stator_W", 43.95385},
      {"/results/rated_torque/P_cu_rotor_W", 35.0372},
      {"/results/rated_torque/P_core_W", 6.529201},
      {"/results/rated_torque/efficiency", 90.857},
      {"/equivalent_circuit/Rs_ohm", 4.188177},
      {"/equivalent_circuit/Rr_prime_ohm", 5.89309},
      {"/equivalent_circuit/Lls_H", 0.03859541},
      {"/equivalent_circuit/Llr_prime_H", 0.02268228},
      {"/equivalent_circuit/Lm_H", 0.5727387}}},
    {"2026-12-28_im1_blank_wire.qvl", kSinglePhase},
    {"2026-12-29_im1_blank_wire.qvl", kSinglePhase},
};

// The figures are stored to seven significant digits.
constexpr double kFigureTolerance = 1e-4;

void expect_saved_figures(const Json& results, const std::vector<Figure>& figures) {
    for (const Figure& f : figures) {
        const Json::json_pointer at(f.pointer);
        ASSERT_TRUE(results.contains(at) && results[at].is_number()) << f.pointer;
        EXPECT_NEAR(results[at].get<double>(), f.value, kFigureTolerance * std::abs(f.value)) << f.pointer;
    }
}

const std::vector<Figure>& saved_figures(const std::string& file) {
    for (const SavedFigures& s : kSaved)
        if (file == s.file) return s.figures;
    ADD_FAILURE() << "no figures stored for " << file;
    static const std::vector<Figure> none;
    return none;
}

TEST(EarlierProjectFigures, AFigureMovedByOnePercentFails) {
    for (const SavedFigures& s : kSaved) {
        SCOPED_TRACE(s.file);
        Json results = Json::object();
        for (const Figure& f : s.figures) results[Json::json_pointer(f.pointer)] = f.value;
        expect_saved_figures(results, s.figures);
        for (const Figure& f : s.figures) {
            Json moved = results;
            moved[Json::json_pointer(f.pointer)] = 1.01 * f.value;
            EXPECT_NONFATAL_FAILURE(expect_saved_figures(moved, s.figures), f.pointer);
        }
    }
}

TEST_F(EarlierProjects, RunTodayAsTheyRanWhenTheyWereSaved) {
    // Under the sanitizers, which check memory rather than each version's fields, one
    // permanent-magnet project of each blank and one induction-motor project.
    const struct {
        const char* file;
        bool permanent_magnet;
        bool sanitized;
    } projects[] = {
        {"2026-12-28_pm_bemf_blank_wire.qvl", true, true},  {"2026-12-28_pm_curve_blank_bus.qvl", true, true},
        {"2026-12-28_pm_custom_ripple.qvl", true, false},   {"2026-12-28_pm_every_study.qvl", true, false},
        {"2026-12-28_im3_blank_wire.qvl", false, false},    {"2026-12-28_im1_blank_wire.qvl", false, false},
        {"2026-12-29_pm_bemf_blank_wire.qvl", true, false}, {"2026-12-29_im1_blank_wire.qvl", false, true},
    };
    for (const auto& p : projects) {
        if (test_support::kSanitized && !p.sanitized) continue;
        SCOPED_TRACE(p.file);
        open(p.file);
        if (HasFatalFailure()) return;
        const Json results = run();
        expect_saved_figures(results, saved_figures(p.file));
        if (!p.permanent_magnet) {
            EXPECT_TRUE(results.contains("results")) << results.dump().substr(0, 300);
            continue;
        }
        expect_one_millimetre_wire(run_data);
        for (const auto& [section, record] : results.items())
            EXPECT_FALSE(record.is_object() && record.contains("error")) << section << ": " << record["error"];
        // A blank bus is the 300 V both engines took for it, and no weight shows a bus
        // nobody gave.
        EXPECT_TRUE(inputs::read(run_data, inputs::pm::dc_bus).blank);
        EXPECT_FALSE(results["material_weights"].contains("dc_bus"));
        if (results["torque_speed_curve"].contains("simulation_parameters")) {
            EXPECT_EQ(results["torque_speed_curve"]["simulation_parameters"]["V_DC"], 300.0);
        }
        if (results["efficiency_map"].contains("simulation_parameters")) {
            EXPECT_EQ(results["efficiency_map"]["simulation_parameters"]["V_DC"], 300.0);
        }
    }
}

}  // namespace
}  // namespace simtest
