/*
 * Lists the material library by category, shows the selected record as a card, and edits or
 * deletes records. _lib is the working copy of the library; _populate_list turns it into table
 * rows that carry a text copy of their record and its position. Selecting a row builds the card
 * from that copy. A change follows a fixed path: keep the old _lib, alter it, save through
 * save_or_restore, pass the change on to FEMM, then refill the list. Rows are snapshots, so a list
 * must be refilled after its part of _lib changes.
 */
#include "app/materials/material_library_dialog.hpp"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/materials/bh_curve_canvas.hpp"
#include "app/materials/edit_material_dialog.hpp"
#include "app/materials/material_text.hpp"
#include "core/infra/json/reader.hpp"
#include "core/infra/log.hpp"
#include "core/infra/text_form.hpp"
#include "core/materials/bh.hpp"
#include "core/materials/library.hpp"
#include "fem/text/excerpt.hpp"

namespace {

constexpr double kMu0 = 1.2566370614359173e-06;
// A second data slot on a row's item: Qt::UserRole holds the record as text, this one its index in
// the category's list.
constexpr int kPositionRole = Qt::UserRole + 1;

// The order is the tab order, and _current_category uses a tab's index to look up this list. The
// first of each pair is also the key in _lib and _lists.
const std::vector<std::pair<std::string, QString>> kCategories = {
    {"steel", "Steel"}, {"magnet", "Magnet"}, {"winding", "Winding"}};

// Must stay above the key lists below: objects in one source file are initialised in the order
// they are written, and with_thermal reads this one while those lists are being built.
const std::vector<std::string> _THERMAL_KEYS = {"thermal_conductivity_type", "thermal_conductivity",
                                                 "specific_heat", "kt_vs_temperature"};

std::vector<std::string> with_thermal(std::vector<std::string> keys) {
    keys.insert(keys.end(), _THERMAL_KEYS.begin(), _THERMAL_KEYS.end());
    return keys;
}

// The order here is the order of rows on the card, and a key that is in no list is not shown as a
// row.
const std::vector<std::string> _STEEL_KEYS =
    with_thermal({"name", "bh_curve_type", "ux", "conductivity", "density", "special_attributes", "lam_thickness",
                  "lam_fill_factor", "kh", "kc", "n"});
const std::vector<std::string> _MAGNET_KEYS = with_thermal(
    {"name", "bh_curve_type", "Br", "Hc", "Hcj", "ux", "conductivity", "density", "special_attributes"});
const std::vector<std::string> _WINDING_KEYS =
    with_thermal({"name", "bh_curve_type", "ux", "conductivity", "density", "special_attributes",
                  "temp_coeff_resistance", "temp_coeff_ref_temp"});

QString label_of(const std::string& key, bool magnet) {
    static const std::map<std::string, QString> labels = {
        {"bh_curve_type", "B-H Curve Type"},
        {"Br", "Br — Remanence (T)"},
        {"Hc", "Hcb — BH Coercivity (A/m)"},
        {"Hcj", "Hcj — Intrinsic Coercivity (A/m)"},
        {"conductivity", "Conductivity (MS/m)"},
        {"density", "Density (kg/m³)"},
        {"special_attributes", "Special Attributes"},
        {"lam_thickness", "Lamination Thickness (mm)"},
        {"lam_fill_factor", "Lamination Fill Factor"},
        {"kh", "kh — Hysteresis Coefficient"},
        {"kc", "kc — Eddy-Current Coefficient"},
        {"n", "n — Steinmetz Exponent"},
        {"thermal_conductivity_type", "Thermal Conductivity Type"},
        {"thermal_conductivity", "Thermal Conductivity kt (W/m·K)"},
        {"specific_heat", "Specific Heat cp (J/kg·K)"},
        {"kt_vs_temperature", "kt vs Temperature (curve)"},
        {"temp_coeff_resistance", "Temp. Coefficient α (1/°C)"},
        {"temp_coeff_ref_temp", "Reference Temperature T₀ (°C)"},
    };
    // Handled apart from the map because its label depends on the kind of material. A key without
    // a label is shown as it is.
    if (key == "ux") return magnet ? "µr — Relative Permeability" : "µ — Relative Permeability";
    auto it = labels.find(key);
    return it == labels.end() ? QString::fromStdString(key) : it->second;
}

// Present, not null, not zero, not empty, not false.
bool truthy(const Json& mat, const char* key) {
    if (!mat.contains(key)) return false;
    const Json& v = mat[key];
    if (v.is_null()) return false;
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0.0;
    if (v.is_string() || v.is_array() || v.is_object()) return !v.empty();
    return true;
}

// Gives an empty string both for a missing name and for one that is no string; has_name tells
// these apart from a name that really is empty.
std::string name_of(const Json& rec) {
    return rec.is_object() && rec.contains("name") && rec["name"].is_string() ? rec["name"].get<std::string>()
                                                                               : std::string();
}
// A record without a string name matches nothing, not even an empty name, so lookups by name pass
// it over.
bool has_name(const Json& rec, const std::string& name) {
    return rec.is_object() && rec.contains("name") && rec["name"].is_string() &&
           rec["name"].get<std::string>() == name;
}

// Empty on success, so callers can append it to their message without a test. On failure it starts
// with a blank line to set the note apart.
QString note_of(const materials::FemmSyncResult& r, const char* prefix) {
    if (r.success) return {};
    return "\n\n" + QString(prefix) + QString::fromStdString(r.message);
}

}  // namespace

