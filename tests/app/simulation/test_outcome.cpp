// How a run ended, as the user learns it: one box, the progress text and bar, the stored
// results, and the NVH window after a run with force spectra.
#include <QProgressBar>
#include <cctype>
#include <fstream>

#include "app/nvh/nvh_window_registry.hpp"
#include "app/simulation/run_outcome.hpp"
#include "core/im/no_load_point.hpp"
#include "core/im/record.hpp"
#include "core/infra/log.hpp"
#include "fixture.hpp"

namespace simtest {
namespace {

using Outcome = SimPageTest;
using simulation::_evaluate_results;

// Expected word for word in both the judging table and the box test, so a change of wording in the
// judge has to be repeated here. The dash is not ASCII, which is why the box test passes this text
// through QString::fromUtf8 before comparing.
const char* const kNoOperatingPoint =
    "No operating point was produced \u2014 the solve did not converge or the FEMM model has an error (for example a "
    "region without an assigned material). See the console log for the FEMM messages.";

// Calls the judge directly, without a page or an engine. A case compares the whole Outcome: the
// status, the error list and the third member, which the loop leaves at its default and the two
// stop checks further down set to true.
TEST(OutcomeJudging, Table) {
    using Errors = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* what;
        std::string family;
        Json results;
        std::string status;
        // Label and message pairs, compared in order. The case with both sections failed lists
        // efficiency_map first yet expects Back-EMF first, and its numeric error 7 arrives as the
        // text "7".
        Errors errors;
    };
    const Json empty = Json::object();
    const std::vector<Case> cases = {
        {"every study off", "PMSM",
         Json{{"material_weights", Json{{"total_weight", 3}}}, {"back_emf", empty}, {"torque_ripple", empty},
              {"torque_speed_curve", empty}, {"efficiency_map", empty}},
         "ok", {}},
        {"one study failed beside data", "PMSM",
         Json{{"back_emf", Json{{"peak", 1}}}, {"torque_ripple", Json{{"error", "E"}}}}, "partial",
         {{"Torque ripple / on-load", "E"}}},
        {"the only enabled study failed", "PMSM",
         Json{{"back_emf", empty}, {"torque_ripple", Json{{"error", "E"}}}, {"torque_speed_curve", empty},
              {"efficiency_map", empty}},
         "failed", {{"Torque ripple / on-load", "E"}}},
        {"every section failed, in table order", "SRM",
         Json{{"efficiency_map", Json{{"error", 7}}}, {"back_emf", Json{{"error", "B"}}}}, "failed",
         {{"Back-EMF / no-load", "B"}, {"Efficiency map", "7"}}},
        {"a null section alone", "PMSM", Json{{"back_emf", nullptr}}, "failed",
         {{"Simulation", "No analysis produced valid results."}}},
        {"no judged key", "PMSM", Json{{"material_weights", empty}}, "ok", {}},
        {"not a map", "PMSM", Json::array({1}), "failed", {{"Simulation", "No results were returned."}}},
        {"three-phase with a failed stage", "Three phase Induction motor",
         Json{{"results", Json{{"rated_torque", Json{{"torque_Nm", 12.5}}}}},
              {"lm_saturation_map", Json{{"error", "femm not available"}}}},
         "partial", {{"lm_saturation_map", "femm not available"}}},
        {"three-phase torque-slip stage stopped", "Three phase Induction motor",
         Json{{"results", Json{{"status", "aborted"}}}}, "failed", {{"Simulation", kNoOperatingPoint}}},
        {"three-phase top-level operating point", "Three phase Induction motor",
         Json{{"results", Json{{"status", "error"}, {"error", "x"}}}, {"rated_torque", Json{{"I_phase_A", 3}}}},
         "partial", {{"results", "x"}}},
        {"single-phase point with a current only", "Single phase Induction motor",
         Json{{"results", Json{{"torque_Nm", nullptr}, {"I_main_A", 2.1}}}}, "ok", {}},
        {"single-phase point with an error", "Ceiling fan stator Induction motor (PSC)",
         Json{{"results", Json{{"torque_Nm", 1.0}}}, {"rated_operating_point", Json{{"error", "slip"}}}}, "partial",
         {{"rated_operating_point", "slip"}}},
        {"empty family, induction record", "", Json{{"results", Json{{"I_line_A", 4.0}}}}, "ok", {}},
        {"empty family, both kinds", "", Json{{"results", Json{{"I_line_A", 4.0}}}, {"back_emf", Json{{"error", "b"}}}},
         "failed", {{"Back-EMF / no-load", "b"}}},
    };
    // The case's `what` is streamed into the failure message, since the compared values alone
    // would not tell which row broke.
    for (const Case& c : cases)
        EXPECT_EQ(_evaluate_results(c.family, c.results), (simulation::Outcome{c.status, c.errors})) << c.what;

