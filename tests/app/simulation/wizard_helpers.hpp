#pragma once
// Driving the waveform wizard as a user would: its buttons, its cells, its preview.
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include "app/plot/qcp.hpp"
#include <string>
#include <vector>

#include "app/plot/figure.hpp"
#include "app/simulation/waveform/column_map_dialog.hpp"
#include "app/simulation/waveform/current_waveform_wizard.hpp"

namespace wizard_test {

inline QPushButton* button(QWidget* w, const QString& text) {
    for (auto* b : w->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

inline void click(QWidget* w, const QString& text) {
    QPushButton* b = button(w, text);
    if (!b && (text == "OK" || text == "Cancel"))
        if (auto* box = w->findChild<QDialogButtonBox*>())
            b = box->button(text == "OK" ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
    if (!b) throw std::runtime_error("no button " + text.toStdString());
    QTest::mouseClick(b, Qt::LeftButton);
}

// Types into a cell through its editor and commits with Return.
inline void type_cell(QTableWidget* t, int row, int col, const QString& text) {
    const QModelIndex index = t->model()->index(row, col);
    t->setCurrentIndex(index);
    t->edit(index);
    QLineEdit* editor = nullptr;
    for (auto* e : t->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible()) editor = e;  // closed editors are hidden until they are deleted
    if (!editor) throw std::runtime_error("no cell editor (is the dialog shown?)");
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits and closes the editor through a queued call.
    QApplication::processEvents();
}

// Rows typed into a table from empty: Add Row, then each cell.
inline void type_rows(waveform::CurrentWaveformWizard& w, int tab,
                      const std::vector<std::pair<QString, QString>>& rows) {
    w.tabs->setCurrentIndex(tab);
    QTableWidget* t = w._current_table();
    t->setRowCount(0);
    for (const auto& [time, current] : rows) {
        click(&w, "Add Row");
        type_cell(t, t->rowCount() - 1, 0, time);
        type_cell(t, t->rowCount() - 1, 1, current);
    }
}

inline std::vector<std::pair<std::string, std::string>> cells(QTableWidget* t) {
    std::vector<std::pair<std::string, std::string>> out;
    for (int r = 0; r < t->rowCount(); ++r) {
        auto text = [&](int c) { return t->item(r, c) ? t->item(r, c)->text().toStdString() : std::string("<none>"); };
        out.emplace_back(text(0), text(1));
    }
    return out;
}

inline plot::Axes& preview(waveform::CurrentWaveformWizard& w) { return *w._fig->axes().front(); }

// Answers the next column-mapping dialog: `choose` may change its combos, then OK (or
// Cancel). Gives up after ten seconds; the flag tells whether a dialog came.
inline std::shared_ptr<bool> answer_mapping(std::function<void(waveform::_ColumnMapDialog&)> choose = {},
                                            bool ok = true) {
    auto seen = std::make_shared<bool>(false);
    auto waited = std::make_shared<int>(0);
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, choose, ok, seen, waited] {
        auto* dlg = dynamic_cast<waveform::_ColumnMapDialog*>(QApplication::activeModalWidget());
        if (!dlg) {
            if ((*waited += 5) > 10000) {
                timer->stop();
                timer->deleteLater();
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
        *seen = true;
        if (choose) choose(*dlg);
        ok ? dlg->accept() : dlg->reject();
    });
    timer->start(5);
    return seen;
}

}  // namespace wizard_test
