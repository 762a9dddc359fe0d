// The dark theme's texts read at the 4.5:1 contrast of ordinary text on every page and in
// the NVH window, and their fields and strips are dark, measured on what they paint with
// results loaded and a run finished.
// With QVL_SCREENSHOT_DIR set, the simulation, results and graphs pages are also written
// there as PNG files in both themes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/graphs/graphs_page.hpp"
#include "app/nvh/nvh_results_window.hpp"
#include "app/nvh/nvh_window_registry.hpp"
#include "app/selection/motor_selection_page.hpp"
#include "app/shell/main_window.hpp"
#include "app/shell/theme.hpp"
#include "app/simulation/run_outcome.hpp"
#include "app/simulation/simulation_page.hpp"
#include "core/infra/json/reader.hpp"
#include "support/scratch_dir.hpp"
#include "support/text_contrast.hpp"
#include "in_folder.hpp"
#include "temp_home.hpp"
#include "support/checkout_paths.hpp"

namespace fs = std::filesystem;

namespace {

std::string data_text(const std::string& name) {
    std::ifstream in(checkout::test_data_dir().string() + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void expect_readable(QWidget* window, const std::string& where) {
    const auto texts = test_support::painted_texts(window);
    EXPECT_FALSE(texts.empty()) << where;
    for (const auto& t : texts) EXPECT_GE(t.contrast, 4.5) << where << ": \"" << t.text << "\"";
}

// No field or strip keeps the light look in the dark theme: what each paints behind its
// text is dark (the dark window is 0.035 in relative luminance, white 1).
void expect_dark_backgrounds(QWidget* window, const std::string& where) {
    const auto painted = test_support::painted_backgrounds(window);
    EXPECT_FALSE(painted.empty()) << where;
    for (const auto& b : painted)
        EXPECT_LT(test_support::wcag_luminance(b.colour), 0.2) << where << ": " << b.what << " on " << b.colour.name().toStdString();
}

}  // namespace

TEST(DarkTheme, EveryPageAndTheNvhWindowReadAtAaContrast) {
    TempHome home;
    test_support::ScratchDir dir("dark_contrast");
    InFolder in(dir.path());
    std::ofstream(dir.path() / "pmsm_simulation_results.json") << data_text("results/pmsm_full.json");
    const Json nvh_results = infra::read_json(data_text("nvh/pmsm_simulation_results.json"));
    const auto previous_nvh = nvh::set_nvh_window_factory({});
    nvh::install_nvh_window();
    const char* shots = std::getenv("QVL_SCREENSHOT_DIR");

    for (const char* mode : {"light", "dark"}) {
        SCOPED_TRACE(mode);
        theme::set_theme(mode);
        theme::apply_theme(qApp, std::string(mode));
        Quiet quiet;
        MainWindow w;
        w.resize(1100, 760);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.motor_selection_page->motor_family->setCurrentText("PMSM");
        w.show_page2();
        w.show_page3();
        w.show_page4();
        // A run has finished: its outcome stands under the form.
        auto* sim = static_cast<SimulationPage*>(w.simulation_page);
        sim->progress_label->setText("Simulation complete!");
        sim->progress_bar->setValue(100);
        sim->progress_bar->show();
        w.show_page5();
        w.show_page6();
        ASSERT_EQ(w.stack->currentIndex(), 5);
        static_cast<GraphsPage*>(w.graphs_page)->show_graph("torque_speed");

        for (int page = 0; page < 6; ++page) {
            w.stack->setCurrentIndex(page);
            QTest::qWait(30);
            if (std::string(mode) == "dark") {
                expect_readable(&w, "page " + std::to_string(page + 1));
                expect_dark_backgrounds(&w, "page " + std::to_string(page + 1));
            }
            if (shots && page >= 3) {
                const QString file = QString::fromStdString(
                    (fs::path(shots) / ("page" + std::to_string(page + 1) + "_" + mode + ".png")).string());
                w.grab().save(file, "PNG", 0);
            }
        }
        QWidget* nvh_window = nvh::show_nvh_window(simulation::nvh_datasets(nvh_results));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(nvh_window));
        if (std::string(mode) == "dark") {
            expect_readable(nvh_window, "NVH window");
            expect_dark_backgrounds(nvh_window, "NVH window");
        }
        nvh_window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    theme::apply_theme(qApp, std::string("light"));
    nvh::set_nvh_window_factory(previous_nvh);
}
