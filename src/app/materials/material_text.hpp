#pragma once
// Number texts and value texts shared by the material dialogs.
#include <QString>
#include <optional>

#include "core/infra/json/json.hpp"

namespace material_text {

// A finite decimal number typed into a field (blanks around it allowed); none otherwise.
std::optional<double> finite_number(const QString& text);

// printf's general format with `digits` significant digits (".6g", ".4g").
QString general(double value, int digits);

// A record value as shown and as typed back: texts unchanged, integers in digits, reals
// in their shortest round-trip form (7650.0, 1e-05), True/False, lists bracketed.
QString value_text(const Json& value);

}  // namespace material_text

class QTableWidget;
class QVBoxLayout;

// Appends a row of "+ Row" (adds an empty last row) and "− Row" (removes the current row,
// if any) under a table.
void add_row_buttons(QVBoxLayout* layout, QTableWidget* table);

// Whether the plotting library could be loaded; true in every build, since it is linked.
// The B-H view reads it at each construction.
bool plotting_available();
// Test-only switch to reach the table the view shows without plotting.
void set_plotting_available_for_tests(bool available);