    // A stage that stopped the run on what it found about the motor says so.
    const Json stop{{"status", "error"}, {"error", "Lm"}, {"stopped_by", "magnetising_inductance"}};
    // The weights beside the stopped stage do not count as a result: the verdict is "failed", not
    // "partial". The trailing true is what `stopped_by` adds; the table's failed stages carry no
    // such key and expect the default.
    EXPECT_EQ(_evaluate_results("Three phase Induction motor",
                                Json{{"material_weights", Json{{"total_weight", 3}}}, {"lm_saturation_map", stop}}),
              (simulation::Outcome{"failed", {{"lm_saturation_map", "Lm"}}, true}));
    EXPECT_EQ(_evaluate_results("Single phase Induction motor", Json{{"magnetostatic_Lm_map", stop}}),
              (simulation::Outcome{"failed", {{"magnetostatic_Lm_map", "Lm"}}, true}));

    // An empty list still gives a sentence, so a box never ends in a bare heading. With entries
    // there is one bullet per line and no newline after the last, which lets callers append their
    // own tail.
    EXPECT_EQ(simulation::_fmt({}), "Unknown error.");
    EXPECT_EQ(simulation::_fmt({{"a", "1"}, {"b", "2"}}), "  \u2022  a: 1\n  \u2022  b: 2");
}

// Ends a run with the engine returning `record` and gives the boxes it showed.
std::vector<test_support::MessageBoxLog::Box> finish_with(SimulationPage& page, const Json& record) {
    // Both engine names are replaced because the family on the form decides which one runs, and
    // callers pass records of either kind. The lambda holds its own copy of the record. The slots
    // are locals, so the run has to be over before this function returns.
    ScopedEngine slot("SimulatePMSM", [record](Json&, const infra::ProgressCallback&, const std::string&,
                                              const infra::StopCheck&) { return record; });
    ScopedEngine im("SimulateIM", [record](Json&, const infra::ProgressCallback&, const std::string&,
                                          const infra::StopCheck&) { return record; });
    tick_a_study(page);
    // Must exist before the click, so that the box shown at the end of the run is recorded.
    test_support::MessageBoxLog boxes;
    click(page.simulate_btn);
    // qWaitFor keeps the event loop turning, which the page needs to receive the end of the run.
    // EXPECT is used because gtest's ASSERT macros return without a value and cannot stand in a
    // function that returns one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page.simulation_running(); }, 10000));
    return boxes.seen;
}

TEST_F(Outcome, EachEndingShowsOneBoxAndStoresTheFinishedRecord) {
    // What the user sees for one record. A partial run still ends with the bar shown at 100, like
    // a full success; a failed one ends with the value 0 and the bar hidden.
    struct Case {
        Json family;
        Json record;
        QMessageBox::Icon icon;
        QString title, text, label;
        int bar;
        bool bar_shown;
    };
    const Json empty = Json::object();
    // An ordinary failure reads head, bullets, tail. The induction-motor stops added below use
    // another head and leave this tail out.
    const QString failed_tail =
        "\n\nA common cause is a FEMM model error, such as a material not assigned to every region, or an invalid "
        "geometry/mesh. Please fix the model and run the simulation again.";
    const QString failed_head = QString::fromUtf8(
        "The simulation did not complete successfully \u2014 no valid results were produced.\n\nReported errors:\n\n");
    // Not const, because the two magnetising-inductance cases are appended once their message has
    // been obtained.
    std::vector<Case> cases = {
        {"PMSM", Json{{"back_emf", empty}, {"torque_ripple", empty}}, QMessageBox::Information, "Success",
         "Simulation Complete!\n\nNavigate to 'Results' tab to view detailed results.", "Simulation complete!", 100, true},
        // A study's own word on its results follows the box's text.
        {"PMSM", Json{{"back_emf", Json{{"peak", 1}, {"warnings", {"too few steps"}}}}}, QMessageBox::Information,
         "Success",
         QString::fromUtf8("Simulation Complete!\n\nNavigate to 'Results' tab to view detailed results.\n\nNotes on the "
                           "results:\n  \u2022  Back-EMF / no-load: too few steps"),
         "Simulation complete!", 100, true},
        {"PMSM", Json{{"back_emf", Json{{"peak", 1}}}, {"torque_ripple", Json{{"error", "E"}}}}, QMessageBox::Warning,
         "Completed with errors",
         QString::fromUtf8("The simulation finished, but some analyses failed and were skipped:\n\n  \u2022  Torque "
                           "ripple / on-load: E\n\nThe analyses that did succeed are available in the 'Results' tab."),
         "Completed with errors.", 100, true},
        {"PMSM", Json{{"back_emf", empty}, {"torque_ripple", Json{{"error", "E"}}}}, QMessageBox::Critical,
         "Simulation failed", failed_head + QString::fromUtf8("  \u2022  Torque ripple / on-load: E") + failed_tail,
         "Simulation failed.", 0, false},
        {"PMSM", Json{{"back_emf", nullptr}}, QMessageBox::Critical, "Simulation failed",
         failed_head + QString::fromUtf8("  \u2022  Simulation: No analysis produced valid results.") + failed_tail,
         "Simulation failed.", 0, false},
        {"Three phase Induction motor", Json{{"results", Json{{"status", "aborted"}}}}, QMessageBox::Critical,
         "Simulation failed", failed_head + QString::fromUtf8("  \u2022  Simulation: ") + QString::fromUtf8(kNoOperatingPoint) + failed_tail,
         "Simulation failed.", 0, false},
    };
    // A run the induction-motor engine ended on its magnetising inductance: the stage's
    // words, the cause and what to change, without the hint at a model fault.
    std::string saturated;
    // The text is taken from the real exception instead of being copied here. If the call did not
    // throw, `saturated` would stay empty and the first ASSERT below would end the test before any
    // case ran.
    try {
        im::require_positive_magnetising("[LmMap]", 0.0376, 0.0512, 0.0905, 6.661, 1.620);
    } catch (const im::MagnetisingNotPositive& e) {
        saturated = e.what();
    }
    ASSERT_NE(saturated.find("saturates deeply at its rated voltage"), std::string::npos) << saturated;
    // The factor is worked out from the last two arguments: 6.661 / 1.620 = 4.11, printed as 4.1.
    ASSERT_NE(saturated.find("6.661 A rms, 4.1 times the 1.620 A rms expected"), std::string::npos) << saturated;
    const QString stopped_head = QString::fromUtf8("The simulation stopped before any result was computed:\n\n");
    // The same stop is filed under a different section name for each family, and the box shows
    // that raw name before the message. The weights are there to show that they do not soften the
    // failure.
    for (const auto& [family, section] : {std::pair{"Three phase Induction motor", "lm_saturation_map"},
                                          std::pair{"Single phase Induction motor", "magnetostatic_Lm_map"}})
        cases.push_back({family,
                         Json{{"material_weights", Json{{"total_weight", 3}}},
                              {section, im::stop_form(saturated, im::kStoppedByMagnetising)}},
                         QMessageBox::Critical, "Simulation failed",
                         stopped_head + QString::fromUtf8("  \u2022  ") + section + ": " +
                             QString::fromStdString(saturated),
                         "Simulation failed.", 0, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // The one page serves all cases, so the form is filled again with the case's family before
        // the run; the family selects both the engine and the rules of judgement.
        show(Json{{"Mot_Family", c.family}});
        show_window();
        const auto boxes = finish_with(*page, c.record);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].icon, c.icon);
        EXPECT_EQ(boxes[0].title, c.title);
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(page->progress_label->text(), c.label);
        EXPECT_EQ(page->progress_bar->value(), c.bar);
        EXPECT_EQ(page->progress_bar->isHidden(), !c.bar_shown);
        EXPECT_TRUE(page->simulation_detail_label->isHidden());
        // Holds for the failed cases as well: a record that came back is stored unchanged whatever
        // the verdict. Only an engine that throws, tested below, leaves the stored results alone.
        EXPECT_EQ(page->get_simulation_results(), c.record);
    }

