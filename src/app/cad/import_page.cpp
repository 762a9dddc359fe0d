// The Import step: one DXF file per component, each polygon a region with a first role
// and material, the whole drawing re-centred on the origin after every file.
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <exception>

#include "app/cad/background_task.hpp"
#include "app/cad/cad_import_wizard.hpp"
#include "app/cad/status_style.hpp"
#include "app/cad/geometry_scene.hpp"
#include "app/shell/uncaught.hpp"
#include "core/dxf/rotor_faces.hpp"
#include "core/infra/text_form.hpp"

namespace cad {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

QString unit_name(int code) {
    switch (code) {
        case 1: return "inches";
        case 2: return "feet";
        case 5: return "centimetres";
        case 6: return "metres";
        default: return "code " + q(infra::format_fixed(code, 0));
    }
}

struct Loaded {
    std::vector<dxf::Geometry> polys;
    dxf::DxfReadInfo info;
    std::exception_ptr error;
    bool cancelled = false;
};

// Reads and stitches the drawing off the window's thread; a large or hostile drawing never
// freezes the window and Cancel stops it.
Loaded load_in_background(QWidget* parent, const WizardBackend& backend, const QString& path) {
    Loaded out;
    const auto load = backend.load_dxf_polygons;
    const std::string file = path.toStdString();
    const BackgroundRun run =
        run_in_background(parent, "Importing DXF", QString::fromUtf8("Reading ") + QFileInfo(path).fileName() +
                                                       QString::fromUtf8("…"),
                          [&] { out.polys = load(file, &out.info); });
    // A drawing that was read in full before the Cancel landed is dropped all the same.
    out.cancelled = run.cancelled;
    out.error = run.error;
    if (out.cancelled) out.polys.clear();
    return out;
}

// The core of a component's drawing is the region that reaches out round all the others:
// the lamination of a stator drawn alone, not the bore-and-slots face inside it, which a
// stator of deep slots makes the larger. Of equal boxes the first (the larger) wins.
std::size_t outermost(const std::vector<dxf::Geometry>& polys) {
    std::size_t best = 0;
    double best_box = -1.0;
    for (std::size_t i = 0; i < polys.size(); ++i) {
        const dxf::Bounds b = polys[i].bounds();
        const double box = (b.maxx - b.minx) * (b.maxy - b.miny);
        if (box > best_box) {
            best_box = box;
            best = i;
        }
    }
    return best;
}

}  // namespace

QWidget* CadImportWizard::_page_import() {
    auto* page = new QWidget;
    auto* lay = new QVBoxLayout(page);
    lay->addWidget(new QLabel(QString::fromUtf8("<b>Step 1 of 6 — Import components one file at a time.</b>")));
    auto* about = new QLabel(
        "Each file is parsed by the DXF reader and stitched into closed polygons (1e-5 mm node snapping). "
        "A drawing of the whole machine is imported once, with the stator button; its regions are then "
        "classed by clicking them in step 3.");
    about->setWordWrap(true);
    lay->addWidget(about);
    struct Row {
        const char* text;
        const char* tag;
        const std::vector<std::string>* materials;
    };
    const Row rows[] = {
        {"Import Stator Core .dxf", dxf::TAG_STATOR, &steel_options},
        {"Import Rotor Core .dxf", dxf::TAG_ROTOR, &steel_options},
        {"Import Magnets .dxf (PMSM)", dxf::TAG_MAGNET, &magnet_options},
        {"Import Rotor Bars .dxf (IM)", dxf::TAG_ROTOR_BAR, &winding_options},
    };
    for (const Row& r : rows) {
        auto* b = wizard_button(r.text);
        const std::string tag = r.tag;
        const std::vector<std::string>* materials = r.materials;
        connect(b, &QPushButton::clicked, this, [this, tag, materials] { _import_file(tag, *materials); });
        lay->addWidget(b);
    }
    import_status = new QLabel("No files imported yet.");
    set_status_look(import_status, StatusLook::Plain);
    lay->addWidget(import_status);
    lay->addStretch(1);
    return page;
}

