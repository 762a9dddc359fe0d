/*
 * Builds a three-tab form for steel, magnet and winding materials and turns the showing tab into
 * one JSON record. The constructor creates the tabs, whose widgets are kept in members; OK runs
 * _on_accept, which calls build_record to read those widgets back. A problem in the input ends in
 * a warning box and leaves the dialog open, either directly or through a FieldError thrown by the
 * number reader and caught in build_record. A good record gets the thermal keys, then any foreign
 * keys of kept_record_, and is stored in new_material before the dialog closes. The curve-type
 * texts in the combo boxes are compared literally and also go into the record, so they must stay
 * the same everywhere.
 */
#include "app/materials/add_material_dialog.hpp"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <set>

#include "app/materials/core_loss_calculator_dialog.hpp"
#include "app/materials/material_text.hpp"
#include "core/infra/json/objects.hpp"
#include "core/materials/bh.hpp"
#include "core/materials/record.hpp"

namespace {

// Created without a parent; the form layout it is added to hands it to the tab widget, which then
// owns it.
QFrame* separator() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}


// Turns a two-column table into an array of number pairs, passing over incomplete rows without a
// message. Rows (0, 0), (0.5, "abc") and (1.0, 200) give [[0, 0], [1, 200]], so the minimum-point
// checks in build_record count usable rows, not filled ones.
Json read_pairs(QTableWidget* table) {
    Json out = Json::array();
    for (int r = 0; r < table->rowCount(); ++r) {
        const QTableWidgetItem* a = table->item(r, 0);
        const QTableWidgetItem* b = table->item(r, 1);
        // A cell nobody has written to has no item at all, so the null test must come before the
        // text is read; a fresh table therefore gives an empty array.
        if (!a || !b || a->text().trimmed().isEmpty() || b->text().trimmed().isEmpty()) continue;
        const auto x = material_text::finite_number(a->text());
        const auto y = material_text::finite_number(b->text());
        if (!x || !y) continue;
        out.push_back(Json::array({*x, *y}));
    }
    return out;
}

// An optional number: null when blank, else the field's number; `label` names the field
// in the message when its text is no number.
Json optional_number(QLineEdit* field, const QString& label) {
    // Blank means "not given" and is stored as null, which keeps it distinct from an entered 0.
    if (field->text().trimmed().isEmpty()) return nullptr;
    const auto v = material_text::finite_number(field->text());
    // Thrown so that a read deep inside a branch can end the whole build; build_record catches it
    // and shows the text, for example "kh must be a number."
    if (!v) throw AddMaterialDialog::FieldError((label + " must be a number.").toStdString());
    return *v;
}

// Names the solver connection refuses: they could never be put into a model.
bool unusable_name(const QString& name) {
    // One double quote or control character, such as a tab inside the name, is enough to refuse
    // it.
    for (QChar c : name)
        if (c == u'"' || c.category() == QChar::Other_Control) return true;
    return false;
}

// The same four keys that _read_thermal writes; a thermal key added there belongs here too, so
// that the form counts as its owner.
const std::vector<std::string> kThermalKeys = {"thermal_conductivity_type", "thermal_conductivity",
                                                "specific_heat", "kt_vs_temperature"};

// Keys the form of a category owns: what the accept step writes, plus bh_data.
std::set<std::string> owned_keys(const std::string& type) {
    // bh_data is listed although only nonlinear records write it: when an edited material becomes
    // linear, its old curve must not come back from the kept record.
    std::set<std::string> keys = {"type", "name", "bh_curve_type", "ux", "uy", "phihx", "phihy",
                                  "conductivity", "density", "phihmax", "special_attributes",
                                  "lam_thickness", "lam_fill_factor", "bh_data"};
    keys.insert(kThermalKeys.begin(), kThermalKeys.end());
    // These keys are owned only in their own category, so a "kh" found on a kept magnet record
    // counts as foreign and is carried over.
    if (type == "steel") keys.insert({"kh", "kc", "n"});
    if (type == "magnet") keys.insert({"Br", "Hc", "Hcj"});
    if (type == "winding") keys.insert({"temp_coeff_resistance", "temp_coeff_ref_temp"});
    return keys;
}

}  // namespace

