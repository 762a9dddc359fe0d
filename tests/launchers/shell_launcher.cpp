// Starts the program through the real start-up with test pages and answers commands on
// standard input, so start-up and exit can be checked from outside the process.
// QVL_LAUNCHER_MODE: "plain" (default), "throwing-geometry", "throwing-slot",
// "throwing-thread", "theme-probe", "workbook" (writes a two-cell workbook at
// QVL_LAUNCHER_WORKBOOK once the window is up, then closes), "results-workbook" (the same
// through the Results page's workbook export). In the plain mode the command
// "simulate-hang <dir>" starts a PMSM run whose engine waits on three hour-long pool tasks
// that record "<pid> <task folder>" in <dir>.
#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QFile>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QStackedWidget>
#include <QTimer>
#include <QWheelEvent>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <xlsxwriter.h>

#include "app/geometry/geometry_page.hpp"
#include "app/simulation/simulation_page.hpp"
#include "app/selection/motor_selection_page.hpp"
#include "app/shell/main_window.hpp"
#include "app/shell/page_factory.hpp"
#include "app/shell/startup.hpp"
#include "app/winding/winding_page.hpp"
#include "core/export/results_export.hpp"
#include "core/infra/engine_registry.hpp"
#include "core/infra/log.hpp"
#include "core/infra/pool/run_parallel.hpp"
#include "core/infra/pool/scratch.hpp"

namespace {

// The exception leaves the constructor, so make_geometry_page passes it on to the code that asked
// for the page and no geometry page ever exists.
struct ThrowingGeometry : GeometryPage {
    ThrowingGeometry() { throw std::runtime_error("boom"); }
};

// Unlike ThrowingGeometry, this page is built normally and fails only when update_fields is
// called, once the window can already be up.
struct ThrowingWinding : WindingPage {
    int visits = 0;
    void update_fields(const Json&) override {
        // Printed before the throw, so each call leaves a numbered line ("visit 1", "visit 2")
        // even though none of them completes.
        infra::print_line("visit " + std::to_string(++visits));
        throw std::runtime_error("winding boom");
    }
};

// Tells which window colour was in force while the pages were being built.
struct ProbingWinding : WindingPage {
    ProbingWinding() {
        infra::print_line("window colour at construction: " +
                          QApplication::palette().color(QPalette::Window).name().toStdString());
    }
};

// Pages whose model Simulate takes as built: the hanging run needs no motor.
struct BuiltGeometry : GeometryPage {
    std::optional<std::string> rebuild_model() override { return std::nullopt; }
};
struct BuiltWinding : WindingPage {
    std::optional<std::string> rebuild_model() override { return std::nullopt; }
};

// The mode is read when a page is made, so main sets it before run_application. A mode that a
// method does not name gets the built page: "workbook" gets both built pages, "throwing-slot" a
// built geometry page with a throwing winding page.
struct LauncherPages : PageFactory {
    std::string mode;
    std::unique_ptr<GeometryPageInterface> make_geometry_page() override {
        if (mode == "throwing-geometry") return std::make_unique<ThrowingGeometry>();
        return std::make_unique<BuiltGeometry>();
    }
    std::unique_ptr<WindingPageInterface> make_winding_page() override {
        if (mode == "throwing-slot") return std::make_unique<ThrowingWinding>();
        if (mode == "theme-probe") return std::make_unique<ProbingWinding>();
        return std::make_unique<BuiltWinding>();
    }
};

QWidget* second_window = nullptr;

// A pool task that makes a task folder, records it, and sleeps an hour.
Json hang_task(const Json& spec) {
    const std::string folder = pool::make_task_folder("femm_slice_");
    const std::string dir = spec.at("dir").get<std::string>();
    // The file is named after the process running the task, so tasks in different processes do not
    // overwrite each other's record.
    const std::string name = std::to_string(::getpid());
    // The temporary stream is closed at the end of this statement, before the rename. A reader
    // waiting for the final name therefore finds the whole line: process 4321 writes "4321.tmp",
    // which then becomes "4321".
    std::ofstream(dir + "/" + name + ".tmp") << ::getpid() << ' ' << folder << '\n';
    std::rename((dir + "/" + name + ".tmp").c_str(), (dir + "/" + name).c_str());
    // The sleep looks at no stop request, so the task stays busy for the hour unless its process
    // is ended.
    std::this_thread::sleep_for(std::chrono::hours(1));
    return nullptr;
}

void simulate_hanging(MainWindow& w, const std::string& dir) {
    // The folder is captured by value because the engine can run after this function has returned,
    // when the caller's temporary string is gone.
    infra::register_engine("SimulatePMSM", [dir](Json&, const infra::ProgressCallback&, const std::string&,
                                                 const infra::StopCheck& stop) {
        pool::run_parallel(pool::pool_task("launcher_hang"), std::vector<Json>(3, Json{{"dir", dir}}), 3, {}, stop);
        return Json::object();
    });
    w.motor_selection_page->motor_family->setCurrentText(QStringLiteral("PMSM"));
    w.show_page4();
    // The cast is unchecked and relies on the window holding a SimulationPage; LauncherPages
    // replaces only the geometry and winding pages.
    auto* page = static_cast<SimulationPage*>(w.simulation_page);
    // A study to run, at a speed and step count the start checks take.
    page->pmsm->back_emf_cb->setChecked(true);
    auto* rows = qobject_cast<QFormLayout*>(page->pmsm->back_emf_sub->layout());
    // The input is found by position: the first row of the back-EMF form must have a QLineEdit as
    // its field.
    qobject_cast<QLineEdit*>(rows->itemAt(0, QFormLayout::FieldRole)->widget())->setText(QStringLiteral("8"));
    // click() runs the connected slots before it returns, so SIMULATING follows the start attempt.
    // It does not show that the tasks are running; their files in the folder do.
    page->simulate_btn->click();
    infra::print_line("SIMULATING");
}

// Kept out of line so the function has its own frame on the thread's stack at the throw.
[[gnu::noinline]] void fail_on_worker_thread() { throw std::logic_error("thread boom"); }

// Commands are handled on the window's event loop, so they may touch widgets directly. Each read
// is parsed by itself, so a command has to arrive whole within one read of 256 bytes.
void answer_commands(MainWindow& w) {
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &w);
    QObject::connect(notifier, &QSocketNotifier::activated, &w, [&w, notifier] {
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            // At end of input the descriptor stays readable, and an enabled notifier would fire
            // without pause. The window stays open.
            notifier->setEnabled(false);
            return;
        }
        const QString text = QString::fromLatin1(buf, static_cast<int>(n));
        // Several commands may come in one read: "second\nclose\n" gives two, run in order, and
        // the empty piece after the last newline is dropped.
        for (const QString& cmd : text.split('\n', Qt::SkipEmptyParts)) {
            if (cmd == "second") {
                second_window = new QWidget;  // parent-less: it keeps the loop alive
                second_window->setAttribute(Qt::WA_DeleteOnClose);
                second_window->show();
                infra::print_line("SECOND");
            } else if (cmd == "close") {
                w.close();
            } else if (cmd == "close-second" && second_window) {
                second_window->close();
            } else if (cmd.startsWith(QStringLiteral("simulate-hang "))) {
                // 14 is the length of "simulate-hang " with its space, so the rest of the line is
                // the folder.
                simulate_hanging(w, cmd.mid(14).toStdString());
            }
        }
    });
}

}  // namespace

