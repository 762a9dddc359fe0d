/*
 * Builds one combo box per role, preselects a column by header text, and turns the choices back
 * into column indexes. Each combo entry carries its column index as item data, with -1 for none,
 * so the numbered texts are never parsed.
 */
#include "app/simulation/waveform/column_map_dialog.hpp"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace waveform {

namespace {

QComboBox* combo(const std::vector<std::string>& headers, const std::string& default_match) {
    auto* cb = new QComboBox;
    cb->addItem(QString::fromUtf8("\u2014 none \u2014"), -1);
    for (std::size_t i = 0; i < headers.size(); ++i)
        cb->addItem(QString::fromStdString(std::to_string(i + 1) + ": " + headers[i]), int(i));
    // Every header contains the empty string, so without this exit an empty name would preselect
    // the first column.
    const QString wanted = QString::fromStdString(default_match).toLower();
    if (wanted.isEmpty()) return cb;
    for (std::size_t i = 0; i < headers.size(); ++i)
        if (QString::fromStdString(headers[i]).toLower().contains(wanted)) {
            // Entry 0 is the "none" entry, so header i sits at i + 1. With headers "Time (s)" and
            // "Phase A", the name "Phase A" matches i = 1 and selects entry 2.
            cb->setCurrentIndex(int(i) + 1);
            break;
        }
    return cb;
}

// The -1 of the "none" entry becomes nullopt, as does a combo whose current entry holds no number.
std::optional<std::size_t> index_of(const QComboBox* cb) {
    bool ok = false;
    const int v = cb->currentData().toInt(&ok);
    if (!ok || v < 0) return std::nullopt;
    return std::size_t(v);
}

}  // namespace

_ColumnMapDialog::_ColumnMapDialog(QWidget* parent, const std::vector<std::string>& headers,
                                   const std::vector<std::string>& phases)
    : QDialog(parent), _phases(phases) {
    setWindowTitle(QStringLiteral("Map Excel Columns"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Match each role to a column from your spreadsheet:")));
    auto* form = new QFormLayout;
    _combos["Time"] = combo(headers, "time");
    form->addRow(QStringLiteral("Time column:"), _combos["Time"]);
    for (const std::string& phase : _phases) {
        QComboBox* cb = combo(headers, phase);
        _combos[phase] = cb;
        form->addRow(QString::fromStdString(phase + " current:"), cb);
    }
    layout->addLayout(form);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
}

std::pair<std::optional<std::size_t>, _ColumnMapDialog::PhaseColumns> _ColumnMapDialog::mapping() const {
    PhaseColumns phases;
    // at() throws on an unknown name; the constructor made a combo for each name in _phases, so
    // the two must stay in step.
    for (const std::string& phase : _phases) phases.emplace_back(phase, index_of(_combos.at(phase)));
    return {index_of(_combos.at("Time")), std::move(phases)};
}

}  // namespace waveform
