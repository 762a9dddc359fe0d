/*
 * Builds the winding page of a motor design program: a Qt form and coil table on one side, a
 * winding diagram on the other. Project data comes in as a Json map through update_fields, which
 * keeps the whole map in geometry_data; get_values lays the page's current fields over that map
 * and hands it on. The preview takes such a snapshot, refuses bad input, has the services compute
 * fill factor and resistance, then has one service place the winding and finally draws the figure.
 * Table edits go through _on_winding_edited, which clears results unless _restoring says a load is
 * under way. The _quiet flag sends messages to the log instead of boxes, and the _computed_ texts
 * tell the page's own results from typed ones.
 */
#include "app/winding/winding_page.hpp"

#include <QComboBox>
#include <QFont>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <string_view>
#include <boost/core/demangle.hpp>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <typeinfo>

#include "app/shell/theme.hpp"
#include "core/builders/check/geometry_check.hpp"
#include "core/infra/json/reader.hpp"
#include "core/infra/json/writer.hpp"
#include "core/infra/log.hpp"
#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"
#include "core/inputs/run_inputs.hpp"
#include "core/winding/ceiling_fan.h"
#include "core/winding/custom_dxf.h"
#include "core/winding/fill_factor.h"
#include "core/winding/frame.h"
#include "core/winding/resistance.h"
#include "core/winding/table_check.h"
#include "core/winding/winding.h"

namespace {

// Both texts are compared as they stand, this one with the family in Mot_Family and the next with
// MotorType, so a change of spelling or case here stops stored projects from matching.
const char* const kSinglePhase = "Single phase Induction motor";
const char* const kCeilingFan = "Ceiling fan stator Induction motor (PSC)";

// The theme as the page sees it: any failure to learn it counts as light.
bool page_is_dark() {
    try {
        return theme::is_dark();
    } catch (const std::exception&) {
        return false;
    }
}

// The size is passed along so that a text holding a zero byte is converted whole. Together with
// s_of this keeps every text UTF-8 on the std::string side and UTF-16 inside Qt.
QString q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
std::string s_of(const QString& t) { return t.toUtf8().toStdString(); }

// A text key's value: texts as they are, other values in the shared text form; `def`
// for a missing key or null.
std::string text_of(const Json& map, const char* key, const std::string& def) {
    // A map that is not an object also gives the default, so the constructor can pass on what
    // load_initial_data returned without looking at its type first.
    if (!map.is_object()) return def;
    auto it = map.find(key);
    if (it == map.end() || it->is_null()) return def;
    return it->is_string() ? it->get<std::string>() : infra::plain_form(*it);
}

// Console form of a looked-up key: "None" when missing.
std::string shown_or_none(const Json& map, const char* key) {
    // A key that is present but null is not "None" by this branch; it goes through plain_form like
    // other values. The result is for log lines and messages, not for comparing.
    auto it = map.find(key);
    return it == map.end() ? std::string("None") : infra::plain_form(*it);
}

std::string stripped(std::string s) {
    // The parameter is unsigned char because std::isspace is undefined for negative values, and
    // bytes of a UTF-8 text above 0x7f are negative where char is signed. A text of blanks alone
    // ends up empty.
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!s.empty() && blank(s.back())) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && blank(s[i])) ++i;
    return s.substr(i);
}

// The page's strict count: the text form must be a whole decimal number, so a stored
// 24.0 (text form "24.0") gives 0 like the text "24.0".
int strict_count(const Json& map, const char* key) {
    auto it = map.find(key);
    if (it == map.end()) return 0;
    // Stays empty for null, for a real number and for text that does not parse, and then the count
    // is 0. Callers therefore can't tell a missing key from a true zero, and treat both as "no
    // slots".
    std::optional<std::int64_t> v;
    if (it->is_string()) v = num::parse_int_text(it->get_ref<const std::string&>());
    else if (it->is_number_integer()) v = it->get<std::int64_t>();
    if (!v) return 0;
    // Clamped before the narrowing cast: a stored 5000000000 becomes INT32_MAX and still compares
    // as far too large in _refuse_slot_count, where a plain cast would wrap it to a smaller
    // number.
    return static_cast<int>(std::clamp<std::int64_t>(*v, INT32_MIN, INT32_MAX));
}

double stored_real(const Json& map, const char* key) {
    auto it = map.find(key);
    if (it == map.end() || it->is_null()) return 0.0;
    try {
        // Infinity and NaN count as 0 just as unreadable values do, so the fill factor numbers
        // taken from a project are finite.
        const double x = num::to_real(*it);
        return std::isfinite(x) ? x : 0.0;
    } catch (const std::exception&) {
        return 0.0;
    }
}

std::string fixed4(double x) { return infra::format_fixed(x, 4); }

// A result written by the page, shown from its start.
void show_result(QLineEdit* field, const QString& text) {
    // setText leaves the cursor at the end, which scrolls a long text to its tail; moving the
    // cursor back to 0 brings the beginning into view.
    field->setText(text);
    field->setCursorPosition(0);
}

// A field's placeholder with what a blank stands for.
QString with_blank(const char* placeholder, const inputs::Field& field) {
    return q(inputs::placeholder(placeholder, field));
}

// A number as the page writes its results: an optional sign, digits, a point, four digits.
bool fixed4_form(std::string_view s) {
    // For "12.3456" the point is at 2 and 7 - 2 - 1 leaves the four digits asked for. A point at
    // 0, as in ".1234", is refused. The closing count of points is needed because the character
    // test lets points through: "1.2.34" has four characters after its first point and fails on
    // the count alone.
    if (!s.empty() && s.front() == '-') s.remove_prefix(1);
    const auto point = s.find('.');
    if (point == 0 || point == std::string_view::npos || s.size() - point - 1 != 4) return false;
    return std::all_of(s.begin(), s.end(), [&](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; }) &&
           std::count(s.begin(), s.end(), '.') == 1;
}

// Texts the preview itself writes: "0.4124", "Main: 0.3500 / Aux: 0.2800", and
// "Phase A: 0.3003, Phase B: 0.3003" (one entry a phase).
bool computed_fill_factor_form(const std::string& s) {
    // With "Main: 0.3500 / Aux: 0.2800" the second label is found at 12, so the first number is
    // the six characters from 6 and the second starts at 12 + 8 = 20. These two labels must stay
    // as on_preview_winding_clicked writes them, or a saved result would be taken for one the user
    // typed.
    const std::string main = "Main: ", aux = " / Aux: ";
    if (s.rfind(main, 0) == 0) {
        const auto at = s.find(aux);
        return at != std::string::npos && fixed4_form(std::string_view(s).substr(main.size(), at - main.size())) &&
               fixed4_form(std::string_view(s).substr(at + aux.size()));
    }
    return fixed4_form(s);
}

bool computed_resistance_form(const std::string& s) {
    // Takes the text apart entry by entry at ", ". In "Phase A: 0.3003, Phase B: 0.3003" the first
    // entry ends at 15, the next pass starts at 17, and finding no further comma there ends the
    // loop with success. The label is split off at the last ": ", so a phase name may hold a colon
    // itself, but an entry without a name before the colon is refused.
    std::string_view rest = s;
    if (rest.empty()) return false;
    while (true) {
        const auto comma = rest.find(", ");
        const std::string_view entry = rest.substr(0, comma);
        const auto colon = entry.rfind(": ");
        if (colon == 0 || colon == std::string_view::npos || !fixed4_form(entry.substr(colon + 2))) return false;
        if (comma == std::string_view::npos) return true;
        rest.remove_prefix(comma + 2);
    }
}

// The item is handed to QTableWidget::setItem by the callers, and the table then owns it. Taking
// the editable flag away keeps the user from changing coil numbers, which the page derives from
// the row's position.
QTableWidgetItem* fixed_item(int number) {
    auto* item = new QTableWidgetItem(QString::number(number));
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

void set_cell_text(QTableWidget* t, int r, int c, const std::string& text) {
    // An existing item is reused so its flags stay. Both branches raise itemChanged, so the
    // constructor's handler runs for cells filled by code as well as for typed ones.
    if (QTableWidgetItem* item = t->item(r, c)) item->setText(q(text));
    else t->setItem(r, c, new QTableWidgetItem(q(text)));
}

const Json& table_row(const Json& rows, std::size_t i) {
    const Json& row = rows.at(i);
    // The message counts rows from 1, as the table shows them. The exception leaves update_fields
    // as it is, since nothing there catches it; the Restored guard still resets _restoring on the
    // way out. The returned reference points into rows and lives as long as they do.
    if (!row.is_object())
        throw std::invalid_argument("Winding table row " + std::to_string(i + 1) + " is not a map");
    return row;
}

}  // namespace

