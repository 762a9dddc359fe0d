#pragma once
// The real simulation page in the shell's main window, with stand-ins for the geometry
// and winding pages whose values a test sets, in a temporary working folder, standard
// output captured; and helpers to reach the page's forms as a user sees them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QStackedWidget>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/selection/motor_selection_page.hpp"
#include "app/shell/main_window.hpp"
#include "app/shell/page_factory.hpp"
#include "app/simulation/simulation_page.hpp"
#include "core/infra/engine_registry.hpp"
#include "support/message_box_log.hpp"

namespace simtest {

namespace fs = std::filesystem;

class StandInGeometry : public GeometryPageInterface {
public:
    Json get_values() override {
        if (!fails_with.empty()) throw std::runtime_error(fails_with);
        return values;
    }
    void update_fields(const Json&) override {}
    void reset_geometry_source() override {}
    Json values = Json::object();
    std::string fails_with;
};

class StandInWinding : public WindingPageInterface {
public:
    Json get_values() override { return values; }
    void update_fields(const Json&) override {}
    QComboBox* num_layers_input() const override { return nullptr; }
    void refresh_theme() override {}
    Json values = Json::object();
};

class Pages : public PageFactory {
public:
    std::unique_ptr<GeometryPageInterface> make_geometry_page() override {
        auto p = std::make_unique<StandInGeometry>();
        geometry = p.get();
        return p;
    }
    std::unique_ptr<WindingPageInterface> make_winding_page() override {
        auto p = std::make_unique<StandInWinding>();
        winding = p.get();
        return p;
    }
    std::unique_ptr<SimulationPageInterface> make_simulation_page(MainWindow* w) override {
        auto p = std::make_unique<SimulationPage>(w);
        simulation = p.get();
        return p;
    }
    StandInGeometry* geometry = nullptr;
    StandInWinding* winding = nullptr;
    SimulationPage* simulation = nullptr;
};

// Standard output into a buffer for the object's life (print_line writes through std::cout).
class Console {
public:
    Console() : saved_(std::cout.rdbuf(buffer_.rdbuf())) {}
    ~Console() { std::cout.rdbuf(saved_); }
    std::string text() const { return buffer_.str(); }
    void clear() { buffer_.str({}); }

private:
    std::ostringstream buffer_;
    std::streambuf* saved_;
};

// Fails the test, and closes the box, when a message box stays up unanswered for a second:
// a box the test did not expect would otherwise wait for a click for ever.
class StrayBoxGuard {
public:
    StrayBoxGuard() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box && box == last_) {
                ADD_FAILURE() << "unexpected box \"" << box->windowTitle().toStdString()
                              << "\": " << box->text().toStdString();
                box->done(QMessageBox::Ok);
                box = nullptr;
            }
            last_ = box;
        });
        timer_.start(1000);
    }

private:
    QTimer timer_;
    QPointer<QMessageBox> last_;
};

// An engine registered under `name` while alive; the earlier entry (or none) comes back.
class ScopedEngine {
public:
    ScopedEngine(std::string name, infra::EngineFn fn) : name_(std::move(name)) {
        previous_ = infra::find_engine(name_).value_or(infra::EngineFn{});
        infra::register_engine(name_, std::move(fn));
    }
    ~ScopedEngine() { infra::register_engine(name_, previous_); }
    ScopedEngine(const ScopedEngine&) = delete;
    ScopedEngine& operator=(const ScopedEngine&) = delete;

private:
    std::string name_;
    infra::EngineFn previous_;
};