MaterialLibraryDialog::MaterialLibraryDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Material Library");
    setMinimumSize(900, 580);
    // Loaded before the lists are made, because _make_name_list fills its table from _lib at once.
    _lib = materials::load_material_lib();

    auto* splitter = new QSplitter(Qt::Horizontal);
    auto* left = new QWidget;
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 0, 0);
    left_layout->setSpacing(4);
    _tabs = new QTabWidget;
    for (const auto& [category, title] : kCategories) {
        QTableWidget* table = _make_name_list(category);
        // Registers the table by category. Each category gets its entry here, which is what lets
        // other methods use _lists.at().
        _lists[category] = table;
        _tabs->addTab(table, title);
    }
    // Connected only after the tabs are added: adding the first tab already emits currentChanged,
    // and the handler uses the buttons and the detail area, which do not exist yet at that point.
    connect(_tabs, &QTabWidget::currentChanged, this, [this](int i) { _on_tab_changed(i); });
    left_layout->addWidget(_tabs);
    auto* buttons_row = new QHBoxLayout;
    _edit_btn = new QPushButton("✏  Edit");
    _delete_btn = new QPushButton("🗑  Delete");
    _edit_btn->setToolTip("Edit the selected material");
    _delete_btn->setToolTip("Delete the selected material from the library and FEMM");
    // Off until a row is selected; _on_selection turns both buttons on.
    _edit_btn->setEnabled(false);
    _delete_btn->setEnabled(false);
    connect(_edit_btn, &QPushButton::clicked, this, [this] { _on_edit(); });
    connect(_delete_btn, &QPushButton::clicked, this, [this] { _on_delete(); });
    buttons_row->addWidget(_edit_btn);
    buttons_row->addWidget(_delete_btn);
    left_layout->addLayout(buttons_row);

    _detail_scroll = new QScrollArea;
    _detail_scroll->setWidgetResizable(true);
    _detail_scroll->setFrameShape(QFrame::NoFrame);
    // Made once and reused for the life of the dialog; release_detail keeps it from being deleted.
    _detail_placeholder = new QLabel("← Select a material to view its properties");
    _detail_placeholder->setAlignment(Qt::AlignCenter);
    _detail_placeholder->setStyleSheet("color: #888; font-style: italic;");
    _detail_scroll->setWidget(_detail_placeholder);

    splitter->addWidget(left);
    splitter->addWidget(_detail_scroll);
    splitter->setSizes({270, 630});

    auto* box = new QDialogButtonBox(QDialogButtonBox::Close);
    // The Close button has the reject role, so it arrives here as rejected.
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter);
    layout->addWidget(box);
}

std::string MaterialLibraryDialog::_current_category() const {
    const int i = _tabs->currentIndex();
    // The tab index can be -1 when no tab is current; steel then serves as the default, so the
    // result is a key that _lists holds.
    return i >= 0 && i < int(kCategories.size()) ? kCategories[i].first : "steel";
}

QTableWidgetItem* MaterialLibraryDialog::_selected_item() const {
    const QList<QTableWidgetItem*> items = _lists.at(_current_category())->selectedItems();
    // The lists allow a single selected row with one column, so the first item is the whole
    // selection.
    return items.isEmpty() ? nullptr : items.first();
}

