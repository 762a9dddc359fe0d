// SCRATCH: screenshots, not committed.
#include <QApplication>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QStackedWidget>

#include "app/shell/theme.hpp"
#include "results_fixture.hpp"

using Shots = rtest::ResultsWindow;

// The DISABLED_ prefix keeps googletest from running this unless disabled tests are requested. It
// needs a display to be useful and overwrites four images in /tmp.
TEST_F(Shots, DISABLED_Grab) {
    put_pmsm(rtest::data_file("pmsm_real_run.json"));
    set_family("PMSM");
    window->motor_selection_page->pfw_input->setText("5");
    pages.winding->values = Json{{"wire_size", "0.8"}, {"num_wires", "4"}, {"parallel_paths", "1"}};
    for (const char* mode : {"light", "dark"}) {
        theme::set_theme(mode);
        theme::apply_theme(qApp, std::string(mode));
        // The page restyles itself separately, after the application theme has been applied.
        page->refresh_theme();
        window->resize(1000, 700);
        window->show();
        window->stack->setCurrentIndex(4);
        load();
        // Runs the event loop so that layout and painting finish before the grab.
        QTest::qWait(200);
        window->grab().save(QString("/tmp/results_%1.png").arg(mode));
        auto* scroll = page->findChild<QScrollArea*>();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QTest::qWait(100);
        window->grab().save(QString("/tmp/results_%1_bottom.png").arg(mode));
        // Back to the top, so the next theme's first picture does not start at the bottom.
        scroll->verticalScrollBar()->setValue(0);
    }
}
