// The geometry page's second geometry source: a custom cross-section imported from DXF
// drawings through the CAD import wizard, kept as a payload and written into the solver
// in place of the stator and rotor builders.
#include <QFormLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <boost/stacktrace.hpp>
#include <cmath>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/cad/wizard_registry.hpp"
#include "app/geometry/collapsible_section.hpp"
#include "app/geometry/geometry_page.hpp"
#include "app/shell/uncaught.hpp"
#include "core/builders/field_numbers.hpp"
#include "core/dxf/payload_writer.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/log.hpp"
#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"
#include "core/materials/library.hpp"

namespace {

const QString kParametricStatus = QStringLiteral("Using parametric form fields below.");
// These families have no parametric forms: until a drawing is imported there is nothing to use.
const QString kDrawingNeededStatus =
    QStringLiteral("Geometry for this motor family comes from a DXF drawing: import it with the button above.");

void print_trace(const std::pair<std::string, std::string>& error) {
    std::string trace = format_trace(error.first, error.second, boost::stacktrace::stacktrace());
    if (!trace.empty() && trace.back() == '\n') trace.pop_back();
    infra::print_error_line(trace);
}

QString q(const std::string& s) { return QString::fromStdString(s); }

// The names of one library category for the wizard, in file order, duplicates kept. Unlike
// the material combos this refuses a record without a text name: the wizard would offer
// materials the solver cannot be given.
std::vector<std::string> wizard_names(const Json& lib, const char* category) {
    std::vector<std::string> names;
    if (!lib.is_object()) return names;
    auto list = lib.find(category);
    if (list == lib.end() || !list->is_array()) return names;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const Json& rec = (*list)[i];
        auto n = rec.is_object() ? rec.find("name") : rec.end();
        if (!rec.is_object() || n == rec.end() || !n->is_string())
            throw std::out_of_range(std::string(category) + " record " + std::to_string(i + 1) +
                                    " has no text 'name'");
        names.push_back(n->get<std::string>());
    }
    return names;
}

// A pole count held as a whole number or its text; none for anything else or below 1.
std::optional<int> pole_count(const Json& v) {
    std::optional<long long> n;
    if (v.is_number_integer()) n = v.get<long long>();
    if (v.is_string()) n = builders::read_whole_text(v.get<std::string>());
    if (!n || *n < 1 || *n > 1000) return std::nullopt;
    return static_cast<int>(*n);
}

// A stack length in mm held as a number or its text; none for anything else or not above 0.
std::optional<double> length_of(const Json& v) {
    std::optional<double> x;
    if (v.is_number()) x = v.get<double>();
    if (v.is_string()) x = num::parse_real(v.get<std::string>());
    if (!x || !std::isfinite(*x) || !(*x > 0.0)) return std::nullopt;
    return x;
}

// Values that count as nothing stored: null, false, zero, and empty texts, lists and maps.
bool is_empty_value(const Json& v) {
    if (v.is_null()) return true;
    if (v.is_boolean()) return !v.get<bool>();
    if (v.is_number()) return v.get<double>() == 0.0;
    if (v.is_string()) return v.get<std::string>().empty();
    return v.empty();
}

std::string shown_value(const Json& flat, const char* key, const char* fallback) {
    auto it = flat.find(key);
    return it == flat.end() ? std::string(fallback) : infra::plain_form(*it);
}

}  // namespace

const std::set<std::string> GeometryPage::cad_keys = {
    // identity
    "Mot_Family", "MotorFamily", "Inner_Outer", "InnerOuter", "Motor_Type", "MotorType", "Mot_Type",
    "GeometrySource",
    // the slot template the custom winding placement draws from (main and auxiliary too)
    "CoilRStart", "CoilRDepth", "CoilHalfWidth", "SlotArea_m", "SlotArea_a", "CoilRStart_m", "CoilRDepth_m",
    "CoilHalfWidth_m", "CoilRStart_a", "CoilRDepth_a", "CoilHalfWidth_a",
    // stator
    "NumSlots", "StatorOD", "StatorID", "ToothWidth", "YokeThickness", "SlotArea",
    // air gap and length
    "AirGap", "Corelength",
    // rotor
    "NumPoles", "RotorOD", "RotorID", "MagThickness", "MagReduction", "Embrace", "NumSlots_r", "RotorBarArea",
    "EndRingHeight", "EndRingThickness",
    // materials
    "StatorSteel", "RotorSteel", "Magnet"};

