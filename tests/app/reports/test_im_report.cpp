// The induction-motor report on the real Graphs page: graphs captured under the family's
// keys, the written file, and the failures that end it with "Report Error".
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <QFile>

#include "app/reports/im_report/im_report.hpp"
#include "app/reports/im_report/im_sections.hpp"
#include "app/reports/report_images.hpp"
#include "app/reports/report_kit.hpp"
#include "report_window.hpp"
#include "support/pdf_probe.hpp"

using report_test::ReportWindow;
using report_test::temp_entries;
using test_support::file_bytes;
namespace fs = std::filesystem;

namespace {

// Writes the induction-motor PDF from the real graphs page, with small line plots standing in for
// the family's graphs, and checks the message box, the PDF's text and pictures, and the temporary
// folder. A test stores a record, sets the family, registers the plots and lets update_fields load
// the page before report() runs the generator. The graph registry outlives a test, so replace()
// remembers what each key held and the destructor puts it back.
class ImReport : public ReportWindow {
public:
    ImReport() { set_report_program_folder(program_dir().string()); }
    ~ImReport() override {
        set_report_program_folder("");
        // A key that had a graph gets it back together with its contour; a key that had none is
        // removed, so later tests find the registry as it was.
        for (auto& [key, entry] : replaced_) {
            if (entry)
                graphs::register_graph(key, entry->plot, entry->contour);
            else
                graphs::unregister_graph(key);
        }
    }
    // Puts `fn` under `key` until the test ends.
    void replace(const std::string& key, graphs::PlotFn fn) {
        // Registering returns the entry that was there before, or nothing for a new key.
        auto old = graphs::register_graph(key, std::move(fn));
        // Only the first replacement is remembered. im_fea_current_slip is replaced twice in one
        // test: the second time the old entry is the test's own plot, and saving that would lose
        // the real one.
        if (!replaced_.count(key)) replaced_[key] = old;
    }
    // Small line plots under the family's keys; `empty` ones put up their placeholder.
    void register_plots(bool is_1ph, const std::set<std::string>& empty = {}) {
        for (const auto& row : reports::im::graph_list(is_1ph)) {
            const std::string key = row.key;
            // Worked out now and captured by value, because the plot runs later, when `empty` may
            // be gone.
            const bool none = empty.count(key) > 0;
            replace(key, [none](GraphsPage& p) {
                if (none) return p._show_placeholder("No data.");
                p.canvas->clear();
                p.canvas->axes->plot({0, 1, 2}, {0, 1, 4}, {QColor("#1f77b4"), 1.8, "T"});
                p._show_canvas(false);
                p.canvas->redraw();
            });
        }
    }
    // The path is passed straight to the generator, so no save dialog is expected. `is_1ph` has to
    // match the flag given to register_plots, or the report would ask for graphs that were not
    // replaced.
    Run report(const std::string& path, bool is_1ph) {
        return run(std::nullopt, [&] { reports::im::_generate_im_pdf(*page, path, is_1ph); });
    }

private:
    // The entry each key held before the test; an empty optional marks a key that was not
    // registered.
    std::map<std::string, std::optional<graphs::GraphEntry>> replaced_;
};

}  // namespace

TEST_F(ImReport, GraphsOfTheFamilyAreEmbeddedAndAFailedSaveIsSkipped) {
    put_im(gtest_graphs::golden("im_three_phase.json"));
    set_family("Three phase Induction motor");
    register_plots(false, {"im_fea_loss_breakdown"});
    page->update_fields(Json(nullptr));
    // Taken before the report, so that the comparison at the end finds any private folder it left
    // behind.
    const auto before = temp_entries();
    // The current-slip graph fails while it draws.
    replace("im_fea_current_slip", [](GraphsPage&) { throw std::runtime_error("drawing failed"); });
    const std::string out = (folder() / "im3.pdf").string();
    const Run r = report(out, false);
    // One box in all: a graph that throws costs a console line and its own picture, not the
    // report.
    ASSERT_EQ(r.boxes.size(), 1u) << r.console;
    EXPECT_EQ(r.boxes[0].title, "Report Generated");
    EXPECT_EQ(r.boxes[0].text.toStdString(), "PDF report saved to:\n" + out);
    EXPECT_NE(r.console.find("[IM Report] graph im_fea_current_slip: drawing failed"), std::string::npos) << r.console;
    // Seven keys: one fails, one has no data; five pictures, each in its 170 x 93.5 mm box.
    const auto images = test_support::pdf_images(QString::fromStdString(out));
    EXPECT_EQ(images.size(), 5u);
    EXPECT_FALSE(page->_current_graph);  // nothing was marked: the page's opening notice again
    EXPECT_FALSE(page->canvas->isVisibleTo(page));
    EXPECT_EQ(temp_entries(), before);
    const QString text = test_support::pdf_text(QString::fromStdString(out));
    EXPECT_TRUE(text.contains("Figure: Torque vs Slip"));
    // The caption goes with the picture, so the graph that failed leaves no figure line behind.
    EXPECT_FALSE(text.contains("Figure: Current vs Slip"));
    EXPECT_TRUE(text.contains("Three-Phase Induction Motor Report | Page 1"));
    // No flux picture is made in this fixture, so the report prints this notice in its place.
    EXPECT_TRUE(text.contains("Flux Density \u2014 Rated: not available (run simulation to generate temp_IM_rated.ans)."));
}

