/*
 * Lets the user edit a current against time table for each phase, with a live preview beside the
 * tabs. The constructor builds the widgets, fills each table from the saved waveform or with a
 * flat default, and draws once at the end. After that, cell edits redraw through itemChanged,
 * while the row operations that remove something ask for the redraw themselves. The buttons act on
 * the table of the tab in front, and _tables finds a table by its phase name.
 */
#include "app/simulation/waveform/current_waveform_wizard.hpp"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include "app/plot/qcp.hpp"
#include <set>

#include "app/plot/figure.hpp"
#include "core/infra/text_form.hpp"
#include "core/waveform/payload.hpp"
#include "core/winding/winding_layout.h"

namespace waveform {

namespace {

const char* const kIntro =
    "Enter <b>one electrical cycle</b> of current vs time for each phase (the time units only set the relative "
    "spacing \u2014 the cycle is replayed over one electrical period at the simulation speed). You can also import "
    "the waveform from an Excel file.";

// A missing key or a value that is not an array gives an empty list, which sends the constructor
// to its default rows.
std::vector<Json> list_of(const Json& entry, const char* key) {
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_array()) return {};
    return it->get<std::vector<Json>>();
}

}  // namespace

// The name must match exactly, case included; any other name takes the fallback colour.
QString _phase_color(const std::string& phase) {
    for (const auto& [name, colour] : winding::layout::PHASE_COLORS())
        if (name == phase) return QString::fromStdString(colour);
    return QString::fromLatin1(winding::layout::_FALLBACK);
}

// Strings go into the cell unchanged, so text typed earlier comes back as it was. Null gives a
// blank cell, and other values are written by plain_form.
QString cell_text(const Json& value) {
    if (value.is_null()) return QString();
    if (value.is_string()) return QString::fromStdString(value.get_ref<const std::string&>());
    return QString::fromStdString(infra::plain_form(value));
}

CurrentWaveformWizard::CurrentWaveformWizard(QWidget* parent, const std::vector<std::string>& phases,
                                             const Json& existing)
    : CurrentWaveformWizardBase(parent) {
    setWindowTitle(QStringLiteral("Custom Current Waveform"));
    resize(900, 600);
    _phases = phases.empty() ? std::vector<std::string>{"Phase A", "Phase B", "Phase C"} : phases;

    auto* main = new QVBoxLayout(this);
    auto* intro = new QLabel(QString::fromUtf8(kIntro));
    intro->setWordWrap(true);
    main->addWidget(intro);

    auto* buttons = new QHBoxLayout;
    const std::pair<const char*, void (CurrentWaveformWizard::*)()> actions[] = {
        {"Import from Excel\u2026", &CurrentWaveformWizard::_import_excel},
        {"Download Template\u2026", &CurrentWaveformWizard::_download_template},
        {"Add Row", &CurrentWaveformWizard::_add_row},
        {"Remove Row", &CurrentWaveformWizard::_remove_row},
        {"Clear Phase", &CurrentWaveformWizard::_clear_phase},
    };
    for (const auto& [text, slot] : actions) {
        auto* b = new QPushButton(QString::fromUtf8(text));
        // The member pointer is copied into the lambda because the loop's binding is gone by the
        // time of a click. The lambda takes no argument, so the checked flag of clicked is
        // dropped.
        connect(b, &QPushButton::clicked, this, [this, slot = slot] { (this->*slot)(); });
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    main->addLayout(buttons);

    auto* splitter = new QSplitter(Qt::Horizontal);
    tabs = new QTabWidget;
    for (const std::string& phase : _phases) {
        auto* table = new QTableWidget(0, 2);
        table->setHorizontalHeaderLabels({QStringLiteral("Time"), QStringLiteral("Current (A)")});
        table->horizontalHeader()->setStretchLastSection(true);
        // A time such as 5.0002500125e-05 is read by its exponent: the column takes the
        // width of its texts, and a text still too wide loses its middle, not its end.
        table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        table->setTextElideMode(Qt::ElideMiddle);
        // Fires for each changed cell, so code that writes many cells blocks the table's signals
        // first, as _fill_table does.
        connect(table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem*) { _update_preview(); });
        _tables[phase] = table;
        tabs->addTab(table, QString::fromStdString(phase));
    }
    splitter->addWidget(tabs);

    auto* right = new QWidget;
    auto* right_layout = new QVBoxLayout(right);
    right_layout->addWidget(new QLabel(QStringLiteral("Preview (current vs cycle fraction):")));
    _fig = std::make_unique<plot::Figure>(4.5, 3.5);
    _canvas = _fig->canvas();
    right_layout->addWidget(_canvas, 1);
    splitter->addWidget(right);
    splitter->setSizes({460, 440});
    main->addWidget(splitter, 1);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // OK goes to _on_accept and not straight to accept, so closing the dialog is left to that
    // method.
    connect(box, &QDialogButtonBox::accepted, this, [this] { _on_accept(); });
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    main->addWidget(box);

    // Null and an empty object both mean that no waveform was saved, and deserialize is not called
    // for them.
    const bool nothing = existing.is_null() || (existing.is_object() && existing.empty());
    const Json loaded = nothing ? Json::object() : deserialize(existing);
    for (const std::string& phase : _phases) {
        QTableWidget* table = _tables.at(phase);
        const auto it = loaded.find(phase);
        // A phase that is absent, empty or without times gets two rows instead: time 0 and time 1,
        // both with current 0.
        if (it != loaded.end() && !it->empty() && !list_of(*it, "time").empty())
            _fill_table(table, list_of(*it, "time"), list_of(*it, "current"));
        else
            _fill_table(table, {0.0, 1.0}, {0.0, 0.0});
    }
    // The fills above ran with signals blocked, so nothing has been drawn from them until this
    // call.
    _update_preview();
}

