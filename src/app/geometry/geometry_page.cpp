/*
 * Builds the forms in which a motor's dimensions, materials and skew are entered, and turns them
 * into a flat record and back. Family, arrangement and type texts select the field lists;
 * update_fields rebuilds four collapsible sections from them and refills the rows, and get_values
 * reads the rows again, with the row label as the key in both directions. An imported drawing,
 * held in _geometry_source, _cad_flat and cad_payload, is laid over the form values in the record.
 * Rebuilding discards the widgets, so typed values are gathered before a section is replaced.
 */
#include "app/geometry/geometry_page.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>

#include "app/geometry/collapsible_section.hpp"
#include "app/materials/add_material_dialog.hpp"
#include "app/materials/material_library_dialog.hpp"
#include "app/shell/theme.hpp"
#include "core/builders/end_ring.hpp"
#include "core/builders/field_numbers.hpp"
#include "core/infra/json/objects.hpp"
#include "core/infra/log.hpp"
#include "core/infra/text_form.hpp"
#include "core/inputs/geometry_inputs.hpp"
#include "core/materials/library.hpp"
#include "fem/text/excerpt.hpp"

namespace {

using Names = std::vector<std::string>;

// Object name that ties _dxf_prompt_label to _apply_theme_styles: prompts come and go with their
// sections, so restyling finds them by this name instead of keeping pointers.
constexpr const char* kDxfPromptName = "dxf_prompt_label";

// The saved theme; a failure to learn it counts as light.
bool saved_dark() {
    try {
        return theme::is_dark();
    } catch (...) {
        return false;
    }
}

QString prompt_style(bool dark) {
    return dark ? QStringLiteral("color:#aaa; font-style:italic;") : QStringLiteral("color:#555; font-style:italic;");
}

// Each name in these lists serves as row label, widget object name and record key at once, so
// changing one also changes which stored values find their way back into the form.
const Names kStandardStator = {"NumSlots", "StatorOD", "StatorID", "Hs0", "Hs1", "Hs2",
                               "Bs0",      "Bs1",      "Bs2",      "R1",  "R2"};
// Two slot shapes share this form and are told apart by the suffix _m or _a; only the _a set has
// an R3.
const Names kCeilingFanStator = {"NumSlots", "StatorOD", "StatorID", "Hs0_m", "Hs1_m",
                                 "Hs2_m",    "Bs0_m",    "Bs1_m",    "Bs2_m", "R1_m",
                                 "R2_m",     "Hs0_a",    "Hs1_a",    "Hs2_a", "Bs0_a",
                                 "Bs1_a",    "Bs2_a",    "R1_a",     "R2_a",  "R3_a"};
const Names kSpmRotor = {"NumPoles", "RotorOD", "RotorID", "MagThickness", "MagReduction", "Embrace"};
const Names kFlatIpmRotor = {"NumPoles",         "RotorOD",       "RotorID",   "MagThickness",
                             "MagWidth",         "BridgeThickness", "WebThickness", "WebLength",
                             "MagnetSeperation", "MagnetPost",    "MagnetCenterAngle"};
// Only the rows that do not depend on the layer count; update_vipm_layers appends the rows of each
// layer to a copy of this list.
const Names kVIpmBase = {"NumPoles", "RotorOD", "RotorID", "NumMagnetLayers"};
const Names kSpokeRotor = {"NumPoles", "RotorOD", "RotorID", "mag_ir", "mag_or",
                           "th_mag_ir", "th_mag_or", "mag_ir2", "hol_pos", "hol_r"};
const Names kOuterMagnetRotor = {"NumPoles", "RotorOD", "RotorID", "MagThickness", "Embrace",
                                 "RotSteelDepth"};
const Names kCageRotor = {"NumPoles", "NumSlots_r", "RotorOD", "RotorID", "Hs01_r",
                          "Hs0_r",    "Hs1_r",      "Hs2_r",   "Bs0_r",   "Bs1_r",
                          "Bs2_r",    "R1_r",       "R2_r",    "EndRingHeight", "EndRingThickness"};

// The three fallback lists fill the combos when a library category yields no names, so that a
// material can still be chosen.
const Names kSteelFallback = {"M-15 Steel", "M-19 Steel", "M-22 Steel", "M-27 Steel",
                              "M-36 Steel", "M-43 Steel", "M-45 Steel", "M-47 Steel"};
const Names kMagnetFallback = {"N30",         "N33",         "N35",         "N38",
                               "N40",         "N42",         "N45",         "N48",
                               "N50",         "N52",         "N55",         "Y25",
                               "Y30",         "SmCo18(1:5)", "SmCo20(1:5)", "SmCo22(1:5)",
                               "SmCo24(1:5)", "SmCo24",      "SmCo26",      "SmCo28",
                               "SmCo30",      "SmCo32"};
const Names kWindingFallback = {"Copper", "Aluminum 6061-T6", "Aluminum 1100"};

// The comparison is exact, case included. The answer decides on the cage rotor fields and on
// whether get_values computes an end ring resistance.
bool is_induction(const std::string& family) {
    return family == "Three phase Induction motor" || family == "Single phase Induction motor";
}

bool is_arrangement(const std::string& io) { return io == "Inner Rotor" || io == "Outer Rotor"; }

std::string to_lower(std::string s) {
    // The cast to unsigned char is required: std::tolower has undefined behaviour for a negative
    // char, which bytes of non-ASCII text can be.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A missing key, a value that is not text and data that is not a map all read as empty text, so
// callers need no checks of their own.
std::string text_of(const Json& data, const char* key) {
    if (!data.is_object()) return {};
    auto it = data.find(key);
    return it != data.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Turns a row label into its record key. "Number of Slices:" becomes "Number of Slices", although
// the object name of that field is NumSlices; reading and refilling both go through here and so
// agree.
QString field_name(const QString& label) { return QString(label).remove(':').trimmed(); }

// Text a stored value shows in a field; null, lists and maps have none.
std::optional<std::string> stored_text(const Json& v) {
    // No text means "nothing to show", on which _repopulate_form leaves the widget alone. Stored
    // text passes unchanged; numbers and booleans take the spelling of plain_form.
    if (v.is_null() || v.is_array() || v.is_object()) return std::nullopt;
    if (v.is_string()) return v.get<std::string>();
    return infra::plain_form(v);
}

// Material names of one library category: what the library holds that has a text name.
// A category that is not a list counts as empty.
Names category_names(const Json& lib, const char* category) {
    if (!lib.is_object()) return {};
    return materials::material_names(lib, category);
}

// Call this before exec(): the zero timer fires once the dialog's own event loop runs. With the
// dialog as context the call is dropped if the dialog dies first.
void raise_when_shown(QDialog* dialog) {
    QPointer<QDialog> guard(dialog);
    QTimer::singleShot(0, dialog, [guard] {
        if (!guard) return;
        guard->raise();
        guard->activateWindow();
    });
}

}  // namespace

// Families matched by exact name that have no parametric fields: both field lists come back empty
// for them, and the sections show the import prompt instead.
const std::vector<std::string> GeometryPage::DXF_ONLY_FAMILIES = {"SynRM", "PMaSynRM", "SRM"};

bool GeometryPage::is_dxf_only(const std::string& family) {
    return std::find(DXF_ONLY_FAMILIES.begin(), DXF_ONLY_FAMILIES.end(), family) !=
           DXF_ONLY_FAMILIES.end();
}

// Lays out the fixed frame only. The four sections stay without forms until update_fields is
// called with a motor's identity.
GeometryPage::GeometryPage() {
    images_path = materials::resource_path("Images", "Page2");

    // Made without a parent; left_widget takes it over further down, and with it the widgets added
    // in between.
    left_layout = new QVBoxLayout;

    _geom_source_box = new QGroupBox(QStringLiteral("Geometry source"));
    auto* box_layout = new QVBoxLayout(_geom_source_box);
    _geom_status = new QLabel(QStringLiteral("Using parametric form fields below."));
    _geom_status->setWordWrap(true);
    auto* row = new QHBoxLayout;
    _btn_custom_geom = new QPushButton(QStringLiteral("Build / edit custom DXF geometry…"));
    _btn_revert_geom = new QPushButton(QStringLiteral("Revert to parametric"));
    // There is nothing to revert from yet. A finished import or a restored custom source enables
    // the button, and reset_geometry_source disables it again.
    _btn_revert_geom->setEnabled(false);
    // Some air round the texts: at their bare hint the last letters touch the frame.
    for (QPushButton* b : {_btn_custom_geom, _btn_revert_geom})
        b->setMinimumWidth(b->sizeHint().width() + 2 * b->fontMetrics().averageCharWidth());
    connect(_btn_custom_geom, &QPushButton::clicked, this, [this] { on_custom_geometry(); });
    connect(_btn_revert_geom, &QPushButton::clicked, this, [this] { revert_to_parametric(); });
    row->addWidget(_btn_custom_geom);
    row->addWidget(_btn_revert_geom);
    box_layout->addLayout(row);
    box_layout->addWidget(_geom_status);
    left_layout->addWidget(_geom_source_box);

    material_selection = new geom::CollapsibleSection(QStringLiteral("Material"));
    stator_section = new geom::CollapsibleSection(QStringLiteral("Stator"));
    rotor_section = new geom::CollapsibleSection(QStringLiteral("Rotor"));
    skew_selection = new geom::CollapsibleSection(QStringLiteral("Skew"));
    for (auto* s : {material_selection, stator_section, rotor_section, skew_selection})
        left_layout->addWidget(s);
    // The stretch takes up the spare height, which keeps collapsed sections together at the top.
    left_layout->addStretch();

    left_widget = new QWidget;
    left_widget->setLayout(left_layout);

    picture_area = new QWidget;
    auto* pictures = new QVBoxLayout(picture_area);
    stator_image_label = new QLabel(QStringLiteral("Stator Image"));
    rotor_image_label = new QLabel(QStringLiteral("Rotor Image"));
    for (QLabel* l : {stator_image_label, rotor_image_label}) {
        l->setAlignment(Qt::AlignCenter);
        // The label must not stretch its pixmap to its own size, which would distort the drawing's
        // proportions.
        l->setScaledContents(false);
        l->setMinimumHeight(300);
        pictures->addWidget(l, 1);
    }

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(left_widget);
    splitter->addWidget(picture_area);
    // The splitter shares out its real width in this proportion, so the numbers act as 35 to 65
    // and not as fixed pixels.
    splitter->setSizes({350, 650});

    // The forms and pictures scroll rather than setting a minimum height on the window.
    auto* scroll = new QScrollArea;
    // Lets the splitter grow with the viewport; otherwise it would keep its own size however large
    // the window gets.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(splitter);
    auto* page_layout = new QVBoxLayout(this);
    page_layout->addWidget(scroll);
    // Comes last because it styles the two picture labels created above.
    _apply_theme_styles();
}

// The picture frames and DXF prompts carry their own colours, which a palette switch
// would not reach: they are set again whenever the application palette changes.
void GeometryPage::_apply_theme_styles() {
    const bool dark = saved_dark();
    const QString frame = dark ? QStringLiteral("border: 1px solid #555; background-color: #2b2b2b;")
                               : QStringLiteral("border: 1px solid #ccc; background-color: #f5f5f5;");
    for (QLabel* l : {stator_image_label, rotor_image_label})
        if (l) l->setStyleSheet(frame);
    for (QLabel* l : findChildren<QLabel*>(QString::fromLatin1(kDxfPromptName))) l->setStyleSheet(prompt_style(dark));
}

void GeometryPage::changeEvent(QEvent* event) {
    GeometryPageInterface::changeEvent(event);
    // Setting a style sheet can bring a further palette change to this page. The flag keeps that
    // one from starting the restyling again from within itself.
    if (event->type() == QEvent::PaletteChange && !_restyling) {
        _restyling = true;
        _apply_theme_styles();
        _restyling = false;
    }
}

// ---- field catalogue ---------------------------------------------------------------

std::vector<std::string> GeometryPage::get_stator_vars(const std::string& mot_family,
                                                       const std::string& inner_outer,
                                                       const std::string& motor_type) {
    // The empty list is a signal to the callers: fill_part_section shows a prompt instead of
    // fields, and slot_count_after reports no slot count.
    if (is_dxf_only(mot_family)) return {};
    const bool known = mot_family == "PMSM" || is_induction(mot_family);
    // The arrangement must be one of the two known texts. The one type named here is kept out so
    // that it can reach the next test: with "Outer Rotor" and the single phase family it gets the
    // ceiling fan list, while with "Inner Rotor" it matches neither test and gets no fields.
    if (known && is_arrangement(inner_outer) && motor_type != "Ceiling fan stator Induction motor (PSC)")
        return kStandardStator;
    if (mot_family == "Single phase Induction motor" && inner_outer == "Outer Rotor" &&
        to_lower(motor_type).find("ceiling fan") != std::string::npos)
        return kCeilingFanStator;
    return {};
}

std::vector<std::string> GeometryPage::get_rotor_vars(const std::string& mot_family,
                                                      const std::string& inner_outer,
                                                      const std::string& motor_type) {
    if (is_dxf_only(mot_family)) return {};
    if (mot_family == "PMSM" && inner_outer == "Inner Rotor") {
        if (motor_type == "SPM") return kSpmRotor;
        if (motor_type == "Flat IPM") return kFlatIpmRotor;
        // These are the base rows alone. The layer rows follow when restore_layers has read the
        // stored count and calls for a rebuild.
        if (motor_type == "V IPM") return kVIpmBase;
        if (motor_type == "Spoke Motor") return kSpokeRotor;
    }
    if (mot_family == "PMSM" && inner_outer == "Outer Rotor" && motor_type == "Outer Rotor PMSM")
        return kOuterMagnetRotor;
    // Both induction families and both arrangements share one rotor list, whatever the motor type
    // says.
    if (is_induction(mot_family) && is_arrangement(inner_outer)) return kCageRotor;
    return {};
}

// Returns a form that no widget owns yet; the caller hands it to a section. Each field is a text
// line except the magnet layer count, a combo whose change rebuilds the rotor section.
QFormLayout* GeometryPage::create_form(const std::vector<std::string>& field_names) {
    auto* form = new QFormLayout;
    for (const std::string& name : field_names) {
        const QString qname = QString::fromStdString(name);
        if (name == "NumMagnetLayers") {
            auto* combo = new QComboBox(this);
            combo->setObjectName(QStringLiteral("num_mag_layers_combo"));
            combo->setEditable(false);
            // The items go in before the signal is connected. Adding the first one moves the index
            // from -1 to 0, which would otherwise start a rebuild of the rotor section while this
            // form is still being made.
            combo->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
            connect(combo, &QComboBox::currentIndexChanged, this,
                    [this, combo](int) { _on_layers_combo_changed(combo); });
            form->addRow(qname + ':', combo);
            continue;
        }
        auto* edit = new QLineEdit(this);
        edit->setPlaceholderText(QStringLiteral("Enter value"));
        edit->setObjectName(qname);
        form->addRow(qname + ':', edit);
    }
    return form;
}

// Makes new widgets on each call and points the members at them, so corelength_le and the others
// refer to the form now on show. Code that keeps an older pointer across update_fields would hold
// a widget of the replaced form.
QFormLayout* GeometryPage::create_skew_form() {
    auto* form = new QFormLayout;
    auto line = [this](const char* object_name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(object_name));
        e->setPlaceholderText(QStringLiteral("Enter value"));
        return e;
    };
    corelength_le = line("Corelength");
    // What a blank stands for is the hint: "Enter value" before it would not fit the field.
    corelength_le->setPlaceholderText(QString::fromStdString(inputs::placeholder("", inputs::geometry::corelength)));
    form->addRow(QStringLiteral("Corelength:"), corelength_le);
    skew_checkbox = new QCheckBox(this);
    skew_checkbox->setObjectName(QStringLiteral("SkewCheckbox"));
    form->addRow(QStringLiteral("Skew:"), skew_checkbox);
    skewtype_combo = new QComboBox(this);
    skewtype_combo->setObjectName(QStringLiteral("SkewType"));
    skewtype_combo->addItems({QStringLiteral("step skew"), QStringLiteral("continuous skew")});
    form->addRow(QStringLiteral("Skew Type:"), skewtype_combo);
    stator_rotor_combo = new QComboBox(this);
    stator_rotor_combo->setObjectName(QStringLiteral("Stator_Rotor"));
    stator_rotor_combo->addItems({QStringLiteral("stator skew"), QStringLiteral("rotor skew")});
    form->addRow(QStringLiteral("Stator/Rotor:"), stator_rotor_combo);
    skewangle_le = line("SkewAngle");
    // The label, unit included, is the record key here: the value is stored as "Skew Angle
    // (degrees)", not under the object name SkewAngle. Rewording the label would cut stored values
    // off from the field.
    form->addRow(QStringLiteral("Skew Angle (degrees):"), skewangle_le);
    numslices_le = line("NumSlices");
    form->addRow(QStringLiteral("Number of Slices:"), numslices_le);
    return form;
}

QLabel* GeometryPage::_dxf_prompt_label(const std::string& which) {
    const QString text =
        QStringLiteral("Geometry for this motor family is defined by DXF import.\n"
                       "Use the \u201CBuild / edit custom DXF geometry\u2026\u201D button at the top "
                       "of this panel to import the ") +
        QString::fromStdString(which) + '.';
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(kDxfPromptName));
    label->setWordWrap(true);
    // Styled on creation, because _apply_theme_styles reaches only the prompts that exist when the
    // palette changes.
    label->setStyleSheet(prompt_style(saved_dark()));
    return label;
}

