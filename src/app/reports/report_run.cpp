/*
 * Runs one report from pictures to message box. The story is built and written while the temporary
 * folder exists; a failure is carried out of that scope as text, and its presence alone decides
 * which box is shown.
 */
#include "app/reports/report_run.hpp"

#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <exception>
#include <optional>
#include <stdexcept>

#include "app/reports/pdf/layout.hpp"
#include "app/reports/report_kit.hpp"
#include "app/shell/uncaught.hpp"

namespace reports {

void run_report(QWidget* parent, const std::string& save_path, const std::string& title, const QString& error_lead,
                const std::function<pdf::Story(const std::string& tmp_dir)>& make_story) {
    std::optional<std::string> failure;
    {
        QTemporaryDir tmp(QDir(QDir::tempPath()).filePath(QStringLiteral("qvl_report_XXXXXX")));
        try {
            if (!tmp.isValid())
                throw std::runtime_error("cannot create a temporary folder: " + tmp.errorString().toStdString());
            // The story may name picture files in this folder by path, so the PDF must be written
            // before `tmp` goes out of scope.
            const pdf::Story story = make_story(tmp.path().toStdString());
            // The inner handler keeps write errors out of the log: it takes only the message. What
            // is not a std::exception passes on to the outer one.
            try {
                pdf::write_pdf(save_path, story, report_footer(title), title);
            } catch (const std::exception& e) {
                failure = e.what();
            }
        } catch (...) {
            // Not the layout or the file: a fault of the capture or the content, kept in the log.
            log_current_exception();
            failure = describe_current().second;
        }
    }
    if (failure) {
        QMessageBox::critical(parent, QStringLiteral("Report Error"), error_lead + QStringLiteral("\n") +
                                                                          QString::fromStdString(*failure));
        return;
    }
    QMessageBox::information(parent, QStringLiteral("Report Generated"),
                             QStringLiteral("PDF report saved to:\n") + QString::fromStdString(save_path));
}

}  // namespace reports
