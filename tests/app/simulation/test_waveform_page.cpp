// The waveform wizard reached through the simulation page as a user reaches it: the page's
// button opens the real wizard with the coil table's phases, OK hands the record back, the
// project file keeps it, a record the wizard cannot read is reported and kept, and the
// torque-ripple study's resampling of the saved record.
#include <QTabWidget>
#include <QTableWidget>

#include "../shell/file_dialogs.hpp"
#include "app/project/file_manager.hpp"
#include "core/project/qvl_io.hpp"
#include "core/waveform/cycle.hpp"
#include "core/waveform/payload.hpp"
#include "setups.hpp"
#include "wizard_helpers.hpp"

namespace simtest {
namespace {

using WaveformThroughThePage = SimPageTest;

// The real wizard in the factory slot while alive.
struct RealWizard {
    RealWizard() : previous(waveform::set_waveform_wizard_factory({})) { waveform::install_current_waveform_wizard(); }
    ~RealWizard() { waveform::set_waveform_wizard_factory(previous); }
    waveform::WaveformWizardFactory previous;
};

// Drives the next wizard the page opens: records its tab titles, runs `act` on it while it
// is shown modally (act ends it with OK or Cancel). The flag tells whether one came.
std::shared_ptr<bool> drive_next_wizard(std::vector<std::string>& tabs,
                                        std::function<void(waveform::CurrentWaveformWizard&)> act) {
    auto came = std::make_shared<bool>(false);
    auto* timer = new QTimer;
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, came, waited, &tabs, act] {
        auto* w = dynamic_cast<waveform::CurrentWaveformWizard*>(QApplication::activeModalWidget());
        if (!w) {
            if ((*waited += 5) > 10000) timer->deleteLater(), timer->stop();
            return;
        }
        timer->stop();
        timer->deleteLater();
        *came = true;
        for (int i = 0; i < w->tabs->count(); ++i) tabs.push_back(w->tabs->tabText(i).toStdString());
        act(*w);
    });
    timer->start(5);
    return came;
}

// The triangle (10, 0), (20, 5), (30, 0) typed over Phase A's two default rows and one added.
void type_triangle_and_accept(waveform::CurrentWaveformWizard& w) {
    w.tabs->setCurrentIndex(0);
    QTableWidget* t = w._current_table();
    wizard_test::type_cell(t, 0, 0, "10");
    wizard_test::type_cell(t, 0, 1, "0");
    wizard_test::type_cell(t, 1, 0, "20");
    wizard_test::type_cell(t, 1, 1, "5");
    wizard_test::click(&w, "Add Row");
    wizard_test::type_cell(t, 2, 0, "30");
    wizard_test::type_cell(t, 2, 1, "0");
    wizard_test::click(&w, "OK");
}

