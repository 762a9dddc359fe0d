#pragma once
// Row handling shared by the simulation page's forms: emptying a form layout, and the
// key a "label: line edit" row stands for in the settings record.
#include <QString>
#include <optional>
#include <string>

class QFormLayout;
class QLabel;
class QLayoutItem;
class QLineEdit;
class QWidget;

namespace inputs {
struct Field;
}

namespace simulation {

// Takes every row out of `layout`. Widgets (nested layouts' too) are hidden and deleted
// later: the widget whose signal started a rebuild is often among them, and a widget
// merely detached would live on as a hidden top-level window.
void clear_form_rows(QFormLayout* layout);
// One taken-out layout item, disposed of the same way.
void discard_item(QLayoutItem* item);

// The label text with every ":" removed and blanks trimmed ("Current (A):" -> "Current (A)").
std::string label_key(const QString& label_text);

struct RowField {
    std::string key;
    QLineEdit* edit;
};
// Row `row` of `layout` as a record key: both a QLabel in the label column and a QLineEdit
// in the field column; nothing for spanning rows and other fields.
std::optional<RowField> row_field(QFormLayout* layout, int row);

// A section heading in the font the page's forms use (Arial, bold).
QLabel* heading_label(const QString& text, int point_size, QWidget* parent = nullptr);

// The grey `light` of a secondary text line, or a light grey of the same weight while the
// dark theme is in force (a dark grey would vanish on its background).
std::string muted_text_colour(const std::string& light);

// The field's placeholder says what a blank stands for, after the words it already has.
void name_blank_default(QLineEdit* edit, const inputs::Field& field);

// The tooltip of several lines.
QString lines(std::initializer_list<const char*> text);

}  // namespace simulation