// Binds each service to the engine of the same name, so a page can be built with other functions
// in their place. The first two take the map by non-const reference and may write to it, and the
// preview passes one snapshot to both in turn. The Drw_Wdg ones can't change their map and return
// warnings as texts.
WindingServices WindingServices::real() {
    WindingServices s;
    s.GetFillFactor = [](Json& d) { return winding::GetFillFactor(d); };
    s.GetResistance = [](Json& d) { return winding::GetResistance(d); };
    s.Drw_Wdg_custom = [](const Json& d) { return winding::Drw_Wdg_custom(d); };
    s.Drw_Wdg_SL_IR = [](const Json& d) { return winding::Drw_Wdg_SL_IR(d); };
    s.Drw_Wdg_SL_OR = [](const Json& d) { return winding::Drw_Wdg_SL_OR(d); };
    s.Drw_Wdg_SL_OR_CFIM = [](const Json& d) { return winding::Drw_Wdg_SL_OR_CFIM(d); };
    s.Drw_Wdg_DL_IR = [](const Json& d) { return winding::Drw_Wdg_DL_IR(d); };
    s.Drw_Wdg_DL_OR = [](const Json& d) { return winding::Drw_Wdg_DL_OR(d); };
    s.Drw_Wdg_DL_OR_CFIM = [](const Json& d) { return winding::Drw_Wdg_DL_OR_CFIM(d); };
    s.Drw_Wdg_CW_IR = [](const Json& d) { return winding::Drw_Wdg_CW_IR(d); };
    s.Drw_Wdg_CW_OR = [](const Json& d) { return winding::Drw_Wdg_CW_OR(d); };
    s.Drw_Wdg_CW_OR_CFIM = [](const Json& d) { return winding::Drw_Wdg_CW_OR_CFIM(d); };
    return s;
}

WindingPage::WindingPage(QWidget* parent_widget, WindingServices services)
    : WindingPageInterface(parent_widget), parent(parent_widget), services_(std::move(services)) {
    // Kept in a member so the function that makes the figure can be replaced;
    // _update_winding_diagram calls it inside a try block and shows what it throws as a message.
    figure_builder = [](const Json& d) { return build_winding_diagram_figure(d); };
    const Json initial = load_initial_data();

    auto* page_layout = new QVBoxLayout(this);
    page_layout->setContentsMargins(20, 20, 20, 20);
    splitter = new QSplitter(Qt::Horizontal);

    // Input column.
    auto* input_widget = new QWidget;
    auto* input_layout = new QVBoxLayout(input_widget);
    input_layout->setAlignment(Qt::AlignTop);
    input_layout->setContentsMargins(0, 0, 10, 0);
    auto* title = new QLabel(QStringLiteral("Winding Parameters"));
    QFont title_font;
    title_font.setPointSize(18);
    title_font.setBold(true);
    title->setFont(title_font);
    input_layout->addWidget(title);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    form->setContentsMargins(0, 12, 0, 0);
    form->setHorizontalSpacing(15);
    form->setVerticalSpacing(10);
    num_layers_input_ = new QComboBox;
    num_layers_input_->addItems({QStringLiteral("Single Layer"), QStringLiteral("Double Layer"),
                                 QStringLiteral("Custom")});
    // Makes a field with its grey hint and an optional starting text. The main and aux fields get
    // no starting text here and are filled by update_fields.
    auto line = [](const QString& placeholder, const QString& text = QString()) {
        auto* e = new QLineEdit(text);
        e->setPlaceholderText(placeholder);
        return e;
    };
    // The hints are kept short enough to be read whole in the field, what a blank stands for
    // included; the longer word is the tooltip's.
    wire_size_input = line(with_blank("mm, e.g. 0.5, 0.8", inputs::winding::wire_size), q(text_of(initial, "wire_size", "")));
    wire_size_input->setToolTip(
        QStringLiteral("Wire diameter in mm.\nEnter several gauges separated by commas to wind a turn from "
                       "multiple strands in parallel, e.g. 0.5, 0.8, 0.2.\nThe Number of Wires field must "
                       "have the same count of values (the strand count for each gauge)."));
    num_wires_input = line(with_blank("e.g. 2, 1", inputs::winding::num_wires), q(text_of(initial, "num_wires", "")));
    num_wires_input->setToolTip(
        QStringLiteral("Number of strands per turn for each wire size.\nMust match the Wire Size field: "
                       "0.5, 0.8, 0.2 with 2, 1, 3 means 2 strands of 0.5 mm + 1 of 0.8 mm + 3 of 0.2 mm."));
    wire_size_main_input = line(with_blank("mm, e.g. 0.5, 0.8", inputs::winding::wire_size_main));
    wire_size_main_input->setToolTip(QStringLiteral("Main winding wire diameter in mm, several gauges separated by commas."));
    wire_size_aux_input = line(with_blank("mm, e.g. 0.5, 0.8", inputs::winding::wire_size_aux));
    wire_size_aux_input->setToolTip(QStringLiteral("Aux winding wire diameter in mm, several gauges separated by commas."));
    num_wires_main_input = line(with_blank("e.g. 2, 1", inputs::winding::num_wires_main));
    num_wires_main_input->setToolTip(QStringLiteral("Strands per turn of the main winding, one figure per wire size."));
    num_wires_aux_input = line(with_blank("e.g. 2, 1", inputs::winding::num_wires_aux));
    num_wires_aux_input->setToolTip(QStringLiteral("Strands per turn of the aux winding, one figure per wire size."));
    de_overhang_input = line(with_blank("mm", inputs::winding::de_overhang), q(text_of(initial, "de_overhang", "")));
    de_overhang_input->setToolTip(QStringLiteral("Driving End (DE) overhang length in mm."));
    nde_overhang_input = line(with_blank("mm", inputs::winding::nde_overhang), q(text_of(initial, "nde_overhang", "")));
    nde_overhang_input->setToolTip(QStringLiteral("Non-Driving End (NDE) overhang length in mm."));
    parallel_path_input = line(QStringLiteral("Number of parallel paths"), q(text_of(initial, "parallel_paths", "1")));
    form->addRow(QStringLiteral("Number of Layers:"), num_layers_input_);
    form->addRow(QStringLiteral("Wire Size:"), wire_size_input);
    form->addRow(QStringLiteral("Number of Wires:"), num_wires_input);
    form->addRow(QStringLiteral("Wire Size (Main):"), wire_size_main_input);
    form->addRow(QStringLiteral("Wire Size (Aux):"), wire_size_aux_input);
    form->addRow(QStringLiteral("Number of Wires (Main):"), num_wires_main_input);
    form->addRow(QStringLiteral("Number of Wires (Aux):"), num_wires_aux_input);
    form->addRow(QStringLiteral("DE End Overhang:"), de_overhang_input);
    form->addRow(QStringLiteral("NDE End Overhang:"), nde_overhang_input);
    form->addRow(QStringLiteral("No. of Parallel path:"), parallel_path_input);
    // The captions were made by addRow, so they can be fetched only after the rows are in. They
    // are kept because hiding a field alone would leave its caption standing in the form.
    _wire_size_label = form->labelForField(wire_size_input);
    _num_wires_label = form->labelForField(num_wires_input);
    _wire_size_main_label = form->labelForField(wire_size_main_input);
    _wire_size_aux_label = form->labelForField(wire_size_aux_input);
    _num_wires_main_label = form->labelForField(num_wires_main_input);
    _num_wires_aux_label = form->labelForField(num_wires_aux_input);
    input_layout->addLayout(form);
    input_layout->addSpacing(12);
    input_layout->addWidget(new QLabel(QStringLiteral("Winding Layout Table:")));

    coil_table = new QTableWidget;
    // The number of columns and their titles come from winding_headers, while other methods use
    // fixed positions: 0 for the coil number, 1, 2 and 4 for typed cells, 3 for the phase.
    // Reordering the headers means changing those indices too.
    coil_table->setColumnCount(static_cast<int>(winding_headers.size()));
    QStringList headers;
    for (const auto& h : winding_headers) headers << q(h);
    coil_table->setHorizontalHeaderLabels(headers);
    coil_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    input_layout->addWidget(coil_table, 1);

    button_h_layout = new QHBoxLayout;
    button_h_layout->addStretch(1);
    remove_row_button = new QPushButton(QStringLiteral("Remove Last Row"));
    add_row_button = new QPushButton(QStringLiteral("Add Row"));
    button_h_layout->addWidget(remove_row_button);
    button_h_layout->addWidget(add_row_button);
    remove_row_button->hide();
    add_row_button->hide();
    input_layout->addLayout(button_h_layout);

    preview_button = new QPushButton(QStringLiteral("Preview winding"));
    input_layout->addWidget(preview_button);

    auto* result_rows = new QGridLayout;
    fill_factor_label = new QLabel(QStringLiteral("Fill Factor:"));
    // "N/A" is more than a display text: _clear_results and _show_computed compare with it to see
    // that the field holds no value. The same spelling must be used in all of these places.
    fill_factor_input = new QLineEdit(QStringLiteral("N/A"));
    // The preview works the resistance out at 20 °C, and the studies take a typed one as a
    // 20 °C value that they raise to the winding's temperature.
    resistance_label = new QLabel(QString::fromUtf8("Resistance (Ohm, at 20 \u00b0C):"));
    resistance_label->setToolTip(QString::fromUtf8(
        "The phase resistance at 20 \u00b0C. The studies raise it to the Motor Temperature of the Simulation Setup "
        "page by the winding material's temperature coefficient, a typed value too."));
    resistance_input = new QLineEdit(QStringLiteral("N/A"));
    // The captions sit on the window background, so they keep the theme's text colour.
    // One row each, so that three phases' resistances have the column's width; a text
    // longer still starts at its beginning and is whole in the tooltip.
    result_rows->addWidget(fill_factor_label, 0, 0);
    result_rows->addWidget(fill_factor_input, 0, 1);
    result_rows->addWidget(resistance_label, 1, 0);
    result_rows->addWidget(resistance_input, 1, 1);
    result_rows->setColumnStretch(1, 1);
    // A text the page writes shows from its start; what the user types keeps its cursor.
    for (QLineEdit* e : {fill_factor_input, resistance_input}) {
        // Set once by hand because "N/A" went in before the connection below existed; from then on
        // the signal keeps the tooltip equal to the text.
        e->setToolTip(e->text());
        connect(e, &QLineEdit::textChanged, e, [e](const QString& text) { e->setToolTip(text); });
    }
    input_layout->addLayout(result_rows);

    // Diagram panel.
    auto* diagram_widget = new QWidget;
    auto* diagram_layout = new QVBoxLayout(diagram_widget);
    diagram_layout->setContentsMargins(6, 6, 6, 6);
    auto* header = new QLabel(QStringLiteral("Winding Diagram"));
    QFont header_font;
    header_font.setPointSize(12);
    header_font.setBold(true);
    header->setFont(header_font);
    diagram_layout->addWidget(header);
    _diagram_placeholder = new QLabel(QStringLiteral("Click  \"Preview Winding\"  to generate the diagram."));
    _diagram_placeholder->setAlignment(Qt::AlignCenter);
    diagram_layout->addWidget(_diagram_placeholder, 1);
    // The diagram scales to the panel, so it never needs scrolling.
    _diagram_scroll = new QScrollArea;
    _diagram_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _diagram_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _diagram_scroll->setWidgetResizable(true);
    diagram_layout->addWidget(_diagram_scroll, 1);
    _diagram_scroll->hide();
    _diagram_canvas = nullptr;

    // Asked once here; later switches come through refresh_theme.
    const bool dark = page_is_dark();
    style_panel(dark);

    splitter->addWidget(input_widget);
    splitter->addWidget(diagram_widget);
    // The diagram gets about half the width: at the window's own size its slot numbers stay readable.
    splitter->setSizes({480, 520});
    page_layout->addWidget(splitter);

    // No family is known yet, and an empty one is not single phase, so the page opens with the
    // shared wire fields and hides the main and aux ones.
    _update_winding_field_visibility("");

    // The items are in, so building the page runs no rebuild.
    connect(num_layers_input_, &QComboBox::currentIndexChanged, this, [this] { _update_table_rows(); });
    connect(add_row_button, &QPushButton::clicked, this, [this] { _add_row(); });
    connect(remove_row_button, &QPushButton::clicked, this, [this] { _remove_row(); });
    // Rewriting the text raises this signal again from inside the handler. The nested call finds
    // the text equal to its name and changes nothing, so it stops after one step. During a load
    // the renaming is skipped, so a stored phase stays as written until the preview. Phases in
    // combo boxes don't raise itemChanged; _update_table_rows connects those on their own.
    connect(coil_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // A typed phase shows as the name it stands for ("b" as "Phase B").
        if (item && item->column() == 3 && !_restoring)
            if (const auto named = phase_named(s_of(item->text()), _get_phase_options());
                named && s_of(item->text()) != *named)
                item->setText(q(*named));
        _on_winding_edited();
    });
    connect(preview_button, &QPushButton::clicked, this, [this] { on_preview_winding_clicked(); });

    infra::print_line("DEBUG: WindingPage initialized, id=" + page_id());
}