// The order of the addTab calls matters: build_record takes index 0 as steel, 1 as magnet and
// anything else as winding.
AddMaterialDialog::AddMaterialDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Add New Material");
    setMinimumWidth(520);
    auto* layout = new QVBoxLayout(this);
    tabs = new QTabWidget;
    tabs->addTab(_build_steel_tab(), "Steel");
    tabs->addTab(_build_magnet_tab(), "Magnet");
    tabs->addTab(_build_winding_tab(), "Winding");
    layout->addWidget(tabs);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // OK goes through _on_accept and not straight to QDialog::accept, so that a failed check can
    // keep the dialog open with the entries intact.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { _on_accept(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Any prefix other than "s" or "m" gives the winding section; there is no error for an unknown
// one.
AddMaterialDialog::Thermal& AddMaterialDialog::thermal(const QString& prefix) {
    if (prefix == "s") return s_thermal;
    if (prefix == "m") return m_thermal;
    return w_thermal;
}

QLineEdit* AddMaterialDialog::_field(const QString& placeholder) {
    auto* le = new QLineEdit;
    le->setPlaceholderText(placeholder);
    return le;
}

// Column order is part of the data format: read_pairs puts column 0 first, so each point comes out
// as [B, H].
QTableWidget* AddMaterialDialog::_add_bh_table(QVBoxLayout* layout, const QString& label) {
    layout->addWidget(new QLabel(label));
    auto* table = new QTableWidget(6, 2);
    table->setHorizontalHeaderLabels({"B (T)", "H (A/m)"});
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setMinimumHeight(160);
    layout->addWidget(table);
    add_row_buttons(layout, table);
    return table;
}

// As with the B-H table, the columns fix the pair order, here [temperature, kt].
QTableWidget* AddMaterialDialog::_add_kt_table(QVBoxLayout* layout) {
    auto* hint = new QLabel("Temperature (°C) | kt (W/m·K)");
    hint->setStyleSheet("color: #555; font-size: 11px;");
    layout->addWidget(hint);
    auto* table = new QTableWidget(4, 2);
    table->setHorizontalHeaderLabels({"Temp (°C)", "kt (W/m·K)"});
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->setVisible(false);
    table->setAlternatingRowColors(true);
    table->setMinimumHeight(120);
    layout->addWidget(table);
    add_row_buttons(layout, table);
    return table;
}

Json AddMaterialDialog::_read_bh_table(QTableWidget* table) { return read_pairs(table); }
Json AddMaterialDialog::_read_kt_table(QTableWidget* table) { return read_pairs(table); }

// Creates the steel fields first and then lays them out, since the order of the addRow calls is
// the order on screen.
QWidget* AddMaterialDialog::_build_steel_tab() {
    auto* tab = new QWidget;
    auto* form = new QFormLayout(tab);
    s_name = _field("e.g. My Custom Steel");
    s_bh_type = new QComboBox;
    // Nonlinear is listed first and is therefore the initial choice for steel; the magnet tab
    // lists Linear first.
    s_bh_type->addItems({"Nonlinear B-H Curve", "Linear B-H Curve"});
    s_mu_row_label = new QLabel("µ (relative permeability):");
    s_mu = _field("e.g. 1000  (relative permeability, linear only)");
    s_cond = _field("e.g. 2.0  [MS/m]");
    s_density = _field("e.g. 7660  [kg/m³]");
    s_lam_thick = _field("e.g. 0.635  [mm]");
    s_lam_fill = _field("e.g. 0.98");
    s_kh = _field("e.g. 0.0251  (hysteresis coefficient)");
    s_kc = _field("e.g. 1.2e-4  (eddy-current coefficient)");
    s_n = _field("e.g. 1.6     (Steinmetz exponent, default 1.6)");
    form->addRow("Name *:", s_name);
    form->addRow("B-H Curve Type:", s_bh_type);
    form->addRow(s_mu_row_label, s_mu);
    form->addRow("Conductivity (MS/m):", s_cond);
    form->addRow("Density (kg/m³):", s_density);
    form->addRow("Lam. Thickness (mm):", s_lam_thick);
    form->addRow("Lam. Fill Factor:", s_lam_fill);
    form->addRow(separator());
    form->addRow(new QLabel("<b>Core-Loss Coefficients  (Bertotti model)</b>"));
    form->addRow(new QLabel("<small><i>P = kh · f · B<sup>n</sup> + kc · f² · B²  &nbsp;[W/kg]</i></small>"));
    form->addRow("kh:", s_kh);
    form->addRow("kc:", s_kc);
    form->addRow("n:", s_n);
    s_calc_btn = new QPushButton("⚙  Calculate kh, kc, n from loss data…");
    s_calc_btn->setToolTip("Open the core-loss calculator to derive kh, kc and n from datasheet loss values.");
    connect(s_calc_btn, &QPushButton::clicked, this, [this] { _open_loss_calculator(); });
    form->addRow(s_calc_btn);
    s_bh_group = new QGroupBox("B-H Curve Data  (required for Nonlinear)");
    auto* group_layout = new QVBoxLayout(s_bh_group);
    s_bh_table = _add_bh_table(group_layout);
    form->addRow(s_bh_group);

    // Shows the input that suits the curve type: the point table for nonlinear, the single µ for
    // linear. Hiding does not clear a field, so build_record checks the curve type again before it
    // reads either one.
    auto toggle = [this](int) {
        const bool nonlinear = s_bh_type->currentText() == "Nonlinear B-H Curve";
        s_bh_group->setVisible(nonlinear);
        s_mu->setVisible(!nonlinear);
        s_mu_row_label->setVisible(!nonlinear);
    };
    connect(s_bh_type, &QComboBox::currentIndexChanged, this, toggle);
    // The first item was selected before the signal was connected, so the handler is run once by
    // hand to set the initial visibility. Its argument is ignored; the state comes from the combo
    // box text.
    toggle(0);
    s_thermal = _build_thermal_section(form, "s");
    return tab;
}

