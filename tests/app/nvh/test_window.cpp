// The window: which datasets it keeps, the first drawing, the summary line and speed field,
// the layout with and without playback, and the openers' factory.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <fstream>
#include <iterator>

#include "app/nvh/nvh_results_window.hpp"
#include "app/nvh/nvh_window_registry.hpp"
#include "app/simulation/run_outcome.hpp"
#include "core/infra/json/reader.hpp"
#include "nvh_fixture.hpp"
#include "support/checkout_paths.hpp"

namespace {

using nvh::NVHResultsWindow;

// Keeps the order of the box, so comparing the result checks both which datasets were kept and how
// they are arranged.
std::vector<QString> items(QComboBox* box) {
    std::vector<QString> out;
    for (int i = 0; i < box->count(); ++i) out.push_back(box->itemText(i));
    return out;
}

}  // namespace

TEST(NvhWindow, WithoutDataItShowsTheHintAndDrawsNothing) {
    // An empty object, null and an array all count as having no datasets. The canvases then have
    // no axes at all, unlike a record with missing data, which gets axes and a text.
    for (const Json& datasets : {Json::object(), Json(), Json::array()}) {
        NVHResultsWindow w(datasets);
        EXPECT_EQ(w.windowTitle(), "NVH / Acoustic Analysis Results");
        EXPECT_EQ(w.dataset_combo->count(), 0);
        EXPECT_EQ(w.info_label->text(),
                  "No valid NVH data found. Re-run the simulation with the NVH Analysis option ticked.");
        EXPECT_TRUE(w.force_canvas->fig->axes().empty());
        EXPECT_TRUE(w.spec_canvas->fig->axes().empty());
        EXPECT_EQ(w.const_rpm_le->text(), "");
        EXPECT_EQ(w.max_rpm_le->text(), "12000");
        EXPECT_EQ(w.duration_le->text(), "30");
        EXPECT_FALSE(w._last_wav.has_value());
    }
}

TEST(NvhWindow, KeepsOnlyRecordsWithASpectrumInTheirOrder) {
    const Json good = nvhtest::spectrum_record();
    // An error excludes a record only when its text isn't empty, so `empty_error` stays. An empty
    // magnitude list or a value that isn't an object, such as the 7, also excludes an entry.
    Json failed = good, empty_error = good, no_spectrum = good;
    failed["error"] = "Too few sampled steps for NVH FFT";
    empty_error["error"] = "";
    no_spectrum["magnitude_Pa"] = Json::array();
    Json datasets = Json::object();
    datasets["failed"] = failed;
    datasets["No-load (Back EMF)"] = good;
    datasets["empty"] = no_spectrum;
    datasets["number"] = 7;
    datasets["On-load (Torque Ripple)"] = empty_error;
    NVHResultsWindow w(datasets);
    EXPECT_EQ(items(w.dataset_combo), (std::vector<QString>{"No-load (Back EMF)", "On-load (Torque Ripple)"}));
    EXPECT_EQ(w.dataset_combo->currentText(), "No-load (Back EMF)");
    EXPECT_EQ(w._current(), good);
    // The index counts the kept records, not the input entries: 1 means the on-load record, which
    // was added fifth.
    w.dataset_combo->setCurrentIndex(1);
    EXPECT_EQ(w._current(), empty_error);

    // With no no-load record present, the remaining dataset is selected and drawn at once.
    NVHResultsWindow only_load(Json{{"On-load (Torque Ripple)", good}});
    EXPECT_EQ(only_load.dataset_combo->currentText(), "On-load (Torque Ripple)");
    EXPECT_FALSE(only_load.force_canvas->fig->axes().empty());
}

TEST(NvhWindow, SummaryLineAndSpeedField) {
    Json a = nvhtest::spectrum_record();
    a["rpm"] = 3000.0;
    a["f_elec_Hz"] = 200.0;
    a["n_time"] = 180;
    a["n_spatial"] = 512;
    a["mean_radial_stress_Pa"] = 152340.0;
    // The speed 999.6 appears rounded, as 1000, both in the summary line and in the speed field.
    Json b = nvhtest::spectrum_record(999.6);
    NVHResultsWindow w(Json{{"No-load (Back EMF)", a}, {"On-load (Torque Ripple)", b}});
    EXPECT_EQ(w.info_label->text(), QString::fromUtf8("Simulated at 3000 RPM  |  electrical fundamental 200.0 Hz  |  "
                                                      "180 time steps \u00D7 512 air-gap points  |  mean radial stress "
                                                      "152.3 kPa"));
    EXPECT_EQ(w.const_rpm_le->text(), "3000");
    // Another dataset leaves a filled field alone; a cleared one takes the new speed.
    w.dataset_combo->setCurrentIndex(1);
    EXPECT_TRUE(w.info_label->text().startsWith("Simulated at 1000 RPM  |  electrical fundamental 66.6 Hz"));
    EXPECT_EQ(w.const_rpm_le->text(), "3000");
    // Going back to 0 first makes the next setCurrentIndex(1) a real change; a combo box emits
    // nothing when the index stays the same. The two blanks show that a field holding only spaces
    // counts as cleared.
    w.dataset_combo->setCurrentIndex(0);
    w.const_rpm_le->setText("  ");
    w.dataset_combo->setCurrentIndex(1);
    EXPECT_EQ(w.const_rpm_le->text(), "1000");

    // A magnitude list is enough for a record to be kept. Each missing number reads as 0, and the
    // speed field is filled with that 0 rather than left blank.
    NVHResultsWindow bare(Json{{"x", Json{{"magnitude_Pa", Json{Json{1.0}}}}}});
    EXPECT_EQ(bare.info_label->text(), QString::fromUtf8("Simulated at 0 RPM  |  electrical fundamental 0.0 Hz  |  0 "
                                                         "time steps \u00D7 0 air-gap points  |  mean radial stress 0.0 kPa"));
    EXPECT_EQ(bare.const_rpm_le->text(), "0");
}

