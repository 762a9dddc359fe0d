/*
 * Builds the set-up widgets of the permanent-magnet and reluctance motors and places them in the
 * page's form. The page's method fills a fresh PmsmForm from top to bottom: operating point on the
 * left, losses on the right, then one check box per study with its option block under it. The
 * small helpers make the widgets and find rows inside an option block by key. Rows that do not
 * suit the motor family are made all the same and then hidden, so the struct's pointers to them
 * stay set. The drive-method handler is run by hand as the last step, when the widgets exist.
 */
#include "app/simulation/pmsm_form.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/simulation/form_rows.hpp"
#include "app/simulation/simulation_page.hpp"
#include "app/simulation/study_options.hpp"
#include "core/inputs/run_inputs.hpp"
#include "core/pmsm/families.hpp"

namespace {

using simulation::lines;

// Shared by the no-load and the on-load NVH boxes. An FFT over N samples reaches at most harmonic
// N/2 of the sampled span, so 64 time steps reach the 32nd.
const QString kNvhTip = lines({"Samples air-gap Br/Bt at every time step and computes the radial",
                               "Maxwell-stress force spectrum (2D FFT) after the simulation.",
                               "Tip: use at least 64 time steps for useful frequency resolution."});
const QString kNoLoadInductanceTip =
    lines({"At no load the current is 0, so apparent / trajectory-derivative",
           "inductance are undefined. This injects a small +/- perturbation",
           "current on the d- and q-axis at each rotor position and takes the",
           "slope dpsi/di -> small-signal incremental Ld, Lq about the PM",
           "operating point. Adds ~4 extra FEMM solves per rotor step."});
// The slope is a difference divided by this current: too large a value leaves the straight part of
// the flux curve, and zero would leave nothing to divide by.
const QString kPerturbationTip = lines({"Perturbation current amplitude (A) for the d/q derivative.",
                                        "Use a small value relative to rated current (e.g. 1-5 A)."});
const QString kOnLoadInductanceTip =
    lines({"Compute d- and q-axis inductance from the torque-ripple trajectory",
           "and plot it vs rotor position (see the 'Inductance On Load' graph)."});
const QString kInductanceTypeTip =
    lines({"Apparent (secant): L = (psi - psi_magnet) / i  \u2014 the standard", "operating-point inductance.",
           "Incremental (differential): L = dpsi/di computed by perturbation \u2014",
           "at each rotor step the operating-point current is perturbed by",
           "+/-10% of its magnitude and the slope is taken."});
const QString kRotorSweepTip = lines({"Rotor positions solved per (Id, Iq) grid point over one electrical",
                                      "period. More steps = more accurate core loss & flux average, but",
                                      "more FEMM solves. Allowed range 2-10."});
// The map has its own tip although its combo offers the same two words as the torque-ripple one:
// here the slope comes from neighbouring grid points and costs no extra solves, while there each
// rotor step is perturbed.
const QString kMapTypeTip = lines({"d/q inductance map type.", "Apparent (secant): Ld=(psi_d-psi_pm)/Id, Lq=psi_q/Iq.",
                                   "Incremental (differential): dpsi/di by finite difference across the",
                                   "Id-Iq grid (no extra solves)."});

// The edit is made without a parent; the form layout it is added to hands it to the widget that
// carries the layout. A null placeholder leaves the edit without one.
QLineEdit* line_edit(const char* text, const char* placeholder = nullptr) {
    auto* e = new QLineEdit(QString::fromUtf8(text));
    if (placeholder) e->setPlaceholderText(QString::fromUtf8(placeholder));
    return e;
}

// The first item becomes the current one, as Qt selects index 0 when an empty combo gets its first
// entry. The order of the list therefore sets the starting choice, such as "MTPA" or "Apparent".
QComboBox* combo(std::initializer_list<const char*> items) {
    auto* c = new QComboBox;
    for (const char* item : items) c->addItem(QString::fromUtf8(item));
    return c;
}

QCheckBox* check_box(const char* text, const QString& tip = {}) {
    auto* b = new QCheckBox(QString::fromUtf8(text));
    if (!tip.isEmpty()) b->setToolTip(tip);
    return b;
}

// Null when the container has another kind of layout or none. The addRow calls below use the
// result directly, so the option blocks must carry a QFormLayout.
QFormLayout* form_of(QWidget* container) { return qobject_cast<QFormLayout*>(container->layout()); }

// The placeholder of the sub-container's row `key` names what a blank stands for, after
// `text` when one is given; `tip` becomes the row's tooltip.
void hint_row(QWidget* container, const char* key, const inputs::Field& field, const QString& text = {},
              const QString& tip = {}) {
    // A null form ends the loop at once, and a key that matches no row changes nothing and gives
    // no message. The callers pass the row's label without its colon: "Num Steps_BEMF:" is looked
    // up as "Num Steps_BEMF". A renamed label needs its key changed with it.
    QFormLayout* form = form_of(container);
    for (int row = 0; form && row < form->rowCount(); ++row)
        if (const auto f = simulation::row_field(form, row); f && f->key == key) {
            // The text goes in before name_blank_default runs, because that call puts the meaning
            // of a blank after the placeholder it finds.
            if (!text.isEmpty()) f->edit->setPlaceholderText(text);
            if (!tip.isEmpty()) f->edit->setToolTip(tip);
            simulation::name_blank_default(f->edit, field);
        }
}

}  // namespace

