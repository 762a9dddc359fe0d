/*
 * Fills the inherited add-material form from an existing record and locks it to the tab of that
 * record's category. The constructor settles the category through editable_category, selects the
 * tab, and hands over to _populate, which copies the category's fields and then calls
 * _fill_bh_table and _populate_thermal where they apply. Values that are absent or null leave the
 * form's widgets as the base class set them up. Lists pass through pairs_of first, so only rows of
 * two numbers reach the tables.
 */
#include "app/materials/edit_material_dialog.hpp"

#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <algorithm>

#include "app/materials/material_text.hpp"
#include "core/infra/log.hpp"
#include "core/infra/text_form.hpp"

namespace {

bool is_pair(const Json& row) { return row.is_array() && row.size() == 2 && row[0].is_number() && row[1].is_number(); }

// Pairs of the list; other points (a hand-edited file) are skipped with a log line.
std::vector<Json> pairs_of(const Json& list) {
    // A value that is no list, such as the null for a missing key, gives an empty result without a
    // log line.
    std::vector<Json> out;
    if (!list.is_array()) return out;
    for (const Json& row : list) {
        if (is_pair(row)) out.push_back(row);
        else infra::get_logger("materials").warning("[Materials] point skipped, not two numbers: " + infra::quoted_excerpt(row));
    }
    return out;
}

// Returns a reference, either into mat or to one shared null, so callers can test is_null()
// instead of asking for the key first. The result must not outlive mat.
const Json& value_of(const Json& mat, const char* key) {
    static const Json null_value;
    return mat.contains(key) ? mat[key] : null_value;
}

}  // namespace

// A missing type means steel, but a type that is present and no string, null included, gives the
// empty result. So {"name": "A"} is "steel", while {"type": null} and {"type": "other"} are "".
std::string editable_category(const Json& mat) {
    if (!mat.is_object()) return {};
    if (!mat.contains("type")) return "steel";
    const Json& t = mat["type"];
    if (!t.is_string()) return {};
    const std::string s = t.get<std::string>();
    return s == "steel" || s == "magnet" || s == "winding" ? s : std::string();
}

EditMaterialDialog::EditMaterialDialog(const Json& mat, QWidget* parent) : AddMaterialDialog(parent) {
    setWindowTitle("Edit Material");
    kept_record_ = mat;
    std::string category = editable_category(mat);
    // The library dialog turns such records away before it opens this form; the fallback gives
    // other callers a valid tab.
    if (category.empty()) category = "steel";
    // Must match the tab order of the base form: 0 steel, 1 magnet, 2 winding.
    const int index = category == "magnet" ? 1 : category == "winding" ? 2 : 0;
    // The tab is selected before the others are disabled, because disabling the current tab makes
    // Qt move to another one.
    tabs->setCurrentIndex(index);
    for (int i = 0; i < tabs->count(); ++i) tabs->setTabEnabled(i, i == index);
    _populate(mat, category);
}

void EditMaterialDialog::_fill_bh_table(QTableWidget* table, const Json& bh_data) {
    const std::vector<Json> points = pairs_of(bh_data);
    // Without usable points the table keeps the rows it already had, rather than shrinking to
    // none.
    if (points.empty()) return;
    // Sets exactly one row per point, so three points leave three rows and no blank ones.
    table->setRowCount(int(points.size()));
    for (int r = 0; r < int(points.size()); ++r) {
        table->setItem(r, 0, new QTableWidgetItem(material_text::value_text(points[r][0])));
        table->setItem(r, 1, new QTableWidgetItem(material_text::value_text(points[r][1])));
    }
}

void EditMaterialDialog::_populate(const Json& mat, const std::string& category) {
    auto set = [&](QLineEdit* le, const char* key) {
        const Json& v = value_of(mat, key);
        if (!v.is_null()) le->setText(material_text::value_text(v));
    };
    // The fallback applies when the record has no curve type or one that is no string. Text that
    // matches no entry leaves the current choice alone, since index -1 would clear the box.
    auto set_curve = [&](QComboBox* box, const char* fallback) {
        const Json& v = value_of(mat, "bh_curve_type");
        const QString text = v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString(fallback);
        const int i = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (i >= 0) box->setCurrentIndex(i);
    };
    if (category == "steel") {
        set(s_name, "name");
        set_curve(s_bh_type, "Nonlinear B-H Curve");
        set(s_mu, "ux");
        set(s_cond, "conductivity");
        set(s_density, "density");
        set(s_lam_thick, "lam_thickness");
        set(s_lam_fill, "lam_fill_factor");
        set(s_kh, "kh");
        set(s_kc, "kc");
        set(s_n, "n");
        _fill_bh_table(s_bh_table, value_of(mat, "bh_data"));
        _populate_thermal("s", mat);
    } else if (category == "magnet") {
        set(m_name, "name");
        set_curve(m_bh_type, "Linear B-H Curve");
        set(m_br, "Br");
        set(m_hcb, "Hc");
        set(m_hcj, "Hcj");
        set(m_cond, "conductivity");
        set(m_density, "density");
        // setText signals only when the text really changes, so a record without Br, or with the
        // value already shown, would not run the handlers. This signal runs them in any case,
        // after Hcb and Hcj are filled.
        emit m_br->textChanged(m_br->text());
        _fill_bh_table(m_bh_table, value_of(mat, "bh_data"));
        _populate_thermal("m", mat);
    } else {
        set(w_name, "name");
        set(w_mu, "ux");
        set(w_cond, "conductivity");
        set(w_density, "density");
        set(w_temp_coeff, "temp_coeff_resistance");
        set(w_temp_ref, "temp_coeff_ref_temp");
        _populate_thermal("w", mat);
    }
}

// The prefix picks the thermal widgets of one tab: "s", "m" or "w". Specific heat is filled first
// because it applies to both conductivity types.
void EditMaterialDialog::_populate_thermal(const QString& prefix, const Json& mat) {
    Thermal& t = thermal(prefix);
    const Json& cp = value_of(mat, "specific_heat");
    if (!cp.is_null()) t.cp->setText(material_text::value_text(cp));
    const Json& type = value_of(mat, "thermal_conductivity_type");
    if (type.is_string() && type.get<std::string>() == "temperature_dependent") {
        t.type->setCurrentText("Temperature-Dependent");
        const std::vector<Json> points = pairs_of(value_of(mat, "kt_vs_temperature"));
        // Keeps at least four rows: two points give four rows with two blank for new entries, and
        // six points give six.
        t.table->setRowCount(std::max(int(points.size()), 4));
        for (int r = 0; r < int(points.size()); ++r) {
            t.table->setItem(r, 0, new QTableWidgetItem(material_text::value_text(points[r][0])));
            t.table->setItem(r, 1, new QTableWidgetItem(material_text::value_text(points[r][1])));
        }
        // Leaves before the constant branch, so a single thermal_conductivity in the same record
        // is not put into the form.
        return;
    }
    // Reached for a missing or unknown type too, not only for a record that says constant.
    t.type->setCurrentText("Constant");
    const Json& kt = value_of(mat, "thermal_conductivity");
    if (!kt.is_null()) t.kt->setText(material_text::value_text(kt));
}