// Unlike steel, a magnet has no µ to type in: it follows from Br and Hcb and is shown read-only.
QWidget* AddMaterialDialog::_build_magnet_tab() {
    auto* tab = new QWidget;
    auto* form = new QFormLayout(tab);
    m_name = _field("e.g. N42SH");
    m_bh_type = new QComboBox;
    m_bh_type->addItems({"Linear B-H Curve", "Nonlinear B-H Curve"});
    m_br = _field("e.g. 1.29  [T]  — remanence from datasheet");
    m_hcb = _field("e.g. 994529  [A/m]  — coercivity (BH curve)");
    m_hcj = _field("e.g. 1200000  [A/m]  — intrinsic coercivity (optional, for demag studies)");
    m_mu_disp = new QLineEdit;
    m_mu_disp->setReadOnly(true);
    m_mu_disp->setPlaceholderText("Calculated automatically from Br and Hcb");
    // A light field in either theme, so its text is dark in either theme too.
    m_mu_disp->setStyleSheet("background-color: #f0f0f0; color: black;");
    m_cond = _field("e.g. 0.667  [MS/m]");
    m_density = _field("e.g. 7660  [kg/m³]");
    form->addRow("Name *:", m_name);
    form->addRow("B-H Curve Type:", m_bh_type);
    form->addRow("Br — Remanence (T) *:", m_br);
    form->addRow("Hcb — BH Coercivity (A/m) *:", m_hcb);
    form->addRow("Hcj — Intrinsic Coercivity (A/m):", m_hcj);
    form->addRow("µr  (calculated, = Br / (µ₀·Hcb)):", m_mu_disp);
    form->addRow("Conductivity (MS/m):", m_cond);
    form->addRow("Density (kg/m³):", m_density);
    // Both inputs feed the displayed µr, so either one changing refreshes it, including when the
    // text is set by code.
    connect(m_br, &QLineEdit::textChanged, this, [this] { _recalc_mu(); });
    connect(m_hcb, &QLineEdit::textChanged, this, [this] { _recalc_mu(); });
    m_bh_group = new QGroupBox("B-H Curve Data  (required for Nonlinear)");
    auto* group_layout = new QVBoxLayout(m_bh_group);
    m_bh_table = _add_bh_table(group_layout);
    form->addRow(m_bh_group);
    auto toggle = [this](int) {
        const bool nonlinear = m_bh_type->currentText() == "Nonlinear B-H Curve";
        m_bh_group->setVisible(nonlinear);
        m_mu_disp->setVisible(!nonlinear);
    };
    connect(m_bh_type, &QComboBox::currentIndexChanged, this, toggle);
    toggle(0);
    m_thermal = _build_thermal_section(form, "m");
    return tab;
}