// ---- magnet layers -----------------------------------------------------------------

namespace {
// Every layer repeats these nine rows with its number appended, as in "Web Length (Layer 2)".
// Layers are counted from 1.
const Names kLayerParameters = {"Magnet V angle",   "Mag centre angle", "Bridge Length",
                                "Web Length",       "Web Thickness",    "Magnet Length",
                                "Magnet Thickness", "Magnet Separation", "Magnet Post"};

// Text that is no whole number counts as one layer, the smallest choice the combo offers.
int count_of(const QString& text) {
    const auto n = builders::read_whole_text(text.toStdString());
    return n ? int(*n) : 1;
}
}  // namespace

// Runs on the signal of the very combo that the rebuild replaces, so the count is read from it
// first and the combo is not touched afterwards.
void GeometryPage::_on_layers_combo_changed(QComboBox* combo) {
    _init_layers_for_current_selection(combo ? count_of(combo->currentText()) : 1);
}

// Only the V IPM has layers; for other motors the call does nothing. The test reads the current_
// members, which must therefore be set before any layer count is restored.
void GeometryPage::_init_layers_for_current_selection(int num_layers) {
    if (current_mot_family == "PMSM" && current_motor_type == "V IPM") update_vipm_layers(num_layers);
}

// Replaces the rotor form with the base rows plus those of each layer: two layers give 4 + 2 * 9 =
// 22 rows. The rows start blank, and restore_layers refills them after this returns.
void GeometryPage::update_vipm_layers(int num_layers) {
    Names fields = kVIpmBase;
    for (int n = 1; n <= num_layers; ++n)
        for (const auto& p : kLayerParameters) fields.push_back(p + " (Layer " + std::to_string(n) + ")");
    rotor_section->setContentLayout(create_form(fields));
    if (QWidget* content = rotor_section->content_area->widget()) {
        auto* form = qobject_cast<QFormLayout*>(content->layout());
        // The preview button that fill_part_section added went away with the replaced content, so
        // the new form needs its own. The object name guards against a second one.
        if (form && !content->findChild<QPushButton*>(QStringLiteral("RotorPreviewButton"))) {
            auto* button = new QPushButton(QStringLiteral("Rotor Preview"));
            button->setObjectName(QStringLiteral("RotorPreviewButton"));
            connect(button, &QPushButton::clicked, this, [this] { on_rotor_preview(); });
            form->addRow(button);
        }
        if (auto* combo = content->findChild<QComboBox*>(QStringLiteral("num_mag_layers_combo"))) {
            // The new combo starts on its first item and must show the count being built, so 2
            // layers select index 1. Unblocked, the change would call _on_layers_combo_changed and
            // rebuild this form from within its own construction.
            const bool blocked = combo->blockSignals(true);
            combo->setCurrentIndex(num_layers - 1);
            combo->blockSignals(blocked);
        }
    }
    // Opens the section so that the new rows are visible after a change of the count. During
    // update_fields this is temporary, as the closing loop there restores the earlier state.
    rotor_section->expand();
}

