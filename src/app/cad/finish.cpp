// The payload the wizard hands back: rebuilt from the regions, the directions in the magnet
// table and the pole pairs.
#include <algorithm>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStringList>
#include <cmath>
#include <cstdint>
#include <QTableWidget>

#include "app/cad/background_task.hpp"
#include "app/cad/cad_import_wizard.hpp"
#include "app/cad/status_style.hpp"
#include "app/cad/verify_fields.hpp"
#include "app/shell/uncaught.hpp"
#include "core/dxf/import_limits.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/rounding.hpp"
#include "core/infra/text_form.hpp"

namespace cad {

// Takes the angles and the pole pairs from the form, then builds the payload anew from the
// regions. Everything _write_back put into an earlier payload is lost, so confirmed values have to
// be written after this call.
void CadImportWizard::_rebuild_payload() {
    // Moving the current cell away commits an editor still open: what is typed counts.
    mag_table->setCurrentIndex(QModelIndex());

    const std::vector<dxf::Region*> mags = magnets();
    for (int row = 0; row < mag_table->rowCount(); ++row) {
        // Column 2 holds the angle text, and the same item carries the pointer to its region in
        // its user data.
        const QTableWidgetItem* item = mag_table->item(row, 2);
        if (!item) continue;
        // Each row applies to its own region, and only while that region is still a magnet.
        auto* region = static_cast<dxf::Region*>(item->data(Qt::UserRole).value<void*>());
        // The pointer is only compared with the current magnets until it is found among them, so a
        // row left from an earlier set of regions is skipped without its pointer being followed.
        if (!region || std::find(mags.begin(), mags.end(), region) == mags.end()) continue;
        // Text that cannot be read as a number leaves the region's previous angle in place.
        if (auto angle = read_decimal(item->text().toStdString())) region->magnetization_angle = *angle;
    }
    // Without magnets the spin box says nothing about the machine, so the pole pairs are left
    // unset, whatever number it shows.
    _pole_pairs = mags.empty() ? std::nullopt : std::optional<int>(pp_spin->value());
    payload = backend_.build_payload(regions, motor_family, motor_type, _pole_pairs);
}

namespace {

// Tabs and line breaks inside the name count as control characters and are refused; accented and
// other non-ASCII letters pass.
bool bad_material_text(const QString& text) {
    for (QChar c : text)
        if (c == '"' || c.category() == QChar::Other_Control) return true;
    return false;
}

}  // namespace

// Reads the form into typed values and gathers all complaints, not just the first. A field that
// fails its own check is left out of the values, which is why each later comparison first asks
// whether its keys are there. The values are complete only when the error list is empty.
std::pair<Json, std::vector<std::string>> CadImportWizard::_collect_required() const {
    Json values = Json::object();
    std::vector<std::string> errors;
    // Refusals name the fields as the form labels them.
    std::map<std::string, std::string> kinds, labels;
    for (const RequiredSpec& s : _required_specs()) {
        kinds[s.key] = s.kind;
        labels[s.key] = s.label;
    }
    // A key without a spec is named by the key itself.
    const auto label = [&](const std::string& key) {
        const auto it = labels.find(key);
        return it == labels.end() ? key : it->second;
    };
    for (const auto& [key, widget] : req_widgets) {
        const std::string name = label(key);
        if (auto* box = qobject_cast<QComboBox*>(widget)) {
            const QString text = box->currentText().trimmed();
            if (text.isEmpty())
                errors.push_back(name + " must be selected");
            else if (bad_material_text(text))
                errors.push_back(name + " cannot contain a double quote or a control character");
            else
                values[key] = text.toStdString();
            continue;
        }
        auto* edit = qobject_cast<QLineEdit*>(widget);
        if (!edit) continue;
        const std::string text = edit->text().trimmed().toStdString();
        if (text.empty()) {
            errors.push_back(name + " is required");
            continue;
        }
        // Infinity and NaN are turned away along with unreadable text, so the comparisons and the
        // integer conversion below see finite numbers only.
        const std::optional<double> x = read_decimal(text);
        if (!x || !std::isfinite(*x)) {
            errors.push_back(name + " must be a number");
            continue;
        }
        if (kinds[key] == "int") {
            // Rounded first: 0.4 would become a count of 0.
            const double whole = infra::round_half_even(*x, 0);
            if (!(whole >= 1.0)) {
                errors.push_back(name + " must be greater than 0");
                continue;
            }
            values[key] = static_cast<std::int64_t>(whole);
        } else if (kinds[key] == "offset") {
            // Unlike the other measures, an offset may be exactly 0.
            if (*x < 0.0) {
                errors.push_back(name + " must not be negative");
                continue;
            }
            values[key] = *x;
        } else {
            // All remaining kinds land here, including a key without a spec, whose kind is an
            // empty string.
            if (!(*x > 0.0)) {
                errors.push_back(name + " must be greater than 0");
                continue;
            }
            values[key] = *x;
        }
    }
    // A family whose name contains "SRM" may have an odd pole count. The result is kept because
    // the comparison with the drawing below is skipped for an odd count, so one wrong entry does
    // not bring two messages.
    const bool odd_poles = values.contains("NumPoles") && motor_family.find("SRM") == std::string::npos &&
                           values["NumPoles"].get<std::int64_t>() % 2 != 0;
    if (odd_poles) errors.push_back(label("NumPoles") + " must be an even number");
    // The poles are the drawing's: the run would otherwise step a rotor through another
    // motor's pitch and magnetise magnets for poles they do not make.
    if (const std::optional<DrawnPoles> drawn = _drawn_poles(); drawn && values.contains("NumPoles") && !odd_poles) {
        // A count field is at least 1 by now, so the remainder below never divides by zero. When
        // the drawing fixes the poles only up to a divisor, a drawn count of 8 accepts 4
        // (remainder 0) and refuses 6 (remainder 2).
        const std::int64_t typed = values["NumPoles"].get<std::int64_t>();
        if (drawn->exact && typed != drawn->count)
            errors.push_back(label("NumPoles") + " must be " + std::to_string(drawn->count) + ", " + drawn->what +
                             ", not " + std::to_string(typed));
        else if (!drawn->exact && drawn->count % typed != 0)
            errors.push_back(label("NumPoles") + " must divide " + std::to_string(drawn->count) + ", " + drawn->what +
                             ", and " + std::to_string(typed) + " does not");
    }
    // The winding is laid into the slots the drawing has: another count would place coils
    // where the drawing has teeth.
    if (const std::optional<std::int64_t> drawn = _drawing_slot_count();
        drawn && values.contains("NumSlots") && values["NumSlots"].get<std::int64_t>() != *drawn)
        errors.push_back(label("NumSlots") + " must be " + std::to_string(*drawn) + ", the slots the drawing holds");
    // Applies only when the payload says "Inner Rotor"; without a payload this comparison is
    // skipped.
    if (values.contains("StatorOD") && values.contains("StatorID") && payload && payload->topology == "Inner Rotor" &&
        values["StatorID"].get<double>() >= values["StatorOD"].get<double>())
        errors.push_back("Stator ID must be smaller than Stator OD");
    if (values.contains("RotorOD") && values.contains("RotorID") &&
        values["RotorID"].get<double>() >= values["RotorOD"].get<double>())
        errors.push_back("Rotor ID must be smaller than Rotor OD");
    // The model is built with a sliding band in the air gap: a rotor reaching the stator,
    // as typed or as drawn, cannot be built or turned.
    const bool inner = !payload || payload->topology != "Outer Rotor";
    const auto mm = [](double x) { return infra::format_general(x, 6) + " mm"; };
    const char* rotor_key = inner ? "RotorOD" : "RotorID";
    const char* stator_key = inner ? "StatorID" : "StatorOD";
    if (values.contains(rotor_key) && values.contains(stator_key)) {
        const double rotor = values[rotor_key].get<double>(), stator = values[stator_key].get<double>();
        // Equal diameters are refused too: a rotor OD of 50 in a stator ID of 50 leaves no gap.
        if (inner ? rotor >= stator : rotor <= stator) {
            const std::string rule =
                inner ? "Rotor OD must be smaller than Stator ID" : "Rotor ID must be larger than Stator OD";
            errors.push_back(rule + ": the rotor needs an air gap (" + (inner ? "Rotor OD " : "Rotor ID ") + mm(rotor) +
                             (inner ? ", Stator ID " : ", Stator OD ") + mm(stator) + ")");
        } else if (payload && payload->rotor.is_object() && payload->stator.is_object()) {
            // The drawn diameters are compared only when the typed ones passed, so one overlap is
            // not reported twice. A diameter missing from the payload comes back as null, fails
            // the number test and is not judged.
            const Json r = payload->rotor.value(inner ? "rotor_outer_diameter" : "rotor_inner_diameter", Json());
            const Json st = payload->stator.value(inner ? "stator_inner_diameter" : "stator_outer_diameter", Json());
            if (r.is_number() && st.is_number() &&
                (inner ? r.get<double>() >= st.get<double>() : r.get<double>() <= st.get<double>()))
                errors.push_back(std::string("The drawing's rotor (") + (inner ? "outer diameter " : "inner diameter ") +
                                 mm(r.get<double>()) + ") reaches the stator's " + (inner ? "bore (" : "outside (") +
                                 mm(st.get<double>()) +
                                 "): the drawn rotor and stator overlap, with no air gap; check the rotor's outline");
        }
    }
    return {values, errors};
}

// Puts the confirmed values over the measured ones in the payload, which must exist by now. It has
// to run after the last build_payload, since a rebuild would discard what is written here.
void CadImportWizard::_write_back(const Json& values) {
    // A key the form did not have leaves the payload's own value as it was.
    auto set = [&values](Json& section, const char* field, const char* key) {
        if (values.contains(key)) section[field] = values[key];
    };
    Json& st = payload->stator;
    // A section the drawing did not yield stays null and does not become a half-filled one.
    if (!st.is_null()) {
        set(st, "stator_outer_diameter", "StatorOD");
        set(st, "stator_inner_diameter", "StatorID");
        set(st, "slot_count", "NumSlots");
        set(st, "material_assigned", "StatorSteel");
    }
    Json& ro = payload->rotor;
    if (!ro.is_null()) {
        set(ro, "rotor_outer_diameter", "RotorOD");
        set(ro, "rotor_inner_diameter", "RotorID");
        set(ro, "material_assigned", "RotorSteel");
        // Eight poles give 4 pairs. The lower limit matters for a single pole, where the division
        // gives 0 and 1 is stored.
        if (values.contains("NumPoles")) ro["pole_pairs"] = std::max<std::int64_t>(1, values["NumPoles"].get<std::int64_t>() / 2);
        set(ro, "bar_count", "NumSlots_r");
        set(ro, "mag_reduction", "MagReduction");
    }
    Json& ring = payload->end_ring_geometry;
    // An empty ring stays empty, so a payload without an end ring does not gain one from the form.
    if (ring.is_object() && !ring.empty()) {
        set(ring, "ring_height", "EndRingHeight");
        set(ring, "ring_thickness", "EndRingThickness");
    }
    if (values.contains("Magnet") && payload->magnets.is_object() && !payload->magnets.empty())
        payload->magnets["magnet_material"] = values["Magnet"];
    // The model is drawn from the outlines: a confirmed material reaches the outlines that
    // had none or the one the form offered; a deliberately different grade stays.
    const std::pair<const char*, const char*> roles[] = {{"StatorSteel", dxf::TAG_STATOR},
                                                         {"RotorSteel", dxf::TAG_ROTOR},
                                                         {"Magnet", dxf::TAG_MAGNET},
                                                         {"RotorBar", dxf::TAG_ROTOR_BAR}};
    for (const auto& [key, tag] : roles) {
        if (!values.contains(key)) continue;
        const auto offered = _form_materials.find(key);
        for (Json& rec : payload->region_outlines) {
            if (!rec.is_object() || rec.value("tag", std::string()) != tag) continue;
            const std::string had = rec.value("material", std::string());
            // Suppose the form offered grade A and the user confirmed B: outlines with no material
            // or with A become B, and an outline set to C keeps C.
            if (had.empty() || (offered != _form_materials.end() && had == offered->second))
                rec["material"] = values[key];
        }
    }
    // Kept apart from the payload because get_values lays these over everything else that was
    // measured.
    _verified = values;
}

// Runs the closing steps in a fixed order: rebuild, check, measure missing slots, write back,
// build the model, accept. Each early return leaves the wizard open, and a later Finish starts
// again from the rebuild.
void CadImportWizard::_finish() {
    _rebuild_payload();
    bool has_stator = false;
    for (const auto& r : regions) has_stator = has_stator || r->tag == dxf::TAG_STATOR;
    if (!has_stator) {
        dialogs_->warning(this, "No stator tagged", "Tag a Stator Core region before finishing.");
        return;
    }
    // Finish can be pressed before the form has been made. It is built here because
    // _collect_required reads its widgets and would find nothing to check.
    if (req_widgets.empty()) _build_verify_form();
    auto [values, errors] = _collect_required();
    if (!errors.empty()) {
        // From Verify itself the form stays as the user left it: a field emptied there would
        // otherwise show the proposal again beside the note that it is missing.
        if (current_step() != 5) _goto(5);
        QStringList joined, lines;
        for (const auto& e : errors) {
            joined << QString::fromStdString(e);
            lines << "  - " + QString::fromStdString(e);
        }
        set_status_look(verify_note, StatusLook::Problem);
        verify_note->setText(QString::fromUtf8("Cannot finish — fix: ") + joined.join("; "));
        dialogs_->warning(this, "Missing / invalid parameters",
                          "The geometry wizard needs every parameter below before it can hand off to the rest of the "
                          "app:\n\n" + lines.join("\n"));
        return;
    }
    // The magnets' pole arc follows the confirmed pole count.
    if (!magnets().empty() && values.contains("NumPoles")) {
        // The payload was built with the spin box's pole pairs. If that said 3 and 8 poles were
        // confirmed, it is rebuilt with 4. The test for at least 1 keeps a single pole from asking
        // for 0 pairs.
        const int pairs = int(values["NumPoles"].get<std::int64_t>() / 2);
        if (_pole_pairs != pairs && pairs >= 1) {
            _pole_pairs = pairs;
            payload = backend_.build_payload(regions, motor_family, motor_type, _pole_pairs);
        }
    }
    // Comes before the write-back, so a cancel here leaves the payload without the confirmed
    // values and the wizard open.
    if (!_derive_missing_templates()) return;
    _write_back(values);
    if (!_build_model()) return;
    accept();
}

// Draws the payload into a model on a worker thread and reports whether the wizard may close. With
// no builder set there is nothing to do, which counts as success.
bool CadImportWizard::_build_model() {
    if (!build_model_) return true;
    // The worker gets its own copy, so it does not read the member while the window's thread still
    // runs.
    const dxf::CadPayload built = *payload;
    // Lives outside both functions below, because the worker draws through it, a cancel closes it,
    // and it has to outlast the run.
    femm::FemmClient client;
    const BackgroundRun run = run_in_background(
        this, "Building the model", QString::fromUtf8("Drawing the geometry into the model…"),
        [&] {
            // Hidden: no solver window may be made on the worker's thread.
            client.openfemm(1);
            dxf::check_import_cancel();
            build_model_(built, client);
        },
        // The build sends one command after another: a closed connection stops the next.
        [&] {
            // An error while closing is dropped: the run is being ended anyway.
            try {
                client.closefemm();
            } catch (const femm::FemmError&) {
            }
        });
    // Reached after success, failure and cancel alike, so the connection is not left open before
    // the outcome is looked at.
    if (client.is_open()) client.closefemm();
    // Asked before the error, because closing the connection can make the worker's next command
    // fail; that failure is the result of the cancel and should not be shown as a faulty drawing.
    if (run.cancelled) {
        set_status_look(verify_note, StatusLook::Problem);
        verify_note->setText("The model was not built: Finish was cancelled.");
        return false;
    }
    if (!run.error) return true;
    std::string why;
    try {
        // describe_current works on the exception being handled, so the stored one is thrown again
        // to make it current.
        std::rethrow_exception(run.error);
    } catch (...) {
        why = describe_current().second;
    }
    if (current_step() != 5) _goto(5);
    set_status_look(verify_note, StatusLook::Problem);
    verify_note->setText(QString::fromUtf8("Cannot finish — the drawing cannot be built: ") +
                         QString::fromStdString(why));
    dialogs_->critical(this, "Drawing cannot be built",
                       "This drawing cannot be built into a model:\n\n" + QString::fromStdString(why) +
                           "\n\nThe project keeps the geometry it had. Change the drawing or its regions and "
                           "finish again, or cancel.");
    return false;
}

// Builds the payload only if there is none yet. After a Finish the existing one is returned, as a
// rebuild would lose the values written back. The caller gets a copy.
dxf::CadPayload CadImportWizard::get_payload() {
    if (!payload) _rebuild_payload();
    return *payload;
}

Json CadImportWizard::get_payload_dict() { return get_payload().to_dict(); }

// Later layers win: first what the payload yields, then the slot values, then the confirmed form
// values. A slot count typed in the form thus replaces one from the payload under the same key.
Json CadImportWizard::get_values() {
    Json out = get_payload().to_page2_vars();
    for (auto it = _coil_template_data.begin(); it != _coil_template_data.end(); ++it) out[it.key()] = it.value();
    for (auto it = _verified.begin(); it != _verified.end(); ++it) out[it.key()] = it.value();
    // Set last, so none of the layers above can replace it.
    out["GeometrySource"] = "custom_dxf";
    return out;
}

}  // namespace cad