    // An error ending keeps the earlier results.
    const Json earlier = page->get_simulation_results();
    // The snapshot was taken before this switch of family, so the comparison at the end covers the
    // rebuilt form as well as the throwing run.
    show(pm_data());
    // The return type is written out because a body that only throws would be deduced as returning
    // void.
    ScopedEngine failing("SimulatePMSM", [](Json&, const infra::ProgressCallback&, const std::string&,
                                           const infra::StopCheck&) -> Json { throw std::runtime_error("mesh"); });
    tick_a_study(*page);
    test_support::MessageBoxLog boxes;
    click(page->simulate_btn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->simulation_running(); }, 10000));
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.seen[0].title, "Error");
    // The message, not the trace.
    EXPECT_EQ(boxes.seen[0].text, "Simulation failed:\nmesh");
    EXPECT_EQ(page->progress_label->text(), "Simulation failed.");
    EXPECT_TRUE(page->progress_bar->isHidden());
    EXPECT_EQ(page->get_simulation_results(), earlier);
}

// The studies report on the console; what failed also reaches the log file, at the level a
// packaged build keeps (WARNING).
TEST_F(Outcome, FailedAndPartRunsAreWrittenToTheLogFile) {
    const auto file = dir / "software_logs.txt";
    // Level and sinks are shared by the whole process, so the level is kept here and put back,
    // with a console sink, before the file is read. Otherwise later tests would log into this
    // one's file.
    const infra::LogLevel level = infra::log_level();
    infra::set_log_sinks({std::shared_ptr<infra::LogSink>(infra::RotatingFileSink::open(file, 2'000'000, 3))});
    infra::set_log_level(infra::LogLevel::Warning);
    const Json empty = Json::object();
    show(Json{{"Mot_Family", "PMSM"}});
    show_window();
    // A clean run, which must leave no line: the expected list starts with the partial run after
    // it. The third run fails outright and so is logged as ERROR instead of WARNING.
    finish_with(*page, Json{{"back_emf", Json{{"peak", 1}}}});
    finish_with(*page, Json{{"back_emf", Json{{"peak", 1}}}, {"torque_ripple", Json{{"error", "E1"}}}});
    finish_with(*page, Json{{"back_emf", empty}, {"efficiency_map", Json{{"error", "Speed grid too fine"}}}});
    {
        // Catches the box of the direct call below, which reports an engine error without starting
        // a run.
        test_support::MessageBoxLog boxes;
        page->on_simulation_error("mesh");
    }
    infra::set_log_sinks({std::make_shared<infra::ConsoleSink>()});
    infra::set_log_level(level);
    std::ifstream in(file);
    // Bullet lines start with a space and so are kept whole. An empty line is kept too: line[0] of
    // an empty string is the null character, which is not a digit.
    std::vector<std::string> lines;
    // A record's first line after its time stamp; the lines of a message as they are.
    for (std::string line; std::getline(in, line);)
        lines.push_back(std::isdigit(static_cast<unsigned char>(line[0])) ? line.substr(line.find(" - ") + 3) : line);
    EXPECT_EQ(lines, (std::vector<std::string>{"WARNING - Simulation completed with errors:",
                                               "  \u2022  Torque ripple / on-load: E1",
                                               "ERROR - Simulation failed:", "  \u2022  Efficiency map: Speed grid too fine",
                                               "ERROR - Simulation failed: mesh"}));
}