void GeometryPage::on_custom_geometry() {
    if (current_mot_family.empty()) {
        QMessageBox::warning(this, QStringLiteral("Select a motor first"),
                             QStringLiteral("Choose the motor family/type on Page 1 before importing custom geometry."));
        return;
    }
    // The import ends by rewriting the scratch models a running simulation works on.
    if (_refuse_while_running()) return;

    cad::CadWizardFactory factory;
    try {
        factory = cad::cad_wizard_factory();
    } catch (...) {
        // The libraries the wizard needs are part of every build; what is missing is the
        // wizard itself, which registers its factory once it is built.
        const auto [type, what] = describe_current();
        infra::print_line("[Page2] CAD import wizard unavailable: " + type + ": " + what);
        QMessageBox::critical(this, QStringLiteral("Wizard unavailable"),
                              QStringLiteral("No CAD import wizard is available in this build."));
        return;
    }

    std::unique_ptr<cad::CadImportWizardBase> wizard;
    // The payload the wizard's Finish built the model of, into the scratch pair.
    std::optional<Json> built;
    try {
        const Json lib = materials::load_material_lib();
        // An import in use opens again for editing; a fresh one starts empty.
        const bool editing = _geometry_source == "custom_dxf" && cad_payload;
        // The poles the project has now: the import's while it is the source, else the rotor form's.
        const Json poles = _geometry_source == "custom_dxf" ? _cad_flat.value("NumPoles", Json())
                                                            : get_form_values_all().value("NumPoles", Json());
        // The stack length typed on this page, which the runs read also for an import; else
        // the one the import was finished with.
        std::optional<double> corelength = length_of(Json(corelength_le->text().toStdString()));
        if (!corelength && _geometry_source == "custom_dxf") corelength = length_of(_cad_flat.value("Corelength", Json()));
        wizard = factory(cad::CadWizardArgs{.parent = this,
                                            .motor_family = current_mot_family,
                                            .motor_type = current_motor_type,
                                            .steel_options = wizard_names(lib, "steel"),
                                            .magnet_options = wizard_names(lib, "magnet"),
                                            .winding_options = wizard_names(lib, "winding"),
                                            .project_poles = pole_count(poles),
                                            .project_corelength = corelength,
                                            .existing = editing ? cad_payload : std::nullopt,
                                            .existing_values = editing ? _cad_flat : Json::object(),
                                            .build_model = [&built](const dxf::CadPayload& p, femm::FemmClient& c) {
                                                built.reset();
                                                save_built_model(p, c);
                                                built = p.to_serializable();
                                            }});
        if (!wizard) throw std::runtime_error("the CAD import wizard factory made no wizard");
    } catch (...) {
        const auto error = describe_current();
        print_trace(error);
        QMessageBox::critical(this, QStringLiteral("CAD Wizard Error"),
                              QStringLiteral("Could not open the CAD import wizard:\n\n") + q(error.first) +
                                  QStringLiteral(": ") + q(error.second));
        return;
    }

    QPointer<QDialog> shown(wizard.get());
    QTimer::singleShot(0, wizard.get(), [shown] {
        if (!shown) return;
        shown->raise();
        shown->activateWindow();
    });
    if (wizard->exec() != QDialog::Accepted) return;

    // Both results are read before anything changes, so a failing accessor leaves the
    // earlier source whole.
    std::optional<dxf::CadPayload> payload;
    Json flat;
    try {
        payload = wizard->get_payload();
        flat = wizard->get_values();
        if (!flat.is_object()) throw std::invalid_argument(std::string("the wizard's values are a ") + flat.type_name() + ", not a map");
    } catch (...) {
        const auto error = describe_current();
        print_trace(error);
        QMessageBox::critical(this, QStringLiteral("CAD Wizard Error"),
                              QStringLiteral("Could not take the geometry from the CAD import wizard:\n\n") +
                                  q(error.first) + QStringLiteral(": ") + q(error.second));
        return;
    }
    wizard.reset();

    // The model files first: a drawing that cannot be built leaves the earlier source whole.
    if (!(built && *built == payload->to_serializable() && take_built_model())) {
        try {
            write_custom_model(*payload);
        } catch (...) {
            const auto error = describe_current();
            print_trace(error);
            QMessageBox::critical(this, QStringLiteral("CAD Build Error"),
                                  QStringLiteral("The drawing cannot be built into a model:\n") + q(error.second) +
                                      QStringLiteral("\n\nThe geometry source stays as it was."));
            return;
        }
    }
    _stator_file_imported = true;
    cad_payload = std::move(payload);
    _cad_flat = std::move(flat);
    _geometry_source = "custom_dxf";
    _btn_revert_geom->setEnabled(true);
    _update_geom_status();
    QMessageBox::information(
        this, QStringLiteral("Custom geometry loaded"),
        QStringLiteral("Custom DXF geometry is now the active geometry source and will be used by the simulation pages."));
}