void CadImportWizard::_import_file(const std::string& tag, const std::vector<std::string>& materials) {
    const QString path = dialogs_->open_file(this, "Select " + q(tag) + " DXF", "DXF files (*.dxf);;All files (*)");
    if (path.isEmpty()) return;
    Loaded loaded = load_in_background(this, backend_, path);
    if (loaded.cancelled) return;
    std::vector<dxf::Geometry> polys = std::move(loaded.polys);
    const dxf::DxfReadInfo info = loaded.info;
    try {
        if (loaded.error) std::rethrow_exception(loaded.error);
    } catch (const dxf::DxfValidationError& e) {
        dialogs_->critical(this, "Import failed", q(e.what()));
        return;
    } catch (...) {
        const auto [kind, text] = describe_current();
        dialogs_->critical(this, "Import error", q(kind) + ": " + q(text));
        return;
    }
    if (polys.empty()) return;
    _drop_component(component_of(tag));
    // A file drawn in the frame of the files before it follows the turns already applied.
    if (_turned_deg != 0.0) polys = backend_.rotate_polys(polys, _turned_deg, {0.0, 0.0});

    const std::string material = materials.empty() ? std::string() : materials.front();
    auto add = [this](dxf::Geometry poly, const std::string& t, const std::string& m, const char* component) {
        regions.push_back(std::make_shared<dxf::Region>(std::move(poly), t, m, std::nullopt, component));
    };
    const std::size_t core = outermost(polys);
    // Steel and air alternate outwards from a rotor's core: barriers and the shaft are air,
    // the steel they enclose is steel.
    const std::vector<std::optional<bool>> steel =
        tag == dxf::TAG_ROTOR ? dxf::steel_faces(polys, core) : std::vector<std::optional<bool>>(polys.size());
    for (std::size_t i = 0; i < polys.size(); ++i) {
        const bool is_core = i == core;
        if (tag == dxf::TAG_STATOR)
            add(polys[i], is_core ? dxf::TAG_STATOR : dxf::TAG_UNASSIGNED, is_core ? material : "", "stator");
        else if (tag == dxf::TAG_ROTOR)
            add(polys[i], steel[i].value_or(false) ? dxf::TAG_ROTOR : dxf::TAG_SHAFT,
                steel[i].value_or(false) ? material : "", "rotor");
        else if (tag == dxf::TAG_MAGNET)
            add(polys[i], dxf::TAG_MAGNET, material, "magnet");
        else if (tag == dxf::TAG_ROTOR_BAR)
            add(polys[i], dxf::TAG_ROTOR_BAR, material, "bar");
    }
    _recenter();
    scene->load_regions(regions);
    _update_import_status();
    warn_units(path, info.insunits);
}

const char* CadImportWizard::component_of(const std::string& tag) {
    if (tag == dxf::TAG_ROTOR) return "rotor";
    if (tag == dxf::TAG_MAGNET) return "magnet";
    if (tag == dxf::TAG_ROTOR_BAR) return "bar";
    return "stator";
}

void CadImportWizard::_drop_component(const std::string& component) {
    // An import replaces the file of its component, the one shown when the wizard opened
    // on a project's geometry too: two drawings of a part never stack.
    const auto before = regions.size();
    std::erase_if(regions, [&](const std::shared_ptr<dxf::Region>& r) { return r->component == component; });
    if (regions.size() == before) return;
    _current_region = nullptr;
    if (sel_label) sel_label->setText("Selected: none");
    // Measured and built from what went: a slot template of the old stator, the pole pairs
    // of the old magnets, the magnet table's rows and the payload.
    if (component == "stator") {
        scene->clear_templates();
        _coil_template_data = Json::object();
    }
    if (component == "magnet" || component == "rotor") {
        _pole_pairs.reset();
        _mag_count_seen.reset();
    }
    mag_table->setRowCount(0);
    payload.reset();
    // Nothing left: the next file sets the frame afresh.
    if (regions.empty()) _turned_deg = 0.0;
    scene->load_regions(regions);
}

void CadImportWizard::_update_import_status() {
    if (regions.empty()) {
        import_status->setText("No files imported yet.");
        return;
    }
    std::vector<std::pair<std::string, int>> counts;
    for (const auto& r : regions) {
        auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == r->tag; });
        if (it == counts.end())
            counts.emplace_back(r->tag, 1);
        else
            ++it->second;
    }
    QStringList parts;
    for (const auto& [t, n] : counts) parts << q(t) + QString::fromUtf8("×") + q(infra::format_fixed(n, 0));
    import_status->setText("Imported: " + parts.join(", "));
}

void CadImportWizard::warn_units(const QString& path, std::optional<int> insunits) {
    if (!insunits || *insunits == 0 || *insunits == 4) return;
    dialogs_->warning(this, "DXF units",
                      QFileInfo(path).fileName() + " declares its units as " + unit_name(*insunits) +
                          "; its coordinates are used as millimetres, unscaled.");
}

void CadImportWizard::_recenter() {
    if (regions.empty()) return;
    std::vector<dxf::Geometry> polys;
    polys.reserve(regions.size());
    for (const auto& r : regions) polys.push_back(r->poly);
    auto moved = backend_.center_to_origin(polys).first;
    for (std::size_t i = 0; i < regions.size() && i < moved.size(); ++i) regions[i]->poly = std::move(moved[i]);
}

}  // namespace cad
