// The results file of a whole three-phase run exports to the induction-motor workbook.
#include <gtest/gtest.h>

#include <cmath>

#include "core/export/excel_styler.hpp"
#include "core/export/workbook_writers.hpp"
#include "core/export/xlsx/workbook.hpp"
#include "core/im/run.hpp"
#include "core/infra/json/reader.hpp"
#include "im_fixture.hpp"
#include "support/engine_folder.hpp"
#include "support/im_motors.hpp"
#include "support/xlsx_probe.hpp"

namespace {

// Runs the reference motor through the simulation, reads back the Json results it wrote, exports
// them and probes the saved workbook. Expected cells are derived from the record, so the test
// follows the data from solver to sheet.
TEST(ImWorkbookExport, AWholeRunsResultsFileExports) {
    test_support::EngineFolder folder("im_xlsx");
    Json data = test_support::im_reference_data();
    test_support::draw_im_motor(data);
    // Standard output and standard error are captured separately, which keeps the run's messages
    // out of the test log.
    im_test::console_of([&] {
        testing::internal::CaptureStderr();
        im::SimulateIM(data);
        testing::internal::GetCapturedStderr();
    });
    const Json record = infra::read_json(test_support::file_bytes("im_simulation_results.json"));
    export_util::register_workbook_writers();
    xlsx::Workbook wb;
    _export_data_im3ph(wb, data, record, ExcelStyler());
    wb.save("run.xlsx");
    const test_support::XlsxProbe p("run.xlsx");

    std::size_t motoring = 0;
    // Both ends of the slip range 0 to 1 count as motoring.
    for (const Json& s : record["results"]["torque_slip_curve"]["slip"])
        if (s.get<double>() >= 0.0 && s.get<double>() <= 1.0) ++motoring;
    EXPECT_EQ(motoring, 200u);
    const std::string curve = "T-S Curve Data";
    // Data begins in row 3, so 200 points end in row 202 and row 203 must be blank.
    EXPECT_TRUE(p.has_cell(curve, "A" + std::to_string(2 + motoring)));
    EXPECT_FALSE(p.has_cell(curve, "A" + std::to_string(3 + motoring)));
    EXPECT_EQ(p.value(curve, "J2"), "P_fw (W)");
    EXPECT_EQ(p.value(curve, "K2"), "P_mech (W)");

    const Json& table = record["rotor_params"]["table"];
    ASSERT_FALSE(table.empty());
    const std::string rotor = "Rotor Parameters vs Freq";
    for (std::size_t i = 0; i < table.size(); ++i) {
        const std::string row = std::to_string(3 + i);
        const double k = table[i]["k_r_eff"].get<double>();
        // NaN never equals itself, so it is checked through its text form in the sheet. Other
        // values may differ by half a unit of the fourth decimal.
        if (std::isnan(k))
            EXPECT_EQ(p.value(rotor, "E" + row), "nan");
        else
            EXPECT_NEAR(p.value(rotor, "E" + row).get<double>(), k, 5e-5);
        EXPECT_EQ(p.value(rotor, "F" + row), table[i]["source"]);
    }
    EXPECT_FALSE(p.has_cell(rotor, "A" + std::to_string(3 + table.size())));
    // Every loss of the run's balance at full load, making up its input less its output.
    const std::string loss = "Loss Breakdown";
    EXPECT_EQ(p.value(loss, "A9"), "Total Loss (W)");
    const Json& rated = record["results"]["rated_torque"];
    EXPECT_NEAR(p.value(loss, "B9").get<double>(), rated["P_in_W"].get<double>() - rated["P_out_W"].get<double>(), 0.005);
    double rows = 0;
    for (const char* ref : {"B3", "B4", "B5", "B6"}) rows += p.value(loss, ref).get<double>();
    // Four loss cells and the total may each be off by 0.005, which adds up to 0.025.
    EXPECT_NEAR(rows, p.value(loss, "B9").get<double>(), 0.025);
}

}  // namespace