void GeometryPage::revert_to_parametric() { reset_geometry_source(); }

void GeometryPage::reset_geometry_source() {
    _geometry_source = "parametric";
    cad_payload.reset();
    _cad_flat = Json::object();
    _btn_revert_geom->setEnabled(false);
    _update_geom_status();
}

void GeometryPage::start_new_project(const Json& identity) {
    reset_geometry_source();
    _stator_model.reset();
    _stator_file_imported = false;
    // update_fields keeps what the forms on show hold: they go first.
    for (auto* s : {stator_section, rotor_section, material_selection, skew_selection})
        s->setContentLayout(new QFormLayout);
    update_fields(identity);
}

void GeometryPage::_update_geom_status() {
    if (_geometry_source != "custom_dxf" || !_cad_flat.is_object() || _cad_flat.empty()) {
        _geom_status->setText(is_dxf_only(current_mot_family) ? kDrawingNeededStatus : kParametricStatus);
        return;
    }
    // The values come from the wizard or a project file; escaped, so they show as typed.
    const auto part = [&](const char* key, const char* fallback) {
        return q(shown_value(_cad_flat, key, fallback)).toHtmlEscaped();
    };
    _geom_status->setText(QStringLiteral("<b>Custom DXF geometry active</b> \u2014 ") + part("Inner_Outer", "") +
                          QStringLiteral(", ") + part("NumSlots", "?") + QStringLiteral(" slots, ") +
                          part("NumPoles", "?") + QStringLiteral(" poles. Form fields below are ignored."));
}

void GeometryPage::save_built_model(const dxf::CadPayload& payload, femm::FemmClient& client) {
    dxf::write_payload_to_femm(payload, true, &client);
    for (const char* file : {kBuiltStator, kBuiltRotor}) {
        std::error_code ec;
        client.mi_saveas(std::filesystem::absolute(file, ec).generic_string());
    }
}

bool GeometryPage::take_built_model() {
    std::error_code ec;
    std::filesystem::rename(kBuiltStator, "temp_stator.FEM", ec);
    if (ec) return false;
    std::filesystem::rename(kBuiltRotor, "temp_rotor.FEM", ec);
    return !ec;
}

bool GeometryPage::build_custom_femm() {
    if (_refuse_while_running()) return false;
    if (!cad_payload) {
        QMessageBox::warning(this, QStringLiteral("CAD Import"),
                             QStringLiteral("No CAD geometry loaded \u2014 use Import CAD first."));
        return false;
    }
    try {
        write_custom_model(*cad_payload);
        return true;
    } catch (...) {
        const auto error = describe_current();
        print_trace(error);
        QMessageBox::critical(this, QStringLiteral("CAD Build Error"),
                              QStringLiteral("Failed to write FEMM from CAD payload:\n") + q(error.second));
        return false;
    }
}

void GeometryPage::write_custom_model(const dxf::CadPayload& payload) {
    _stator_file_imported = true;
    dxf::write_payload_to_femm(payload, true);
    // One document saved twice: a custom stator file already holds the whole machine.
    femm::mi_saveas("temp_stator.FEM");
    femm::mi_saveas("temp_rotor.FEM");
}

void GeometryPage::_restore_custom_source(const Json& data) {
    if (!data.is_object()) return;
    auto source = data.find("GeometrySource");
    if (source == data.end() || !source->is_string() || source->get<std::string>() != "custom_dxf") return;
    _geometry_source = "custom_dxf";
    Json flat = Json::object();
    for (auto it = data.begin(); it != data.end(); ++it)
        if (cad_keys.count(it.key())) flat[it.key()] = it.value();
    _cad_flat = std::move(flat);
    cad_payload.reset();
    auto stored = data.find("_CadPayloadSerialized");
    if (stored != data.end() && !is_empty_value(*stored)) {
        try {
            cad_payload = dxf::CadPayload::from_serialized(*stored);
        } catch (const std::exception& e) {
            infra::print_line(std::string("[Page2] Could not restore CadPayload: ") + e.what());
        }
    }
    _btn_revert_geom->setEnabled(true);
    _update_geom_status();
}
