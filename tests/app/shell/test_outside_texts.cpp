// Results files holding megabyte texts where a few words stand (the solver's name, a study's
// error, a map's keys): the Results and Graphs pages load them with their labels, status line
// and console lines cut to the excerpt, in memory bounded by the file, and the window keeps
// its size.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/graphs/graphs_page.hpp"
#include "app/results/im/im_sections.hpp"
#include "app/results/im_populator.hpp"
#include "app/results/results_page.hpp"
#include "app/selection/motor_selection_page.hpp"
#include "app/shell/main_window.hpp"
#include "core/export/results_export.hpp"
#include "core/infra/json/writer.hpp"
#include "fem/text/excerpt.hpp"
#include "in_folder.hpp"
#include "support/peak_memory.hpp"
#include "support/sanitized.hpp"
#include "support/xlsx_probe.hpp"
#include "temp_home.hpp"

namespace {

namespace fs = std::filesystem;

// A megabyte of wide letters, with a marker at its end that no excerpt reaches.
const std::string& megabyte() {
    static const std::string text = [] {
        std::string s;
        while (s.size() < (1u << 20) - 4) s += "WMW ";
        return s + "TAIL";
    }();
    return text;
}

struct Case {
    const char* what;
    const char* family;
    const char* file;
    Json record;
    const char* status;  // the status line starts so ("" for any)
    // The longest a shown piece of the text may be: a line's excerpt, or a note's.
    std::size_t excerpt_bytes = fem::text::kExcerptBytes;
};

std::vector<Case> cases() {
    const std::string& big = megabyte();
    const Json phase{{"RMS_V", 1.0}};
    return {
        {"the solver's name", "Three phase Induction motor", "im_simulation_results.json",
         Json{{"solver", big}, {"simulation_metadata", {{"solver", big}}}, {"results", {{"rated_torque", {{"T", 1.0}}}}}},
         "\u2713 Loaded: im_results"},
        {"a study's error", "Three phase Induction motor", "im_simulation_results.json",
         Json{{"solver", "equivalent-circuit-magnetostatic"}, {"precompute", {{"error", big}}}},
         "\u274c The run stopped before its results \u2014 precompute: WMW"},
        {"a section's key", "Three phase Induction motor", "im_simulation_results.json",
         Json{{"solver", "equivalent-circuit-1ph"}, {big, {{"error", "stopped"}}}},
         "\u274c The run stopped before its results \u2014 WMW"},
        {"a phase's key", "PMSM", "pmsm_simulation_results.json",
         Json{{"back_emf", {{"back_emf_analysis", {{big, phase}}}}}},
         "\u274c Error reading PMSM results: back-EMF metrics of WMW"},
        {"a figure's note and a map's lost points", "PMSM", "pmsm_simulation_results.json",
         Json{{"back_emf", {{"back_emf_analysis", {{"Phase A",
                                       {{"RMS_V", 1.0},
                                        {"Max_V", 1.5},
                                        {"Peak_to_Peak_V", 3.0},
                                        {"THD_percent", 2.0},
                                        {"not_resolved", {{"RMS_V", big}, {"THD_percent", big}}}}}}}}},
              {"torque_ripple",
               {{"torque_statistics", {{"average_Nm", 1.0}, {"not_resolved", {{"average_Nm", big}}}}},
                {"core_loss_L", {{"total_core_loss_W", 1.0}, {"not_resolved", {{"total_core_loss_W", big}}}}}}},
              {"efficiency_map",
               {{"efficiency_pct", {{90.0}}}, {"lost_points", {{"count", 1}, {"of", 9}, {"note", big}}}}}},
         "\u26a0 Loaded: back_emf, torque_ripple, efficiency_map \u2014 efficiency map: WMW",
         fem::text::kNoteExcerptBytes},
        {"the rotor axes and the currents' keys", "PMSM", "pmsm_simulation_results.json",
         Json{{"torque_ripple",
               {{"torque_statistics", {{"average_Nm", 1.0}}}, {"phase_currents_A", {{big, "x"}}}}},
              {"rotor_axes", {{"d_axis", big}, {"q_axis", big}}},
              {"material_weights", {{"stator_material", big}, {"magnet_material", "=HYPERLINK(\"http://x\",\"y\")"}}},
              {big, big}},
         "\u2713 Loaded: material_weights, torque_ripple"},
    };
}

}  // namespace