// Second stage of filling a rotor form: picks the stored layer count, builds that many layers,
// then fills in their values. A form without the layer combo is left as it is.
void GeometryPage::restore_layers(const Json& merged) {
    QWidget* content = rotor_section->content_area->widget();
    if (!content) return;
    auto* combo = content->findChild<QComboBox*>(QStringLiteral("num_mag_layers_combo"));
    if (!combo) return;
    // Empty text stands for no stored count. NumMagnetLayers goes before NumLayers whenever the
    // key is present, even if its value is empty.
    Json saved = "";
    if (merged.contains("NumMagnetLayers")) saved = merged["NumMagnetLayers"];
    else if (merged.contains("NumLayers")) saved = merged["NumLayers"];
    const bool empty = saved.is_null() || (saved.is_string() && saved.get<std::string>().empty());
    if (!empty) {
        const std::string text = saved.is_string() ? saved.get<std::string>() : infra::plain_form(saved);
        if (const auto n = builders::read_whole_text(text)) {
            const long long index = *n - 1;
            // A stored "3" gives index 2, the last of the three items. A stored "0" or "4" falls
            // outside the list, and the combo keeps the choice it has.
            if (index >= 0 && index < combo->count()) {
                const bool blocked = combo->blockSignals(true);
                combo->setCurrentIndex(int(index));
                combo->blockSignals(blocked);
            }
        }
    }
    // Runs even when no count was stored, since the layer rows exist only after this call; the
    // combo's first item then gives one layer. The rebuild replaces the content, which is why the
    // next step asks the section for its widget again.
    _init_layers_for_current_selection(count_of(combo->currentText()));
    if (QWidget* now = rotor_section->content_area->widget())
        _repopulate_form(qobject_cast<QFormLayout*>(now->layout()), merged);
}

