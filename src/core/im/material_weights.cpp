/*
 * Weighs the active parts of an induction motor and derives the rotor's inertia from them.
 * materialweightIM checks the main dimensions, settles the material names and densities, then
 * takes iron and bar volumes from a solved FEMM model through femm_volumes, or from plain
 * cross-section geometry when that is not available or throws. End rings and winding copper are
 * computed from dimensions on both paths, so a fallback changes the iron and bar masses and what
 * is summed from them. Lengths are converted from millimetres to metres as they are read, so
 * masses come out in kilograms.
 */
#include "core/im/material_weights.hpp"

#include <cmath>
#include <filesystem>
#include <numbers>
#include <stdexcept>
#include <string>

#include "core/im/cage_resistance.hpp"
#include "core/im/coil_table.hpp"
#include "core/im/context.hpp"
#include "core/im/dimensions.hpp"
#include "core/im/im_materials.hpp"
#include "core/im/inputs.hpp"
#include "core/im/iron_loss.hpp"
#include "core/im/run_support.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"
#include "core/modelprep/groups.h"
#include "core/modelprep/prepare.hpp"
#include "core/modelprep/readers.hpp"

namespace im {

namespace {

using std::numbers::pi;
using infra::format_fixed;

// The text of a key when it is present and not empty.
std::string nonempty_text(const Json& d, const char* key) {
    // A missing key gives an empty string, so callers test for one condition and then try the next
    // name.
    const Json* v = modelprep::find_member(d, key);
    return v ? value_text(*v) : std::string();
}


void check_dimensions(const Json& d) {
    // Offending keys are gathered before throwing, so one message names them together, for example
    // "StatorID, RotorOD".
    std::string offenders;
    for (const char* key : {"Corelength", "StatorID", "StatorOD", "RotorOD"}) {
        const Json* v = modelprep::find_member(d, key);
        const bool blank = !v || v->is_null() || (v->is_string() && v->get_ref<const std::string&>().empty());
        // The negated comparison also rejects NaN, which is the default handed to _fget here; a
        // plain "<= 0" test would let NaN pass.
        if (blank || !(_fget(d, key, std::nan("")) > 0.0)) offenders += (offenders.empty() ? "" : ", ") + std::string(key);
    }
    if (!offenders.empty())
        throw std::invalid_argument("materialweightIM: missing/zero required inputs: " + offenders);
}

struct Volumes {
    double stator = 0.0, rotor = 0.0, bars = 0.0;
};

Volumes femm_volumes(const Json& all_data, std::string& filename) {
    const std::string wdg = femm::_femm_path("temp_wdg.FEM");
    if (!std::filesystem::exists(wdg)) throw std::runtime_error("temp_wdg.FEM not found — geometry not built yet");
    const std::string scratch = femm::_femm_path("temp_material_weight_IM.FEM");
    // Set before the model is opened, so the caller has the scratch path even when a later step
    // throws.
    filename = scratch;
    femm::openfemm(1);
    femm::opendocument(wdg);
    modelprep::AddBoundaryCondition(all_data, 0);
    // Saved under the scratch name before solving, so the added boundary conditions and the
    // solution do not land in temp_wdg.FEM.
    femm::mi_saveas(scratch);
    femm::mi_analyze(1);
    femm::mi_loadsolution();
    // Element by element: the iron groups also hold the gap-side air, the slot openings and
    // the shaft, which weigh nothing.
    Volumes v;
    const double depth = _fget(all_data, "Corelength", 100.0) * 1e-3;
    const std::int64_t n = femm::mo_numelements();
    // FEMM numbers mesh elements from 1, so the loop runs from 1 to n inclusive.
    for (std::int64_t k = 1; k <= n; ++k) {
        const femm::MeshElement e = femm::mo_getelement(k);
        // Element area in mm² times the core length in metres: 2 mm² over a 0.1 m core is 2e-7 m³.
        const double volume = e.area * 1e-6 * depth;
        // Bar groups are counted whole, without the iron test that the stator and rotor groups
        // need below.
        if (e.group == modelprep::GROUP_MAGNET || e.group == modelprep::GROUP_ROTOR_BAR) {
            v.bars += volume;
        } else if (e.group == modelprep::GROUP_STATOR || e.group == modelprep::GROUP_ROTOR) {
            // The group alone does not tell steel from air, so the material is sampled at the
            // element's own position.
            if (!sample_iron(e.x, e.y).iron) continue;
            (e.group == modelprep::GROUP_STATOR ? v.stator : v.rotor) += volume;
        }
    }
    femm::mo_close();
    femm::closefemm();
    return v;
}

}  // namespace

Json materialweightIM(const Json& all_data) {
    check_dimensions(all_data);

    std::string stator_mat = nonempty_text(all_data, "StatorSteel");
    if (stator_mat.empty()) stator_mat = nonempty_text(all_data, "StatorMaterial");
    const std::string rotor_mat = nonempty_text(all_data, "RotorSteel");
    const std::string bar_mat = bar_material(all_data);
    const std::string wdg_mat = text_or(all_data, "Winding", "Copper");

    const Json& rows = coil_rows(all_data);
    bool single_phase = false;
    // One row of phase "Main" is enough to treat the whole machine as single-phase, which switches
    // the copper calculation and adds the extra result keys.
    for (const Json& row : rows) single_phase = single_phase || phase_of(row) == "Main";
    std::string main_mat, aux_mat;
    if (single_phase) {
        main_mat = nonempty_text(all_data, "Winding_Main");
        aux_mat = nonempty_text(all_data, "Winding_Aux");
        if (main_mat.empty()) {
            say("[materialweightIM] SPIM detected but Winding_Main missing — using legacy Winding for both windings");
            main_mat = wdg_mat;
        }
        // A missing auxiliary material falls back to the general winding material without a
        // message, unlike the main winding above.
        if (aux_mat.empty()) aux_mat = wdg_mat;
    }

    const Json lib = _load_mat_lib();
    const double rho_s = _get_mat_density(stator_mat, 7650.0, lib);
    const double rho_r = _get_mat_density(rotor_mat, 7650.0, lib);
    const std::string bar_lower = ascii_lower(bar_mat);
    // Matches "alum" anywhere in the name or "al" at its start, in either case: "Cast Aluminium"
    // and "Al 99.5" both count, "Copper" does not.
    const bool aluminium = bar_lower.find("alum") != std::string::npos || bar_lower.rfind("al", 0) == 0;
    const double rho_b = _get_mat_density(bar_mat, aluminium ? 2700.0 : 8960.0, lib);
    const double rho_w = _get_mat_density(wdg_mat, 8960.0, lib);
    // The lamination factors scale the steel masses on both paths, because the volumes are those
    // of the whole stack, insulation between sheets included. Bars are solid and get no such
    // factor.
    const double k_s = _get_mat_lam_ff(stator_mat, lib, 0.97);
    const double k_r = _get_mat_lam_ff(rotor_mat, lib, 0.97);
    const double L = _fget(all_data, "Corelength", 100.0) * 0.001;

    double stator_iron = 0.0, rotor_iron = 0.0, bars = 0.0;
    std::string filename;
    bool done = false;
    if (_FEMM_AVAILABLE() && _HELPERS_AVAILABLE()) {
        try {
            const Volumes v = femm_volumes(all_data, filename);
            stator_iron = v.stator * rho_s * k_s;
            rotor_iron = v.rotor * rho_r * k_r;
            bars = v.bars * rho_b;
            // Set after the three masses are assigned; if femm_volumes throws, it stays false and
            // the analytical block runs.
            done = true;
            say("[materialweightIM] FEMM: stator_iron=" + format_fixed(stator_iron, 2) + " kg  rotor_iron=" +
                format_fixed(rotor_iron, 2) + " kg  bars=" + format_fixed(bars, 2) + " kg");
        } catch (const std::exception& e) {
            say(std::string("[materialweightIM] FEMM integration failed (") + e.what() + "); using analytical fallback");
            // An exception skips the closing calls at the end of femm_volumes, so the session is
            // closed here.
            _safe_close_femm();
        }
    }
    if (!done) {
        const double Dsi = _fget(all_data, "StatorID", 100.0) * 0.001, Dso = _fget(all_data, "StatorOD", 200.0) * 0.001;
        const double Dro = _fget(all_data, "RotorOD", 150.0) * 0.001, Dri = _fget(all_data, "RotorID", 0.0) * 0.001;
        // The annuli less the slots and the bars, each slot a lip and two trapezoids.
        const double Q_s = static_cast<double>(_iget(all_data, "NumSlots", 36));
        const double Q_r = static_cast<double>(_iget(all_data, "NumSlots_r", 28));
        const auto mm = [&](const char* key, double def) { return _fget(all_data, key, def); };
        // With the default dimensions: 1·2 = 2 for the lip, 0.5·(2+4)·1 = 3 and 0.5·(4+4)·10 = 40
        // for the trapezoids, so 45 mm², or 45e-6 m².
        const double A_slot = (mm("Hs0", 1.0) * mm("Bs0", 2.0) + 0.5 * (mm("Bs0", 2.0) + mm("Bs1", 4.0)) * mm("Hs1", 1.0) +
                               0.5 * (mm("Bs1", 4.0) + mm("Bs2", 4.0)) * mm("Hs2", 10.0)) * 1e-6;
        const double A_bar = _get_rotor_slot_dims(all_data)["A_bar"].get<double>();
        // The floor at zero keeps slots larger than the annulus from giving a negative mass.
        stator_iron = rho_s * k_s * std::max(0.0, (pi / 4.0) * (Dso * Dso - Dsi * Dsi) - Q_s * A_slot) * L;
        // A shaft diameter of zero or below counts as a solid rotor; squaring a negative one would
        // wrongly take area away.
        const double A_rotor = Dri > 0.0 ? (pi / 4.0) * (Dro * Dro - Dri * Dri) : (pi / 4.0) * Dro * Dro;
        rotor_iron = rho_r * k_r * std::max(0.0, A_rotor - Q_r * A_bar) * L;
        // The bar area taken off the rotor steel above returns here at the bar material's density.
        bars = rho_b * A_bar * L * Q_r;
    }

    const Json er = _get_endring_geometry(all_data);
    const double A_ring = er["A_ring"].get<double>(), D_ring = er["D_ring"].get<double>();
    // Two rings, each its cross-section times the circumference at the mean diameter, in the same
    // metal as the bars.
    const double end_rings = 2.0 * rho_b * A_ring * pi * D_ring;

    const Json wg = _get_winding_geometry(all_data);
    const double tau_p = pi * _fget(all_data, "StatorID", 100.0) * 0.001 / (2.0 * wg["p"].get<double>());
    // Mean length of a turn: two sides, each the core length plus 1.3 pole pitches for the end
    // winding. L = 0.1 m and τ_p = 0.0785 m give about 0.404 m.
    const double lt = 2.0 * (L + 1.3 * tau_p);

    double copper = 0.0, copper_main = 0.0, copper_aux = 0.0;
    if (single_phase) {
        const double A_main = num::total_wire_area_m2(all_data, "wire_size_main", "num_wires_main", 1.0, "wire_size",
                                                      "num_wires");
        const double A_aux =
            num::total_wire_area_m2(all_data, "wire_size_aux", "num_wires_aux", 1.0, "wire_size", "num_wires");
        // Turns are summed per winding over the coil table; rows of another phase add to neither
        // sum.
        double N_main = 0.0, N_aux = 0.0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const std::string ph = phase_of(rows[i]);
            if (ph == "Main") N_main += static_cast<double>(coil_turns(rows[i], i));
            if (ph == "Aux") N_aux += static_cast<double>(coil_turns(rows[i], i));
        }
        copper_main = _get_mat_density(main_mat, 8960.0, lib) * A_main * lt * N_main;
        copper_aux = _get_mat_density(aux_mat, 8960.0, lib) * A_aux * lt * N_aux;
        copper = copper_main + copper_aux;
    } else {
        // Three-phase copper: wire section times turn length times N_s turns for each of the m
        // phases.
        copper = rho_w * wg["A_wire_m2"].get<double>() * lt * wg["N_s"].get<double>() * wg["m"].get<double>();
    }