TEST_F(Outcome, EnginesNotInThisBuildEndInTheErrorBox) {
    show(Json{{"Mot_Family", "Three phase Induction motor"}});
    show_window();
    // An empty engine under the name this family asks for. The run still starts and ends through
    // the usual error path, and the missing name appears in the box.
    ScopedEngine none("SimulateIM", {});
    test_support::MessageBoxLog boxes;
    click(page->simulate_btn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->simulation_running(); }, 10000));
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].title, "Error");
    EXPECT_EQ(boxes.seen[0].text, "Simulation failed:\nSimulation engine not available: SimulateIM");
}

// Swaps the process-wide window factory for its own lifetime. The setter returns the one it
// replaced, which the destructor puts back. Slots may nest, as in the last test: the later one is
// destroyed first and restores the earlier one's factory.
struct NvhSlot {
    explicit NvhSlot(nvh::NvhWindowFactory f) : previous(nvh::set_nvh_window_factory(std::move(f))) {}
    ~NvhSlot() { nvh::set_nvh_window_factory(previous); }
    nvh::NvhWindowFactory previous;
};

// The progress and outcome lines tell of the last run while the form is of its family; a
// form of another family starts with none, and going back does not bring the old run back.
TEST_F(Outcome, TheStatusLinesForgetARunOfAnotherFamily) {
    const Json im{{"Mot_Family", "Three phase Induction motor"}};
    show(im);
    show_window();
    ASSERT_EQ(finish_with(*page, Json{{"results", Json{{"rated_torque", Json{{"torque_Nm", 12.5}}}}}}).size(), 1u);
    ASSERT_EQ(page->progress_label->text(), "Simulation complete!");
    show(im);  // a visit of the same family keeps them
    EXPECT_EQ(page->progress_label->text(), "Simulation complete!");
    EXPECT_EQ(page->progress_bar->value(), 100);
    EXPECT_FALSE(page->progress_bar->isHidden());
    // The order matters: the PM form clears the lines, and the return to the induction motor must
    // find them still empty although that family's run was the last one.
    for (const Json& next : {pm_data(), im}) {
        SCOPED_TRACE(next["Mot_Family"].get<std::string>());
        show(next);
        EXPECT_TRUE(page->progress_label->text().isEmpty());
        EXPECT_TRUE(page->progress_bar->isHidden());
        EXPECT_TRUE(page->simulation_detail_label->isHidden());
    }
}