// ---- material section --------------------------------------------------------------

QFormLayout* GeometryPage::get_material_layout(const std::string& mot_family, const std::string&,
                                               const std::string&) {
    auto* form = new QFormLayout;
    const Json lib = materials::load_material_lib();
    Names steel = category_names(lib, "steel");
    Names magnet = category_names(lib, "magnet");
    Names winding = category_names(lib, "winding");
    if (steel.empty()) steel = kSteelFallback;
    if (magnet.empty()) magnet = kMagnetFallback;
    if (winding.empty()) winding = kWindingFallback;

    // The old entries point to combos of the form about to be replaced. _on_add_material walks
    // this list, so it must hold the current ones only.
    _material_combos.clear();
    auto add_combo = [&](const char* label, const Names& options) {
        auto* combo = new QComboBox(this);
        combo->setEditable(false);
        for (const auto& n : options) combo->addItem(QString::fromStdString(n));
        combo->setObjectName(QString::fromLatin1(label));
        form->addRow(QString::fromLatin1(label) + ':', combo);
        _material_combos.emplace_back(label, combo);
        return combo;
    };

    // The labels chosen here are record keys, and _on_add_material refreshes combos by the same
    // names; a new label has to be added there too. Single phase motors have Winding_Main and
    // Winding_Aux instead of Winding, and rotor bars draw from the winding category.
    if (mot_family == "PMSM" || mot_family == "PMaSynRM") {
        add_combo("StatorSteel", steel);
        add_combo("RotorSteel", steel);
        add_combo("Magnet", magnet);
        add_combo("Winding", winding);
    } else if (mot_family == "Three phase Induction motor") {
        add_combo("StatorSteel", steel);
        add_combo("RotorSteel", steel);
        add_combo("RotorBar", winding);
        add_combo("Winding", winding);
    } else if (mot_family == "Single phase Induction motor") {
        add_combo("StatorSteel", steel);
        add_combo("RotorSteel", steel);
        add_combo("RotorBar", winding);
        add_combo("Winding_Main", winding);
        add_combo("Winding_Aux", winding);
    } else if (mot_family == "SynRM" || mot_family == "SRM") {
        add_combo("StatorSteel", steel);
        add_combo("RotorSteel", steel);
        add_combo("Winding", winding);
    } else {
        form->addRow(new QLabel(QStringLiteral("No material options available for this motor type")));
    }

    auto* bar = new QWidget;
    auto* bar_layout = new QHBoxLayout(bar);
    bar_layout->setContentsMargins(0, 4, 0, 0);
    bar_layout->setSpacing(8);
    // A plain plus: no font the program can count on has the full-width one.
    auto* add = new QPushButton(QStringLiteral("+  Add New Material\u2026"));
    add->setToolTip(QStringLiteral("Define a custom material and save it to material_lib.json"));
    auto* view = new QPushButton(QStringLiteral("\U0001F4CB  View Library"));
    view->setToolTip(QStringLiteral("Browse all materials in material_lib.json"));
    connect(add, &QPushButton::clicked, this, [this] { _on_add_material(); });
    connect(view, &QPushButton::clicked, this, [this] { _on_view_library(); });
    bar_layout->addWidget(add);
    bar_layout->addWidget(view);
    // A row made of one widget has no label item, so get_form_values and _repopulate_form pass
    // over it.
    form->addRow(bar);
    return form;
}