TEST(NvhWindow, LayoutWithAndWithoutPlayback) {
    // Declared before the window so that it is destroyed after it. In the other order the parent's
    // destructor would try to delete a child that lives on the stack.
    QWidget parent;
    NVHResultsWindow w(Json{{"No-load (Back EMF)", nvhtest::spectrum_record()}}, &parent);
    // Having a parent would normally embed a widget in it; this one must still be a window of its
    // own.
    EXPECT_TRUE(w.isWindow());
    EXPECT_EQ(w.size(), QSize(980, 760));
    // Because of this attribute a window on the stack must not be closed in a test: the deferred
    // delete that follows would free an object that was never on the heap.
    EXPECT_TRUE(w.testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(w.tabs->tabText(0), QString::fromUtf8("Force Density Map  P\u1D63(\u03B8, t)"));
    EXPECT_EQ(w.tabs->tabText(1), "Force Spectrum  (Spatial Order vs Frequency)");
    auto* panel = w.findChild<QGroupBox*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->title(), "Synthetic Motor Noise (30 s WAV)");
    EXPECT_EQ(nvhtest::button_texts(panel),
              (std::vector<QString>{QString::fromUtf8("Generate Constant-Speed Audio\u2026"),
                                    QString::fromUtf8("Generate Acceleration Audio\u2026"),
                                    QString::fromUtf8("\u25B6  Play Last File")}));
    ASSERT_NE(w.play_btn, nullptr);
    EXPECT_FALSE(w.play_btn->isEnabled());
    EXPECT_EQ(w.force_canvas->sizeHint(), QSize(800, 500));
    EXPECT_EQ(w.force_canvas->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);

    // The first option, false, turns playback off: the button isn't created at all, so `play_btn`
    // is null and code using it has to check.
    NVHResultsWindow silent(Json::object(), nullptr, nvh::NvhWindowOptions{false, nvh::build_nvh_sound()});
    EXPECT_EQ(silent.play_btn, nullptr);
    EXPECT_EQ(nvhtest::button_texts(silent.findChild<QGroupBox*>()).size(), 2u);
}

TEST(NvhWindow, TheOpenersFactoryBuildsItFromAResultsFile) {
    // Passing an empty factory clears the slot and returns what it held, so the factory used below
    // can only be the one that install_nvh_window puts there.
    const auto previous = nvh::set_nvh_window_factory({});
    nvh::install_nvh_window();
    std::ifstream in(checkout::test_data_dir().string() + "/nvh/pmsm_simulation_results.json", std::ios::binary);
    const Json results = infra::read_json(std::string(std::istreambuf_iterator<char>(in), {}));
    const Json datasets = simulation::nvh_datasets(results);
    std::unique_ptr<QWidget> made = nvh::nvh_window_factory()(datasets);
    // Put back before the first ASSERT, which returns from the test on failure and would otherwise
    // leave the installed factory in place for later tests.
    nvh::set_nvh_window_factory(previous);
    auto* w = dynamic_cast<NVHResultsWindow*>(made.get());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parentWidget(), nullptr);
    EXPECT_EQ(items(w->dataset_combo), (std::vector<QString>{"No-load (Back EMF)", "On-load (Torque Ripple)"}));
    EXPECT_TRUE(w->info_label->text().startsWith("Simulated at 3000 RPM"));
}

TEST(NvhWindow, EachRunRefreshesTheOneOpenWindow) {
    const auto previous = nvh::set_nvh_window_factory({});
    nvh::install_nvh_window();
    Json first = nvhtest::spectrum_record();
    first["rpm"] = 3000.0;
    Json later = nvhtest::spectrum_record();
    later["rpm"] = 1500.0;

    // QPointer turns null when its widget is destroyed, which is how the test can later see that
    // the window has gone without touching freed memory.
    QPointer<QWidget> opened = nvh::show_nvh_window(Json{{"No-load (Back EMF)", first}});
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->isVisible());
    QPointer<QWidget> again =
        nvh::show_nvh_window(Json{{"No-load (Back EMF)", later}, {"On-load (Torque Ripple)", later}});
    // The second call hands back the same widget with its contents replaced. The speed field goes
    // from 3000 to 1500 here, whereas switching datasets within a run leaves a filled field alone.
    EXPECT_EQ(again.data(), opened.data());
    auto* w = dynamic_cast<NVHResultsWindow*>(again.data());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(items(w->dataset_combo), (std::vector<QString>{"No-load (Back EMF)", "On-load (Torque Ripple)"}));
    EXPECT_EQ(w->const_rpm_le->text(), "1500");
    EXPECT_TRUE(w->info_label->text().startsWith("Simulated at 1500 RPM"));
    int windows = 0;
    // Counting the visible top-level widgets by title would also catch a second window that the
    // returned pointer doesn't reveal.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowTitle() == "NVH / Acoustic Analysis Results") ++windows;
    EXPECT_EQ(windows, 1);

    // Closed by the user: the next run opens a new one.
    opened->close();
    // Closing only posts the deletion, and no event loop is running here to carry it out, so the
    // event has to be sent by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(opened);
    EXPECT_EQ(nvh::open_nvh_window(), nullptr);
    QPointer<QWidget> fresh = nvh::show_nvh_window(Json{{"No-load (Back EMF)", first}});
    ASSERT_TRUE(fresh);
    // The new window is closed and its deletion carried out before the factory is restored, so no
    // open window is passed on to the next test.
    fresh->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    nvh::set_nvh_window_factory(previous);
}
