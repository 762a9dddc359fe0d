// The wizard's spreadsheet import and template download.
#include <QDir>
#include <algorithm>
#include <QFileDialog>
#include <QMessageBox>

#include "app/shell/uncaught.hpp"
#include "app/simulation/waveform/column_map_dialog.hpp"
#include "app/simulation/waveform/current_waveform_wizard.hpp"
#include "core/waveform/workbook.hpp"

namespace waveform {

namespace {

// The path the user picked, or empty when the dialog was cancelled.
QString picked(QFileDialog& dialog) {
    // The option is set before exec so that Qt's own dialog is shown. A cancelled dialog and an
    // accepted one without a file both give the empty string, so the callers have a single case to
    // test.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
}

}  // namespace

// Every cancelled or refused step returns before the first _fill_table call, so the tables keep
// their contents unless the workbook was read, has data rows and has its time column mapped.
void CurrentWaveformWizard::_import_excel() {
    QFileDialog open(this, QStringLiteral("Import Current Waveform"), QString(),
                     QStringLiteral("Excel files (*.xlsx *.xlsm)"));
    open.setAcceptMode(QFileDialog::AcceptOpen);
    open.setFileMode(QFileDialog::ExistingFile);
    const QString path = picked(open);
    if (path.isEmpty()) return;

    Rows rows;
    try {
        rows = read_excel_rows(path.toStdString());
    } catch (...) {
        // describe_current takes no argument, so it is called inside the handler, while the
        // exception is still the current one.
        const auto [kind, what] = describe_current();
        QMessageBox::critical(this, QStringLiteral("Import failed"),
                              QString::fromStdString("Could not read the Excel file.\n\n" + kind + ": " + what +
                                                     "\n\n(The XLSX reading library is required to import "
                                                     "workbooks.)"));
        return;
    }
    const auto [headers, data_rows] = split_header(rows);
    rows.clear();
    if (data_rows.empty()) {
        QMessageBox::warning(this, QStringLiteral("Empty file"), QStringLiteral("No data rows were found."));
        return;
    }
    _ColumnMapDialog dlg(this, headers, _phases);
    if (dlg.exec() != QDialog::Accepted) return;
    const auto [time_idx, phase_idx] = dlg.mapping();
    // The time column is required, whereas an unmapped phase is merely skipped in the loop below.
    if (!time_idx) {
        QMessageBox::warning(this, QStringLiteral("No time column"), QStringLiteral("Please map the Time column."));
        return;
    }
    // One time column serves every imported phase.
    const Row times = column(data_rows, time_idx);
    // A phase without a mapped column keeps the rows it had. With "Phase A" and "Phase C" mapped,
    // "Phase B" stays as typed while the other two have all their rows replaced.
    for (const std::string& phase : _phases) {
        const auto it = std::find_if(phase_idx.begin(), phase_idx.end(), [&](const auto& p) { return p.first == phase; });
        if (it == phase_idx.end() || !it->second) continue;
        _fill_table(_tables.at(phase), times, column(data_rows, it->second));
    }
    // _fill_table fires no itemChanged, so the preview is redrawn by hand, once after all the
    // tables are filled.
    _update_preview();
    QMessageBox::information(this, QStringLiteral("Imported"),
                             QStringLiteral("Waveform imported. Review and adjust if needed."));
}

void CurrentWaveformWizard::_download_template() {
    // A bare proposed name: the dialog starts in the working folder.
    QFileDialog save(this, QStringLiteral("Save Template"), QDir::currentPath(), QStringLiteral("Excel files (*.xlsx)"));
    save.setAcceptMode(QFileDialog::AcceptSave);
    // The suffix is added when the typed name has none: "wave" becomes "wave.xlsx".
    save.setDefaultSuffix(QStringLiteral("xlsx"));
    save.selectFile(QStringLiteral("current_waveform_template.xlsx"));
    const QString path = picked(save);
    if (path.isEmpty()) return;
    // The success message stands after the write inside the try block, so it appears only when
    // write_template has returned without throwing.
    try {
        write_template(path.toStdString(), _phases);
        QMessageBox::information(this, QStringLiteral("Template saved"), QStringLiteral("Template written to:\n") + path);
    } catch (...) {
        const auto [kind, what] = describe_current();
        QMessageBox::critical(this, QStringLiteral("Save failed"), QString::fromStdString(kind + ": " + what));
    }
}

}  // namespace waveform