// Refreshes only the display; build_record works out µ again from the fields at full precision.
// With Br = 1.29 and Hcb = 994529, µ₀·Hcb is about 1.2498, so the field shows 1.0322.
void AddMaterialDialog::_recalc_mu() {
    const auto br = material_text::finite_number(m_br->text());
    const auto hcb = material_text::finite_number(m_hcb->text());
    // While a value is blank, half typed or zero the field is cleared, which avoids both a
    // division by zero and a stale result.
    if (!br || !hcb || *hcb == 0.0) {
        m_mu_disp->setText({});
        return;
    }
    m_mu_disp->setText(QString::asprintf("%.4f", *br / (materials::MU0 * *hcb)));
}

// There is no curve-type choice here, as build_record files every winding as linear.
QWidget* AddMaterialDialog::_build_winding_tab() {
    auto* tab = new QWidget;
    auto* form = new QFormLayout(tab);
    w_name = _field("e.g. Copper Litz");
    // The leading 1 in the hint is also what build_record uses when this field is left blank.
    w_mu = _field("1  (non-magnetic conductors are typically 1)");
    w_cond = _field("e.g. 58  [MS/m]");
    w_density = _field("e.g. 8960  [kg/m³]");
    w_temp_coeff = _field("e.g. 0.00393  [1/°C]  (Copper = 0.00393, Aluminium = 0.00403)");
    w_temp_ref = _field("e.g. 20  [°C]  (reference temperature for conductivity value above)");
    form->addRow("Name *:", w_name);
    form->addRow("µ (relative permeability):", w_mu);
    form->addRow("Conductivity (MS/m):", w_cond);
    form->addRow("Density (kg/m³):", w_density);
    form->addRow(separator());
    form->addRow(new QLabel("<b>Resistance-Temperature Properties</b>"));
    form->addRow(new QLabel("<small><i>R(T) = R₀ · [1 + α · (T − T₀)]  — used to calculate resistance at elevated "
                            "temperature</i></small>"));
    form->addRow("Temp. Coefficient α (1/°C):", w_temp_coeff);
    form->addRow("Reference Temperature T₀ (°C):", w_temp_ref);
    w_thermal = _build_thermal_section(form, "w");
    return tab;
}

// Adds the same thermal rows to whichever form it is given and returns the widget pointers; the
// caller stores them in the member that thermal() later looks up.
AddMaterialDialog::Thermal AddMaterialDialog::_build_thermal_section(QFormLayout* form, const QString&) {
    Thermal t;
    form->addRow(separator());
    form->addRow(new QLabel("<b>Thermal Properties  (for future thermal simulations)</b>"));
    t.type = new QComboBox;
    t.type->addItems({"Constant", "Temperature-Dependent"});
    form->addRow("Thermal Conductivity Type:", t.type);
    t.kt_label = new QLabel("Thermal Conductivity kt (W/m·K):");
    t.kt = _field("e.g. 35.0  [W/m·K]");
    form->addRow(t.kt_label, t.kt);
    t.cp = _field("e.g. 500  [J/kg·K]");
    form->addRow("Specific Heat cp (J/kg·K):", t.cp);
    t.group = new QGroupBox("kt vs Temperature  [T in °C, kt in W/m·K]");
    auto* group_layout = new QVBoxLayout(t.group);
    t.table = _add_kt_table(group_layout);
    form->addRow(t.group);
    t.group->hide();
    // Captured by value because `t` is a local that is gone once this function returns; the copy
    // holds pointers to widgets that live on. For the same reason every pointer used here must be
    // set before the lambda is made.
    auto toggle = [t](int) {
        const bool dependent = t.type->currentText() == "Temperature-Dependent";
        t.group->setVisible(dependent);
        t.kt->setVisible(!dependent);
        t.kt_label->setVisible(!dependent);
    };
    connect(t.type, &QComboBox::currentIndexChanged, this, toggle);
    toggle(0);
    return t;
}

