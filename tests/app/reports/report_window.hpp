#pragma once
// The real Graphs page in a main window (the graphs tests' fixture), with what the reports
// need around it: a save dialog answered, message boxes recorded, console lines kept, a
// solver connection that writes bitmaps, the log's records and the temporary folder's
// entries.
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/graphs/graphs_fixture.hpp"
#include "support/file_dialogs.hpp"
#include "app/reports/report_kit.hpp"
#include "core/infra/femm/endpoint.hpp"
#include "core/infra/log.hpp"
#include "support/engine_folder.hpp"
#include "support/message_box_log.hpp"

namespace report_test {

// Keeps every command; writes a small bitmap on mo_savebitmap; answers an error to the
// commands that start with one of `fail`.
class BitmapEndpoint : public femm::SolverEndpoint {
public:
    BitmapEndpoint(std::vector<std::vector<std::string>>& log, std::vector<std::string> fail)
        : log_(log), fail_(std::move(fail)) {
        log_.emplace_back();
        index_ = log_.size() - 1;
    }
    std::string execute(std::string_view command) override {
        log_[index_].emplace_back(command);
        for (const std::string& f : fail_)
            if (command.substr(0, f.size()) == f) return "error: refused " + f;
        constexpr std::string_view save = "mo_savebitmap(\"";
        if (command.substr(0, save.size()) == save) {
            const std::string path(command.substr(save.size(), command.size() - save.size() - 2));
            QImage img(64, 48, QImage::Format_RGB32);
            img.fill(QColor(30, 90, 200));
            img.save(QString::fromStdString(path), "BMP");
        }
        return "";
    }

private:
    std::vector<std::vector<std::string>>& log_;
    std::vector<std::string> fail_;
    std::size_t index_ = 0;
};

struct LineSink : infra::LogSink {
    void write(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

// The reports' private folders in the temporary folder (other suites share it meanwhile).
inline std::set<std::string> temp_entries() {
    std::set<std::string> out;
    for (const QString& e : QDir(QDir::tempPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        if (e.startsWith(QStringLiteral("qvl_report_"))) out.insert(e.toStdString());
    return out;
}

class ReportWindow : public gtest_graphs::GraphsWindow {
public:
    // The report pictures that do not come from the graphs page make none here: the tests
    // count the graphs alone (the engine tests take the real ones).
    ReportWindow() : previous_images_(reports::report_images_service()), previous_tmp_(qgetenv("TMPDIR")) {
        // A temporary folder of this test's own: other suites use the shared one meanwhile.
        qputenv("TMPDIR", tmp_root_.path().toLocal8Bit());
        previous_factory_ = femm::set_endpoint_factory([this](bool) {
            return std::make_unique<BitmapEndpoint>(connections, fail_commands);
        });
        reports::report_images_service().images = reports::stub_report_images();
    }
    ~ReportWindow() override {
        femm::set_endpoint_factory(previous_factory_);
        reports::report_images_service() = previous_images_;
        qputenv("TMPDIR", previous_tmp_);
    }

    struct Run {
        std::shared_ptr<std::optional<SeenDialog>> dialog;
        std::vector<test_support::MessageBoxLog::Box> boxes;
        std::string console;
    };
    // Runs the report's body with `answer` typed into the save dialog (none: no dialog is
    // expected, and none is answered).
    template <class F>
    Run run(std::optional<QString> answer, F&& body) {
        Run r;
        r.dialog = answer ? answer_next_dialog(*answer) : std::make_shared<std::optional<SeenDialog>>();
        test_support::MessageBoxLog boxes;
        r.console = console(body);
        QCoreApplication::processEvents();
        r.boxes = boxes.seen;
        return r;
    }

    std::vector<std::vector<std::string>> connections;
    std::vector<std::string> fail_commands;

private:
    QTemporaryDir tmp_root_;
    femm::EndpointFactory previous_factory_;
    reports::ImageService previous_images_;
    QByteArray previous_tmp_;
};

}  // namespace report_test
