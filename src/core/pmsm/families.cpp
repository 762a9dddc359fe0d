/*
 * Answers questions about the motor family from the project's family text, read afresh by
 * family_of at each call. An absent or unknown family makes each family test false and gets the
 * title "PMSM", so permanent-magnet treatment is the default.
 */
#include "core/pmsm/families.hpp"

#include <string>

#include "core/modelprep/readers.hpp"

namespace pmsm {

namespace {

std::string family_of(const Json& d) {
    // Mot_Family wins when both keys hold text, even text no test knows; MotorFamily counts only
    // when the first is missing or not a string.
    for (const char* key : {"Mot_Family", "MotorFamily"})
        if (const Json* v = modelprep::find_member(d, key); v && v->is_string()) return v->get<std::string>();
    return {};
}

}  // namespace

bool reluctance_rotor_family(const Json& all_data) {
    const std::string f = family_of(all_data);
    return f == "SynRM" || f == "PMaSynRM";
}

bool switched_reluctance_family(const Json& all_data) { return family_of(all_data) == "SRM"; }

bool magnet_free_family(const Json& all_data) {
    const std::string f = family_of(all_data);
    // PMaSynRM is left out because its rotor does carry magnets, although reluctance_rotor_family
    // includes it.
    return f == "SynRM" || f == "SRM";
}

bool magnet_item(std::string_view key) {
    static constexpr std::string_view kKeys[] = {"Magnet",           "MagThickness",         "MagReduction",
                                                 "magnet_material",  "magnet_weight",        "MagnetEddyLoss_Enabled",
                                                 "Magnet_Axial_Segments", "Magnet_Radial_Segments"};
    for (std::string_view k : kKeys)
        if (key == k) return true;
    return false;
}

std::string family_title(const Json& all_data) {
    const std::string f = family_of(all_data);
    if (f == "SRM") return "Switched-Reluctance Motor";
    if (f == "SynRM") return "Synchronous-Reluctance Motor";
    if (f == "PMaSynRM") return "PM-Assisted Synchronous-Reluctance Motor";
    return "PMSM";
}

}  // namespace pmsm
