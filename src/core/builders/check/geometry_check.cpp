/*
 * Picks the stator and rotor checks that match the motor's family, rotor position and type, and
 * runs them over the project data. The stack length comes first, then the stator, then the rotor,
 * and the first message found is the answer. A combination without a match yields a null check,
 * which is skipped and not reported as a problem.
 */
#include "core/builders/check/geometry_check.hpp"

#include "core/builders/check/fit.hpp"
#include "core/modelprep/readers.hpp"

namespace builders {

namespace {

bool is_induction(const std::string& f) {
    return f == "Three phase Induction motor" || f == "Single phase Induction motor";
}

// The first of the keys that holds a text, else the empty text.
std::string text_of(const Json& d, std::initializer_list<const char*> keys) {
    if (!d.is_object()) return {};
    // A key holding something other than text is passed over for its alias, but an empty text
    // counts as found and ends the search.
    for (const char* k : keys)
        if (auto it = d.find(k); it != d.end() && it->is_string()) return it->get<std::string>();
    return {};
}

}  // namespace

GeometryProblem check_stack_length(const Json& values) {
    return check::answer([&] {
        if (!values.is_object() || !values.contains("Corelength")) return;
        // Tested before the number is read, so a blank entry does not reach the greater-than-0
        // rule.
        if (modelprep::blank_entry(values["Corelength"])) return;  // taken as 100 mm
        const double length = check::Fields(values)("Corelength");
        check::positive("Corelength", length);
        if (length > kLongestStack)
            check::refuse("Corelength", length, " mm", "not exceed " + check::shown(kLongestStack) + " mm");
    });
}

GeometryCheck stator_check_for(const std::string& family, const std::string& io, const std::string& type) {
    const bool single = family == "Single phase Induction motor";
    // Inner-rotor stators share one check whatever the type; the type matters only for
    // single-phase outer rotors, where it separates the ceiling fan from the ordinary stator.
    if ((family == "PMSM" || is_induction(family)) && io == "Inner Rotor") return check_stator_ir;
    if ((family == "PMSM" || family == "Three phase Induction motor") && io == "Outer Rotor") return check_stator_or;
    if (single && io == "Outer Rotor" && type == "Outer Rotor Induction motor (PSC)") return check_stator_or;
    if (single && io == "Outer Rotor" && type == "Ceiling fan stator Induction motor (PSC)") return check_stator_cf;
    return nullptr;
}

GeometryCheck rotor_check_for(const std::string& family, const std::string& io, const std::string& type) {
    if (family == "PMSM" && io == "Inner Rotor") {
        if (type == "SPM") return check_rotor_spm;
        if (type == "Flat IPM") return check_rotor_flat_ipm;
        if (type == "V IPM") return check_rotor_vipm;
        if (type == "Spoke Motor") return check_rotor_spoke;
    }
    // An inner-rotor PMSM of a type not listed above also arrives here, matches nothing further
    // and ends with null.
    if (family == "PMSM" && io == "Outer Rotor" && type == "Outer Rotor PMSM") return check_rotor_or_pm;
    if (is_induction(family) && io == "Inner Rotor") return check_rotor_ir_cage;
    if (is_induction(family) && io == "Outer Rotor") return check_rotor_or_cage;
    return nullptr;
}

GeometryProblem check_model_geometry(const Json& all_data) {
    if (GeometryProblem p = check_stack_length(all_data)) return p;
    // Placed after the stack length, which therefore applies to imported geometry as well.
    if (text_of(all_data, {"GeometrySource"}) == "custom_dxf") return std::nullopt;
    const std::string family = text_of(all_data, {"Mot_Family", "MotorFamily"});
    const std::string io = text_of(all_data, {"Inner_Outer", "InnerOuter"});
    const std::string type = text_of(all_data, {"Motor_Type", "MotorType", "Mot_Type"});
    if (GeometryCheck stator = stator_check_for(family, io, type))
        if (GeometryProblem p = stator(all_data)) return p;
    // The rotor check receives the whole project data, so it finds StatorOD and StatorID beside
    // its own keys and can test the air gap.
    if (GeometryCheck rotor = rotor_check_for(family, io, type))
        if (GeometryProblem p = rotor(all_data)) return p;
    return std::nullopt;
}

}  // namespace builders