std::optional<Json> MaterialLibraryDialog::_selected_mat() const {
    const QTableWidgetItem* item = _selected_item();
    if (!item) return std::nullopt;
    // Parses the text stored on the row, so the result is independent of _lib: changing it does
    // not change the library.
    return infra::read_json(item->data(Qt::UserRole).toString().toStdString());
}

QTableWidget* MaterialLibraryDialog::_make_name_list(const std::string& category) {
    auto* table = new QTableWidget(0, 1);
    table->setHorizontalHeaderLabels({"Material Name"});
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
    table->setAlternatingRowColors(true);
    _populate_list(table, category);
    // The handler is given its own table, so it does not depend on which tab is current.
    connect(table, &QTableWidget::itemSelectionChanged, this, [this, table] { _on_selection(table); });
    return table;
}

void MaterialLibraryDialog::_populate_list(QTableWidget* table, const std::string& category) {
    // A missing category, or one that is no array, is shown as an empty list.
    const Json records = _lib.is_object() && _lib.contains(category) && _lib[category].is_array() ? _lib[category]
                                                                                                 : Json::array();
    table->setRowCount(int(records.size()));
    for (int i = 0; i < int(records.size()); ++i) {
        const Json& rec = records[i];
        const bool named = rec.is_object() && rec.contains("name");
        // A name that is present but no string is still shown as text. A dash marks a record
        // without a name, so the row stays visible and selectable.
        auto* item = new QTableWidgetItem(named ? material_text::value_text(rec["name"]) : QString("—"));
        // The record as it is now; the card, Edit and Delete work from this text, not from _lib.
        item->setData(Qt::UserRole, QString::fromStdString(rec.dump()));
        // Row number and list index are equal here because records are added in order and none is
        // left out.
        item->setData(kPositionRole, i);
        table->setItem(i, 0, item);
    }
}

// The scroll area deletes a widget it is made to replace: the held one is taken out first
// so the placeholder survives (kept by the dialog while out), and a card is dropped.
void MaterialLibraryDialog::release_detail() {
    QWidget* held = _detail_scroll->takeWidget();
    if (!held) return;
    if (held == _detail_placeholder) {
        held->hide();
        // Taking the dialog as parent means the placeholder is still destroyed with the dialog if
        // it is out of the scroll area at that time.
        held->setParent(this);
    } else {
        // The card goes when control is back in the event loop, not while a signal handler may
        // still be running.
        held->deleteLater();
    }
}

void MaterialLibraryDialog::show_placeholder() {
    // Needed even when the placeholder is already showing: it is taken out and put back, and
    // setWidget makes it visible again after the hide().
    release_detail();
    _detail_scroll->setWidget(_detail_placeholder);
}

void MaterialLibraryDialog::_on_tab_changed(int) {
    show_placeholder();
    _edit_btn->setEnabled(false);
    _delete_btn->setEnabled(false);
}

// The buttons follow the selection alone. A cleared selection switches them off and leaves the
// detail area as it is.
void MaterialLibraryDialog::_on_selection(QTableWidget* table) {
    const QList<QTableWidgetItem*> items = table->selectedItems();
    const bool has = !items.isEmpty();
    _edit_btn->setEnabled(has);
    _delete_btn->setEnabled(has);
    if (!has) return;
    const Json mat = infra::read_json(items.first()->data(Qt::UserRole).toString().toStdString());
    // _show_detail looks up keys in the record, so it is called only for an object; an empty one
    // would give a card with nothing on it.
    if (mat.is_object() && !mat.empty()) _show_detail(mat);
}