TEST(OutsideTexts, MegabyteTextsInAResultsFileReachThePagesAsTheirExcerpt) {
    TempHome home;
    results::im::install_im_tables();
    const fs::path dir = home.path() / "work";
    fs::create_directories(dir);
    InFolder in(dir);
    MainWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QSize size = w.size();
    auto* results = dynamic_cast<ResultsPage*>(w.results_page);
    auto* graphs = dynamic_cast<GraphsPage*>(w.graphs_page);
    ASSERT_TRUE(results && graphs);
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        const std::size_t longest_excerpt = fem::text::excerpt(megabyte(), c.excerpt_bytes).size();
        for (const char* name : {"im_simulation_results.json", "pmsm_simulation_results.json"}) fs::remove(dir / name);
        std::ofstream(dir / c.file, std::ios::binary) << infra::write_json(c.record, 4);
        w.motor_selection_page->motor_family->setCurrentText(c.family);

        test_support::reset_peak();
        const long before = test_support::peak_kib();
        std::string console;
        {
            Quiet quiet;
            results->load_all_results();
            graphs->update_fields(Json::object());
            QApplication::processEvents();
            console = quiet.sink_.str();
        }
        // The file's few megabytes, read and parsed, and no more (under the sanitizers freed
        // memory is held in quarantine, so the peak is not the program's).
        if (!test_support::kSanitized) {
            EXPECT_LT(test_support::peak_kib() - before, 300 * 1024) << "KiB above the start";
        }

        EXPECT_EQ(results->status_label->text().toStdString().rfind(c.status, 0), 0u)
            << results->status_label->text().left(300).toStdString();
        // No label of the window holds more than a line's excerpt, nor the text's end.
        for (QLabel* label : w.findChildren<QLabel*>()) {
            const std::string text = label->text().toStdString();
            EXPECT_LT(text.size(), 3 * longest_excerpt + 200) << label->objectName().toStdString() << ": " << text.substr(0, 200);
            EXPECT_EQ(text.find("TAIL"), std::string::npos) << text.substr(0, 200);
        }
        std::istringstream lines(console);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_LT(line.size(), 6 * longest_excerpt + 200) << line.substr(0, 200);
            EXPECT_EQ(line.find("TAIL"), std::string::npos) << line.substr(0, 200);
        }
        EXPECT_EQ(w.size(), size);
        EXPECT_LE(w.minimumSizeHint().width(), size.width());
    }

    // The rows keep the whole of what they show, and the exports write it safely: the last
    // file's megabyte material name is cut in the workbook's cell with a note, its formula of a
    // name stays text in the CSV.
    const exports::ResultsMap rows = results->get_all_results();
    std::string material, magnet;
    for (const auto& [section, values] : rows)
        for (const auto& [key, text] : values) {
            if (key == "stator_material") material = text;
            if (key == "magnet_material") magnet = text;
        }
    EXPECT_EQ(material, megabyte());
    const std::string csv = exports::results_csv(rows);
    EXPECT_NE(csv.find(",\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"\r\n"), std::string::npos);
    exports::_export_to_excel((dir / "r.xlsx").string(), rows);
    const test_support::XlsxProbe book((dir / "r.xlsx").string());
    std::string cell;
    for (int row = 2; row < 200 && cell.empty(); ++row)
        if (book.value("Motor Results", "B" + std::to_string(row)) == "stator_material")
            cell = book.value("Motor Results", "C" + std::to_string(row)).get<std::string>();
    EXPECT_EQ(cell.size(), 32767u);
    EXPECT_EQ(cell.substr(cell.size() - 50), "... (cut to fit a cell: 1048576 characters in all)");
    results::set_im_populator(nullptr);
}
