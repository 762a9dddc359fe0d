#include "core/pmsm/families.hpp"

#include <string>

#include "core/modelprep/readers.hpp"

namespace pmsm {

namespace {

std::string family_of(const Json& d) {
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
    return f == "SynRM" || f == "SRM";
}

}  // namespace pmsm
