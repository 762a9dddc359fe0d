#pragma once
// The rules by which the simulation page puts saved settings back into a freshly built
// form. `data` is the project data the page was handed.
#include "core/infra/json/json.hpp"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLineEdit;

namespace simulation {

// A null or empty saved text leaves the field as built; any other value becomes its text
// (a value that is not text in its plain form).
void restore_text(QLineEdit* edit, const Json& value);
void restore_text(QLineEdit* edit, const Json& data, const char* key);
// Ticked when the saved value is true in the broad sense; a missing key unticks.
void restore_check(QCheckBox* box, const Json& data, const char* key);
// Selects the item whose text equals the saved text (or `fallback` when none is saved)
// exactly; a text no item has, or a value that is not text, leaves the selection.
void restore_choice(QComboBox* combo, const Json& data, const char* key, const char* fallback);
// The text rule on every "label: line edit" row of `rows`, keyed by the label.
void restore_rows(QFormLayout* rows, const Json& data);

}  // namespace simulation
