/*
 * Writes the keys common to material records, in a fixed order. record_start makes the object and
 * comes first; one of the two lamination steps then adds the conduction and lamination keys to it.
 */
#include "core/materials/record.hpp"

namespace materials {

namespace {

void add_conduction(Json& rec, const Json& conductivity, const Json& density) {
    rec["conductivity"] = conductivity;
    rec["density"] = density;
    rec["phihmax"] = 0.0;
}

}  // namespace

Json record_start(std::string_view type, const std::string& name, std::string_view bh_curve_type, const Json& mu) {
    Json rec = Json::object();
    rec["type"] = type;
    rec["name"] = name;
    rec["bh_curve_type"] = bh_curve_type;
    // May be null, as for a steel described by a curve.
    rec["ux"] = mu;
    rec["uy"] = mu;
    rec["phihx"] = 0.0;
    rec["phihy"] = 0.0;
    return rec;
}

void add_laminated_keys(Json& rec, const Json& conductivity, const Json& density, const Json& lam_thickness,
                        const Json& lam_fill_factor) {
    add_conduction(rec, conductivity, density);
    rec["special_attributes"] = "Laminated in-plane";
    rec["lam_thickness"] = lam_thickness;
    rec["lam_fill_factor"] = lam_fill_factor;
}

void add_solid_keys(Json& rec, const Json& conductivity, const Json& density) {
    add_conduction(rec, conductivity, density);
    rec["special_attributes"] = "Non laminated or stranded";
    // Null instead of left out, so solid and laminated records have the same keys.
    rec["lam_thickness"] = nullptr;
    rec["lam_fill_factor"] = nullptr;
}

}  // namespace materials
