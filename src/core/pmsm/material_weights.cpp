#include "core/pmsm/material_weights.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

#include "core/infra/femm/femm.hpp"
#include "core/infra/num.hpp"
#include "core/inputs/run_inputs.hpp"
#include "core/materials/manager.hpp"
#include "core/modelprep/prepare.hpp"
#include "core/modelprep/readers.hpp"
#include "core/pmsm/families.hpp"
#include "core/winding/resistance.h"
#include "core/winding/table_cells.h"

namespace pmsm {

namespace {

using modelprep::_fget;
using modelprep::_iget;

constexpr double kSteelDensity = 7650.0;
constexpr double kMagnetDensity = 7600.0;
constexpr double kWireDensity = 8960.0;
constexpr double kStackingFactor = 0.97;
// Source current density given to "Air" in the scratch copy, A/mm² (1 A/m²): the total
// current of a selection is then the area of its air blocks in m², and the field it adds
// is negligible.
constexpr double kAirMarkDensity = 1e-6;

// A text key as stored, or `def` when absent or not a text.
std::string text_of(const Json& d, const char* key, const char* def) {
    const Json* v = modelprep::find_member(d, key);
    return v && v->is_string() ? v->get<std::string>() : std::string(def);
}

// The volume (m³) of a group's blocks that are not air: the group's volume less the share
// of its area that the marked "Air" blocks take.
double solid_volume(int group, bool air_marked) {
    femm::mo_groupselectblock(group);
    const double volume = femm::mo_blockintegral(10).real();
    double air_share = 0.0;
    if (air_marked) {
        const double area = femm::mo_blockintegral(5).real();
        if (area > 0) air_share = femm::mo_blockintegral(7).real() / area;
    }
    femm::mo_clearblock();
    return volume * (1.0 - air_share);
}

// The stacking factor of a steel: its record's lam_fill_factor when that is a fraction,
// 1 for a steel the library marks as not laminated, else kStackingFactor (also when the
// library lacks the steel or cannot be read).
double stacking_factor(const std::string& steel) {
    Json rec;
    try {
        rec = materials::_find_material(steel);
    } catch (const std::exception&) {
        return kStackingFactor;
    }
    if (!rec.is_object()) return kStackingFactor;
    const Json* fill = modelprep::find_member(rec, "lam_fill_factor");
    if (fill && fill->is_number() && fill->get<double>() > 0 && fill->get<double>() <= 1) return fill->get<double>();
    const Json* kind = modelprep::find_member(rec, "special_attributes");
    if (kind && kind->is_string() && kind->get<std::string>().find("Laminated") == std::string::npos) return 1.0;
    return kStackingFactor;
}

}  // namespace

double rotor_inertia(double rotating_mass_kg, double rotor_od_mm, double rotor_id_mm) {
    const double r_o = 0.5 * rotor_od_mm * 0.001, r_i = 0.5 * rotor_id_mm * 0.001;
    return 0.5 * rotating_mass_kg * (r_o * r_o + r_i * r_i);
}

Json winding_weight(const Json& all_data) {
    const Json empty = Json::array();
    const Json& rows = winding::cells::table_rows(all_data, empty);
    const double core_length = _fget(all_data, "Corelength", 100) / 1000;
    const double de_overhang = _fget(all_data, "de_overhang", 10) / 1000;
    const double nde_overhang = _fget(all_data, "nde_overhang", 10) / 1000;
    const double stator_id = _fget(all_data, "StatorID", 100) / 1000;
    const std::int64_t poles = _iget(all_data, "NumPoles", 1);
    const std::int64_t slots = _iget(all_data, "NumSlots", 10);
    const std::string wire = text_of(all_data, "Winding", "Copper");

    // The conductor of one turn: every strand in hand of the winding page's wire groups,
    // as the phase resistance takes it.
    const double wire_area = num::total_wire_area_m2(all_data, "wire_size", "num_wires");
    if (slots == 0) throw std::domain_error("division by zero (NumSlots is 0)");
    const double wire_density = materials::get_material_density(wire, kWireDensity);
    const winding::TurnGeometry geometry{core_length + de_overhang + nde_overhang, stator_id, slots, poles};

    if (rows.empty()) return 0;
    double sum = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Json* turns = modelprep::find_member(rows[i], "Turns");
        if (!turns) throw std::invalid_argument("coil table row " + std::to_string(i + 1) + " has no \"Turns\"");
        // Each coil's turns are as long as its own end turns make them.
        const double turn_length = winding::coil_turn_length(rows[i], i, geometry);
        sum += static_cast<double>(winding::cells::whole(*turns, "Turns")) * wire_area * turn_length * wire_density;
    }
    return sum;
}