std::string WindingPage::page_id() const {
    // The object's address serves as the id, which tells several pages apart in the log but
    // differs from run to run.
    return std::to_string(reinterpret_cast<std::uintptr_t>(this));
}

// Needs the placeholder, the scroll area and the two result fields to exist, so the constructor
// calls it after making them. The light theme gives the scroll area an empty style sheet, which
// also takes back the dark one after a switch.
void WindingPage::style_panel(bool dark) {
    const char* border = dark ? "#555" : "#ccc";
    const char* background = dark ? "#2b2b2b" : "#f7f7f7";
    const char* text = dark ? "#aaa" : "#888";
    _diagram_placeholder->setStyleSheet(
        QStringLiteral("QLabel { border: 2px dashed %1; background-color: %2; color: %3; padding: 20px; "
                       "font-size: 13px; }")
            .arg(QLatin1String(border), QLatin1String(background), QLatin1String(text)));
    _diagram_scroll->setStyleSheet(dark ? QStringLiteral("QScrollArea { background-color: #2b2b2b; border: none; }")
                                        : QString());
    // The result fields on the theme's field colours, as every other field.
    const QString field_style =
        QStringLiteral("QLineEdit { padding: 5px; background: %1; color: %2; border: 1px solid %3; }")
            .arg(QLatin1String(dark ? "#232323" : "#ffffff"), QLatin1String(dark ? "#dcdcdc" : "#000000"),
                 QLatin1String(dark ? "#555555" : "#cccccc"));
    for (QLineEdit* e : {fill_factor_input, resistance_input}) e->setStyleSheet(field_style);
}

void WindingPage::_update_winding_field_visibility(const std::string& family) {
    // Shows either the shared wire fields or the main and aux ones, together with their captions.
    // Hidden fields keep their text, and update_fields goes on filling both groups.
    const bool single = family == kSinglePhase;
    for (QWidget* w : {static_cast<QWidget*>(wire_size_input), static_cast<QWidget*>(num_wires_input),
                       _wire_size_label, _num_wires_label})
        if (w) w->setVisible(!single);
    for (QWidget* w : {static_cast<QWidget*>(wire_size_main_input), static_cast<QWidget*>(wire_size_aux_input),
                       static_cast<QWidget*>(num_wires_main_input), static_cast<QWidget*>(num_wires_aux_input),
                       _wire_size_main_label, _wire_size_aux_label, _num_wires_main_label, _num_wires_aux_label})
        if (w) w->setVisible(single);
}

// ---- Coil table ----

std::vector<std::string> WindingPage::phase_options_of(const std::string& family) {
    // An empty list means that the family has no fixed phases. Callers then use a plain text cell
    // instead of a combo box and skip the checks on phase names; SRM and an unknown family take
    // this way.
    if (family == "PMSM" || family == "Three phase Induction motor" || family == "SynRM" || family == "PMaSynRM")
        return {"Phase A", "Phase B", "Phase C"};
    if (family == kSinglePhase) return {"Main", "Aux"};
    return {};
}

std::vector<std::string> WindingPage::_get_phase_options() const { return phase_options_of(motor_family); }

WindingPage::Carried WindingPage::carried_phase(const std::string& phase, const std::vector<std::string>& phases) {
    // The list must not be empty, since its first entry is the fallback below; both callers test
    // that. For the list Main and Aux, "aux" comes back as "Aux" without a reset, "Phase A"
    // belongs to another family and becomes "Main" with reset set, and "X9" stays "X9". A blank
    // phase also counts as a reset to the first.
    if (const auto named = phase_named(phase, phases)) return {*named, false};
    // Another family's phase (or none) becomes this family's first, as the question before a
    // change of family says; a typed text that stands for no phase stays as typed, for the
    // preview to refuse, rather than quietly becoming the first.
    bool other_family = stripped(phase).empty();
    for (const char* family : {"PMSM", kSinglePhase})
        for (const std::string& p : phase_options_of(family)) other_family = other_family || p == phase;
    if (other_family) return {phases.front(), true};
    return {phase, false};
}

std::optional<std::string> WindingPage::phase_named(const std::string& typed, const std::vector<std::string>& phases) {
    // Tries an exact match first, then the whole name or its last word without regard to case,
    // then a beginning that fits one name alone. With three phases "b" is the last word of "Phase
    // B" and gives that name, while "ph" begins all three and gives nothing. With Main and Aux,
    // "m" gives "Main". Blank text stands for no phase.
    const QString text = q(typed).trimmed();
    if (text.isEmpty()) return std::nullopt;
    for (const std::string& p : phases)
        if (text == q(p)) return p;
    const auto same = [&](const QString& a) { return text.compare(a, Qt::CaseInsensitive) == 0; };
    for (const std::string& p : phases) {
        const QString name = q(p);
        if (same(name) || same(name.section(QLatin1Char(' '), -1))) return p;
    }
    std::optional<std::string> started;
    for (const std::string& p : phases) {
        if (!q(p).startsWith(text, Qt::CaseInsensitive)) continue;
        // A second name with the same beginning makes the text ambiguous, and no name is better
        // than a guess.
        if (started) return std::nullopt;
        started = p;
    }
    return started;
}