TEST_F(WaveformThroughThePage, TheRealWizardHandsTheTableBackAndTheProjectKeepsIt) {
    RealWizard real;
    const Json winding = three_phase_winding();
    pages.winding->values = Json{{"NumSlots", winding["NumSlots"]}, {"WindingTable", winding["WindingTable"]}};
    show(winding);
    show_window();
    choose(pm().drive_method_combo, "custom");
    choose(pm().custom_mode_combo, "Waveform table");

    std::vector<std::string> tabs;
    auto came = drive_next_wizard(tabs, type_triangle_and_accept);
    click(pm().waveform_btn);
    ASSERT_TRUE(*came);
    EXPECT_EQ(tabs, (std::vector<std::string>{"Phase A", "Phase B", "Phase C"}));
    EXPECT_EQ(pm().waveform_status_label->text(),
              QString::fromUtf8("Waveform loaded \u2014 Phase A: 3 pts, Phase B: 2 pts, Phase C: 2 pts"));
    const Json record = page->_custom_waveform;
    EXPECT_EQ(record, infra::read_json(R"({"phases": {
        "Phase A": {"time": [10.0, 20.0, 30.0], "current": [0.0, 5.0, 0.0]},
        "Phase B": {"time": [0.0, 1.0], "current": [0.0, 0.0]},
        "Phase C": {"time": [0.0, 1.0], "current": [0.0, 0.0]}}})"));
    EXPECT_EQ(page->get_values()["CustomWaveform"], record);

    // Save, another project in between, Open: the same record, in the file and on the page.
    test_support::MessageBoxLog boxes;
    const fs::path file = dir / "wave.qvl";
    window->file_manager->current_project_path = QString::fromStdString(file.string());
    ASSERT_TRUE(window->file_manager->save_project(false));
    EXPECT_EQ(qvl_io::_read_qvl_file(file).at("CustomWaveform"), record);
    show(Json{{"Mot_Family", "Three phase Induction motor"}});
    page->_custom_waveform = nullptr;
    auto seen = answer_next_dialog(QString::fromStdString(file.string()));
    ASSERT_TRUE(window->file_manager->open_project());
    ASSERT_TRUE(page->pmsm);
    EXPECT_EQ(page->_custom_waveform, record);
    std::vector<std::string> keys, stored_keys;
    for (const auto& [k, v] : page->_custom_waveform["phases"].items()) keys.push_back(k);
    for (const auto& [k, v] : record["phases"].items()) stored_keys.push_back(k);
    EXPECT_EQ(keys, stored_keys);  // the phases' order too
    EXPECT_EQ(pm().waveform_status_label->text(),
              QString::fromUtf8("Waveform loaded \u2014 Phase A: 3 pts, Phase B: 2 pts, Phase C: 2 pts"));

    // What the torque-ripple study makes of it at 4 poles and 6 steps (36° apart).
    const waveform::StepCurrents steps =
        waveform::resample_to_steps(waveform::normalize_payload(page->_custom_waveform), 6, 4, 36.0);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].first, "Phase A");
    const std::vector<double> triangle{0, 2, 4, 4, 2, 0};
    ASSERT_EQ(steps[0].second.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(steps[0].second[i], triangle[i], 1e-12) << i;
    EXPECT_EQ(steps[1].second, std::vector<double>(6, 0.0));
    EXPECT_EQ(steps[2].second, std::vector<double>(6, 0.0));
}

TEST_F(WaveformThroughThePage, TheWizardTakesTheCoilTablesPhasesAndCancelKeepsTheRecord) {
    RealWizard real;
    Json data = pm_data();
    data["WindingTable"] =
        Json::array({Json{{"Coil No.", "1"}, {"in slot", "1"}, {"Out slot", "4"}, {"Phase", "U"}, {"Turns", "10"}},
                     Json{{"Coil No.", "2"}, {"in slot", "5"}, {"Out slot", "8"}, {"Phase", "V"}, {"Turns", "10"}},
                     Json{{"Coil No.", "3"}, {"in slot", "9"}, {"Out slot", "12"}, {"Phase", "W"}, {"Turns", "10"}}});
    show(data);
    show_window();
    choose(pm().drive_method_combo, "custom");
    choose(pm().custom_mode_combo, "Waveform table");
    const Json kept = four_point_waveform();
    page->_custom_waveform = kept;
    std::vector<std::string> tabs;
    auto came = drive_next_wizard(tabs, [](waveform::CurrentWaveformWizard& w) { wizard_test::click(&w, "Cancel"); });
    click(pm().waveform_btn);
    ASSERT_TRUE(*came);
    EXPECT_EQ(tabs, (std::vector<std::string>{"U", "V", "W"}));
    EXPECT_EQ(page->_custom_waveform, kept);
}

TEST_F(WaveformThroughThePage, AStoredRecordTheWizardCannotReadIsReportedAndKept) {
    RealWizard real;
    Json data = three_phase_winding();
    data["Drive_Method"] = "custom";
    data["Excitation_Mode"] = "waveform";
    data["CustomWaveform"] = Json{{"phases", nullptr}};
    show(data);  // as a project opens with it
    show_window();
    ASSERT_NE(pm().waveform_btn, nullptr);
    ASSERT_EQ(page->_custom_waveform, data["CustomWaveform"]);

    test_support::MessageBoxLog boxes;
    click(pm().waveform_btn);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].title, "Waveform Wizard Error");
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.seen[0].text,
              "Could not open the Current Waveform wizard:\n\nstd::invalid_argument: \"phases\" is not a map");
    EXPECT_EQ(page->_custom_waveform, data["CustomWaveform"]);
    EXPECT_EQ(page->get_values()["CustomWaveform"], data["CustomWaveform"]);
}

}  // namespace
}  // namespace simtest