void GeometryPage::_on_add_material() {
    AddMaterialDialog dialog(this);
    raise_when_shown(&dialog);
    if (dialog.exec() != QDialog::Accepted) return;
    if (!dialog.new_material) return;
    // A copy of the dialog's result; category and name are read from it as text, and would be
    // empty if the record lacked them.
    const Json record = *dialog.new_material;
    const std::string category = text_of(record, "type");
    const std::string name = text_of(record, "name");

    // A library that exists but does not load is never written over.
    materials::LibraryLoad load = materials::load_material_lib_checked();
    if (load.failed()) {
        QMessageBox::warning(this, QString::fromUtf8(materials::kLibraryNotLoadedTitle.data(),
                                                     int(materials::kLibraryNotLoadedTitle.size())),
                             QString::fromStdString(materials::library_not_loaded_text(load.reason)));
        return;
    }
    Json lib = load.lib;
    // Names must be unique within their category and are compared exactly, so the same name may
    // still exist in another category.
    for (const auto& existing : materials::material_names(lib, category)) {
        if (existing == name) {
            QMessageBox::warning(this, QStringLiteral("Duplicate"),
                                 QString::fromStdString("A " + category + " material named '" + name +
                                                        "' already exists."));
            return;
        }
    }
    // A category that is absent or not a list starts as an empty list, because push_back needs an
    // array.
    if (!lib.contains(category) || !lib[category].is_array()) lib[category] = Json::array();
    lib[category].push_back(record);
    try {
        // Saving can refuse as well. LibraryNotLoadedError gets the same message as a failed load,
        // other exceptions the save error, and in both cases the combos keep their old lists.
        materials::save_material_lib(lib);
    } catch (const materials::LibraryNotLoadedError& e) {
        QMessageBox::warning(this, QString::fromUtf8(materials::kLibraryNotLoadedTitle.data(),
                                                     int(materials::kLibraryNotLoadedTitle.size())),
                             QString::fromStdString(materials::library_not_loaded_text(e.reason())));
        return;
    } catch (const std::exception& e) {
        QMessageBox::critical(this, QStringLiteral("Save Error"),
                              QStringLiteral("Could not save material_lib.json:\n") +
                                  QString::fromStdString(e.what()));
        return;
    }
    QMessageBox::information(this, QStringLiteral("Material Added"),
                             QString::fromStdString("'" + fem::text::excerpt(name) + "' has been added to the " + category +
                                                    " library."));

    // Taken from the library in memory, which already holds the new record, so no second load is
    // needed. A category outside the three below leaves `keys` empty and no combo changes.
    const Names names = materials::material_names(lib, category);
    Names keys;
    if (category == "steel") keys = {"StatorSteel", "RotorSteel"};
    else if (category == "magnet") keys = {"Magnet"};
    else if (category == "winding") keys = {"Winding", "RotorBar", "Winding_Main", "Winding_Aux"};
    for (const auto& key : keys) {
        for (auto& [k, combo] : _material_combos) {
            if (k != key || !combo) continue;
            // Remembers the choice by name, since positions may shift. If a combo showed "N42"
            // from the fallback list and the library now holds one magnet of another name,
            // findText gives -1 and index 0 is selected. The new material is not selected by
            // itself as long as the earlier choice is still listed.
            const QString current = combo->currentText();
            const bool blocked = combo->blockSignals(true);
            combo->clear();
            for (const auto& n : names) combo->addItem(QString::fromStdString(n));
            const int at = combo->findText(current);
            combo->setCurrentIndex(at >= 0 ? at : 0);
            combo->blockSignals(blocked);
        }
    }
}

