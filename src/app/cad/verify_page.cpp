// The Verify Parameters step: the form of every value the rest of the program needs from
// a custom geometry, filled from the payload, and the note of what was detected.
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <map>

#include "app/cad/cad_import_wizard.hpp"
#include "core/dxf/coil_suggestion.hpp"
#include "core/infra/text_form.hpp"

namespace cad {

QWidget* CadImportWizard::_page_verify() {
    auto* page = new QWidget;
    auto* lay = new QVBoxLayout(page);
    auto* intro = new QLabel(QString::fromUtf8(
        "<b>Phase 4 — Confirm the parameters needed downstream.</b><br>Values were auto-extracted from the CAD. "
        "Check the diameters, fill in anything missing (e.g. number of poles), then Finish. The wizard will not "
        "close until every required field is valid."));
    // Unwrapped, the sentence alone would be wider than the dialog.
    intro->setWordWrap(true);
    lay->addWidget(intro);
    verify_scroll = new QScrollArea;
    verify_scroll->setWidgetResizable(true);
    verify_form_host = new QWidget;
    verify_form = new QFormLayout(verify_form_host);
    verify_scroll->setWidget(verify_form_host);
    lay->addWidget(verify_scroll, 1);
    verify_note = new QLabel;
    verify_note->setStyleSheet("color:#a33; font-weight:bold;");
    verify_note->setWordWrap(true);
    lay->addWidget(verify_note);
    return page;
}

bool CadImportWizard::_is_im() const { return is_im_family(motor_family); }

std::vector<RequiredSpec> CadImportWizard::_required_specs() const { return required_specs(motor_family); }

const std::vector<std::string>& CadImportWizard::_material_options(const std::string& kind) const {
    static const std::vector<std::string> none;
    if (kind == "steel") return steel_options;
    if (kind == "magnet") return magnet_options;
    if (kind == "winding") return winding_options;
    return none;
}

void CadImportWizard::_build_verify_form() {
    // Whatever a field holds survives the rebuild and wins over the drawing.
    std::map<std::string, QString> prev;
    for (const auto& [key, w] : req_widgets) {
        if (auto* combo = qobject_cast<QComboBox*>(w))
            prev[key] = combo->currentText();
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            prev[key] = edit->text();
    }
    while (verify_form->rowCount() != 0) verify_form->removeRow(0);
    req_widgets.clear();

    const Json flat = payload->to_page2_vars();
    const auto flat_text = [&](const char* key) {
        return flat.contains(key) && flat[key].is_string() ? flat[key].get<std::string>() : std::string();
    };
    std::string bar_material;
    for (const auto& r : regions)
        if (r->tag == dxf::TAG_ROTOR_BAR) {
            bar_material = r->material;
            break;
        }
    _form_materials = {{"StatorSteel", flat_text("StatorSteel")},
                       {"RotorSteel", flat_text("RotorSteel")},
                       {"Magnet", flat_text("Magnet")},
                       {"RotorBar", bar_material}};
    const bool has_magnets = !magnets().empty();

    for (const RequiredSpec& spec : _required_specs()) {
        const auto earlier = prev.find(spec.key);
        const QString before = earlier != prev.end() ? earlier->second : QString();
        QWidget* field = nullptr;
        if (is_material_kind(spec.kind)) {
            auto* combo = new QComboBox;
            combo->setEditable(true);
            QStringList items;
            for (const auto& name : _material_options(spec.kind)) items << QString::fromStdString(name);
            combo->addItems(items);
            const QString pre = !before.isEmpty() ? before
                                                  : QString::fromStdString(_form_materials.value(spec.key, std::string()));
            if (!pre.isEmpty()) {
                if (combo->findText(pre) < 0) combo->addItem(pre);
                combo->setCurrentText(pre);
            }
            field = combo;
        } else {
            auto* edit = new QLineEdit;
            QString first = before;
            if (first.isEmpty()) {
                if (spec.key == "MagReduction")
                    first = "1.0";
                else if (spec.key == "NumPoles" && has_magnets && _pole_pairs)
                    first = QString::number(2 * *_pole_pairs);
                else if (flat.contains(spec.key) && flat[spec.key].is_number())
                    first = QString::fromStdString(infra::plain_form(flat[spec.key]));
            }
            edit->setText(first);
            edit->setPlaceholderText(first.isEmpty() ? "required" : "");
            field = edit;
        }
        req_widgets.emplace_back(spec.key, field);
        verify_form->addRow(QString::fromStdString(spec.label) + ":", field);
    }

    QStringList notes;
    notes << "Topology: " + QString::fromStdString(payload->topology.is_string() ? payload->topology.get<std::string>()
                                                                                   : std::string());
    const Json& mags = payload->magnets;
    if (mags.is_object() && mags.contains("elements") && mags["elements"].is_array() && !mags["elements"].empty())
        notes << QString::number(mags["elements"].size()) + " magnets tagged";
    const Json& ring = payload->end_ring_geometry;
    if (_is_im() && ring.is_object() && ring.contains("bar_count") && ring["bar_count"].is_number() &&
        ring["bar_count"].get<double>() != 0)
        notes << QString::fromStdString(infra::plain_form(ring["bar_count"])) + " rotor bars tagged";
    const auto coils = std::count_if(regions.begin(), regions.end(), [](const auto& r) { return dxf::is_coil_tag(r->tag); });
    if (coils > 0) notes << QString::number(coils) + " coil regions marked";
    verify_note->setStyleSheet("color:#357; font-weight:normal;");
    verify_note->setText(QString::fromUtf8("Auto-detected — ") + notes.join(QString::fromUtf8("  •  ")));
}

}  // namespace cad