void MaterialLibraryDialog::_show_detail(const Json& mat) {
    // Goes by the record's own type, not by the tab it was listed under. An absent or unknown type
    // uses the steel keys.
    const std::string category =
        mat.contains("type") && mat["type"].is_string() ? mat["type"].get<std::string>() : "steel";
    const bool magnet = category == "magnet";
    const std::vector<std::string>& keys = magnet ? _MAGNET_KEYS : category == "winding" ? _WINDING_KEYS : _STEEL_KEYS;

    auto* card = new QWidget;
    // The card is white paper in either theme, so its text is dark in either theme too.
    card->setStyleSheet("QWidget { background: white; color: black; alternate-background-color: #f5f5f5; }");
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(6);
    auto* title = new QLabel(mat.contains("name") ? material_text::value_text(mat["name"]) : QString("Material"));
    title->setStyleSheet("font-size: 15px; font-weight: bold; margin-bottom: 8px;");
    v->addWidget(title);
    auto line = [] {
        auto* f = new QFrame;
        f->setFrameShape(QFrame::HLine);
        f->setFrameShadow(QFrame::Sunken);
        return f;
    };
    v->addWidget(line());

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    form->setHorizontalSpacing(16);
    form->setVerticalSpacing(6);
    for (const std::string& key : keys) {
        // The name is already the title. Presence is tested before the value is read, so absent
        // and null keys simply have no row.
        if (key == "name" || !mat.contains(key) || mat[key].is_null()) continue;
        const Json& val = mat[key];
        const QString label = label_of(key, magnet) + ":";
        // Adds a computed remanence for a magnet that has ux and Hc but no Br, or a Br of zero. It
        // does not skip the Hc row, which follows just below it.
        if (key == "Hc" && magnet && truthy(mat, "ux") && !truthy(mat, "Br")) {
            const auto hc = materials::number_of(mat["Hc"]);
            if (mat["ux"].is_number() && hc) {
                // Br = ux * kMu0 * Hc: with ux = 1.05 and Hc = 900000 this is 1.05 * 1.13097 =
                // 1.18752, shown as "1.1875 T  (calculated)".
                const double br = mat["ux"].get<double>() * kMu0 * *hc;
                auto* calc = new QLabel(QString::asprintf("%.4f", br) + " T  (calculated)");
                calc->setStyleSheet("color: #555;");
                form->addRow("Br — Remanence (T):", calc);
            }
        }
        // An empty list, or a value that is no list, falls through to the plain text row below.
        if (key == "kt_vs_temperature" && val.is_array() && !val.empty()) {
            // Pointers into the record instead of copies; they hold because mat does not change
            // while the card is built.
            std::vector<const Json*> rows;
            for (const Json& p : val) {
                if (p.is_array() && p.size() == 2 && p[0].is_number() && p[1].is_number()) rows.push_back(&p);
                else infra::get_logger("materials").warning("[Materials] kt point skipped, not two numbers: " +
                                                            infra::quoted_excerpt(p));
            }
            auto* table = new QTableWidget(int(rows.size()), 2);
            table->setHorizontalHeaderLabels({"Temp (°C)", "kt (W/m·K)"});
            table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
            table->verticalHeader()->setVisible(false);
            table->setEditTriggers(QAbstractItemView::NoEditTriggers);
            table->setAlternatingRowColors(true);
            // Allows 30 px per row plus 30 more, up to 180: three rows give 120, eight would give
            // 270 and are capped, and the table scrolls.
            table->setMaximumHeight(std::min(30 * int(rows.size()) + 30, 180));
            for (int r = 0; r < int(rows.size()); ++r) {
                table->setItem(r, 0, new QTableWidgetItem(material_text::value_text((*rows[r])[0])));
                table->setItem(r, 1, new QTableWidgetItem(material_text::value_text((*rows[r])[1])));
            }
            form->addRow(label, table);
            continue;
        }
        auto* value = new QLabel(material_text::value_text(val));
        value->setStyleSheet("color: #222;");
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(label, value);
    }
    v->addLayout(form);
    if (mat.contains("bh_data") && mat["bh_data"].is_array() && !mat["bh_data"].empty()) {
        v->addSpacing(12);
        v->addWidget(line());
        // Takes the whole record, since the canvas also reads type, name and the magnet's marks
        // from it.
        v->addWidget(new BHCurveCanvas(mat));
    }
    v->addStretch();

    // Must come before setWidget, which deletes the widget it replaces and would take the
    // placeholder with it.
    release_detail();
    _detail_scroll->setWidget(card);
}

// Saves _lib; on failure shows the error and puts _lib back as it was, so a later save
// never writes a change the user was told had failed.
bool MaterialLibraryDialog::save_or_restore(const Json& before) {
    try {
        materials::save_material_lib(_lib);
        return true;
    } catch (const std::exception& e) {
        // Restored before the message box opens, because the box runs its own event loop and the
        // dialog must already hold the old state by then.
        _lib = before;
        QMessageBox::critical(this, "Save Error",
                              "Could not save material_lib.json:\n" + QString::fromStdString(e.what()));
        return false;
    }
}

