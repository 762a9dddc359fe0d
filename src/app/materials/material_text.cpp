/*
 * Converts material field texts to numbers and values back to text through the core formatting
 * functions, keeps a process-wide plotting flag, and builds buttons that add and remove rows of
 * the caller's table directly.
 */
#include "app/materials/material_text.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <atomic>
#include <cmath>

#include "core/infra/text_form.hpp"
#include "core/materials/bh.hpp"

namespace material_text {

std::optional<double> finite_number(const QString& text) {
    const std::optional<double> v = materials::parse_number_text(text.toStdString());
    // Infinity and NaN also become none, so a returned value needs no further check for them.
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

QString general(double value, int digits) { return QString::fromStdString(infra::format_general(value, digits)); }

QString value_text(const Json& value) { return QString::fromStdString(infra::plain_form(value)); }

}  // namespace material_text

namespace {
std::atomic<bool> g_plotting{true};
}

bool plotting_available() { return g_plotting.load(); }
void set_plotting_available_for_tests(bool available) { g_plotting.store(available); }

void add_row_buttons(QVBoxLayout* layout, QTableWidget* table) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    auto* add = new QPushButton("+ Row");
    auto* remove = new QPushButton("− Row");
    h->addWidget(add);
    h->addWidget(remove);
    h->addStretch();
    // With the table as context object, Qt drops the connection when the table is destroyed, so
    // the captured pointer is not used after that.
    QObject::connect(add, &QPushButton::clicked, table, [table] { table->insertRow(table->rowCount()); });
    QObject::connect(remove, &QPushButton::clicked, table, [table] {
        // currentRow() is -1 while no cell is current.
        if (table->currentRow() >= 0) table->removeRow(table->currentRow());
    });
    layout->addWidget(row);
}