// Called to put this family's form on the page. The studies' option blocks go into form_layout
// directly after their check boxes, so the order of the addRow calls is the order on screen.
void SimulationPage::_setup_pmsm_ui() {
    // emplace starts from a struct of null pointers, dropping an earlier one. From here on `pmsm`
    // holds a value, which on_simulate_clicked tests to choose the kind of form.
    PmsmForm& f = pmsm.emplace();

    auto* top_row = new QHBoxLayout;
    top_row->setSpacing(20);

    auto* left_widget = new QWidget;
    auto* left_layout = new QVBoxLayout(left_widget);
    left_layout->setContentsMargins(0, 0, 0, 0);
    left_layout->setSpacing(6);
    left_layout->addWidget(simulation::heading_label(QStringLiteral("Pre-Simulation Setup"), 12));

    auto* pre_form = new QFormLayout;
    pre_form->setLabelAlignment(Qt::AlignRight);
    // The edit starts at 3000, so its placeholder, which names the value a blank stands for, shows
    // only after the user clears the text.
    f.speed_le = line_edit("3000");
    simulation::name_blank_default(f.speed_le, inputs::pm::speed);
    pre_form->addRow(QStringLiteral("Motor Speed (RPM):"), f.speed_le);
    f.drive_method_combo = combo({"MTPA", "0deg advanced angle", "custom"});
    // Connected after combo() has added the items, so the change of text caused by the first item
    // does not reach the handler. At this point excitation_container is still null.
    connect(f.drive_method_combo, &QComboBox::currentTextChanged, this,
            [this](const QString& method) { _on_drive_method_changed(method); });
    pre_form->addRow(QStringLiteral("Drive Method:"), f.drive_method_combo);
    f.pmsm_connection_combo = combo({"Y", "Delta"});
    pre_form->addRow(QStringLiteral("Connection:"), f.pmsm_connection_combo);
    f.rotor_pos_le = line_edit("0");
    simulation::name_blank_default(f.rotor_pos_le, inputs::pm::rotor_position);
    // textEdited is sent for typing only, not for setText. A position written by the program
    // therefore leaves the automatic flag alone, and the first keystroke of the user clears it.
    connect(f.rotor_pos_le, &QLineEdit::textEdited, this, [this] { _rotor_position_auto = false; });
    pre_form->addRow(QStringLiteral("Rotor Position (deg):"), f.rotor_pos_le);
    f.iq_align_btn = new QPushButton(QStringLiteral("Set rotor to Iq"));
    connect(f.iq_align_btn, &QPushButton::clicked, this, [this] { _align_rotor_to_iq(); });
    pre_form->addRow(QString(), f.iq_align_btn);
    f.rotor_pos_note = new QLabel(QStringLiteral(
        "A rotor without a known magnet axis: the run turns it until its own d-axis lies on phase A's axis, "
        "and the field then shows the angle the run used."));
    f.rotor_pos_note->setWordWrap(true);
    pre_form->addRow(QString(), f.rotor_pos_note);
    // The note is built for each family and its row hidden where it does not apply, which also
    // removes the gap the empty row would leave.
    pre_form->setRowVisible(f.rotor_pos_note, ::pmsm::reluctance_rotor_family(all_data));
    // The excitation rows get a container and layout of their own, so they can be rebuilt for
    // another drive method without disturbing the rows around them.
    f.excitation_container = new QWidget;
    f.excitation_layout = new QFormLayout(f.excitation_container);
    f.excitation_layout->setContentsMargins(0, 0, 0, 0);
    f.excitation_layout->setLabelAlignment(Qt::AlignRight);
    pre_form->addRow(f.excitation_container);
    left_layout->addLayout(pre_form);

    auto* right_widget = new QFrame;
    right_widget->setFrameShape(QFrame::StyledPanel);
    right_widget->setFrameShadow(QFrame::Sunken);
    // The fixed vertical policy, with the top alignment given when the panel joins the row, keeps
    // the panel at its natural height beside a taller left column.
    right_widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* right_layout = new QVBoxLayout(right_widget);
    right_layout->setContentsMargins(12, 10, 12, 10);
    right_layout->setSpacing(8);
    right_layout->addWidget(simulation::heading_label(QStringLiteral("Losses"), 12));
    auto* loss_form = new QFormLayout;
    loss_form->setLabelAlignment(Qt::AlignRight);
    loss_form->setContentsMargins(0, 0, 0, 0);
    // The three loss fields start blank, so their placeholders are visible from the start with an
    // example and the value a blank stands for.
    f.motor_temp_le = line_edit("", "e.g. 75");
    simulation::name_blank_default(f.motor_temp_le, inputs::pm::temperature);
    loss_form->addRow(QString::fromUtf8("Motor Temperature (\u00b0C):"), f.motor_temp_le);
    f.magnet_axial_le = line_edit("", "e.g. 1");
    simulation::name_blank_default(f.magnet_axial_le, inputs::pm::axial_segments);
    loss_form->addRow(QStringLiteral("Magnet Axial Segments:"), f.magnet_axial_le);
    f.magnet_radial_le = line_edit("", "e.g. 1");
    simulation::name_blank_default(f.magnet_radial_le, inputs::pm::radial_segments);
    loss_form->addRow(QStringLiteral("Magnet Radial Segments:"), f.magnet_radial_le);
    right_layout->addLayout(loss_form);
    auto* separator = new QFrame;
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    right_layout->addWidget(separator);
    right_layout->addWidget(simulation::heading_label(QStringLiteral("Calculate:"), 9));
    f.core_loss_cb = check_box("Core Loss  (Steel Eddy Current + Hysteresis)");
    right_layout->addWidget(f.core_loss_cb);
    f.magnet_loss_cb = check_box("Magnet Eddy Current Loss");
    right_layout->addWidget(f.magnet_loss_cb);

    // Stretch 3 against 0 gives the spare width to the left column; the losses panel stays near
    // its preferred width.
    top_row->addWidget(left_widget, 3);
    top_row->addWidget(right_widget, 0, Qt::AlignTop);
    // The wrapper widget is there to carry a size policy, which a bare layout cannot be given.
    auto* top_row_container = new QWidget;
    top_row_container->setLayout(top_row);
    top_row_container->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    form_layout->addRow(top_row_container);

    // An empty label serves as a spacer row before the next heading.
    form_layout->addRow(new QLabel(QString()));
    form_layout->addRow(simulation::heading_label(QStringLiteral("Simulation Options"), 12));

    f.back_emf_cb = check_box("Back EMF and Cogging Torque");
    // toggled fires on ticking and on unticking alike, and the handler is told only the name of
    // the study. That name must match one the handler knows.
    connect(f.back_emf_cb, &QCheckBox::toggled, this, [this] { _toggle_sub_options("back_emf"); });
    form_layout->addRow(f.back_emf_cb);
    // The container makes the rows named here; the NVH and inductance widgets are added to the
    // same form layout afterwards and so appear below them.
    f.back_emf_sub = simulation::_create_sub_container({QStringLiteral("Num Steps_BEMF:"),
                                                        QStringLiteral("Save FEMM Steps_BEMF")});
    f.back_emf_save_femm_cb = simulation::_find_save_femm_checkbox(f.back_emf_sub);
    hint_row(f.back_emf_sub, "Num Steps_BEMF", inputs::pm::bemf_steps);
    f.back_emf_nvh_cb = check_box("NVH Analysis (vibro-acoustic)", kNvhTip);
    form_of(f.back_emf_sub)->addRow(f.back_emf_nvh_cb);
    f.bemf_inductance_cb = check_box("Calculate Incremental Inductance (perturbation)", kNoLoadInductanceTip);
    form_of(f.back_emf_sub)->addRow(f.bemf_inductance_cb);
    // Starts at 1.0 A instead of blank, so ticking the inductance box works with a definite
    // current unless the user changes it.
    f.bemf_perturbation_le = line_edit("1.0", "e.g. 1.0");
    simulation::name_blank_default(f.bemf_perturbation_le, inputs::pm::perturbation);
    f.bemf_perturbation_le->setToolTip(kPerturbationTip);
    form_of(f.back_emf_sub)->addRow(QStringLiteral("Perturbation Current (A):"), f.bemf_perturbation_le);
    form_layout->addRow(f.back_emf_sub);

    f.ripple_cb = check_box("Torque Ripple Simulation");
    connect(f.ripple_cb, &QCheckBox::toggled, this, [this] { _toggle_sub_options("ripple"); });
    form_layout->addRow(f.ripple_cb);
    f.ripple_sub = simulation::_create_sub_container({QStringLiteral("Num Steps_TorqueSim:"),
                                                      QStringLiteral("Save FEMM Steps_TorqueSim")});
    f.ripple_save_femm_cb = simulation::_find_save_femm_checkbox(f.ripple_sub);
    hint_row(f.ripple_sub, "Num Steps_TorqueSim", inputs::pm::ripple_steps);
    f.ripple_nvh_cb = check_box("NVH Analysis (vibro-acoustic)", kNvhTip);
    form_of(f.ripple_sub)->addRow(f.ripple_nvh_cb);
    // The type combo two rows down belongs to this box. It starts on "Apparent", its first entry.
    f.inductance_cb = check_box("Calculate d/q Inductance", kOnLoadInductanceTip);
    form_of(f.ripple_sub)->addRow(f.inductance_cb);
    f.inductance_type_combo = combo({"Apparent", "Incremental"});
    f.inductance_type_combo->setToolTip(kInductanceTypeTip);
    form_of(f.ripple_sub)->addRow(QStringLiteral("Inductance Type:"), f.inductance_type_combo);
    form_layout->addRow(f.ripple_sub);

    // This study has no option block, so unlike its neighbours it needs no toggled connection.
    f.ts_curve_cb = check_box("Torque Speed Curve");
    form_layout->addRow(f.ts_curve_cb);

    f.eff_map_cb = check_box("Efficiency Map and Loss Calculation");
    connect(f.eff_map_cb, &QCheckBox::toggled, this, [this] { _toggle_sub_options("efficiency"); });
    // A new check box is already unticked, so this sends no toggled signal. Ticking it here would
    // run the handler while eff_sub is still null.
    f.eff_map_cb->setChecked(false);
    form_layout->addRow(f.eff_map_cb);
    f.eff_sub = simulation::_create_sub_container(
        {QStringLiteral("Max Current (A):"), QStringLiteral("Step Current (A):"), QStringLiteral("Speed Step:")});
    hint_row(f.eff_sub, "Max Current (A)", inputs::pm::max_current);
    hint_row(f.eff_sub, "Step Current (A)", inputs::pm::step_current);
    // A count, which a user reading the label as an rpm step would otherwise type.
    hint_row(f.eff_sub, "Speed Step", inputs::pm::speed_steps,
             QString::fromStdString("points per axis, 2 to " + std::to_string(inputs::kMostMapSpeedSteps)),
             QString::fromStdString("The number of points on the map's speed axis and on its torque axis: a count, "
                                    "not a step in rpm. The top speed follows from the DC bus and the magnet flux. "
                                    "At most " + std::to_string(inputs::kMostMapSpeedSteps) + "."));
    f.eff_rotor_steps_le = line_edit("5", "2 to 10");
    simulation::name_blank_default(f.eff_rotor_steps_le, inputs::pm::rotor_sweep);
    f.eff_rotor_steps_le->setToolTip(kRotorSweepTip);
    form_of(f.eff_sub)->addRow(QStringLiteral("Rotor Sweep Steps (2-10):"), f.eff_rotor_steps_le);
    f.eff_inductance_combo = combo({"Apparent", "Incremental"});
    f.eff_inductance_combo->setToolTip(kMapTypeTip);
    form_of(f.eff_sub)->addRow(QStringLiteral("Inductance Type:"), f.eff_inductance_combo);
    form_layout->addRow(f.eff_sub);

    // A motor without magnets (synchronous or switched reluctance) has none to segment or
    // lose power in; a switched-reluctance motor has no rotor d-axis for a q-axis current to
    // meet either.
    if (pmsm::magnet_free_family(all_data)) {
        // The rows are hidden through the form layout, which takes the labels along. The magnet
        // loss box sits in a plain box layout without a label, so hiding the widget itself is
        // enough.
        loss_form->setRowVisible(f.magnet_axial_le, false);
        loss_form->setRowVisible(f.magnet_radial_le, false);
        f.magnet_loss_cb->setVisible(false);
    }
    // The name before :: is looked up among namespaces and types only, so this reaches the pmsm
    // namespace although the page has a member of the same name.
    if (pmsm::switched_reluctance_family(all_data)) pre_form->setRowVisible(f.iq_align_btn, false);

    // The signal was connected too late to report the starting choice, so the handler is called
    // once by hand. It stands last so that the widgets of the whole form exist when it runs.
    _on_drive_method_changed(f.drive_method_combo->currentText());
}
