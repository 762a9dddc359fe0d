#pragma once
// The graphs page's "Export Data" in a working folder of its own, with the real main
// window (or a page without one), dialogs answered as a user would, boxes recorded and the
// run log captured.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QString>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/graphs/graphs_page.hpp"
#include "app/reports/data_export.hpp"
#include "app/selection/motor_selection_page.hpp"
#include "app/shell/main_window.hpp"
#include "app/shell/temp_home.hpp"
#include "core/export/workbook_writers.hpp"
#include "core/infra/log.hpp"
#include "support/file_dialogs.hpp"
#include <QAbstractButton>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include "support/scratch_dir.hpp"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace export_test {

namespace fs = std::filesystem;

struct CapturingSink : infra::LogSink {
    std::string text;
    void write(std::string_view line) override { text += line; }
};

inline std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

inline std::string file_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Answers every message box while alive, keeping what each showed: "Yes" where the box
// offers it (the save dialog's "already exists ... replace it?"), else OK.
class BoxLog {
public:
    struct Box {
        QString title, text;
        QMessageBox::Icon icon;
    };
    // `unexpected` (when given) records a file dialog, which is then cancelled.
    explicit BoxLog(std::shared_ptr<std::optional<SeenDialog>> unexpected = nullptr) {
        QObject::connect(&timer_, &QTimer::timeout, [this, unexpected] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* d = qobject_cast<QFileDialog*>(modal); d && unexpected) {
                *unexpected = SeenDialog{d->windowTitle(), d->nameFilters(), QString(), QString()};
                d->reject();
                return;
            }
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) return;
            seen.push_back({box->windowTitle(), box->text(), box->icon()});
            // The static helpers read the button clicked, not the dialog's result.
            if (QAbstractButton* yes = box->button(QMessageBox::Yes))
                yes->click();
            else
                box->done(QMessageBox::Ok);
        });
        timer_.start(2);
    }
    std::vector<Box> seen;

private:
    QTimer timer_;
};

class ExportTest : public testing::Test {
protected:
    void SetUp() override {
        reports::install_data_export();
        old_cwd = fs::current_path();
        fs::current_path(dir.path());
        sink = std::make_shared<CapturingSink>();
        infra::set_log_sinks({sink});
        infra::set_log_level(infra::LogLevel::Info);
    }
    void TearDown() override {
        window.reset();
        infra::set_log_sinks({});
        fs::current_path(old_cwd);
    }

    GraphsPage& window_page() {
        if (!window) window = std::make_unique<MainWindow>();
        return dynamic_cast<GraphsPage&>(*window->graphs_page);
    }
    void set_family(const QString& family) {
        window_page();
        window->motor_selection_page->motor_family->setCurrentText(family);
    }

    // Runs the command on `page`, answering the save dialog with `answer` (empty: cancel).
    // When no dialog is expected, one that opens all the same is recorded and cancelled.
    void run(GraphsPage& page, const QString& answer, bool dialog_expected = true) {
        if (dialog_expected) {
            boxes = std::make_unique<BoxLog>();
            dialog = answer_next_dialog(answer);
        } else {
            dialog = std::make_shared<std::optional<SeenDialog>>();
            boxes = std::make_unique<BoxLog>(dialog);
        }
        page.export_data_to_excel();
        QApplication::processEvents();
    }
    // The boxes of the last run, the save dialog's own question left out.
    std::vector<QString> titles() const {
        std::vector<QString> out;
        for (const auto& b : boxes->seen)
            if (b.title != QStringLiteral("Export Data to Excel")) out.push_back(b.title);
        return out;
    }
    const BoxLog::Box& last_box() const { return boxes->seen.back(); }
    std::size_t uncaught_records() const { return count_of(sink->text, " - ERROR - Uncaught exception:\n"); }

    fs::path work() const { return dir.path(); }
    void write_file(const std::string& name, const std::string& text) const {
        std::ofstream(dir / name, std::ios::binary) << text;
    }

    TempHome home;
    test_support::ScratchDir dir{"export"};
    fs::path old_cwd;
    std::shared_ptr<CapturingSink> sink;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<BoxLog> boxes;
    std::shared_ptr<std::optional<SeenDialog>> dialog;
};

// Installs a writer in one slot for the life of the object.
class SlotWriter {
public:
    SlotWriter(export_util::WriterSlot slot, export_util::WorkbookWriter writer)
        : slot_(slot), previous_(export_util::set_workbook_writer(slot, std::move(writer))) {}
    ~SlotWriter() { export_util::set_workbook_writer(slot_, previous_); }
    SlotWriter(const SlotWriter&) = delete;
    SlotWriter& operator=(const SlotWriter&) = delete;

private:
    export_util::WriterSlot slot_;
    export_util::WorkbookWriter previous_;
};

}  // namespace export_test
