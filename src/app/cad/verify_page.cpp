// The Verify Parameters step: one field per value the rest of the program needs from a
// custom geometry, filled from the payload and the regions, and a note of what was found.
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <map>

#include "app/cad/cad_import_wizard.hpp"
#include "app/cad/status_style.hpp"
#include "core/infra/text_form.hpp"
#include "core/pmsm/families.hpp"

namespace cad {

namespace {

// Kinds for which the form builds an editable list; "float", "int" and "offset" fall through to a
// plain text field. The names must match those _material_options knows, or the list comes up
// empty.
bool is_material(const std::string& kind) { return kind == "steel" || kind == "magnet" || kind == "winding"; }

// A key that is missing, null or numeric gives an empty text, which the form builder takes as no
// material to preselect.
std::string text_of(const Json& flat, const char* key) {
    auto it = flat.find(key);
    return it != flat.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// Builds the page without rows: _build_verify_form fills verify_form and verify_note later, so
// this has to run before it.
QWidget* CadImportWizard::_page_verify() {
    auto* page = new QWidget;
    auto* lay = new QVBoxLayout(page);
    auto* heading = new QLabel(QString::fromUtf8(
        "<b>Step 6 of 6 — Confirm the parameters needed downstream.</b><br>Values were auto-extracted from the CAD. "
        "Check the diameters, fill in anything missing (e.g. number of poles), then Finish. The wizard will not "
        "close until every required field is valid."));
    // Unwrapped, the sentence alone would hold the dialog wider than its 1040 pixels.
    heading->setWordWrap(true);
    lay->addWidget(heading);
    verify_scroll = new QScrollArea;
    // The host widget follows the width of the scroll area and grows with the rows; the stretch of
    // 1 below hands the page's spare height to the form.
    verify_scroll->setWidgetResizable(true);
    verify_form_host = new QWidget;
    verify_form = new QFormLayout(verify_form_host);
    verify_scroll->setWidget(verify_form_host);
    lay->addWidget(verify_scroll, 1);
    verify_note = new QLabel;
    set_status_look(verify_note, StatusLook::Problem);
    verify_note->setWordWrap(true);
    lay->addWidget(verify_note);
    return page;
}

// A case-sensitive search for a part of the name, so any family text containing "Induction"
// counts.
bool CadImportWizard::_is_im() const { return motor_family.find("Induction") != std::string::npos; }

// The rows of the form in the order shown. The third text of a row, its kind, decides which widget
// _build_verify_form makes and which material list it offers.
std::vector<CadImportWizard::RequiredSpec> CadImportWizard::_required_specs() const {
    std::vector<RequiredSpec> specs = {
        {"StatorOD", "Stator OD (mm)", "float"},
        {"StatorID", "Stator ID / bore (mm)", "float"},
        {"RotorOD", "Rotor OD (mm)", "float"},
        {"RotorID", "Rotor ID / shaft (mm)", "float"},
        {"NumSlots", "Number of stator slots", "int"},
        {"NumPoles", "Number of poles", "int"},
        {"StatorSteel", "Stator steel", "steel"},
        {"RotorSteel", "Rotor steel", "steel"},
        {"Corelength", "Stack length / Corelength (mm)", "float"},
    };
    // Induction is decided first, so the magnet test below sees only the other families.
    if (_is_im()) {
        specs.push_back({"NumSlots_r", "Number of rotor slots / bars", "int"});
        specs.push_back({"RotorBar", "Rotor bar material", "winding"});
        specs.push_back({"EndRingHeight", "End-ring height (mm)", "float"});
        specs.push_back({"EndRingThickness", "End-ring thickness (mm)", "float"});
    } else if (!pmsm::magnet_free_family(Json{{"Mot_Family", motor_family}})) {
        // A synchronous- or switched-reluctance drawing has no magnets to verify.
        specs.push_back({"Magnet", "Magnet material", "magnet"});
        // Millimetres, as the builders, the analytical solver and the workbook read it.
        specs.push_back({"MagReduction", "Magnet reduction (mm)", "offset"});
    }
    return specs;
}

// Returns a reference, so a kind without a list needs the static empty vector: a local one would
// be gone when the caller reads it.
const std::vector<std::string>& CadImportWizard::_material_options(const std::string& kind) const {
    static const std::vector<std::string> none;
    if (kind == "steel") return steel_options;
    if (kind == "magnet") return magnet_options;
    if (kind == "winding") return winding_options;
    return none;
}

// Rebuilds all rows from the current payload and regions. If the wizard offered "8" poles and the
// user typed "10", the "10" survives this and later rebuilds; an untouched "8" turns into whatever
// the drawing gives now. A field the user emptied is not kept and gets the derived value again.
void CadImportWizard::_build_verify_form() {
    // A field the user changed keeps its text; one still showing what the wizard put there
    // follows the drawing, which the earlier steps may have changed since.
    std::map<std::string, QString> typed;
    for (const auto& [key, w] : req_widgets) {
        QString now;
        if (auto* box = qobject_cast<QComboBox*>(w))
            now = box->currentText();
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            now = edit->text();
        // The text is compared with what was offered when the row was built, not with a fresh
        // value, because the drawing may give another one by now.
        const auto offered = _form_offered.find(key);
        if (!now.isEmpty() && (offered == _form_offered.end() || offered->second != now)) typed[key] = now;
    }
    while (verify_form->rowCount() > 0) verify_form->removeRow(0);
    // removeRow deleted the widgets along with their rows, so these pointers are dead and must go
    // before new ones are added.
    req_widgets.clear();
    _form_materials.clear();
    _form_offered.clear();

    // Without a payload the object is empty, and the measured fields that depend on it start
    // blank.
    const Json flat = payload ? payload->to_page2_vars() : Json::object();
    std::map<std::string, std::string> mats = {
        {"StatorSteel", text_of(flat, "StatorSteel")},
        {"RotorSteel", text_of(flat, "RotorSteel")},
        {"Magnet", text_of(flat, "Magnet")},
        {"RotorBar", ""},
    };
    // The first rotor bar region stands for all of them, even when its material is empty; the flat
    // values are not asked for this key.
    for (const auto& r : regions)
        if (r->tag == dxf::TAG_ROTOR_BAR) {
            mats["RotorBar"] = r->material;
            break;
        }
    // A default goes before the measured value, so this field starts at "0" whatever the payload
    // holds.
    const std::map<std::string, std::string> defaults = {{"MagReduction", "0"}};
    // What the drawing says, for a numeric field.
    auto measured = [&](const std::string& key) -> std::string {
        // With magnets and known pole pairs the count is twice the pairs, so 4 pairs give "8".
        // Without magnets the count found in the drawing comes first, then a positive project
        // count. Whatever is still undecided falls through to the payload's own NumPoles.
        if (key == "NumPoles") {
            if (_pole_pairs && !magnets().empty()) return infra::plain_form(2 * *_pole_pairs);
            if (magnets().empty()) {
                if (const std::optional<int> drawn = _drawing_pole_count()) return infra::plain_form(*drawn);
                if (project_poles && *project_poles > 0) return infra::plain_form(*project_poles);
            }
        }
        // A drawing has no depth: the stack length is the project's.
        if (key == "Corelength")
            return project_corelength ? infra::plain_form(*project_corelength) : std::string();
        auto it = flat.find(key);
        if (it == flat.end() || it->is_null()) return {};
        return infra::plain_form(*it);
    };

    for (const RequiredSpec& spec : _required_specs()) {
        QWidget* field = nullptr;
        const auto kept = typed.find(spec.key);
        if (is_material(spec.kind)) {
            auto* box = new QComboBox;
            box->setEditable(true);
            for (const auto& name : _material_options(spec.kind)) box->addItem(QString::fromStdString(name));
            // Selects a text and first adds it to the list when it is not there, so a material
            // unknown to the options still shows. Case counts: "m19" beside "M19" becomes a second
            // entry. An empty text changes nothing, which leaves the first option selected.
            const auto show = [box](const QString& text) {
                if (text.isEmpty()) return;
                if (box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) box->addItem(text);
                box->setCurrentText(text);
            };
            show(QString::fromStdString(mats[spec.key]));
            // Recorded before the user's text is put back. Taken afterwards, the user's text would
            // pass for the wizard's own offer, and the next rebuild would drop it.
            _form_offered[spec.key] = box->currentText();
            if (kept != typed.end()) show(kept->second);
            // Unlike _form_offered, this holds what the box finally shows, the user's choice
            // included.
            _form_materials[spec.key] = box->currentText().toStdString();
            field = box;
        } else {
            auto* edit = new QLineEdit;
            const auto d = defaults.find(spec.key);
            const QString derived = QString::fromStdString(d != defaults.end() ? d->second : measured(spec.key));
            // Stores the derived text even when the user's text is shown, for the same comparison
            // at the next rebuild.
            _form_offered[spec.key] = derived;
            const QString start = kept != typed.end() ? kept->second : derived;
            edit->setText(start);
            edit->setPlaceholderText(start.isEmpty() ? "required" : "");
            field = edit;
        }
        req_widgets.emplace_back(spec.key, field);
        verify_form->addRow(QString::fromStdString(spec.label) + ":", field);
    }

    QStringList items;
    items << "Topology: " + QString::fromStdString(payload ? payload->topology.get<std::string>() : "Inner Rotor");
    if (payload) {
        // A payload without an element list counts as having no magnets. The conditional yields a
        // temporary, which the reference keeps alive to the end of the block.
        const Json& els = payload->magnets.contains("elements") ? payload->magnets["elements"] : Json::array();
        if (els.is_array() && !els.empty())
            items << QString::fromStdString(infra::plain_form(Json(els.size()))) + " magnets tagged";
        if (_is_im() && payload->end_ring_geometry.contains("bar_count")) {
            const Json& bars = payload->end_ring_geometry["bar_count"];
            if (bars.is_number() && bars.get<double>() != 0.0)
                items << QString::fromStdString(infra::plain_form(bars)) + " rotor bars tagged";
        }
    }
    int coils = 0;
    // Each comparison adds 0 or 1, and a region has one tag, so no region counts twice. The sum is
    // of regions, not of slots: a slot drawn with two coil sides adds 2.
    for (const auto& r : regions)
        coils += r->tag == dxf::TAG_COIL || r->tag == dxf::TAG_COIL_MAIN || r->tag == dxf::TAG_COIL_AUX;
    if (coils > 0) items << QString::fromStdString(infra::plain_form(coils)) + " coil regions marked";
    set_status_look(verify_note, StatusLook::Plain);
    verify_note->setText(QString::fromUtf8("Auto-detected — ") + items.join(QString::fromUtf8("  •  ")));
}

}  // namespace cad