// A fake engine the test paces: it records the data it got, then runs the steps the test
// hands it one by one until told to finish (or a step throws); it returns `result`.
class PacedEngine {
public:
    using Step = std::function<void(const infra::ProgressCallback&, const infra::StopCheck&)>;
    infra::EngineFn fn() {
        return [this](Json& data, const infra::ProgressCallback& progress, const std::string&,
                      const infra::StopCheck& stop) {
            {
                std::lock_guard lock(mutex_);
                received = data;
                ++calls;
            }
            for (;;) {
                Step step;
                {
                    std::unique_lock lock(mutex_);
                    ready_.wait(lock, [&] { return !steps_.empty() || finish_; });
                    if (steps_.empty()) return result;
                    step = std::move(steps_.front());
                    steps_.pop_front();
                }
                step(progress, stop);
                std::lock_guard lock(mutex_);
                ++done_;
            }
        };
    }
    // Runs `step` on the worker thread and waits until it has run.
    void run(Step step) {
        int target;
        {
            std::lock_guard lock(mutex_);
            steps_.push_back(std::move(step));
            target = done_ + static_cast<int>(steps_.size());
        }
        ready_.notify_all();
        for (int i = 0; i < 2000; ++i) {
            {
                std::lock_guard lock(mutex_);
                if (done_ >= target) return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "the engine did not run the step";
    }
    void finish() {
        {
            std::lock_guard lock(mutex_);
            finish_ = true;
        }
        ready_.notify_all();
    }
    Json data() {
        std::lock_guard lock(mutex_);
        return received;
    }
    int call_count() {
        std::lock_guard lock(mutex_);
        return calls;
    }
    Json result = Json::object();

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Step> steps_;
    bool finish_ = false;
    int done_ = 0;
    int calls = 0;
    Json received;
};

inline void flush_deletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The first row of `form` whose label reads `label`: its field widget, or null.
inline QWidget* field_of(QFormLayout* form, const QString& label) {
    for (int r = 0; form && r < form->rowCount(); ++r) {
        QLayoutItem* l = form->itemAt(r, QFormLayout::LabelRole);
        QLayoutItem* f = form->itemAt(r, QFormLayout::FieldRole);
        if (!l || !f) continue;
        if (auto* lab = qobject_cast<QLabel*>(l->widget()); lab && lab->text() == label) return f->widget();
    }
    return nullptr;
}

inline QFormLayout* form_of(QWidget* container) {
    return container ? qobject_cast<QFormLayout*>(container->layout()) : nullptr;
}

// The label texts of a form's rows in order (spanning rows as "[" + their text + "]").
inline std::vector<std::string> row_labels(QFormLayout* form) {
    std::vector<std::string> out;
    for (int r = 0; form && r < form->rowCount(); ++r) {
        if (QLayoutItem* s = form->itemAt(r, QFormLayout::SpanningRole)) {
            QString text;
            if (auto* l = qobject_cast<QLabel*>(s->widget())) text = l->text();
            if (auto* b = qobject_cast<QAbstractButton*>(s->widget())) text = b->text();
            out.push_back(QString(QLatin1Char('[') + text + QLatin1Char(']')).toStdString());
        } else if (QLayoutItem* l = form->itemAt(r, QFormLayout::LabelRole)) {
            auto* lab = qobject_cast<QLabel*>(l->widget());
            out.push_back(lab ? lab->text().toStdString() : "?");
        } else {
            out.push_back("");
        }
    }
    return out;
}

// Replaces a line edit's text the way a user does: select all, type.
inline void type_over(QLineEdit* e, const QString& text) {
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, text);
}

inline void choose(QComboBox* c, const QString& item) {
    const int at = c->findText(item);
    ASSERT_GE(at, 0) << item.toStdString();
    c->setCurrentIndex(at);
}

// A check box or radio button takes clicks on its box and text only: aim at the box.
inline void click(QAbstractButton* b) {
    QCoreApplication::processEvents();  // pending layouts first, as on screen
    const bool boxed = qobject_cast<QCheckBox*>(b) || b->inherits("QRadioButton");
    QTest::mouseClick(b, Qt::LeftButton, {}, boxed ? QPoint(6, b->height() / 2) : QPoint());
}

// The three-phase coil table of a 12-slot winding: Phase A from slot 1 to 4, then Phase B.
inline Json twelve_slot_table() {
    return Json::array({Json{{"Coil No.", "1"}, {"in slot", "1"}, {"Out slot", "4"}, {"Phase", "Phase A"}, {"Turns", "10"}},
                        Json{{"Coil No.", "2"}, {"in slot", "5"}, {"Out slot", "8"}, {"Phase", "Phase B"}, {"Turns", "10"}},
                        Json{{"Coil No.", "3"}, {"in slot", "9"}, {"Out slot", "12"}, {"Phase", "Phase C"}, {"Turns", "10"}}});
}

class SimPageTest : public testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/simpage-XXXXXX";
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir = templ;
        old_cwd = fs::current_path();
        fs::current_path(dir);
        console = std::make_unique<Console>();
        window = std::make_unique<MainWindow>(&pages);
        page = pages.simulation;
        window->resize(1000, 700);
    }
    void TearDown() override {
        window.reset();
        flush_deletes();
        console.reset();
        fs::current_path(old_cwd);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // The page rebuilt for `data`, as the main window or the project loader does.
    void show(const Json& data) { page->update_fields(data); }
    // The window on screen with this page in front, so clicks reach laid-out widgets.
    void show_window() {
        window->show();
        window->stack->setCurrentWidget(page);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QTest::qWait(20);  // layouts settle
    }
    // The names in the working folder.
    std::vector<std::string> folder_entries() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    PmsmForm& pm() { return *page->pmsm; }

    fs::path dir, old_cwd;
    std::unique_ptr<Console> console;
    StrayBoxGuard stray_boxes;
    Pages pages;
    std::unique_ptr<MainWindow> window;
    SimulationPage* page = nullptr;
};

inline Json pm_data() { return Json{{"Mot_Family", "PMSM"}, {"Inner_Outer", "Inner Rotor"}, {"Motor_Type", "SPM"}}; }

// A permanent-magnet form with something to run: the back-EMF study at 8 steps (the
// start checks refuse a run with no study). Other forms are left as they are.
inline void tick_a_study(SimulationPage& page) {
    if (!page.pmsm) return;
    page.pmsm->back_emf_cb->setChecked(true);
    qobject_cast<QLineEdit*>(field_of(form_of(page.pmsm->back_emf_sub), QStringLiteral("Num Steps_BEMF:")))
        ->setText(QStringLiteral("8"));
}

}  // namespace simtest
