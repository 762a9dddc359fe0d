/*
 * Builds the standard material library from two data objects, one of material properties and one
 * of steel losses. Three fixed name lists decide which materials go in and in what order; for each
 * name the matching data entry is found, checked for its kind and laid out as a record. Missing
 * optional values become null or a default, while missing required ones throw, so no partial
 * library is returned.
 */
#include "core/materials/standard.hpp"

#include <algorithm>
#include <stdexcept>

#include "core/infra/json/writer.hpp"
#include "core/materials/record.hpp"

namespace materials {

// Built once, at the first call. A name added here needs an entry of kind "steel" in the material
// data, or standard_material_lib throws.
const std::vector<std::string>& standard_steel_names() {
    static const std::vector<std::string> names{"M-15 Steel", "M-19 Steel", "M-22 Steel", "M-27 Steel", "M-36 Steel",
                                                "M-43 Steel", "M-45 Steel", "M-47 Steel", "M270-50A"};
    return names;
}

const std::vector<std::string>& standard_magnet_names() {
    static const std::vector<std::string> names{
        "N30",         "N33",         "N35",         "N38",         "N40",    "N42",    "N45",    "N48",
        "N50",         "N52",         "N55",         "Y25",         "Y30",    "SmCo18(1:5)", "SmCo20(1:5)",
        "SmCo22(1:5)", "SmCo24(1:5)", "SmCo24",      "SmCo26",      "SmCo28", "SmCo30", "SmCo32"};
    return names;
}

const std::vector<std::string>& standard_winding_names() {
    static const std::vector<std::string> names{"Copper", "Aluminum 6061-T6", "Aluminum 1100"};
    return names;
}

namespace {

// The name is matched first and the kind checked after, so an entry with the right name and the
// wrong kind throws instead of being passed over. The reference points into `data`.
const Json& find_entry(const Json& data, const std::string& name, const char* kind) {
    const Json& list = data.at("materials");
    for (const Json& m : list)
        if (m.value("name", "") == name) {
            if (m.value("kind", "") != kind)
                throw std::runtime_error("material data: '" + name + "' is not of kind " + kind);
            return m;
        }
    throw std::runtime_error("material data: no entry named '" + name + "'");
}

// A datum as a real; null when the data does not give it.
Json real_or_null(const Json& m, const char* key) {
    auto it = m.find(key);
    if (it == m.end() || it->is_null()) return nullptr;
    return it->get<double>();
}

double real(const Json& m, const char* key) {
    auto it = m.find(key);
    if (it == m.end() || !it->is_number())
        throw std::runtime_error("material data: '" + m.value("name", "") + "' lacks " + key);
    return it->get<double>();
}

// The data gives no thermal values.
void add_thermal(Json& rec) {
    rec["thermal_conductivity_type"] = "constant";
    rec["thermal_conductivity"] = nullptr;
    rec["specific_heat"] = nullptr;
    rec["kt_vs_temperature"] = nullptr;
}

// The loss data's entry for a steel, or null.
const Json* loss_entry(const Json& steel_loss, const std::string& name) {
    for (const Json& e : steel_loss.at("steels"))
        if (e.value("name", "") == name) return &e;
    return nullptr;
}

Json steel_record(const Json& m, const Json* loss) {
    // Both permeabilities are null, as is the fill factor below: for a nonlinear steel, prepare in
    // manager.cpp does not read ux and uy, and takes a null fill factor as 1.0.
    Json rec = record_start("steel", m.at("name").get<std::string>(), "Nonlinear B-H Curve", nullptr);
    add_laminated_keys(rec, real_or_null(m, "sigma_MS_per_m"), real_or_null(m, "density_kg_m3"),
                       real_or_null(m, "lam_thickness_mm"), nullptr);
    // All or nothing: a steel without a loss entry gets three nulls, but an entry lacking one of
    // the three throws.
    for (const char* k : {"kh", "kc", "n"}) rec[k] = loss ? Json(real(*loss, k)) : Json(nullptr);
    // The data lists [H, B]; records keep [B, H].
    Json bh = Json::array();
    // A row [100, 1.2] becomes [1.2, 100].
    for (const Json& row : m.at("bh")) bh.push_back(Json::array({row.at(1).get<double>(), row.at(0).get<double>()}));
    if (bh.size() < 2) throw std::runtime_error("material data: '" + m.value("name", "") + "' has no B-H curve");
    rec["bh_data"] = std::move(bh);
    add_thermal(rec);
    return rec;
}

Json magnet_record(const Json& m) {
    const double br = real(m, "Br_T");
    const double hc = real(m, "Hc_A_per_m");
    // The slope of the straight line from Br at zero field down to zero at -Hc, relative to MU0:
    // 1.2 T and 900,000 A/m give 1.2 / 1.131, about 1.06.
    const double mu_r = br / (MU0 * hc);
    Json rec = record_start("magnet", m.at("name").get<std::string>(), "Linear B-H Curve", mu_r);
    rec["Br"] = br;
    rec["Hc"] = hc;
    rec["Hcj"] = real_or_null(m, "Hcj_A_per_m");
    add_solid_keys(rec, real_or_null(m, "sigma_MS_per_m"), real_or_null(m, "density_kg_m3"));
    add_thermal(rec);
    return rec;
}

Json winding_record(const Json& m) {
    const Json mu = real_or_null(m, "mu_r");
    Json rec =
        record_start("winding", m.at("name").get<std::string>(), "Linear B-H Curve", mu.is_null() ? Json(1.0) : mu);
    add_solid_keys(rec, real_or_null(m, "sigma_MS_per_m"), real_or_null(m, "density_kg_m3"));
    rec["temp_coeff_resistance"] = real_or_null(m, "alpha_per_K");
    rec["temp_coeff_ref_temp"] = real_or_null(m, "reference_temperature_C");
    add_thermal(rec);
    return rec;
}

}  // namespace

Json standard_material_lib(const Json& data, const Json& steel_loss) {
    const auto& steels = standard_steel_names();
    // Checked before anything is built: a misspelt name in the loss data would otherwise match
    // nothing, and its steel would quietly get null losses. A steel with no loss entry is allowed.
    for (const Json& e : steel_loss.at("steels")) {
        const std::string name = e.value("name", "");
        if (std::find(steels.begin(), steels.end(), name) == steels.end())
            throw std::runtime_error("steel loss data: '" + name + "' is not a shipped steel");
    }
    Json lib = Json::object();
    lib["steel"] = Json::array();
    lib["magnet"] = Json::array();
    lib["winding"] = Json::array();
    // Records follow the name lists, not the data's order, and data entries not named there are
    // left out.
    for (const auto& n : steels)
        lib["steel"].push_back(steel_record(find_entry(data, n, "steel"), loss_entry(steel_loss, n)));
    for (const auto& n : standard_magnet_names()) lib["magnet"].push_back(magnet_record(find_entry(data, n, "magnet")));
    // The data calls these "conductor"; the library files them under "winding".
    for (const auto& n : standard_winding_names())
        lib["winding"].push_back(winding_record(find_entry(data, n, "conductor")));
    return lib;
}

std::string standard_material_lib_text(const Json& data, const Json& steel_loss) {
    return infra::write_json(standard_material_lib(data, steel_loss), 2);
}

}  // namespace materials