void GeometryPage::_on_view_library() {
    MaterialLibraryDialog dialog(this);
    raise_when_shown(&dialog);
    dialog.exec();
}

// ---- reading and refilling ---------------------------------------------------------

Json GeometryPage::get_form_values(QWidget* section_widget) {
    // A missing widget or one without a form layout yields an empty map, which callers can merge
    // without a check.
    Json values = Json::object();
    if (!section_widget) return values;
    auto* form = qobject_cast<QFormLayout*>(section_widget->layout());
    if (!form) return values;
    for (int row = 0; row < form->rowCount(); ++row) {
        QLayoutItem* label_item = form->itemAt(row, QFormLayout::LabelRole);
        QLayoutItem* field_item = form->itemAt(row, QFormLayout::FieldRole);
        if (!label_item || !field_item) continue;
        auto* label = qobject_cast<QLabel*>(label_item->widget());
        if (!label) continue;
        const std::string key = field_name(label->text()).toStdString();
        QWidget* w = field_item->widget();
        // A blank field is stored as empty text rather than left out, so its key is present in the
        // result. Check boxes become "1" or "0", which _repopulate_form reads back.
        if (auto* e = qobject_cast<QLineEdit*>(w)) values[key] = e->text().trimmed().toStdString();
        else if (auto* c = qobject_cast<QComboBox*>(w)) values[key] = c->currentText().toStdString();
        else if (auto* b = qobject_cast<QCheckBox*>(w)) values[key] = b->isChecked() ? "1" : "0";
    }
    return values;
}