TEST_F(Outcome, NvhWindowOpensAfterTheBoxWithTheSpectraThatHaveData) {
    show(pm_data());
    show_window();
    // Declared before the slot, whose lambda writes to both vectors by reference, so they outlive
    // the factory that uses them.
    std::vector<Json> asked;
    std::vector<bool> box_open_when_built;
    NvhSlot slot([&](const Json& datasets) {
        asked.push_back(datasets);
        // A message box still open would be the active modal widget, so false here means the user
        // had already dismissed it.
        box_open_when_built.push_back(QApplication::activeModalWidget() != nullptr);
        return std::make_unique<QWidget>();
    });
    const Json spectrum{{"magnitude_Pa", Json::array({Json::array({1.0, 2.0})})}, {"orders", {2, 4}}};
    // The no-load section has a spectrum with an empty magnitude array, so it must be left out;
    // the factory is to receive the on-load entry alone, under its display name.
    const Json record{{"back_emf", Json{{"nvh_NL", Json{{"magnitude_Pa", Json::array()}}}}},
                      {"torque_ripple", Json{{"mean", 1.0}, {"nvh_L", spectrum}}}};
    const auto boxes = finish_with(*page, record);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Success");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], (Json{{"On-load (Torque Ripple)", spectrum}}));
    EXPECT_EQ(box_open_when_built, std::vector<bool>{false});
    ASSERT_FALSE(page->nvh_window.isNull());
    // A second guarded pointer, because the page's own is cleared by the rebuild below while the
    // window lives on. Having no parent is what keeps the window independent of the page.
    QPointer<QWidget> window_of_run = page->nvh_window;
    EXPECT_EQ(window_of_run->parentWidget(), nullptr);
    EXPECT_TRUE(window_of_run->isVisible());
    EXPECT_TRUE(window_of_run->testAttribute(Qt::WA_DeleteOnClose));

    // A rebuild forgets the window, which stays open; closing it deletes it.
    show(pm_data());
    EXPECT_TRUE(page->nvh_window.isNull());
    ASSERT_FALSE(window_of_run.isNull());
    EXPECT_TRUE(window_of_run->isVisible());
    window_of_run->close();
    // Delete-on-close goes through a deferred delete, so the pointer becomes null only after the
    // event loop has run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_of_run.isNull(); }, 5000));

    // A run without spectra opens nothing; a failing window prints one line and no box.
    EXPECT_EQ(finish_with(*page, Json{{"back_emf", Json{{"peak", 1}}}}).size(), 1u);
    EXPECT_EQ(asked.size(), 1u);
    // Takes over from the recording factory, so `asked` no longer grows from here on.
    NvhSlot throwing([](const Json&) -> std::unique_ptr<QWidget> { throw std::runtime_error("boom"); });
    // Emptied first, so the line found afterwards can only come from the next run. The newline in
    // the searched text checks that nothing follows the exception's message on that line.
    console->clear();
    const auto one = finish_with(*page, record);
    EXPECT_EQ(one.size(), 1u);
    EXPECT_NE(console->text().find("[NVH] Could not open NVH results window: boom\n"), std::string::npos);
}

}  // namespace
}  // namespace simtest