// All four keys are written in either mode, with null for the one that does not apply, so a
// record's thermal keys do not depend on the choice made.
Json AddMaterialDialog::_read_thermal(const QString& prefix) {
    const Thermal& t = thermal(prefix);
    const bool dependent = t.type->currentText() == "Temperature-Dependent";
    Json out = Json::object();
    out["thermal_conductivity_type"] = dependent ? "temperature_dependent" : "constant";
    // In temperature-dependent mode the hidden kt field is not read, so leftover text such as
    // "abc" in it cannot block OK.
    out["thermal_conductivity"] = dependent ? Json(nullptr) : optional_number(t.kt, "Thermal Conductivity kt (W/m·K)");
    out["specific_heat"] = optional_number(t.cp, "Specific Heat cp (J/kg·K)");
    // An empty table gives an empty array here and not null, and there is no minimum number of
    // points as there is for B-H data.
    out["kt_vs_temperature"] = dependent ? _read_kt_table(t.table) : Json(nullptr);
    return out;
}

void AddMaterialDialog::_open_loss_calculator() {
    CoreLossCalculatorDialog calc(this);
    // Cancelling, or a calculator that holds no kh, leaves the three fields as they were. kh
    // stands for the whole set: kc and n are dereferenced on the strength of it, so the calculator
    // has to set them together.
    if (calc.exec() == QDialog::Accepted && calc.kh) {
        s_kh->setText(material_text::general(*calc.kh, 6));
        s_kc->setText(material_text::general(*calc.kc, 6));
        s_n->setText(material_text::general(*calc.n, 4));
    }
}