namespace {

std::string identity_text(const Json& identity, const char* key) {
    const auto it = identity.find(key);
    return it != identity.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The stator and rotor fields of the forms `identity` gets.
std::set<std::string> part_fields(const Json& identity) {
    const std::string f = identity_text(identity, "Mot_Family"), io = identity_text(identity, "Inner_Outer"),
                      t = identity_text(identity, "Motor_Type");
    std::set<std::string> out;
    for (const auto& vars : {GeometryPage::get_stator_vars(f, io, t), GeometryPage::get_rotor_vars(f, io, t)})
        out.insert(vars.begin(), vars.end());
    return out;
}

// The line edits of the stator and rotor forms on show, by row label.
std::vector<std::pair<std::string, QLineEdit*>> part_edits(std::initializer_list<geom::CollapsibleSection*> sections) {
    std::vector<std::pair<std::string, QLineEdit*>> out;
    for (auto* s : sections) {
        QWidget* content = s->content_area->widget();
        auto* form = content ? qobject_cast<QFormLayout*>(content->layout()) : nullptr;
        for (int row = 0; form && row < form->rowCount(); ++row) {
            QLayoutItem* label_item = form->itemAt(row, QFormLayout::LabelRole);
            QLayoutItem* field_item = form->itemAt(row, QFormLayout::FieldRole);
            auto* label = label_item ? qobject_cast<QLabel*>(label_item->widget()) : nullptr;
            auto* edit = field_item ? qobject_cast<QLineEdit*>(field_item->widget()) : nullptr;
            // Combos and preview buttons drop out here, so the magnet layer count is not among the
            // pairs.
            if (label && edit) out.emplace_back(field_name(label->text()).toStdString(), edit);
        }
    }
    return out;
}

}  // namespace

// Answers before the change is made, and changes nothing. Going from SPM to Spoke Motor, for
// example, reports MagThickness, MagReduction and Embrace if they are filled in, while NumPoles,
// RotorOD and RotorID have rows in both forms and stay.
std::vector<std::string> GeometryPage::values_lost_to(const Json& identity) const {
    // Only the part forms change with the configuration; a typed field goes when its row is
    // not in the new forms.
    const std::set<std::string> kept = part_fields(identity);
    std::vector<std::string> lost;
    for (const auto& [key, edit] : part_edits({stator_section, rotor_section}))
        if (!edit->text().trimmed().isEmpty() && !kept.count(key)) lost.push_back(key);
    return lost;
}

// Distinguishes three outcomes: no value when the new forms have no NumSlots row, empty text when
// they have one but nothing is typed now, and otherwise the typed text. That text is what
// update_fields carries over unless its data brings a NumSlots of its own.
std::optional<std::string> GeometryPage::slot_count_after(const Json& identity) const {
    if (!part_fields(identity).count("NumSlots")) return std::nullopt;
    for (const auto& [key, edit] : part_edits({stator_section}))
        if (key == "NumSlots") return edit->text().trimmed().toStdString();
    return std::string();
}

// Holds the form texts alone: unlike get_values it adds no identity, no imported values and no end
// ring resistance.
Json GeometryPage::get_form_values_all() const {
    Json all = Json::object();
    for (auto* s : {stator_section, rotor_section, material_selection, skew_selection})
        if (QWidget* w = s->content_area->widget()) infra::merge_json(all, get_form_values(w));
    return all;
}

void GeometryPage::_repopulate_form(QFormLayout* form_layout, const Json& values) {
    if (!form_layout) return;
    // A combo's change may replace the very form being walked (the magnet-layer count):
    // stop once its content widget is gone or no longer holds this form.
    // A section lets go of replaced content (it loses its parent) before deleting it later.
    QWidget* const first_owner = form_layout->parentWidget();
    QPointer<QWidget> owner(first_owner);
    QWidget* const host = first_owner ? first_owner->parentWidget() : nullptr;
    QPointer<QFormLayout> form(form_layout);
    // The row count is fixed at the start, and each pass checks again that the form still exists
    // and has that row before touching it.
    const int rows = form_layout->rowCount();
    for (int row = 0; row < rows; ++row) {
        if (!form || row >= form->rowCount()) return;
        if (first_owner && (!owner || owner->parentWidget() != host)) return;
        QLayoutItem* label_item = form->itemAt(row, QFormLayout::LabelRole);
        QLayoutItem* field_item = form->itemAt(row, QFormLayout::FieldRole);
        if (!label_item || !field_item) continue;
        auto* label = qobject_cast<QLabel*>(label_item->widget());
        if (!label) continue;
        const std::string key = field_name(label->text()).toStdString();
        if (!values.is_object()) continue;
        auto it = values.find(key);
        if (it == values.end()) continue;
        const auto text = stored_text(*it);
        // An empty stored value does not clear the widget: on a fresh form a combo keeps its first
        // item and a text field its placeholder.
        if (!text || text->empty()) continue;
        const QString q = QString::fromStdString(*text);
        QWidget* w = field_item->widget();
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            e->setText(q);
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            // A stored name that the combo does not offer, such as a material no longer in the
            // library, leaves the current choice. Signals stay on here, so setting the layer count
            // can rebuild the form, which the checks at the top of the loop catch.
            const int at = c->findText(q);
            if (at >= 0) c->setCurrentIndex(at);
        } else if (auto* b = qobject_cast<QCheckBox*>(w)) {
            const QString word = q.trimmed().toLower();
            // Any other word, "0" included, clears the box.
            b->setChecked(word == "1" || word == "true" || word == "yes" || word == "on");
        }
    }
}

// ---- record and rebuild ------------------------------------------------------------

Json GeometryPage::get_values() {
    Json record = Json::object();
    // The identity is written under two sets of names; update_fields reads back the set with
    // underscores.
    record["Mot_Family"] = current_mot_family;
    record["Inner_Outer"] = current_inner_outer;
    record["Motor_Type"] = current_motor_type;
    record["MotorFamily"] = current_mot_family;
    record["InnerOuter"] = current_inner_outer;
    record["MotorType"] = current_motor_type;
    for (auto* s : {stator_section, rotor_section, material_selection, skew_selection})
        if (QWidget* w = s->content_area->widget()) infra::merge_json(record, get_form_values(w));
    // Merged after the forms so that imported values replace typed ones of the same name.
    // GeometrySource is what _restore_custom_source looks for, and it is set last so that nothing
    // in _cad_flat can override it.
    if (_geometry_source == "custom_dxf" && !_cad_flat.empty()) {
        infra::merge_json(record, _cad_flat);
        record["GeometrySource"] = "custom_dxf";
        // The skew section still counts for an import, so its filled fields go back on top. With a
        // Corelength of 50 in the import, a typed 60 ends up in the record, while a blank field
        // leaves the 50.
        if (QWidget* w = skew_selection->content_area->widget()) {
            const Json skew = get_form_values(w);
            for (auto it = skew.begin(); it != skew.end(); ++it)
                if (!it->is_null() && !(it->is_string() && it->get<std::string>().empty()))
                    record[it.key()] = it.value();
        }
        if (cad_payload) record["_CadPayloadSerialized"] = cad_payload->to_serializable();
    }
    // Has to come after the merges, because the resistance is computed from the finished record,
    // imported values included. When there is no result the key is still written, as null.
    if (is_induction(current_mot_family)) {
        const auto r = builders::calc_end_ring_resistance(record);
        record["EndRing_Resistance"] = r ? Json(*r) : Json(nullptr);
    }
    return record;
}

