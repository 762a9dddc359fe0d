/*
 * Sets up the wizard's window and moves it between its six steps, all of which work on one list of
 * regions and one canvas scene. Sidebar clicks and the Back and Next buttons end in _goto, which
 * checks the step, shows its page and then does that page's entry work, such as suggesting coil
 * regions or rebuilding the payload. An earlier import is loaded back into the same state before
 * the first step is shown, so the pages treat it like a fresh one.
 */
#include "app/cad/cad_import_wizard.hpp"

#include <QSpinBox>

#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/cad/geometry_scene.hpp"
#include "app/cad/geometry_view.hpp"
#include "app/shell/uncaught.hpp"
#include "core/infra/text_form.hpp"

namespace cad {

namespace {

std::vector<std::string> or_default(const std::vector<std::string>& given, std::vector<std::string> fallback) {
    return given.empty() ? std::move(fallback) : given;
}

QString step_row(std::size_t i, bool current) {
    return QString::fromUtf8(current ? "●" : "○") + "  " + QString::fromUtf8(_STEPS[i]);
}

}  // namespace

// Qt makes push buttons in a dialog auto-default, which would let Enter press them, so both flags
// are cleared.
QPushButton* wizard_button(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

// The order matters: the material lists are filled before _build_ui because the classify page
// loads them into its combo box, and _reopen follows it because it needs the scene and the pole
// pair field. An empty list in the arguments means the built-in names, and null dialogs are
// replaced by the standard ones.
CadImportWizard::CadImportWizard(const CadWizardArgs& args, WizardBackend backend,
                                 std::shared_ptr<WizardDialogs> dialogs)
    : CadImportWizardBase(args.parent), backend_(std::move(backend)), dialogs_(std::move(dialogs)) {
    setWindowTitle("Custom CAD Import & Alignment Wizard");
    resize(1040, 680);
    setModal(true);
    motor_family = args.motor_family;
    motor_type = args.motor_type;
    project_poles = args.project_poles;
    project_corelength = args.project_corelength;
    build_model_ = args.build_model;
    steel_options = or_default(args.steel_options, {"M270-50A", "M-19 Steel", "M-36 Steel"});
    magnet_options = or_default(args.magnet_options, {"N35", "N38", "N40", "N42", "N48"});
    winding_options = or_default(args.winding_options, {"Copper", "Aluminum 6061-T6"});
    if (!dialogs_) dialogs_ = std::make_shared<WizardDialogs>();
    _build_ui();
    if (args.existing) _reopen(*args.existing, args.existing_values);
    _goto(0);
}

namespace {

// Entries that are not a pair of numbers are skipped one by one, so [[0,0],[1],[3,4]] gives two
// points. Anything but an array gives an empty ring.
dxf::PointList ring_points(const Json& ring) {
    dxf::PointList out;
    if (!ring.is_array()) return out;
    for (const Json& p : ring)
        if (p.is_array() && p.size() == 2 && p[0].is_number() && p[1].is_number())
            out.push_back({p[0].get<double>(), p[1].get<double>()});
    return out;
}

std::string text_or(const Json& rec, const char* key, const char* fallback) {
    const auto it = rec.find(key);
    return it != rec.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
}

}  // namespace

// Replaces the present regions with those recorded in the payload, then restores the slot
// templates and pole pairs. Records that are not objects are passed over, and missing texts get
// defaults, such as the unassigned tag.
void CadImportWizard::_reopen(const dxf::CadPayload& existing, const Json& values) {
    regions.clear();
    for (const Json& rec : existing.region_outlines) {
        if (!rec.is_object()) continue;
        const dxf::PointList outline = ring_points(rec.value("exterior", Json::array()));
        // A triangle whose start point is repeated at the end has four points, so shorter rings
        // are dropped.
        if (outline.size() < 4) continue;
        std::vector<dxf::PointList> holes;
        for (const Json& h : rec.value("holes", Json::array())) holes.push_back(ring_points(h));
        std::optional<double> angle;
        // A missing or non-numeric angle leaves the direction unset, which differs from a
        // direction of 0°.
        if (const auto a = rec.find("magnetization_angle"); a != rec.end() && a->is_number()) angle = a->get<double>();
        regions.push_back(std::make_shared<dxf::Region>(dxf::Geometry::polygon(outline, holes),
                                                        text_or(rec, "tag", dxf::TAG_UNASSIGNED),
                                                        text_or(rec, "material", ""), angle,
                                                        text_or(rec, "component", "stator")));
    }
    scene->load_regions(regions);
    // The step shows the project's drawing as the files it was imported from.
    _update_import_status();
    payload = existing;
    if (values.is_object())
        for (auto it = values.begin(); it != values.end(); ++it)
            if (it.key().rfind("Coil", 0) == 0 || it.key().rfind("SlotArea", 0) == 0)
                _coil_template_data[it.key()] = it.value();
    // The pole pairs the import was finished with, not the count the magnets suggest.
    if (const auto pp = existing.rotor.find("pole_pairs"); pp != existing.rotor.end() && pp->is_number_integer()) {
        _pole_pairs = pp->get<int>();
        // Marking this magnet count as seen keeps the next table refresh from replacing the
        // restored pole pairs.
        _mag_count_seen = magnets().size();
        pp_spin->setValue(*_pole_pairs);
    }
    _update_coil_status();
}

// Members are destroyed in reverse order of declaration, so the scene goes before the regions it
// shows. Its signals to the wizard are cut first.
CadImportWizard::~CadImportWizard() {
    // The views go with the dialog's children; the scene must not outlive its regions.
    if (scene) scene->disconnect(this);
}

namespace {

// A step change or the Finish may fail (a payload that cannot be built): the failure is
// reported here as the application reports what nothing caught, rather than unwinding
// through Qt's delivery of the click, which leaks what it holds when it does.
template <class Work>
void reporting_failure(Work&& work) {
    try {
        work();
    } catch (...) {
        log_current_exception();
    }
}

}  // namespace

// The scene and the first view come before the pages, which place that view or create further
// views on the same scene.
void CadImportWizard::_build_ui() {
    auto* top = new QHBoxLayout(this);
    sidebar = new QListWidget;
    sidebar->setFixedWidth(180);
    sidebar->setFocusPolicy(Qt::NoFocus);
    for (std::size_t i = 0; i < _STEPS.size(); ++i) sidebar->addItem(step_row(i, false));
    connect(sidebar, &QListWidget::currentRowChanged, this,
            [this](int row) { reporting_failure([&] { _goto(row); }); });
    top->addWidget(sidebar);

    auto* right = new QVBoxLayout;
    top->addLayout(right, 1);

    scene = std::make_unique<GeometryScene>();
    connect(scene.get(), &GeometryScene::region_clicked, this, &CadImportWizard::_on_region_clicked);
    view = new GeometryView(scene.get());

    stack = new QStackedWidget;
    // The order of the pages must match _STEPS and the cases in _goto, since all three use the
    // same index from 0 to 5.
    stack->addWidget(_page_import());
    stack->addWidget(_page_align());
    stack->addWidget(_page_classify());
    stack->addWidget(_page_coil_regions());
    stack->addWidget(_page_magnets());
    stack->addWidget(_page_verify());
    right->addWidget(stack, 1);

    auto* nav = new QHBoxLayout;
    btn_cancel = wizard_button("Cancel");
    btn_back = wizard_button(QString::fromUtf8("◀ Back"));
    btn_next = wizard_button(QString::fromUtf8("Next ▶"));
    btn_finish = wizard_button("Finish");
    nav->addWidget(btn_cancel);
    nav->addStretch(1);
    nav->addWidget(btn_back);
    nav->addWidget(btn_next);
    nav->addWidget(btn_finish);
    right->addLayout(nav);
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_back, &QPushButton::clicked, this,
            [this] { reporting_failure([&] { _goto(stack->currentIndex() - 1); }); });
    connect(btn_next, &QPushButton::clicked, this,
            [this] { reporting_failure([&] { _goto(stack->currentIndex() + 1); }); });
    connect(btn_finish, &QPushButton::clicked, this, [this] { reporting_failure([&] { _finish(); }); });
}

int CadImportWizard::current_step() const { return stack->currentIndex(); }

// The index is clamped first, so Back on the first step stays at 0 and a request for 9 becomes 5.
// The page and sidebar change before the entry work runs, so if that work throws, the new page
// stays shown.
void CadImportWizard::_goto(int index) {
    const int last = stack->count() - 1;
    index = std::max(0, std::min(index, last));
    if (index >= 1 && regions.empty()) {
        dialogs_->warning(this, "Nothing imported", "Import at least one component first.");
        index = 0;
    }
    stack->setCurrentIndex(index);
    {
        // Without the blocker, setting the row would emit currentRowChanged and enter _goto a
        // second time.
        const QSignalBlocker block(sidebar);
        sidebar->setCurrentRow(index);
        for (int i = 0; i < sidebar->count(); ++i) sidebar->item(i)->setText(step_row(std::size_t(i), i == index));
    }
    // Drawing belongs to the coil step, so leaving it drops an outline still in progress and
    // resets the draw buttons.
    if (index != 3 && scene->_draw_mode) {
        scene->cancel_draw();
        _reset_draw_buttons();
    }
    // The buttons follow the page shown, also when its entry work fails (the error goes on
    // to the application's handler of errors escaping a slot).
    struct Buttons {
        CadImportWizard* w;
        int index, last;
        // Runs on a normal return and when an exception passes through. Step 0 enables only Next,
        // and step 5 enables Back and Finish.
        ~Buttons() {
            w->btn_back->setEnabled(index > 0);
            w->btn_next->setEnabled(index < last);
            w->btn_finish->setEnabled(index == last);
        }
    } buttons{this, index, last};
    switch (index) {
        case 1:
            view->setScene(scene.get());
            view->fit();
            _update_topology();
            break;
        case 2:
            class_view->setScene(scene.get());
            class_view->fit();
            scene->show_arrows(false);
            scene->refresh_colors();
            break;
        case 3:
            coil_view->setScene(scene.get());
            coil_view->fit();
            scene->show_arrows(false);
            // The suggestion may change tags, so the colours and the status line are refreshed
            // after it.
            _auto_suggest_coil_regions();
            scene->refresh_colors();
            _update_coil_status();
            coil_spim_group->setVisible(motor_family.find("Single phase") != std::string::npos);
            // This step can be entered many times. Removing the earlier connection first keeps one
            // finished outline from being handled twice.
            disconnect(scene.get(), &GeometryScene::coil_draw_finished, this, &CadImportWizard::_on_coil_draw_finished);
            connect(scene.get(), &GeometryScene::coil_draw_finished, this, &CadImportWizard::_on_coil_draw_finished);
            break;
        case 4:
            mag_view->setScene(scene.get());
            mag_view->fit();
            // The table first: it gives a magnet without a direction its default, which the
            // arrows then show.
            _refresh_mag_table();
            scene->show_arrows(true);
            break;
        case 5:
            scene->show_arrows(false);
            // The payload is rebuilt before the form, so the form is not built on one from an
            // earlier visit.
            _rebuild_payload();
            _build_verify_form();
            break;
        default:
            break;
    }
}

// QDialog would close the wizard on Escape and lose the work, so the key clears the selection
// instead.
void CadImportWizard::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        scene->clear_selection();
        event->accept();
        return;
    }
    CadImportWizardBase::keyPressEvent(event);
}

GeometryView* CadImportWizard::step_view(int step) const {
    switch (step) {
        case 2: return class_view;
        case 3: return coil_view;
        case 4: return mag_view;
        default: return view;
    }
}


}  // namespace cad