Json materialweightPMSM(const Json& all_data) {
    femm::openfemm(1);
    femm::opendocument("temp_wdg.FEM");
    const std::string stator_material = text_of(all_data, "StatorSteel", "");
    const std::string rotor_material = text_of(all_data, "RotorSteel", "");
    const std::string winding_material = text_of(all_data, "Winding", "");
    const std::string magnet_material = text_of(all_data, "Magnet", "N30");
    modelprep::AddBoundaryCondition(all_data);
    // The groups also hold air (the gap layers, rotor-side pockets, a drawing's shaft);
    // marked in the scratch copy only, it is left out of the masses.
    bool air_marked = true;
    try {
        femm::mi_modifymaterial("Air", 4, kAirMarkDensity);
    } catch (const femm::FemmError&) {
        air_marked = false;  // a model without air
    }
    femm::mi_saveas(kMaterialWeightFile);
    femm::mi_analyze(1);
    femm::mi_loadsolution();

    const double stator_weight = solid_volume(1, air_marked) *
                                 materials::get_material_density(stator_material, kSteelDensity) *
                                 stacking_factor(stator_material);
    const double rotor_weight = solid_volume(2, air_marked) *
                                materials::get_material_density(rotor_material, kSteelDensity) *
                                stacking_factor(rotor_material);
    const double magnet_weight =
        solid_volume(21, air_marked) * materials::get_material_density(magnet_material, kMagnetDensity);

    const double inertia =
        rotor_inertia(rotor_weight + magnet_weight, _fget(all_data, "RotorOD", 100), _fget(all_data, "RotorID", 0.0));
    const Json wdg = winding_weight(all_data);
    // The bus of a drive with one, as entered: a voltage nobody gave is not shown.
    const Json* method = modelprep::find_member(all_data, "Drive_Method");
    const bool sine_drive = !method || method->is_null() || *method == "MTPA" || *method == "0deg advanced angle";
    const inputs::Reading bus = inputs::read(all_data, inputs::pm::dc_bus);
    const double dc_bus = sine_drive && !bus.blank ? bus.value.value_or(0.0) : 0.0;
    const Json* resistance = modelprep::find_member(all_data, "phase_resistance");
    const double fill_factor = _fget(all_data, "fill_factor", 0);
    femm::closefemm();

    Json r = Json::object();
    r["filename"] = kMaterialWeightFile;
    r["stator_weight"] = stator_weight;
    r["rotor_weight"] = rotor_weight;
    r["magnet_weight"] = magnet_weight;
    r["winding_weight"] = wdg;
    r["total_weight"] = stator_weight + rotor_weight + magnet_weight + wdg.get<double>();
    r["stator_material"] = stator_material;
    r["rotor_material"] = rotor_material;
    r["winding_material"] = winding_material;
    // The magnet default serves the density of a magnet group alone: a motor without
    // magnets lists no magnet material.
    if (!magnet_free_family(all_data)) r["magnet_material"] = magnet_material;
    // The check at entry refuses a bus that is given and not above zero.
    if (dc_bus > 0) {
        r["dc_bus"] = dc_bus;
        r["available_voltage"] = dc_bus / std::sqrt(2.0) / std::sqrt(3.0);
    }
    r["resistance"] = resistance ? *resistance : Json("");
    r["fill_factor"] = fill_factor;
    r["rotor_inertia"] = inertia;
    return r;
}

}  // namespace pmsm