namespace {

// What the table's rebuild for another family does to the coils typed in it.
struct TableFate {
    int kept_rows = 0;                 // rows the rebuilt table has
    std::vector<int> typed;            // rows with a slot or turns typed, from 0
    std::vector<int> dropped;          // typed rows past the new end
    int phases_reset = 0;              // kept typed rows whose phase the new list lacks
    std::string first_phase;           // the phase they get
};

}  // namespace

static std::optional<TableFate> table_fate(const QTableWidget* table, const QComboBox* layers, int base,
                                           const std::vector<std::string>& phases) {
    // A custom table comes back as it was; the others are rebuilt for another number of
    // rows, a phase the new list lacks becoming its first.
    const QString layer = layers ? layers->currentText() : QString();
    // No value means that there is nothing to warn about. A missing layer box gives an empty text
    // instead, for which table_rows_for returns 0 rows.
    if (layer == QStringLiteral("Custom")) return std::nullopt;
    TableFate fate;
    fate.kept_rows = WindingPage::table_rows_for(layer, base, table->rowCount());
    fate.first_phase = phases.empty() ? std::string() : phases.front();
    for (int r = 0; r < table->rowCount(); ++r) {
        // Only the two slot columns and the turns decide whether a row was typed. The coil number
        // and a preselected phase are there without the user's doing and would make blank rows
        // look like work to lose.
        bool typed = false;
        for (int c : {1, 2, 4})
            if (QTableWidgetItem* item = table->item(r, c); item && !item->text().trimmed().isEmpty()) typed = true;
        if (!typed) continue;
        fate.typed.push_back(r);
        // Rows are counted from 0, so with 9 kept rows the row with index 9, coil 10, is the first
        // to go. Its phase is not looked at, because a dropped row can't have its phase reset.
        if (r >= fate.kept_rows) {
            fate.dropped.push_back(r);
            continue;
        }
        QString phase;
        // The phase sits either in a combo box or in an item, depending on how the table was
        // built. carried_phase gives the same answer here as in the rebuild, so the warning and
        // the later result agree.
        if (auto* combo = qobject_cast<QComboBox*>(table->cellWidget(r, 3))) phase = combo->currentText();
        else if (QTableWidgetItem* item = table->item(r, 3)) phase = item->text();
        if (!phases.empty() && WindingPage::carried_phase(s_of(phase), phases).reset) ++fate.phases_reset;
    }
    return fate;
}

std::vector<std::string> WindingPage::values_lost_to(const std::string& family,
                                                   const std::optional<std::string>& slot_count) const {
    // The proposed slot count goes through strict_count as a stored one would, so "24.0" counts as
    // 0 here as well. Without a proposal the present count is used, which covers a change of
    // family alone.
    const int base = slot_count ? strict_count(Json{{"NumSlots", *slot_count}}, "NumSlots") : stator_base_count;
    const auto fate = table_fate(coil_table, num_layers_input_, base, phase_options_of(family));
    // Emptied when no row is left; otherwise the table keeps its rows (table_change_to).
    if (fate && !fate->typed.empty() && fate->kept_rows == 0) return {"Winding Layout Table"};
    return {};
}

std::optional<std::string> WindingPage::table_change_to(const std::string& family,
                                                        const std::optional<std::string>& slot_count) const {
    // Gives no sentence when nothing typed would change, and also when the table would be emptied,
    // since values_lost_to reports that case. With twelve filled coils in a Double Layer table, a
    // new count of 9 and the same phases, it reads "The Winding Layout Table keeps the slot
    // numbers and turns of coils 1 to 9 and drops coils 10 to 12."
    const int base = slot_count ? strict_count(Json{{"NumSlots", *slot_count}}, "NumSlots") : stator_base_count;
    const auto fate = table_fate(coil_table, num_layers_input_, base, phase_options_of(family));
    if (!fate || fate->kept_rows == 0 || (fate->dropped.empty() && fate->phases_reset == 0)) return std::nullopt;
    const int rows = coil_table->rowCount();
    // The smaller of both numbers is named because a table may also grow: from 12 rows to 24 the
    // typed coils kept are still 1 to 12.
    std::vector<std::string> clauses{"keeps the slot numbers and turns of coils 1 to " +
                                     std::to_string(std::min(fate->kept_rows, rows))};
    if (!fate->dropped.empty())
        clauses.push_back(fate->kept_rows + 1 == rows ? "drops coil " + std::to_string(rows)
                                                      : "drops coils " + std::to_string(fate->kept_rows + 1) + " to " +
                                                            std::to_string(rows));
    if (fate->phases_reset > 0) {
        // Typed rows less dropped ones are the typed rows that stay; if as many of them get a new
        // phase, the sentence can say "every coil" instead of a number.
        const bool all = fate->phases_reset == int(fate->typed.size() - fate->dropped.size());
        const std::string who = all ? "every coil"
                                    : std::to_string(fate->phases_reset) + (fate->phases_reset == 1 ? " coil" : " coils");
        clauses.push_back("gives " + who + " the phase " + fate->first_phase);
    }
    std::string text = "The Winding Layout Table " + clauses.front();
    for (std::size_t i = 1; i < clauses.size(); ++i) text += (i + 1 == clauses.size() ? " and " : ", ") + clauses[i];
    return text + ".";
}

int WindingPage::table_rows_for(const QString& layer, int base, int current_rows) {
    // With 24 slots a Single Layer winding has 12 coils, as a coil takes two slots, and Double
    // Layer has 24. The halving is whole-number division, so 9 slots give 4 rows. Custom keeps its
    // present rows but at least 2. A count of 0 or less gives no rows for every layer type, Custom
    // included.
    if (base <= 0) return 0;
    if (layer == QStringLiteral("Single Layer")) return base / 2;
    if (layer == QStringLiteral("Double Layer")) return base;
    if (layer == QStringLiteral("Custom")) return std::max(2, current_rows);
    return 0;
}

