// Projects that earlier versions of the program saved, each made through that version's own
// pages and run there (the versions of 28 and 29 December 2026; the fields nobody touched
// as those pages stored them, blank wire sizes and DC buses among them), opened and run
// again: whatever ran then runs now, reading each blank as the default it stood for.
#include <cmath>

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
        if (results["torque_speed_curve"].contains("simulation_parameters"))
            EXPECT_EQ(results["torque_speed_curve"]["simulation_parameters"]["V_DC"], 300.0);
        if (results["efficiency_map"].contains("simulation_parameters"))
            EXPECT_EQ(results["efficiency_map"]["simulation_parameters"]["V_DC"], 300.0);
    }
}

}  // namespace
}  // namespace simtest
