#pragma once
// A titled group of read-only result rows under a full-width header that folds them away
// and back in. Rows are found by field key through `fields`; the Results page builds them
// once, empties them before each load and writes values into them by key.
#include <QWidget>
#include <optional>
#include <string>
#include <string_view>

#include "app/results/ordered_map.hpp"
#include "core/export/results_export.hpp"
#include "core/infra/json/json.hpp"

class QFormLayout;
class QFrame;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace results {

// How a row writes its number.
enum class Shown {
    Fixed4,       // four decimals (0.0245 -> "0.0245"), three significant digits below 0.01
                  // (0.000976 -> "0.000976"; below 1e-4 "1.23e-05")
    Whole,        // a count: a whole value without decimals (28.0 -> "28"), else four decimals
    Significant4, // four significant digits (0.245 -> "0.2450", 12.345 -> "12.35")
    HenryAsMilli  // a value in H shown in mH with four significant digits (0.000245 -> "0.2450")
};

// The text a row shows for `value`: a number as `shown` says (true/false as 1.0000/0.0000),
// rounded from the exact binary value, ties to even, in the C
// form; "nan", "inf", "-inf"; null as "None"; a text as it is; lists and maps in their
// quoted form.
std::string shown_text(const Json& value, Shown shown = Shown::Fixed4);

// Puts `text` in a row's box, its start in view.
void show_text(QLineEdit* edit, const QString& text);

// Where the headers learn the theme: theme::is_dark, or a replacement (null restores it).
using DarkQuery = bool (*)();
void set_dark_query(DarkQuery query);

class CollapsibleSection : public QWidget {
    Q_OBJECT
public:
    explicit CollapsibleSection(const QString& title, QWidget* parent = nullptr);

    // The header colours of the saved theme; a theme that cannot be learnt counts as light.
    void apply_header_style();
    // Folds the rows away when they are on screen, else shows them, and turns the glyph.
    void toggle_content();

    QLineEdit* add_field(const QString& label_text, const std::string& field_key, const QString& unit = {},
                         bool read_only = true, const QString& placeholder = {}, Shown shown = Shown::Fixed4);
    void set_field_value(std::string_view field_key, const Json& value);
    // The value as the row writes it with `note` beside it in brackets (a figure the run
    // marks); the value alone for an empty note.
    void set_marked_value(std::string_view field_key, const Json& value, const std::string& note);
    std::optional<std::string> get_field_value(std::string_view field_key) const;
    exports::SectionValues get_all_values() const;
    void clear_all_fields();
    // Shows or hides a row, its label and unit with it; an unknown key is no row.
    void set_row_visible(std::string_view field_key, bool visible);
    bool row_visible(std::string_view field_key) const;

    QVBoxLayout* main_layout;
    QPushButton* toggle_btn;
    QFrame* content_frame;
    QFormLayout* content_layout;
    // Field key -> the row's text box, in the order the rows were added.
    OrderedMap<QLineEdit*> fields;

private:
    OrderedMap<Shown> shown_;
};

}  // namespace results