// The record of the showing tab, or none after a warning.
std::optional<Json> AddMaterialDialog::build_record() {
    // Returns nullopt so that each check can warn and leave the function in a single return
    // statement.
    auto warn = [this](const QString& text) {
        QMessageBox::warning(this, "Validation", text);
        return std::nullopt;
    };
    const int index = tabs->currentIndex();
    // The prefix and the name field are picked by the same index, so the name and the thermal
    // section come from the same tab.
    const QString prefix = index == 0 ? "s" : index == 1 ? "m" : "w";
    QLineEdit* name_field = index == 0 ? s_name : index == 1 ? m_name : w_name;
    const QString name = name_field->text().trimmed();
    if (name.isEmpty()) return warn("Please enter a material name.");
    if (unusable_name(name)) return warn("A material name cannot contain a double quote or control characters.");

    try {
        // Each branch reads its fields in form order before it makes the record: the first
        // field that is no number names the warning.
        Json rec = Json::object();
        if (index == 0) {
            const QString curve = s_bh_type->currentText();
            // Stays null for a nonlinear curve, where the µ field is hidden and whatever it still
            // holds is ignored.
            Json mu = nullptr;
            if (curve == "Linear B-H Curve") {
                if (s_mu->text().trimmed().isEmpty()) return warn("µ (relative permeability) is required for linear steel.");
                const auto v = material_text::finite_number(s_mu->text());
                if (!v) return warn("µ must be a number.");
                mu = *v;
            }
            const Json cond = optional_number(s_cond, "Conductivity (MS/m)");
            const Json density = optional_number(s_density, "Density (kg/m³)");
            const Json lam_thickness = optional_number(s_lam_thick, "Lam. Thickness (mm)");
            const Json lam_fill = optional_number(s_lam_fill, "Lam. Fill Factor");
            rec = materials::record_start("steel", name.toStdString(), curve.toStdString(), mu);
            materials::add_laminated_keys(rec, cond, density, lam_thickness, lam_fill);
            rec["kh"] = optional_number(s_kh, "kh");
            rec["kc"] = optional_number(s_kc, "kc");
            rec["n"] = optional_number(s_n, "n");
            if (curve == "Nonlinear B-H Curve") {
                Json bh = _read_bh_table(s_bh_table);
                // Counts the pairs read_pairs kept: six rows with only one complete fail here.
                if (bh.size() < 2) return warn("Nonlinear steel needs at least 2 B-H data points.");
                // The points are checked as entered, and only a curve without a reported problem
                // is sorted and stored.
                if (const auto problem = materials::bh_curve_problem(bh, "steel"))
                    return warn(QString::fromStdString(*problem));
                rec["bh_data"] = materials::sorted_bh(bh, "steel");
            }
        } else if (index == 1) {
            const QString curve = m_bh_type->currentText();
            const QString br_text = m_br->text().trimmed(), hcb_text = m_hcb->text().trimmed();
            if (br_text.isEmpty() || hcb_text.isEmpty()) return warn("Br and Hcb are required for magnets.");
            const auto br = material_text::finite_number(br_text);
            const auto hcb = material_text::finite_number(hcb_text);
            if (!br || !hcb) return warn("Br and Hcb must be numeric.");
            // Has to come before the division that derives µ just below.
            if (*hcb == 0.0) return warn("Hcb cannot be zero.");
            const double mu = *br / (materials::MU0 * *hcb);
            const Json hcj = optional_number(m_hcj, "Hcj — Intrinsic Coercivity (A/m)");
            const Json cond = optional_number(m_cond, "Conductivity (MS/m)");
            const Json density = optional_number(m_density, "Density (kg/m³)");
            rec = materials::record_start("magnet", name.toStdString(), curve.toStdString(), mu);
            rec["Br"] = *br;
            rec["Hc"] = *hcb;
            // May be null, as the intrinsic coercivity is optional; Br and Hcb were required
            // above.
            rec["Hcj"] = hcj;
            materials::add_solid_keys(rec, cond, density);
            if (curve == "Nonlinear B-H Curve") {
                Json bh = _read_bh_table(m_bh_table);
                if (bh.size() < 2) return warn("Nonlinear magnet needs at least 2 B-H data points.");
                if (const auto problem = materials::bh_curve_problem(bh, "magnet"))
                    return warn(QString::fromStdString(*problem));
                rec["bh_data"] = materials::sorted_bh(bh, "magnet");
                // The record was started with the single µ from Br and Hcb; with a curve present
                // that value is taken out again, after record_start so that the nulls are the last
                // word.
                rec["ux"] = nullptr;
                rec["uy"] = nullptr;
            }
        } else {
            // A blank field means a relative permeability of 1; text that is no number is still
            // refused and does not fall back to 1.
            double mu = 1.0;
            if (!w_mu->text().trimmed().isEmpty()) {
                const auto v = material_text::finite_number(w_mu->text());
                if (!v) return warn("µ must be a number.");
                mu = *v;
            }
            const Json cond = optional_number(w_cond, "Conductivity (MS/m)");
            const Json density = optional_number(w_density, "Density (kg/m³)");
            rec = materials::record_start("winding", name.toStdString(), "Linear B-H Curve", mu);
            materials::add_solid_keys(rec, cond, density);
            rec["temp_coeff_resistance"] = optional_number(w_temp_coeff, "Temp. Coefficient α (1/°C)");
            rec["temp_coeff_ref_temp"] = optional_number(w_temp_ref, "Reference Temperature T₀ (°C)");
        }
        // Read after the category's own fields, so a bad kt or cp is reported only once those have
        // passed.
        const Json thermal_keys = _read_thermal(prefix);
        for (auto& [key, value] : thermal_keys.items()) rec[key] = value;
        // Without a kept record this step is skipped and the record holds only what the form
        // wrote.
        if (kept_record_ && kept_record_->is_object()) {
            const std::set<std::string> owned = owned_keys(rec["type"].get<std::string>());
            // Checked against the record as built: the kept keys are distinct, so none added
            // here could match a later one.
            infra::JsonObjectBuilder kept;
            // Both tests are needed: an owned key may be absent from the new record on purpose. If
            // a kept record has "notes" and "bh_data" and the material is now linear, "notes" is
            // copied and "bh_data" is dropped.
            for (auto& [key, value] : kept_record_->items())
                if (!owned.count(key) && !rec.contains(key)) kept.member(key) = value;
            infra::merge_json(rec, kept.finish());
        }
        // Handed over only after every check has passed; the failing paths return nullopt, so a
        // half-built record never leaves this function.
        return rec;
    } catch (const FieldError& e) {
        return warn(QString::fromStdString(e.what()));
    }
}

// On failure new_material is left untouched and the dialog stays open. On success the record is
// stored before accept() ends the dialog, so that it is there when the caller's exec() returns.
void AddMaterialDialog::_on_accept() {
    std::optional<Json> rec = build_record();
    if (!rec) return;
    new_material = std::move(rec);
    accept();
}