void MaterialLibraryDialog::_on_delete() {
    QTableWidgetItem* item = _selected_item();
    if (!item) return;
    // The list the row was filled from: a record listed under another tab than its type
    // names is still the one removed.
    const std::string category = _current_category();
    // There is a selected item, as tested above, so the optional has a value.
    const Json mat = *_selected_mat();
    const std::string name = name_of(mat);
    const QString qname = QString::fromStdString(fem::text::excerpt(name));
    // No is the default button, so a stray Enter does not delete anything.
    const auto answer = QMessageBox::question(
        this, "Confirm Delete",
        "Delete '" + qname + "' from the material library?\n\nThis will also attempt to remove it from FEMM's library.",
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return;

    // Taken before a library that is no object is replaced, so a failed save brings back exactly
    // what was there.
    const Json before = _lib;
    if (!_lib.is_object()) _lib = materials::empty_material_lib();
    // Builds the new list from the records that do not match, so duplicates of the name go
    // together: from A, B, A, deleting A leaves B. The other categories are not searched.
    Json kept = Json::array();
    if (_lib.contains(category) && _lib[category].is_array())
        for (const Json& rec : _lib[category])
            if (!has_name(rec, name)) kept.push_back(rec);
    _lib[category] = std::move(kept);
    if (!save_or_restore(before)) return;

    // Comes only after a successful save. A failure on the FEMM side does not undo the deletion;
    // it is added to the final message as a note.
    const QString note = note_of(materials::_femm_delete_material(name, opener_), "Note — FEMM removal: ");
    // Gives the rows after the deleted one their new positions, which Edit relies on.
    _populate_list(_lists.at(category), category);
    show_placeholder();
    _edit_btn->setEnabled(false);
    _delete_btn->setEnabled(false);
    QMessageBox::information(this, "Deleted", "'" + qname + "' has been removed from the library." + note);
}

void MaterialLibraryDialog::_on_edit() {
    QTableWidgetItem* item = _selected_item();
    if (!item) return;
    const std::string category = _current_category();
    // Read from the item up front, since refilling the list replaces the items.
    const int position = item->data(kPositionRole).toInt();
    const Json mat = *_selected_mat();
    const std::string old_name = name_of(mat);
    // Such a record has no tab in the form, and opening it would fall back to steel, so it is
    // refused here.
    if (editable_category(mat).empty()) {
        QMessageBox::warning(this, "Edit Material",
                             "'" + QString::fromStdString(old_name) +
                                 "' has no category (steel, magnet or winding) and cannot be edited.");
        return;
    }
    EditMaterialDialog dlg(mat, this);
    // Cancel leaves by this line before _lib has been touched.
    if (dlg.exec() != QDialog::Accepted || !dlg.new_material) return;
    const Json edited = *dlg.new_material;
    const std::string new_name = name_of(edited);

    const Json before = _lib;
    // A reference into _lib, so the changes below act on the library directly. It also creates the
    // category if it is missing, which is why the copy is taken first.
    Json& list = _lib[category];
    if (!list.is_array()) list = Json::array();
    // Names are compared only on a rename, so a record whose name already occurs twice can still
    // be edited under that name. Only this category's list is checked.
    if (new_name != old_name) {
        for (const Json& rec : list) {
            if (!has_name(rec, old_name) && has_name(rec, new_name)) {
                // Undoes the entry that looking up the category may have created. It also ends the
                // use of list and rec, which refer into the old contents, so the method must
                // return without touching them.
                _lib = before;
                QMessageBox::warning(this, "Duplicate Name",
                                     "A material named '" + QString::fromStdString(fem::text::excerpt(new_name)) + "' already exists.");
                return;
            }
        }
    }
    // The stored position comes first, because it tells records of the same name apart: in A, B,
    // A, editing the third row gives 2, where a search by name would give 0. The search is used
    // only if that position no longer holds the old name.
    int target = -1;
    if (position >= 0 && position < int(list.size()) && has_name(list[position], old_name)) {
        target = position;
    } else {
        for (int i = 0; i < int(list.size()); ++i)
            if (has_name(list[i], old_name)) {
                target = i;
                break;
            }
    }
    if (target >= 0) list[target] = edited;
    if (!save_or_restore(before)) return;

    // The old name goes along because the edited record may carry a new one.
    const QString note = note_of(materials::_femm_update_material(old_name, edited, opener_), "Note — FEMM update: ");
    QTableWidget* table = _lists.at(category);
    _populate_list(table, category);
    // target works as a row number because the refilled rows are in the order of the list.
    if (target >= 0) table->selectRow(target);
    QMessageBox::information(this, "Updated", "'" + QString::fromStdString(fem::text::excerpt(new_name)) + "' has been updated." + note);
}
