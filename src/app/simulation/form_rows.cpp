/*
 * Empties form layouts and maps their rows to setting keys, with small builders for headings,
 * placeholders and tooltips. clear_form_rows detaches one row at a time and gives both items to
 * discard_item, which works down through nested layouts. row_field leaves the layout as it is and
 * reads one row as a key and its line edit.
 */
#include "app/simulation/form_rows.hpp"

#include "app/shell/theme.hpp"
#include "core/inputs/fields.hpp"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>

namespace simulation {

void discard_item(QLayoutItem* item) {
    if (!item) return;
    if (QWidget* w = item->widget()) {
        w->hide();
        w->deleteLater();
    } else if (QLayout* nested = item->layout()) {
        while (QLayoutItem* child = nested->takeAt(0)) discard_item(child);
    }
    delete item;  // the wrapper of a widget, or the nested layout itself
}

void clear_form_rows(QFormLayout* layout) {
    if (!layout) return;
    while (layout->rowCount() > 0) {
        // takeRow removes the row without deleting what it held, so both items are disposed of
        // here. Either may be null, which discard_item accepts.
        const QFormLayout::TakeRowResult row = layout->takeRow(0);
        discard_item(row.labelItem);
        discard_item(row.fieldItem);
    }
}

std::string label_key(const QString& label_text) {
    QString key = label_text;
    key.remove(QLatin1Char(':'));
    return key.trimmed().toStdString();
}

std::optional<RowField> row_field(QFormLayout* layout, int row) {
    if (!layout) return std::nullopt;
    // itemAt gives null for an empty cell or a row out of range. The returned edit is still owned
    // by the form and must not be used after the row is cleared.
    QLayoutItem* label_item = layout->itemAt(row, QFormLayout::LabelRole);
    QLayoutItem* field_item = layout->itemAt(row, QFormLayout::FieldRole);
    if (!label_item || !field_item) return std::nullopt;
    auto* label = qobject_cast<QLabel*>(label_item->widget());
    auto* edit = qobject_cast<QLineEdit*>(field_item->widget());
    if (!label || !edit) return std::nullopt;
    return RowField{label_key(label->text()), edit};
}

QLabel* heading_label(const QString& text, int point_size, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font(QStringLiteral("Arial"), point_size);
    font.setBold(true);
    label->setFont(font);
    return label;
}

std::string muted_text_colour(const std::string& light) { return theme::text_colour(light); }

void name_blank_default(QLineEdit* edit, const inputs::Field& field) {
    // Words of the field's own must be set before this call, since it reads the present
    // placeholder and replaces it.
    edit->setPlaceholderText(QString::fromStdString(inputs::placeholder(edit->placeholderText().toStdString(), field)));
}

QString lines(std::initializer_list<const char*> text) {
    QStringList out;
    for (const char* line : text) out << QString::fromUtf8(line);
    return out.join(QLatin1Char('\n'));
}

}  // namespace simulation
