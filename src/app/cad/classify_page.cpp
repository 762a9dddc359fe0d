// The Classify Regions step: pick regions on the canvas and give them a role and a material.
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/cad/cad_import_wizard.hpp"
#include "app/cad/geometry_scene.hpp"
#include "app/cad/geometry_view.hpp"
#include "core/infra/text_form.hpp"

namespace cad {

namespace {

const char* const kRoles[] = {dxf::TAG_STATOR, dxf::TAG_STATOR_AIR, dxf::TAG_ROTOR,     dxf::TAG_MAGNET,
                              dxf::TAG_ROTOR_BAR, dxf::TAG_SHAFT,   dxf::TAG_UNASSIGNED};

// "Selected: …" for the selection: the one region's role and area when it is alone, else
// the count.
QString selection_text(const std::vector<dxf::Region*>& selected) {
    const dxf::Region* shown = selected.empty() ? nullptr : selected.front();
    if (selected.size() == 1)
        return "Selected: " + QString::fromStdString(shown->tag) + "  (area " +
               QString::fromStdString(infra::format_fixed(shown->poly.area(), 1)) + QString::fromUtf8(" mm²)");
    return "Selected: " + QString::fromStdString(infra::format_fixed(double(selected.size()), 0)) + " regions";
}

}  // namespace

QWidget* CadImportWizard::_page_classify() {
    auto* page = new QWidget;
    auto* lay = new QHBoxLayout(page);
    class_view = new GeometryView(scene.get());
    lay->addWidget(class_view, 1);
    auto* col = new QVBoxLayout;
    col->addWidget(new QLabel(QString::fromUtf8("<b>Step 3 of 6 — Tag regions.</b>")));
    col->addWidget(new QLabel("Click a polygon to select, Ctrl+click to add to selection.<br>"
                              "Then assign role and material below and press Apply."));
    sel_label = new QLabel("Selected: none");
    col->addWidget(sel_label);
    auto* form = new QFormLayout;
    tag_combo = new QComboBox;
    for (const char* role : kRoles) tag_combo->addItem(role);
    mat_combo = new QComboBox;
    mat_combo->setEditable(true);
    connect(tag_combo, &QComboBox::currentTextChanged, this, &CadImportWizard::_sync_material_options);
    // The first role's materials from the start, so Apply on a core never stores an empty name.
    _sync_material_options(tag_combo->currentText());
    form->addRow("Role:", tag_combo);
    form->addRow("Material:", mat_combo);
    col->addLayout(form);
    auto* apply = wizard_button("Apply to selected");
    connect(apply, &QPushButton::clicked, this, &CadImportWizard::_apply_tag);
    col->addWidget(apply);
    col->addStretch(1);
    lay->addLayout(col);
    return page;
}

void CadImportWizard::_on_region_clicked(dxf::Region* region) {
    _current_region = region;
    const std::vector<dxf::Region*> selected = scene->selected_regions();
    // After a Ctrl+click that leaves one region selected, describe that one.
    dxf::Region* shown = selected.size() == 1 ? selected.front() : region;
    sel_label->setText(selection_text(selected));
    const int i = tag_combo->findText(QString::fromStdString(shown->tag), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i >= 0) tag_combo->setCurrentIndex(i);
}

void CadImportWizard::_sync_material_options(const QString& tag) {
    mat_combo->clear();
    const std::string t = tag.toStdString();
    auto load = [this](const std::vector<std::string>& names) {
        for (const auto& n : names) mat_combo->addItem(QString::fromStdString(n));
    };
    if (t == dxf::TAG_MAGNET)
        load(magnet_options);
    else if (t == dxf::TAG_ROTOR_BAR)
        load(winding_options);
    else if (t == dxf::TAG_STATOR || t == dxf::TAG_ROTOR)
        load(steel_options);
    else if (t == dxf::TAG_STATOR_AIR)
        mat_combo->addItem("Air");
    else
        mat_combo->addItem(QString());
}

void CadImportWizard::_apply_tag() {
    const std::vector<dxf::Region*> selected = scene->selected_regions();
    if (selected.empty()) {
        dialogs_->information(this, "No selection", "Click a polygon first.");
        return;
    }
    const std::string tag = tag_combo->currentText().toStdString();
    const std::string material = mat_combo->currentText().toStdString();
    for (dxf::Region* r : selected) {
        r->tag = tag;
        r->material = material;
    }
    // The line names the role just given, not the one the selection had.
    sel_label->setText(selection_text(selected));
    scene->refresh_colors();
    _update_topology();
}

}  // namespace cad
