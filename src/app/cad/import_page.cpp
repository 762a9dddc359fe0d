// The Import step: one DXF file per component, each polygon a region with a first role
// and material, the whole drawing re-centred on the origin after every file.
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <atomic>
#include <exception>
#include <memory>

#include "app/cad/cad_import_wizard.hpp"
#include "app/cad/status_style.hpp"
#include "app/cad/geometry_scene.hpp"
#include "app/shell/uncaught.hpp"
#include "core/dxf/import_limits.hpp"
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

// Reads and stitches the drawing on a thread of its own behind a progress dialog, so a
// large or hostile drawing never freezes the window and Cancel stops it. Returns once the
// thread has ended; the dialog blocks the wizard meanwhile.
Loaded load_in_background(QWidget* parent, const WizardBackend& backend, const QString& path) {
    Loaded out;
    std::atomic<bool> cancel{false};
    const auto load = backend.load_dxf_polygons;
    const std::string file = path.toStdString();
    std::unique_ptr<QThread> worker(QThread::create([&out, &cancel, load, file] {
        const dxf::ImportCancelScope scope(cancel);
        try {
            out.polys = load(file, &out.info);
        } catch (const dxf::DxfImportCancelled&) {
            out.cancelled = true;
        } catch (...) {
            out.error = std::current_exception();
        }
    }));

    QProgressDialog progress(QString::fromUtf8("Reading ") + QFileInfo(path).fileName() + QString::fromUtf8("…"),
                             "Cancel", 0, 0, parent);
    progress.setWindowTitle("Importing DXF");
    progress.setWindowModality(Qt::WindowModal);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    // Shown only when the read takes a while; the timer starts again from the first value.
    progress.setValue(0);
    progress.setMinimumDuration(300);
    // The dialog stays up until the thread has stopped; Cancel only asks it to.
    QObject::disconnect(&progress, &QProgressDialog::canceled, &progress, &QProgressDialog::cancel);
    QObject::connect(&progress, &QProgressDialog::canceled, &progress, [&progress, &cancel] {
        cancel = true;
        progress.setLabelText(QString::fromUtf8("Cancelling…"));
        if (auto* b = progress.findChild<QPushButton*>()) b->setEnabled(false);
    });
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    worker->wait();
    // A drawing that was read in full before the Cancel landed is dropped all the same.
    if (cancel) {
        out.cancelled = true;
        out.polys.clear();
        out.error = nullptr;
    }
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
    // A file drawn in the frame of the files before it follows the turns already applied.
    if (_turned_deg != 0.0) polys = backend_.rotate_polys(polys, _turned_deg, {0.0, 0.0});

    const std::string material = materials.empty() ? std::string() : materials.front();
    auto add = [this](dxf::Geometry poly, const std::string& t, const std::string& m, const char* component) {
        regions.push_back(std::make_shared<dxf::Region>(std::move(poly), t, m, std::nullopt, component));
    };
    const std::size_t core = outermost(polys);
    for (std::size_t i = 0; i < polys.size(); ++i) {
        const bool is_core = i == core;
        if (tag == dxf::TAG_STATOR)
            add(polys[i], is_core ? dxf::TAG_STATOR : dxf::TAG_UNASSIGNED, is_core ? material : "", "stator");
        else if (tag == dxf::TAG_ROTOR)
            add(polys[i], is_core ? dxf::TAG_ROTOR : dxf::TAG_SHAFT, is_core ? material : "", "rotor");
        else if (tag == dxf::TAG_MAGNET)
            add(polys[i], dxf::TAG_MAGNET, material, "magnet");
        else if (tag == dxf::TAG_ROTOR_BAR)
            add(polys[i], dxf::TAG_ROTOR_BAR, material, "bar");
    }
    _recenter();
    scene->load_regions(regions);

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
    warn_units(path, info.insunits);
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