int main(int argc, char** argv) {
    // Before start-up, so the launcher's own pool workers know the task too.
    pool::register_pool_task("launcher_hang", &hang_task);
    LauncherPages pages;
    const char* mode = std::getenv("QVL_LAUNCHER_MODE");
    // Any value that after_show does not test for ends at answer_commands, just as "plain" does.
    pages.mode = mode ? mode : "plain";
    StartupHooks hooks;
    hooks.pages = &pages;
    hooks.after_show = [&pages](MainWindow& w) {
        infra::print_line("READY");
        if (pages.mode == "throwing-slot") {
            // Each step has its own timer, so an exception from one click ends only that callback;
            // if the loop survives it, the second click and the index report still follow.
            QTimer::singleShot(0, &w, [&w] { w.page3_btn->click(); });
            QTimer::singleShot(10, &w, [&w] { w.page3_btn->click(); });
            QTimer::singleShot(20, &w, [&w] {
                infra::print_line("index=" + std::to_string(w.stack->currentIndex()));
                w.close();
            });
            return;
        }
        if (pages.mode == "theme-probe") {
            QTimer::singleShot(0, &w, [&w] {
                QComboBox* family = w.motor_selection_page->motor_family;
                const int before = family->currentIndex();
                const QPointF at(family->width() / 2.0, family->height() / 2.0);
                // An angle delta of -120 is one wheel notch down, aimed at the middle of the box.
                QWheelEvent wheel(at, family->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                // sendEvent delivers before it returns, so the index read next already shows the
                // effect. The count tells whether there was a further entry to move to.
                QApplication::sendEvent(family, &wheel);
                infra::print_line("family index " + std::to_string(before) + " -> " +
                                  std::to_string(family->currentIndex()) + " of " +
                                  std::to_string(family->count()));
                w.close();
            });
            return;
        }
        if (pages.mode == "workbook") {
            QTimer::singleShot(0, &w, [&w] {
                const char* path = std::getenv("QVL_LAUNCHER_WORKBOOK");
                lxw_workbook* book = workbook_new(path ? path : "probe.xlsx");
                lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
                worksheet_set_column(sheet, 0, 0, 32, nullptr);
                worksheet_write_number(sheet, 0, 0, 1.5, nullptr);
                worksheet_write_number(sheet, 0, 1, 0.4512, nullptr);
                // libxlsxwriter writes the file only on closing, so a path that cannot be written
                // shows up here. The call also frees the book.
                infra::print_line(workbook_close(book) == LXW_NO_ERROR ? "WORKBOOK" : "WORKBOOK FAILED");
                w.close();
            });
            return;
        }
        if (pages.mode == "results-workbook") {
            QTimer::singleShot(0, &w, [&w] {
                const char* path = std::getenv("QVL_LAUNCHER_WORKBOOK");
                // A failed export is caught here so that it is reported as a line and the window
                // still closes.
                try {
                    exports::_export_to_excel(path ? path : "probe.xlsx", {{"winding", {{"current_density", "3.1831"}}}});
                    infra::print_line("RESULTS WORKBOOK");
                } catch (const std::exception& e) {
                    infra::print_line(std::string("RESULTS WORKBOOK FAILED: ") + e.what());
                }
                w.close();
            });
            return;
        }
        if (pages.mode == "throwing-thread") {
            // No handler on the main thread can catch this exception: leaving the thread's
            // function calls std::terminate. Hence this mode has no close of its own.
            QTimer::singleShot(0, &w, [] { std::thread(fail_on_worker_thread).detach(); });
            return;
        }
        answer_commands(w);
    };
    // The hooks point to pages, and after_show refers to it too, so both locals must live until
    // this call returns.
    return run_application(argc, argv, hooks);
}