Json WindingPage::_get_table_data(int row_count) const {
    // Each value is stored as text under its header, the coil number too. Rows past the end of the
    // table come out with empty texts. A cell's item is read before its combo box, so a phase cell
    // with a combo box must not hold an item as well.
    Json rows = Json::array();
    for (int r = 0; r < row_count; ++r) {
        Json row = Json::object();
        for (int c = 0; c < static_cast<int>(winding_headers.size()); ++c) {
            std::string value;
            if (r < coil_table->rowCount()) {
                if (QTableWidgetItem* item = coil_table->item(r, c)) value = s_of(item->text());
                else if (auto* combo = qobject_cast<QComboBox*>(coil_table->cellWidget(r, c)))
                    value = s_of(combo->currentText());
            }
            row[winding_headers[c]] = value;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void WindingPage::_update_table_rows() {
    // Counted before the checks below, so a call that returns early is in the number too.
    ++table_rebuilds;
    if (!coil_table || !num_layers_input_) {
        infra::print_line(coil_table ? "WARNING: Cannot update table rows - widgets have been deleted"
                                     : "WARNING: Widgets not initialized in _update_table_rows");
        return;
    }
    const QString layer = num_layers_input_->currentText();
    const int base = stator_base_count;
    // Read before the row count changes, because shrinking the table deletes the cells past its
    // new end.
    const Json earlier = _get_table_data(coil_table->rowCount());
    const bool custom = layer == QStringLiteral("Custom");
    const bool discard = custom;

    const int new_count = table_rows_for(layer, base, coil_table->rowCount());
    add_row_button->setVisible(custom);
    remove_row_button->setVisible(custom);
    // Comes before the early return below, so results are cleared even when the table ends up
    // empty. While update_fields is loading, this call does nothing and the load decides about
    // results at its end.
    _on_winding_edited();
    if (new_count == 0) {
        coil_table->setRowCount(0);
        return;
    }
    coil_table->setRowCount(new_count);
    const std::vector<std::string> phases = _get_phase_options();
    // Gives the earlier text for a row, or an empty one for rows the old table did not have and
    // for Custom, which starts blank. Going from 12 rows to 24, rows 0 to 11 keep their slots and
    // turns and the other twelve are empty.
    auto carried = [&](int r, const std::string& header) -> std::string {
        if (discard || r >= static_cast<int>(earlier.size())) return {};
        return earlier[static_cast<std::size_t>(r)][header].get<std::string>();
    };
    for (int r = 0; r < new_count; ++r) {
        coil_table->setItem(r, 0, fixed_item(r + 1));
        for (int c : {1, 2, 4}) set_cell_text(coil_table, r, c, carried(r, winding_headers[c]));
        const std::string phase = carried(r, "Phase");
        // The old combo box goes first: it may list another family's phases, and a plain text cell
        // would otherwise stay hidden behind it.
        coil_table->removeCellWidget(r, 3);
        if (!custom && !phases.empty()) {
            auto* combo = new QComboBox;
            for (const auto& p : phases) combo->addItem(q(p));
            const Carried carried = carried_phase(phase, phases);
            // A typed text that stands for no phase is added as an extra entry so it can be shown
            // and selected. The preview then refuses it by row number instead of another phase
            // silently taking its place.
            if (combo->findText(q(carried.text), Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
                combo->addItem(q(carried.text));
            combo->setCurrentIndex(combo->findText(q(carried.text), Qt::MatchExactly | Qt::MatchCaseSensitive));
            // Connected after the selection is made, so choosing the starting phase doesn't count
            // as an edit by the user.
            connect(combo, &QComboBox::currentIndexChanged, this, [this] { _on_winding_edited(); });
            // The combo box is the cell's only content: a left-over item would be read first.
            delete coil_table->takeItem(r, 3);
            coil_table->setCellWidget(r, 3, combo);
        } else {
            // Custom tables and families without fixed phases get a free text cell here.
            coil_table->setItem(r, 3, new QTableWidgetItem(q(phase)));
        }
    }
}

void WindingPage::_restore_custom_winding_table(const Json& winding_data) {
    add_row_button->show();
    remove_row_button->show();
    // The number of rows comes from the saved table and not from the slot count, as a custom
    // winding may have a number of coils of its own. Anything but an array gives an empty table.
    // Coil numbers are made anew from the position, so a stored "Coil No." is ignored. Phases are
    // put in as saved, and the preview gives them their full names.
    const std::size_t n = winding_data.is_array() ? winding_data.size() : 0;
    coil_table->setRowCount(static_cast<int>(n));
    for (std::size_t i = 0; i < n; ++i) {
        const Json& row = table_row(winding_data, i);
        const int r = static_cast<int>(i);
        for (int c = 0; c < static_cast<int>(winding_headers.size()); ++c) {
            const std::string& header = winding_headers[c];
            const std::string value = text_of(row, header.c_str(), "");
            if (header == "Coil No.") {
                coil_table->setItem(r, c, fixed_item(r + 1));
            } else if (header == "Phase") {
                coil_table->removeCellWidget(r, c);
                coil_table->setItem(r, c, new QTableWidgetItem(q(value)));
            } else {
                set_cell_text(coil_table, r, c, value);
            }
        }
    }
    infra::print_line("[Page3] Custom winding restored: " + std::to_string(n) + " rows from saved WindingTable");
}

void WindingPage::_add_row() {
    // Clears the results first, since they belong to the table without this coil. The new cells
    // get empty items, with just the coil number fixed.
    _on_winding_edited();
    const int n = coil_table->rowCount();
    coil_table->insertRow(n);
    coil_table->setItem(n, 0, fixed_item(n + 1));
    for (int c = 1; c < coil_table->columnCount(); ++c) coil_table->setItem(n, c, new QTableWidgetItem(QString()));
}

void WindingPage::_remove_row() {
    _on_winding_edited();
    if (coil_table->rowCount() > 0) coil_table->removeRow(coil_table->rowCount() - 1);
}

Json WindingPage::_design_key() const {
    Json key = Json::object();
    // Gathers what the shown results and diagram are held to depend on: motor, slots, layers and
    // coils. update_fields takes this key before and after a load and compares the two. A key the
    // map lacks is stored as null, so two maps that both lack it compare equal. Something that
    // should count as a change of design has to be listed here.
    for (const char* k :
         {"Mot_Family", "Inner_Outer", "InnerOuter", "Motor_Type", "MotorType", "NumSlots", "NumTeeth", "GeometrySource"})
        key[k] = geometry_data.is_object() && geometry_data.contains(k) ? geometry_data.at(k) : Json(nullptr);
    key["num_layers"] = s_of(num_layers_input_ ? num_layers_input_->currentText() : QString());
    key["WindingTable"] = _get_table_data(coil_table->rowCount());
    return key;
}

void WindingPage::_on_winding_edited() {
    // During a load the cells change one after another, and clearing at that time would wipe
    // results that still fit; update_fields compares design keys at the end instead.
    if (!_restoring) _clear_results();
}

void WindingPage::_clear_diagram() {
    // takeWidget passes ownership to the caller, so the old container has to be deleted here.
    // deleteLater leaves that to the event loop, after events still pending for it. The canvas
    // lives inside that container, which is why its pointer is reset along with it.
    if (QWidget* old = _diagram_scroll->takeWidget()) old->deleteLater();
    _diagram_canvas = nullptr;
    _diagram_scroll->hide();
    _diagram_placeholder->show();
}

void WindingPage::_clear_results(bool keep_typed) {
    // A value the user typed is theirs, not a result of what changed.
    const auto typed = [](const QLineEdit* field, const std::optional<std::string>& computed) {
        const std::string shown = s_of(field->text().trimmed());
        return !shown.empty() && shown != "N/A" && (!computed || shown != *computed);
    };
    if (!keep_typed || !typed(fill_factor_input, _computed_ff)) {
        show_result(fill_factor_input, QStringLiteral("N/A"));
        // These numbers belong to the text in the field, so they are dropped with it and stay
        // while a typed text stays.
        _ff_main.reset();
        _ff_aux.reset();
    }
    if (!keep_typed || !typed(resistance_input, _computed_res)) show_result(resistance_input, QStringLiteral("N/A"));
    _clear_diagram();
}

void WindingPage::_refuse_inputs(const QString& title, const QString& text) {
    _tell(QMessageBox::Warning, title, text);
}

bool WindingPage::_show_computed(QLineEdit* field, std::optional<std::string>& computed, const std::string& text) {
    // Puts a new result into the field unless the user has typed one, and says which it did. With
    // "0.4124" computed and "0.5" typed, a new "0.4300" leaves "0.5" standing, is written to the
    // log and is remembered. If the user empties the field later, the next preview fills it again.
    const std::string shown = s_of(field->text().trimmed());
    const bool replace = shown.empty() || shown == "N/A" || (computed && shown == *computed);
    // Updated after the comparison above, which needs the previous result; the other way round, a
    // field still showing the old result would look typed.
    computed = text;
    if (replace) show_result(field, q(text));
    else infra::print_line("[Page3] kept the typed " + s_of(field == resistance_input ? QStringLiteral("resistance")
                                                                                      : QStringLiteral("fill factor")) +
                           " " + infra::quote_excerpt(shown) + " (computed: " + text + ")");
    return replace;
}

void WindingPage::_tell(QMessageBox::Icon icon, const QString& title, const QString& text, bool failure) {
    // Without _quiet the box waits for the user. In quiet mode the message goes to the log, and if
    // it counts as a failure the first one is kept for rebuild_model: later ones often follow from
    // it.
    if (!_quiet) {
        QMessageBox box(icon, title, text, QMessageBox::Ok, this);
        box.exec();
        return;
    }
    infra::print_line("[Page3] " + title.toStdString() + ": " + text.toStdString());
    if (failure && !_quiet_failure) _quiet_failure = text.toStdString();
}

std::optional<std::string> WindingPage::rebuild_model() {
    // Runs the same steps as the button with the messages held back, and returns the first failure
    // or nothing. The flag is reset on a throw as well, since otherwise later previews by hand
    // would show no boxes.
    _quiet = true;
    _quiet_failure.reset();
    try {
        on_preview_winding_clicked();
    } catch (...) {
        _quiet = false;
        throw;
    }
    _quiet = false;
    // exchange hands the failure over and empties the member in one step, so it can't show up
    // again after a later call.
    return std::exchange(_quiet_failure, std::nullopt);
}

// ---- Data exchange ----

void WindingPage::update_fields(const Json& values) {
    infra::print_line("DEBUG: update_fields called on WindingPage id=" + page_id());
    if (!num_layers_input_) {
        infra::print_line("ERROR: num_layers_input has been deleted");
        return;
    }
    // Holds back the layer box's signal until the method returns. Setting the saved layer below
    // would otherwise rebuild the table before the new slot count is in place; the rebuild is
    // called by hand once it is.
    const QSignalBlocker blocker(num_layers_input_.data());

    infra::print_line("");
    infra::print_line("--- Page 3: update_fields received data ---");
    infra::print_line(std::string("Type of received data: ") + values.type_name());
    if (values.is_object()) {
        std::string dumped;
        try {
            // The log must not stop a load: if the writer throws, dump is used with its replace
            // handler, which puts a substitute in for invalid UTF-8 instead of throwing.
            dumped = infra::write_json(values, 2);
        } catch (const std::exception&) {
            dumped = values.dump(2, ' ', false, Json::error_handler_t::replace);
        }
        infra::print_line(dumped);
    } else {
        infra::print_line("Data content: " + infra::plain_form(values));
    }
    infra::print_line(std::string(43, '-'));
    infra::print_line("");

    Json map;
    if (values.is_object()) {
        map = values;
    } else {
        infra::print_line(std::string("Warning: Page 3 received non-dictionary type: ") + values.type_name() +
                          ". Attempting JSON decode.");
        // A string is accepted if it decodes to a Json object. Each refusal in this branch returns
        // before a field or member has changed, so the page keeps what it showed.
        if (!values.is_string()) {
            QMessageBox::critical(this, QStringLiteral("Data Error"),
                                  QStringLiteral("Received data is neither a dictionary nor a JSON string."));
            return;
        }
        try {
            map = infra::read_json(values.get_ref<const std::string&>());
        } catch (const std::exception& e) {
            QMessageBox::critical(this, QStringLiteral("Data Error"),
                                  QStringLiteral("Received string input failed JSON decode: ") + q(e.what()));
            return;
        }
        if (!map.is_object()) {
            QMessageBox::critical(this, QStringLiteral("Data Error"),
                                  QStringLiteral("Received data is neither a dictionary nor a JSON string."));
            return;
        }
    }

    // Results on show stay only while motor, slots and winding stay what they were made for.
    // The map carries back this page's own results when the pages hand it on; a project's
    // saved results are its own and stay.
    const Json design_before = _design_key();
    const bool own_results = q(text_of(map, "fill_factor", "")) == fill_factor_input->text() &&
                             q(text_of(map, "phase_resistance", "")) == resistance_input->text();
    _restoring = true;
    // The destructor resets the flag however the method is left, also when table_row throws on a
    // bad row. A flag left standing would keep later edits from clearing outdated results.
    struct Restored {
        bool& flag;
        ~Restored() { flag = false; }
    } restored{_restoring};

    geometry_data = map;
    motor_family = text_of(map, "Mot_Family", "");

    int new_base_count = 0;
    // A switched-reluctance motor counts teeth if the map has a positive NumTeeth, and falls back
    // to NumSlots otherwise. A count over the limit is reported and then treated as 0, so no table
    // of that size is built.
    const int teeth = motor_family == "SRM" ? strict_count(map, "NumTeeth") : 0;
    if (teeth > 0) {
        infra::print_line("Page 3 Logic: Using NumTeeth for row calculation (SRM).");
        new_base_count = teeth;
        if (_refuse_slot_count("NumTeeth", teeth)) new_base_count = 0;
    } else {
        infra::print_line("Page 3 Logic: Using NumSlots for row calculation (" + motor_family + ").");
        new_base_count = strict_count(map, "NumSlots");
        if (_refuse_slot_count("NumSlots", new_base_count)) new_base_count = 0;
    }

    const std::string saved_num_layers = text_of(map, "num_layers", "");
    if (!saved_num_layers.empty()) {
        // A layer name the box doesn't list leaves the selection as it was.
        const int at = num_layers_input_->findText(q(saved_num_layers), Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (at >= 0) num_layers_input_->setCurrentIndex(at);
    }
    const auto wt = map.find("WindingTable");
    const Json winding_data = wt == map.end() ? Json() : *wt;
    const bool saved_rows = winding_data.is_array() && !winding_data.empty();
    // A saved custom table is restored row by row from the data. Custom without saved rows takes
    // the other branch and goes through _update_table_rows, which gives it at least two blank rows
    // if there are slots.
    if (saved_num_layers == "Custom" && saved_rows) {
        stator_base_count = new_base_count;
        _restore_custom_winding_table(winding_data);
    } else {
        // The table is rebuilt when the count changed or the map names a layer type; a map with
        // neither leaves the coils alone. The count is set first because the rebuild reads it from
        // the member.
        if (stator_base_count != new_base_count) {
            stator_base_count = new_base_count;
            _update_table_rows();
        } else if (!saved_num_layers.empty()) {
            _update_table_rows();
        }
        // Saved rows go in only if their number fits the rebuilt table: 24 slots in Double Layer
        // take 24 saved rows, while 12 would be passed over because they describe another layout.
        if (saved_rows && static_cast<std::size_t>(coil_table->rowCount()) == winding_data.size()) {
            for (std::size_t i = 0; i < winding_data.size(); ++i) {
                const Json& row = table_row(winding_data, i);
                const int r = static_cast<int>(i);
                for (int c = 0; c < static_cast<int>(winding_headers.size()); ++c) {
                    const std::string value = text_of(row, winding_headers[c].c_str(), "");
                    if (winding_headers[c] == "Phase") {
                        if (auto* combo = qobject_cast<QComboBox*>(coil_table->cellWidget(r, c))) {
                            const int at = combo->findText(q(value), Qt::MatchExactly | Qt::MatchCaseSensitive);
                            if (at >= 0) combo->setCurrentIndex(at);
                        } else if (QTableWidgetItem* item = coil_table->item(r, c)) {
                            item->setText(q(value));
                        }
                    } else {
                        set_cell_text(coil_table, r, c, value);
                    }
                }
            }
        }
    }

    if (motor_family == kSinglePhase) {
        // Main and aux take the shared value when they have none of their own: a map with just
        // wire_size "0.5" fills both wire size fields with 0.5.
        auto first_of = [&](const char* own, const char* fallback) {
            const std::string v = text_of(map, own, "");
            return v.empty() ? text_of(map, fallback, "") : v;
        };
        wire_size_main_input->setText(q(first_of("wire_size_main", "wire_size")));
        wire_size_aux_input->setText(q(first_of("wire_size_aux", "wire_size")));
        num_wires_main_input->setText(q(first_of("num_wires_main", "num_wires")));
        num_wires_aux_input->setText(q(first_of("num_wires_aux", "num_wires")));
        wire_size_input->setText(q(text_of(map, "wire_size", "")));
        num_wires_input->setText(q(text_of(map, "num_wires", "")));
    } else {
        wire_size_input->setText(q(text_of(map, "wire_size", "")));
        num_wires_input->setText(q(text_of(map, "num_wires", "")));
        wire_size_main_input->setText(q(text_of(map, "wire_size_main", "")));
        wire_size_aux_input->setText(q(text_of(map, "wire_size_aux", "")));
        num_wires_main_input->setText(q(text_of(map, "num_wires_main", "")));
        num_wires_aux_input->setText(q(text_of(map, "num_wires_aux", "")));
    }
    _update_winding_field_visibility(motor_family);

    de_overhang_input->setText(q(text_of(map, "de_overhang", "")));
    nde_overhang_input->setText(q(text_of(map, "nde_overhang", "")));
    parallel_path_input->setText(q(text_of(map, "parallel_paths", "1")));
    // A project without results shows none, not the previous project's.
    const std::string ff = text_of(map, "fill_factor", "");
    show_result(fill_factor_input, ff.empty() ? QStringLiteral("N/A") : q(ff));
    // A missing number is stored as 0.0, which is also what get_values writes for an empty member.
    _ff_main = stored_real(map, "fill_factor_main");
    _ff_aux = stored_real(map, "fill_factor_aux");
    const std::string res = text_of(map, "phase_resistance", "");
    show_result(resistance_input, res.empty() ? QStringLiteral("N/A") : q(res));
    // Texts of another project: those in the form the preview writes are the page's own
    // results, any other the user's, which a later preview keeps.
    if (!own_results) {
        _computed_ff = computed_fill_factor_form(ff) ? std::optional(ff) : std::nullopt;
        _computed_res = computed_resistance_form(res) ? std::optional(res) : std::nullopt;
    }

    // Compared after layers and coils are in, as both are part of the key. If the design changed,
    // the page's own results are cleared, with typed values kept as long as the winding is the
    // same. Results that came with the loaded map stay, and just the diagram goes.
    if (const Json design = _design_key(); design != design_before) {
        // Typed values stay while the winding itself does: another rotor or motor type
        // leaves them the user's.
        const bool same_winding = design["num_layers"] == design_before["num_layers"] &&
                                  design["WindingTable"] == design_before["WindingTable"];
        if (own_results) _clear_results(same_winding);
        else _clear_diagram();
    }
}

void WindingPage::start_new_project() {
    {
        // The signal is held back so that the change of layer doesn't rebuild the table from the
        // old slot count just before it is emptied.
        const QSignalBlocker block(num_layers_input_.data());
        num_layers_input_->setCurrentIndex(0);
    }
    // Rows and slot count are zeroed before update_fields runs. It then finds a count of 0
    // unchanged and no layer in the map, so it rebuilds nothing and no old coil is carried over.
    coil_table->setRowCount(0);
    stator_base_count = 0;
    _computed_ff.reset();
    _computed_res.reset();
    // An empty map refills every field with its blank.
    update_fields(Json::object());
    // Still needed after the load, which removes the diagram only when it sees a change of design.
    _clear_results();
}

// Draws the winding of a loaded project without computing or placing anything. A table without
// coils, or one that doesn't fit the stator, is passed over, the second with a line in the log.
void WindingPage::show_saved_diagram() {
    const Json data = get_values();
    const Json& rows = data["WindingTable"];
    // A project without coils has no winding to show.
    const auto has_coil = [](const Json& r) { return !stripped(text_of(r, "in slot", "")).empty(); };
    if (std::none_of(rows.begin(), rows.end(), has_coil)) return;
    const bool teeth = motor_family == "SRM" && strict_count(data, "NumTeeth") > 0;
    const int count = strict_count(data, teeth ? "NumTeeth" : "NumSlots");
    if (const auto problem = winding::coil_table_problem(rows, count, teeth)) {
        infra::print_line("[Page3] saved winding not drawn: " + *problem);
        return;
    }
    // Nothing asks the user here: what cannot be drawn waits for Preview.
    const bool quiet = std::exchange(_quiet, true);
    const std::optional<std::string> failure = _quiet_failure;
    _update_winding_diagram(data);
    _quiet = quiet;
    _quiet_failure = failure;
}

Json WindingPage::get_values() {
    // Starts from the whole map that came in, so keys this page has no field for pass through
    // unchanged. Only the visible group of wire fields is written over it; the other group keeps
    // the values it was loaded with.
    Json data = geometry_data.is_object() ? geometry_data : Json::object();
    const bool single = motor_family == kSinglePhase;
    data["num_layers"] = s_of(num_layers_input_ ? num_layers_input_->currentText() : QString());
    data["de_overhang"] = s_of(de_overhang_input->text());
    data["nde_overhang"] = s_of(nde_overhang_input->text());
    data["parallel_paths"] = s_of(parallel_path_input->text());
    // The field's text is passed as shown, so "N/A" goes out as a text when there is no result;
    // the two numbers next to it are then 0.0.
    data["fill_factor"] = s_of(fill_factor_input->text());
    data["fill_factor_main"] = _ff_main.value_or(0.0);
    data["fill_factor_aux"] = _ff_aux.value_or(0.0);
    data["phase_resistance"] = s_of(resistance_input->text());
    data["WindingTable"] = Json::array();
    if (single) {
        data["wire_size_main"] = s_of(wire_size_main_input->text());
        data["wire_size_aux"] = s_of(wire_size_aux_input->text());
        data["num_wires_main"] = s_of(num_wires_main_input->text());
        data["num_wires_aux"] = s_of(num_wires_aux_input->text());
    } else {
        data["wire_size"] = s_of(wire_size_input->text());
        data["num_wires"] = s_of(num_wires_input->text());
    }
    data["WindingTable"] = _get_table_data(coil_table->rowCount());
    return data;
}

void WindingPage::refresh_theme() {
    style_panel(page_is_dark());
    if (_diagram_scroll->isVisible()) {
        try {
            // The figure is built anew from the present fields, not just repainted.
            _update_winding_diagram(get_values());
        } catch (...) {
            // A failed redraw keeps the old diagram.
        }
    }
}

void WindingPage::_update_winding_diagram(const Json& all_data) {
    Json table = Json::array();
    if (auto it = all_data.find("WindingTable"); it != all_data.end() && it->is_array()) table = *it;
    const int num_slots = strict_count(all_data, "NumSlots");
    // Every early return in this method leaves the diagram on show untouched; callers that want it
    // gone use _clear_diagram.
    if (_refuse_slot_count("NumSlots", num_slots)) return;
    if (num_slots < 1 || table.empty()) {
        _tell(QMessageBox::Information, QStringLiteral("Winding Diagram"),
              QString::fromUtf8("Winding table is empty or NumSlots is missing \u2014 fill it before previewing."),
              false);
        return;
    }
    bool has_data = false;
    for (const Json& row : table) {
        if (!row.is_object()) continue;
        // One row with both an in slot and an out slot is enough to draw. Blank rows are no
        // obstacle, so a half-filled table can be previewed if the earlier checks let it pass.
        if (!stripped(text_of(row, "in slot", "")).empty() && !stripped(text_of(row, "Out slot", "")).empty()) {
            has_data = true;
            break;
        }
    }
    if (!has_data) {
        _tell(QMessageBox::Information, QStringLiteral("Winding Diagram"),
              QString::fromUtf8("Winding table rows are empty \u2014 fill in slot/out-slot values first."), false);
        return;
    }
    std::optional<WindingFigure> figure;
    try {
        // Built completely before the panel is touched, so an exception here leaves the earlier
        // diagram in place.
        figure.emplace(figure_builder(all_data));
    } catch (const std::exception& e) {
        infra::print_line(std::string("[Page3] winding diagram error:\n") + boost::core::demangle(typeid(e).name()) +
                          ": " + e.what());
        _tell(QMessageBox::Warning, QStringLiteral("Winding Diagram Error"),
              QStringLiteral("Could not generate diagram:\n") + q(e.what()), false);
        return;
    }
    auto* canvas = new WindingCanvas(std::move(*figure));
    auto* container = new QWidget;
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(canvas, 1);
    // The scroll area takes ownership of the container, and of the canvas with it through the
    // layout, and deletes the widget it held before. The canvas pointer is set anew afterwards, so
    // it doesn't go on pointing at the deleted one.
    _diagram_scroll->setWidget(container);
    _diagram_scroll->show();
    _diagram_placeholder->hide();
    canvas->update();
    _diagram_canvas = canvas;
}

bool WindingPage::_refuse_slot_count(const char* key, int count) {
    // The limit itself is still accepted, and zero or negative counts pass here because the
    // callers deal with them. The table makes a row per coil, many with a combo box, so an
    // unchecked count would mean a huge number of widgets.
    if (count <= kMaxSlotCount) return false;
    infra::print_line(std::string("[Page3] refused ") + key + " = " + std::to_string(count));
    _tell(QMessageBox::Warning, QStringLiteral("Too many slots"),
          QStringLiteral("%1 is %2, but the winding page takes at most %3.\n"
                         "Correct it on the Motor Geometry page.")
              .arg(QLatin1String(key))
              .arg(count)
              .arg(kMaxSlotCount));
    return true;
}

// ---- Preview ----

void WindingPage::on_preview_winding_clicked() {
    // Runs in a fixed order: refusals first, then fill factor and resistance, then the winding
    // placement, then the diagram. Nothing is computed or placed until the whole input has passed.
    // An empty run_check_ means that no run is asked about.
    if (run_check_ && run_check_()) {
        QMessageBox::warning(this, QStringLiteral("Simulation running"),
                             QStringLiteral("Stop the running simulation first."));
        return;
    }
    // Phases restored from a project as typed ("A", "main") take the names they stand for.
    if (const std::vector<std::string> phases = _get_phase_options(); !phases.empty())
        for (int r = 0; r < coil_table->rowCount(); ++r)
            if (QTableWidgetItem* item = coil_table->item(r, 3))
                if (const auto named = phase_named(s_of(item->text()), phases); named && s_of(item->text()) != *named)
                    item->setText(q(*named));
    // Taken after the renaming above, so it holds the full phase names. It isn't const because the
    // two calculating services take their map by non-const reference.
    Json snapshot = get_values();
    if (_refuse_slot_count("NumSlots", strict_count(snapshot, "NumSlots"))) return;
    // The page's own fields, read as the engines read them.
    const bool single = motor_family == kSinglePhase;
    if (const std::vector<std::string> all = inputs::winding_refusals(snapshot, single); !all.empty()) {
        // The title names the wires as soon as one refusal concerns them, and the coil table only
        // if the table accounts for all refusals; a mixture gets the general title. The text lists
        // them all in either case.
        const bool wires = !inputs::wire_refusals(snapshot, single).empty();
        const bool table = inputs::coil_table_refusals(snapshot).size() == all.size();
        _refuse_inputs(wires   ? QStringLiteral("Check wire size / number of wires")
                       : table ? QStringLiteral("Check coil table")
                               : QStringLiteral("Check winding inputs"),
                       q(*inputs::joined(all)));
        return;
    }

    // Phase names become circuit names inside command texts.
    QStringList bad_phases;
    const Json& rows = snapshot["WindingTable"];
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string phase = rows[i].value("Phase", std::string());
        const bool bad = std::any_of(phase.begin(), phase.end(), [](char ch) {
            // Without this cast the bytes of a UTF-8 letter such as an umlaut could be negative,
            // fall below 0x20 and be refused as control characters.
            const auto c = static_cast<unsigned char>(ch);
            return c == '"' || c < 0x20 || c == 0x7f;
        });
        if (bad)
            bad_phases << QStringLiteral("Row %1: a phase name may not contain a double quote or a control character.")
                              .arg(i + 1);
    }
    if (!bad_phases.isEmpty()) {
        _refuse_inputs(QStringLiteral("Check coil table"), bad_phases.join('\n'));
        return;
    }
    // A family with fixed phases takes only those: a phase typed as something else would
    // be a circuit of its own that no study reads.
    if (const std::vector<std::string> phases = _get_phase_options(); !phases.empty()) {
        QStringList names, unknown;
        for (const auto& p : phases) names << q(p);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const std::string phase = rows[i].value("Phase", std::string());
            // An exact comparison is enough, as texts like "b" already became "Phase B" above.
            // What is left, for example "Phase D", stands for no phase of this family. Blank
            // phases are not reported by this check.
            if (stripped(phase).empty() || std::find(phases.begin(), phases.end(), phase) != phases.end()) continue;
            unknown << QStringLiteral("Row %1: the phase \"%2\" is not one of %3.")
                           .arg(i + 1)
                           .arg(q(phase), names.join(", "));
        }
        if (!unknown.isEmpty()) {
            _refuse_inputs(QStringLiteral("Check coil table"), unknown.join('\n'));
            return;
        }
    }
    // Every row must name slots the stator has (teeth for a switched-reluctance stator).
    const bool teeth = motor_family == "SRM" && strict_count(snapshot, "NumTeeth") > 0;
    // The same choice between teeth and slots as in update_fields, so the slot numbers are held
    // against the count the table was built from.
    const int slot_count = strict_count(snapshot, teeth ? "NumTeeth" : "NumSlots");
    if (const auto rows_problem = winding::coil_table_problem(rows, slot_count, teeth)) {
        _refuse_inputs(QStringLiteral("Check coil table"), q(*rows_problem));
        return;
    }
    if (const auto geometry_problem = builders::check_model_geometry(snapshot)) {
        _refuse_inputs(QStringLiteral("Check the geometry"),
                       q(*geometry_problem) + QStringLiteral("\n\nCorrect it on the Motor Geometry page."));
        return;
    }

    // Set before each step so that the handler at the end can name the one that threw.
    std::string stage = "GetFillFactor";
    try {
        infra::print_line("Calculating Fill Factor...");
        const Json ff = services_.GetFillFactor(snapshot);
        double main = 0.0, aux = 0.0;
        std::string ff_text;
        // A "Main" entry marks separate figures for two windings; otherwise the one figure is
        // under "all", and a result with neither counts as 0.
        if (ff.is_object() && ff.contains("Main")) {
            main = num::to_real(ff.at("Main"));
            aux = ff.contains("Aux") ? num::to_real(ff.at("Aux")) : 0.0;
            ff_text = "Main: " + fixed4(main) + " / Aux: " + fixed4(aux);
            infra::print_line("Fill Factor (SPIM): Main=" + fixed4(main) + "  Aux=" + fixed4(aux));
        } else {
            main = ff.is_object() && ff.contains("all") ? num::to_real(ff.at("all")) : 0.0;
            ff_text = fixed4(main);
            infra::print_line("Fill Factor: " + fixed4(main));
        }
        // The numbers follow the field: if a typed text was kept, the numbers that belong to it
        // stay too.
        if (_show_computed(fill_factor_input, _computed_ff, ff_text)) {
            _ff_main = main;
            _ff_aux = aux;
        }

        stage = "GetResistance";
        infra::print_line("Calculating Resistance...");
        const Json res = services_.GetResistance(snapshot);
        std::string text;
        if (res.is_object())
            for (auto it = res.begin(); it != res.end(); ++it) {
                if (!text.empty()) text += ", ";
                // Name, colon and four decimals, joined by ", ", is the form
                // computed_resistance_form looks for when a project is loaded. Changing one
                // without the other would turn saved results into typed ones.
                text += it.key() + ": " + fixed4(num::to_real(it.value()));
            }
        infra::print_line("Resistance: " + text);
        _show_computed(resistance_input, _computed_res, text);

        stage = "the second snapshot";
        // Taken again because the fields now hold the new results, or the typed ones that were
        // kept. What the two services may have written into the first snapshot is not carried
        // over.
        const Json second = get_values();
        infra::print_line("Drawing winding with: InnerOuter=" + shown_or_none(second, "InnerOuter") +
                          ", num_layers=" + shown_or_none(second, "num_layers"));

        // The placement works on the rotor model, so without its file the preview ends here. Fill
        // factor and resistance are already on show and stay.
        if (!std::filesystem::is_regular_file(winding::kRotorModelFile)) {
            _tell(QMessageBox::Warning, QStringLiteral("Geometry file missing"),
                  QStringLiteral("temp_rotor.FEM not found.  Please go back to the Geometry page "
                                 "and regenerate the geometry first."));
            return;
        }

        auto is = [&](const char* key, const char* value) {
            auto it = second.find(key);
            return it != second.end() && it->is_string() && it->get_ref<const std::string&>() == value;
        };
        const bool custom_dxf = is("GeometrySource", "custom_dxf");
        const bool inner = is("InnerOuter", "Inner Rotor"), outer = is("InnerOuter", "Outer Rotor");
        const bool fan = is("MotorType", kCeilingFan);
        // One row of the table below: when it applies, its line for the log, the service to call
        // and the name that an error reports.
        struct Choice {
            bool when;
            const char* line;
            const WindingServices::Builder* builder;
            const char* name;
        };
        // Rotor side and layer type pick the row, and an outer rotor is divided once more by the
        // ceiling fan type: Outer Rotor, Double Layer and a fan lead to Drw_Wdg_DL_OR_CFIM. Inner
        // rotors don't look at the fan. A custom DXF geometry goes before all of these, whatever
        // rotor or layer the map names.
        const Choice table[] = {
            {custom_dxf, "Running Custom DXF winding placement", &services_.Drw_Wdg_custom, "Drw_Wdg_custom"},
            {inner && is("num_layers", "Single Layer"), "Running Single Layer Inner Rotor Winding",
             &services_.Drw_Wdg_SL_IR, "Drw_Wdg_SL_IR"},
            {outer && is("num_layers", "Single Layer") && !fan, "Running Single Layer Outer Rotor Winding",
             &services_.Drw_Wdg_SL_OR, "Drw_Wdg_SL_OR"},
            {outer && is("num_layers", "Single Layer") && fan,
             "Running Single Layer Outer Rotor Winding - Ceiling Fan", &services_.Drw_Wdg_SL_OR_CFIM,
             "Drw_Wdg_SL_OR_CFIM"},
            {inner && is("num_layers", "Double Layer"), "Running Double Layer Inner Rotor Winding",
             &services_.Drw_Wdg_DL_IR, "Drw_Wdg_DL_IR"},
            {outer && is("num_layers", "Double Layer") && !fan, "Running Double Layer Outer Rotor Winding",
             &services_.Drw_Wdg_DL_OR, "Drw_Wdg_DL_OR"},
            {outer && is("num_layers", "Double Layer") && fan,
             "Running Double Layer Outer Rotor Winding - Ceiling Fan", &services_.Drw_Wdg_DL_OR_CFIM,
             "Drw_Wdg_DL_OR_CFIM"},
            {inner && is("num_layers", "Custom"), "Running Custom Winding Inner Rotor", &services_.Drw_Wdg_CW_IR,
             "Drw_Wdg_CW_IR"},
            {outer && is("num_layers", "Custom") && !fan, "Running Custom Winding Outer Rotor",
             &services_.Drw_Wdg_CW_OR, "Drw_Wdg_CW_OR"},
            {outer && is("num_layers", "Custom") && fan, "Running Custom Winding Outer Rotor - Ceiling Fan",
             &services_.Drw_Wdg_CW_OR_CFIM, "Drw_Wdg_CW_OR_CFIM"},
        };
        const Choice* chosen = nullptr;
        for (const Choice& c : table)
            if (c.when && (&c == &table[0] || !custom_dxf)) {
                chosen = &c;
                break;
            }
        if (chosen) {
            infra::print_line(chosen->line);
            stage = chosen->name;
            // Warnings are shown together but don't end the preview or count as a failure; the
            // diagram is still drawn.
            const std::vector<std::string> warnings = (*chosen->builder)(second);
            if (!warnings.empty()) {
                QStringList lines;
                for (const auto& w : warnings) lines << q(w);
                _tell(QMessageBox::Warning, QStringLiteral("Winding placement"), lines.join('\n'), false);
            }
        } else {
            infra::print_line("ERROR: No matching winding configuration found");
            _tell(QMessageBox::Warning, QStringLiteral("Configuration Not Supported"),
                  q("The combination of InnerOuter='" + shown_or_none(second, "InnerOuter") +
                                   "', num_layers='" + shown_or_none(second, "num_layers") + "', and Mot_Family='" +
                                   shown_or_none(second, "Mot_Family") + "' is not yet supported."));
        }
        stage = "the winding diagram";
        // Reached for an unsupported combination too, since the figure is drawn from the table and
        // needs no placed winding.
        _update_winding_diagram(second);
    } catch (const std::exception& e) {
        // The text names the step and the readable type of the exception, which helps when its own
        // message says little. Results shown before the throw stay. Exceptions not derived from
        // std::exception pass through to the caller.
        const std::string text = std::string("Failed to calculate or generate winding:\n\n") + e.what() +
                                 "\n\nRaised by " + stage + " (" + boost::core::demangle(typeid(e).name()) + ")";
        infra::print_line(text);
        _tell(QMessageBox::Critical, QStringLiteral("Error"), q(text));
    }
}