    const double ro = 0.5 * _fget(all_data, "RotorOD", 150.0) * 0.001;
    const double ri = 0.5 * _fget(all_data, "RotorID", 0.0) * 0.001;
    // The shaft is not part of this mass, so neither the total nor the inertia includes it.
    const double rotor_mass = rotor_iron + bars + end_rings;

    Json r = Json::object();
    r["stator_iron_kg"] = stator_iron;
    r["rotor_iron_kg"] = rotor_iron;
    r["rotor_bar_kg"] = bars;
    r["end_ring_kg"] = end_rings;
    r["stator_copper_kg"] = copper;
    r["total_kg"] = stator_iron + rotor_iron + bars + end_rings + copper;
    r["stator_material"] = stator_mat;
    r["rotor_material"] = rotor_mat;
    r["bar_material"] = bar_mat;
    r["winding_material"] = wdg_mat;
    // Hollow-cylinder formula ½·m·(ro² + ri²) over the whole rotor mass, so the bars and end rings
    // count as spread evenly between the shaft and the rotor surface.
    r["rotor_inertia_kgm2"] = 0.5 * rotor_mass * (ro * ro + ri * ri);
    r["EndRing_Area_mm2_derived"] = A_ring * 1e6;
    r["EndRing_MeanDia_mm_derived"] = D_ring * 1000.0;
    r["filename"] = filename;
    if (single_phase) {
        r["stator_copper_main_kg"] = copper_main;
        r["stator_copper_aux_kg"] = copper_aux;
        r["winding_material_main"] = main_mat;
        r["winding_material_aux"] = aux_mat;
    }
    return r;
}

}  // namespace im