TEST_F(ImReport, TheSinglePhaseReportPrintsItsLabelsExactly) {
    // Just the fields whose printed form is checked, plus a non-empty "results" map.
    Json im = Json::parse(R"({"motor_family": "Single phase Induction motor", "results": {"x": 1},
      "precompute": {"R1_main": 2.5, "drive_type": "PSC", "drive_params": {"C_run_F": 4e-6}}})");
    put_im(im.dump());
    set_family("Single phase Induction motor");
    register_plots(true);
    page->update_fields(Json(nullptr));  // as showing the page does
    const std::string out = (folder() / "im1.pdf").string();
    const Run r = report(out, true);
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_EQ(r.boxes[0].title, "Report Generated");
    const QString text = test_support::pdf_text(QString::fromStdString(out));
    // Four decimals: 2.5 prints as 2.5000.
    EXPECT_TRUE(text.contains(QString::fromUtf8("Main Winding Resistance R\u2081 (\u03a9) 2.5000")));
    // The record has no value for this row, so only its label is looked for.
    EXPECT_TRUE(text.contains(QString::fromUtf8("Rotor Referred R\u2082' main (\u03a9)")));
    // Farads become microfarads: 4e-6 times 1,000,000 prints as 4.0000.
    EXPECT_TRUE(text.contains(QString::fromUtf8("Run Capacitor C_run (\u00b5F) 4.0000")));
    EXPECT_TRUE(text.contains("Single-Phase Induction Motor Report | Page 1"));
    // No plot is empty or throws here, so each of the six single-phase graphs gives a picture.
    EXPECT_EQ(test_support::pdf_images(QString::fromStdString(out)).size(), 6u);
    EXPECT_FALSE(page->_current_graph);
}

TEST_F(ImReport, FailuresEndWithReportErrorAndLeaveTheTargetAndNoFolder) {
    set_family("Three phase Induction motor");
    const auto before = temp_entries();
    const fs::path existing = folder() / "kept.pdf";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // first report runs.
    std::ofstream(existing, std::ios::binary) << "the old report";
    // A folder with a PDF's name: opening it for writing fails with EISDIR.
    fs::create_directory(folder() / "a_folder.pdf");
    struct Case {
        const char* record;  // the results file, null for none
        fs::path target;
        bool is_1ph;
        const char* reason;
    };
    // The first two cases fail on the target, and their reason is the system's own text. The other
    // three fail on the record, and the message must name the field concerned; they aim at the
    // existing file to show that it survives.
    const Case cases[] = {
        {nullptr, folder() / "missing" / "x.pdf", false, std::strerror(ENOENT)},
        {nullptr, folder() / "a_folder.pdf", false, std::strerror(EISDIR)},
        {R"({"results": {"a": 1}, "precomputed": [1, 2]})", existing, false, "precomputed"},
        {R"({"results": "text"})", existing, false, "results"},
        {R"({"results": {"a": 1}, "precompute": {"drive_type": "PSC", "drive_params": {"C_run_F": "abc"}}})", existing,
         true, "C_run_F"},
    };
    for (const Case& c : cases) {
        if (c.record) put_im(c.record);
        // Drops what the previous case left on the page, so that update_fields starts from this
        // case's file.
        page->simulation_results = Json(nullptr);
        if (c.record) page->update_fields(Json(nullptr));
        // A record whose "results" is no map never loads on the page: hand it over directly.
        if (c.record && page->_get_im().empty()) page->simulation_results = Json{{"im_results", Json::parse(c.record)}};
        const Run r = report(c.target.string(), c.is_1ph);
        ASSERT_EQ(r.boxes.size(), 1u) << c.reason;
        EXPECT_EQ(r.boxes[0].title, "Report Error");
        EXPECT_TRUE(r.boxes[0].text.startsWith("Failed to generate IM PDF report:\n")) << r.boxes[0].text.toStdString();
        EXPECT_TRUE(r.boxes[0].text.contains(c.reason)) << r.boxes[0].text.toStdString();
        // Checked in every case, also in those with another target.
        EXPECT_EQ(file_bytes(existing), "the old report");
        EXPECT_EQ(temp_entries(), before);
    }
    // The same page writes a good record afterwards; a capacitance text reads as a number.
    put_im(R"({"results": {"a": 1}, "precompute": {"drive_type": "PSC", "drive_params": {"C_run_F": "15e-6"}}})");
    page->update_fields(Json(nullptr));
    // The page's family is still the three-phase one; the flag asks for the single-phase report,
    // whose capacitor row is checked next. "15e-6" is read as 15 microfarads, where "abc" ended in
    // an error.
    const Run ok = report(existing.string(), true);
    ASSERT_EQ(ok.boxes.size(), 1u);
    EXPECT_EQ(ok.boxes[0].title, "Report Generated");
    EXPECT_TRUE(test_support::pdf_text(QString::fromStdString(existing.string()))
                    .contains(QString::fromUtf8("Run Capacitor C_run (\u00b5F) 15.0000")));
}