// Defined here because plot::Figure is complete in this file, which deleting _fig needs.
CurrentWaveformWizard::~CurrentWaveformWizard() = default;

QTableWidget* CurrentWaveformWizard::_current_table() const {
    // Null when no tab is in front, so callers test the result.
    return qobject_cast<QTableWidget*>(tabs->currentWidget());
}

void CurrentWaveformWizard::_fill_table(QTableWidget* tbl, const std::vector<Json>& times,
                                        const std::vector<Json>& currents) {
    // Each setItem would emit itemChanged and redraw the preview from a half-filled table, twice
    // per row. The caller has to update the preview afterwards.
    tbl->blockSignals(true);
    tbl->setRowCount(0);
    // Only full pairs are kept: five times with four currents give four rows, and the fifth time
    // is dropped.
    const std::size_t n = std::min(times.size(), currents.size());
    tbl->setRowCount(int(n));
    for (std::size_t r = 0; r < n; ++r) {
        tbl->setItem(int(r), 0, new QTableWidgetItem(cell_text(times[r])));
        tbl->setItem(int(r), 1, new QTableWidgetItem(cell_text(currents[r])));
    }
    tbl->blockSignals(false);
}

std::pair<std::vector<std::string>, std::vector<std::string>> CurrentWaveformWizard::_read_table(
    QTableWidget* tbl) const {
    std::pair<std::vector<std::string>, std::vector<std::string>> out;
    const int rows = tbl->rowCount();
    out.first.reserve(std::size_t(rows));
    out.second.reserve(std::size_t(rows));
    for (int r = 0; r < rows; ++r) {
        const QTableWidgetItem* t = tbl->item(r, 0);
        const QTableWidgetItem* c = tbl->item(r, 1);
        // A cell that was never filled, as in a row from _add_row, has no item and reads as "".
        // Both lists therefore keep one entry per row, and equal indexes belong together.
        out.first.push_back(t ? t->text().toStdString() : std::string());
        out.second.push_back(c ? c->text().toStdString() : std::string());
    }
    return out;
}

void CurrentWaveformWizard::_add_row() {
    QTableWidget* t = _current_table();
    if (!t) return;
    // The new row has no items, so itemChanged does not fire and the preview waits for the first
    // typed cell.
    t->insertRow(t->rowCount());
}

void CurrentWaveformWizard::_remove_row() {
    QTableWidget* t = _current_table();
    if (!t) return;
    // The set merges two selected cells of one row into one entry. It runs from the highest row
    // down, since removing a row shifts those below it: for rows 1 and 3, row 3 goes first and row
    // 1 keeps its number.
    std::set<int, std::greater<>> rows;
    for (const QTableWidgetItem* item : t->selectedItems()) rows.insert(item->row());
    // With no item selected the last row goes; an empty table is left alone.
    if (rows.empty() && t->rowCount() > 0) rows.insert(t->rowCount() - 1);
    for (const int r : rows) t->removeRow(r);
    // Removing rows does not emit itemChanged, so the redraw is asked for here.
    _update_preview();
}

void CurrentWaveformWizard::_clear_phase() {
    QTableWidget* t = _current_table();
    if (!t) return;
    // Leaves the phase with no rows at all, not with the two default ones, and touches no other
    // tab.
    t->setRowCount(0);
    _update_preview();
}

void install_current_waveform_wizard() {
    // Registers the function that makes this wizard behind its base class, so callers need not
    // include it. The returned unique_ptr makes the caller the owner of the dialog.
    set_waveform_wizard_factory([](const WaveformWizardArgs& a) -> std::unique_ptr<CurrentWaveformWizardBase> {
        return std::make_unique<CurrentWaveformWizard>(a.parent, a.phases, a.existing);
    });
}

}  // namespace waveform
