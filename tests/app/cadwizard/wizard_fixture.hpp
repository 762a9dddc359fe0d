#pragma once
// A CAD import wizard with scripted file choices and recorded messages, and the drawings
// the tests import.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QStackedWidget>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QTest>
#include <deque>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/cad/cad_import_wizard.hpp"
#include "app/cad/geometry_scene.hpp"
#include "app/cad/geometry_view.hpp"
#include "app/cad/region_item.hpp"
#include "app/cad/status_style.hpp"
#include "support/dxf_fixture.hpp"
#include "support/text_contrast.hpp"

namespace wizard_test {

struct Message {
    std::string kind, title, text;
};

class ScriptedDialogs : public cad::WizardDialogs {
public:
    QString open_file(QWidget*, const QString& title, const QString& filter) override {
        titles.push_back(title.toStdString());
        filters.push_back(filter.toStdString());
        if (paths.empty()) return {};
        const std::string p = paths.front();
        paths.pop_front();
        return QString::fromStdString(p);
    }
    void warning(QWidget*, const QString& t, const QString& x) override { log("warning", t, x); }
    void critical(QWidget*, const QString& t, const QString& x) override { log("critical", t, x); }
    void information(QWidget*, const QString& t, const QString& x) override { log("information", t, x); }

    std::deque<std::string> paths;  // the answers of the file dialog, in turn; empty: cancel
    std::vector<std::string> titles, filters;
    std::vector<Message> messages;

private:
    void log(const char* kind, const QString& t, const QString& x) {
        messages.push_back({kind, t.toStdString(), x.toStdString()});
    }
};

// A scratch folder of drawings.
class Drawings {
public:
    Drawings() {
        dir_ = std::filesystem::path(testing::TempDir()) /
               ("cadwiz_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    ~Drawings() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string write(const std::string& name, const std::string& bytes) const {
        const auto p = dir_ / name;
        dxf_fixture::write_file(p, bytes);
        return p.string();
    }

private:
    std::filesystem::path dir_;
};

struct Fixture {
    explicit Fixture(cad::CadWizardArgs args = {}) {
        dialogs = std::make_shared<ScriptedDialogs>();
        wizard = std::make_unique<cad::CadImportWizard>(args, cad::WizardBackend::standard(), dialogs);
        wizard->show();
        (void)QTest::qWaitForWindowExposed(wizard.get());
    }
    // Picks `path` in the file dialog of the import button `button` (0 stator ... 3 bars).
    void import(int button, const std::string& path) {
        dialogs->paths.push_back(path);
        import_buttons().at(std::size_t(button))->click();
    }
    std::vector<QPushButton*> import_buttons() const {
        std::vector<QPushButton*> out;
        for (QPushButton* b : wizard->stack->widget(0)->findChildren<QPushButton*>()) out.push_back(b);
        return out;
    }
    QPushButton* button(const QString& text) const {
        for (QPushButton* b : wizard->findChildren<QPushButton*>())
            if (b->text() == text) return b;
        ADD_FAILURE() << "no button " << text.toStdString();
        return nullptr;
    }
    std::string status() const { return wizard->import_status->text().toStdString(); }
    std::size_t count(const char* tag) const {
        std::size_t n = 0;
        for (const auto& r : wizard->regions) n += r->tag == tag;
        return n;
    }

    std::shared_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<cad::CadImportWizard> wizard;
};

// A status line of the wizard as it reads: a note in the palette's own text colour, plain
// or bold, a problem in bold red, each readable on the window behind it (4.5:1, the
// contrast of ordinary text).
inline void expect_status_look(QLabel* label, cad::StatusLook look) {
    label->ensurePolished();
    const QColor ink = label->palette().color(QPalette::WindowText);
    const QColor window = label->palette().color(QPalette::Window);
    EXPECT_EQ(label->font().bold(), look != cad::StatusLook::Plain);
    if (look == cad::StatusLook::Problem) {
        EXPECT_TRUE((ink.hslHue() <= 15 || ink.hslHue() >= 345) && ink.hslSaturationF() > 0.3)
            << ink.name().toStdString() << " is no red";
    } else {
        EXPECT_EQ(ink, QApplication::palette().color(QPalette::WindowText)) << ink.name().toStdString();
    }
    EXPECT_GE(test_support::wcag_contrast(ink, window), 4.5) << ink.name().toStdString() << " on "
                                                             << window.name().toStdString();
}

// Runs `open`, which shows the wizard modally, and `drive` on the wizard once it is up; a
// wizard still open after `drive` is rejected. True when the wizard showed.
inline bool drive_modal_wizard(const std::function<void()>& open, const std::function<void(cad::CadImportWizard&)>& drive) {
    bool driven = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* w = qobject_cast<cad::CadImportWizard*>(QApplication::activeModalWidget());
        if (!w || driven) return;
        driven = true;
        drive(*w);
        if (w->isVisible()) w->reject();
    });
    poll.start(5);
    open();
    poll.stop();
    return driven;
}

// Clicks Cancel of the progress dialog `owner` shows next, once it is visible; `seen` looks
// at the dialog first, and `clicked` turns true.
inline void cancel_progress_when_shown(QWidget* owner, bool& clicked,
                                       std::function<void(QProgressDialog&)> seen = {}) {
    // Only the pending timer holds the looking function, so it goes with the last look.
    auto press = std::make_shared<std::function<void()>>();
    const std::weak_ptr<std::function<void()>> self = press;
    *press = [owner, &clicked, seen, self] {
        auto* progress = owner->findChild<QProgressDialog*>();
        if (progress == nullptr || !progress->isVisible()) {
            QTimer::singleShot(20, owner, [again = self.lock()] { (*again)(); });
            return;
        }
        if (seen) seen(*progress);
        auto* cancel = progress->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text(), "Cancel");
        QTest::mouseClick(cancel, Qt::LeftButton);
        clicked = true;
    };
    QTimer::singleShot(0, owner, [press] { (*press)(); });
}

// Drawings of one machine around the origin.
inline std::string stator_24() { return dxf_fixture::stator_drawing(50, 25, 24, 28, 40, 3); }
inline std::string rotor_with_pocket() {
    return dxf_fixture::drawing([](dxf_fixture::DxfWriter& w) {
        w.circle(0, 0, 24).circle(0, 0, 6).rectangle(15, -2, 20, 2);
    });
}

// A square ring of half-sides outer and inner, and a 2 x 2 square, about the origin or (cx, cy).
inline std::shared_ptr<dxf::Region> ring_region(double outer, double inner, const char* tag, const char* material = "") {
    auto sq = [](double h) { return dxf::PointList{{-h, -h}, {h, -h}, {h, h}, {-h, h}, {-h, -h}}; };
    auto r = std::make_shared<dxf::Region>(dxf::Geometry::polygon(sq(outer), {sq(inner)}), tag);
    r->material = material;
    return r;
}

inline std::shared_ptr<dxf::Region> small(double cx, double cy, const char* tag, const char* material = "") {
    auto r = std::make_shared<dxf::Region>(
        dxf::Geometry::polygon({{cx - 1, cy - 1}, {cx + 1, cy - 1}, {cx + 1, cy + 1}, {cx - 1, cy + 1}, {cx - 1, cy - 1}}),
        tag);
    r->material = material;
    return r;
}

}  // namespace wizard_test
