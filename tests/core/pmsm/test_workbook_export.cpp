// The results file of a real back-EMF run exports to the permanent-magnet workbook.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/export/excel_styler.hpp"
#include "core/export/workbook_writers.hpp"
#include "core/export/xlsx/workbook.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/json/reader.hpp"
#include "core/pmsm/driver.hpp"
#include "pm_motor_fixture.hpp"
#include "pmsm_test_support.hpp"
#include "support/engine_folder.hpp"
#include "support/xlsx_probe.hpp"

namespace {

// Draws a motor, simulates it, reads back the JSON results the run left on disk and passes them,
// with the same input data, to the workbook export. The saved workbook is then reopened and its
// cells compared with those results, so the export is checked against what a run really writes.
TEST(WorkbookExport, ARunsResultsFileExports) {
    test_support::EngineFolder folder{"pmsm_xlsx"};
    const test_support::PmMotor motor = pmsmtest::tooth_coil_motor();
    femm::openfemm(1);
    test_support::build_pm_assembly(motor);
    femm::closefemm();
    Json data = test_support::pm_motor_data(motor);
    data["BackEMF_Enabled"] = true;
    data["Num Steps_BEMF"] = "6";
    data["Speed_RPM"] = "1500";
    pmsmtest::captured([&] { pmsm::SimulatePMSM(data, {}, "."); });

    // The relative path matches the "." given to the run above.
    std::ifstream in("pmsm_simulation_results.json", std::ios::binary);
    const Json results = infra::read_json(std::string{std::istreambuf_iterator<char>(in), {}});
    export_util::register_workbook_writers();
    xlsx::Workbook wb;
    _export_data_pmsm(wb, data, results, ExcelStyler());
    wb.save("run.xlsx");

    const test_support::XlsxProbe p("run.xlsx");
    std::vector<std::string> phases;
    // Iteration order matters: the first phase is expected in A16, the third in A18.
    for (const auto& [name, metrics] : results["back_emf"]["back_emf_analysis"].items()) phases.push_back(name);
    ASSERT_EQ(phases.size(), 3u);
    for (std::size_t i = 0; i < phases.size(); ++i)
        EXPECT_EQ(p.value("Back EMF Analysis", "A" + std::to_string(16 + i)), phases[i]);
    // Index 5 in row 8 means an offset of three rows.
    EXPECT_EQ(p.value("No-Load Waveforms", "A8"), results["back_emf"]["angles_degrees"][5]);
    // Together with the next check, this pins row 1002 as the end of the column.
    EXPECT_EQ(p.value("Air-Gap Flux Density", "A1002"), 1000.0);
    EXPECT_FALSE(p.has_cell("Air-Gap Flux Density", "A1003"));
    EXPECT_EQ(p.value("On-Load Waveforms", "A2"), "Torque-Ripple simulation was not run or produced an error.");
}

}  // namespace