// Rebuilds all four sections for the identity in `data` and carries over typed values whose labels
// recur in the new forms. The sequence is fixed: read the old forms, set the identity, build and
// refill, then restore the custom source and the open state.
void GeometryPage::update_fields(const Json& data) {
    // Each section opens again as the user left it: a visit does not lose their place.
    const std::vector<geom::CollapsibleSection*> sections{stator_section, rotor_section, material_selection,
                                                          skew_selection};
    std::vector<bool> open;
    for (auto* s : sections) open.push_back(s->toggle_button->isChecked());
    // Must run before the first setContentLayout, which takes the old fields away. Values in
    // `data` are merged on top and win over what was typed.
    Json merged = get_form_values_all();
    if (data.is_object()) infra::merge_json(merged, data);

    // The identity comes from `data` alone, not from the merged values. Data without it yields
    // empty texts, and the sections then show their placeholders.
    const std::string family = text_of(data, "Mot_Family");
    // This family splits the winding in two, so a stored Winding seeds both parts: "Copper" from a
    // three phase motor selects Copper for main and auxiliary. A part that already has its own key
    // is not changed.
    if (family == "Single phase Induction motor") {
        for (const char* key : {"Winding_Main", "Winding_Aux"}) {
            if (merged.contains(key)) continue;
            auto w = merged.find("Winding");
            if (w != merged.end() && !w->is_null() && !(w->is_string() && w->get<std::string>().empty()))
                merged[key] = *w;
        }
    }
    const std::string inner_outer = text_of(data, "Inner_Outer");
    const std::string motor_type = text_of(data, "Motor_Type");
    // Set before the rotor section is filled, because _init_layers_for_current_selection decides
    // from these members whether to build layers.
    current_mot_family = family;
    current_inner_outer = inner_outer;
    current_motor_type = motor_type;
    infra::print_line("update_fields: " + family + " " + inner_outer + " " + motor_type);

    const auto stator_vars = get_stator_vars(family, inner_outer, motor_type);
    const auto rotor_vars = get_rotor_vars(family, inner_outer, motor_type);

    material_selection->setContentLayout(get_material_layout(family, inner_outer, motor_type));
    skew_selection->setContentLayout(create_skew_form());

    // Asks the section for its present form each time, since refilling can replace the form that
    // was put in.
    auto form_of = [](geom::CollapsibleSection* s) -> QFormLayout* {
        QWidget* w = s->content_area->widget();
        return w ? qobject_cast<QFormLayout*>(w->layout()) : nullptr;
    };

    // Stator and rotor sections are laid out alike: the part's fields refilled from the
    // merged values with its preview button below, or a placeholder when the part has none.
    // Returns whether the fields were built.
    auto fill_part_section = [&](geom::CollapsibleSection* section, const std::vector<std::string>& vars,
                                 const QString& preview_title, void (GeometryPage::*on_preview)(),
                                 const std::string& which, const QString& no_fields_text) {
        if (vars.empty()) {
            auto* form = new QFormLayout;
            if (is_dxf_only(family)) form->addRow(_dxf_prompt_label(which));
            else form->addRow(new QLabel(no_fields_text));
            section->setContentLayout(form);
            return false;
        }
        QFormLayout* form = create_form(vars);
        // The form goes into its section before it is refilled. _repopulate_form recognises a
        // replaced form by its owner widget, which exists only once the section has taken the
        // layout.
        section->setContentLayout(form);
        _repopulate_form(form, merged);
        if (QFormLayout* f = form_of(section)) {
            auto* button = new QPushButton(preview_title);
            connect(button, &QPushButton::clicked, this, [this, on_preview] { (this->*on_preview)(); });
            f->addRow(button);
        }
        return true;
    };

    fill_part_section(stator_section, stator_vars, QStringLiteral("Stator Preview"), &GeometryPage::on_stator_preview,
                      "stator", QStringLiteral("No stator parameters for this configuration"));
    // For a V IPM, restore_layers then builds the form anew with its layer rows and a preview
    // button, replacing what was just laid out. For other rotors it finds no layer combo and
    // returns.
    if (fill_part_section(rotor_section, rotor_vars, QStringLiteral("Rotor Preview"), &GeometryPage::on_rotor_preview,
                          "rotor", QStringLiteral("This rotor type is currently not supported")))
        restore_layers(merged);

    if (QFormLayout* f = form_of(material_selection)) _repopulate_form(f, merged);
    if (QFormLayout* f = form_of(skew_selection)) {
        _repopulate_form(f, merged);
        auto it = merged.find("Number of Slices");
        const std::string stored = it == merged.end() ? std::string("None") : infra::quoted_excerpt(*it);
        const std::string shown = numslices_le ? infra::quote_excerpt(numslices_le->text().toStdString())
                                               : std::string("''");
        infra::print_line("[LOAD->FORM] merged 'Number of Slices'=" + stored + " | numslices_le now shows " +
                          shown);
    }

    // Given `data` and not the merged values. Unless it names custom_dxf as its source the call
    // changes nothing, so an import in use stays active when only the identity is passed.
    _restore_custom_source(data);
    _update_geom_status();  // the family may have changed what the line must say

    for (std::size_t i = 0; i < sections.size(); ++i) {
        // Collapsing first gives every section the same starting point, since building magnet
        // layers has opened the rotor section by itself. `open` runs parallel to `sections`, so
        // the index must mean the same section in both.
        sections[i]->collapse();
        if (open[i]) sections[i]->expand();
    }
    update_images();
}
