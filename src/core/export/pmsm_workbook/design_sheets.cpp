/*
 * Writes the sheet of project inputs and the sheet of weights and drive figures. Both work from a
 * table that pairs a printed label with a record key, and the table order is the row order. The
 * first reads the project data, the second the material_weights entry of the results. For a motor
 * without magnets both drop the rows whose key pmsm::magnet_item picks out, the first by asking
 * the project data itself, the second by a flag from its caller.
 */
#include "core/export/pmsm_workbook/design_sheets.hpp"

#include "core/export/record_read.hpp"
#include "core/export/sheet_rows.hpp"
#include "core/pmsm/families.hpp"

namespace pmsm_workbook {

// The table is built on the first call and shared by reference afterwards, so callers that need to
// change it must copy it. In each pair the first text is only printed, while the second must match
// the project's key to the letter, including spaces and signs as in "Skew Type", "Stator/Rotor" or
// "Current (A)".
const std::vector<export_util::ParamGroup>& PARAM_GROUPS() {
    static const std::vector<export_util::ParamGroup> groups = {
        {"Motor Configuration",
         {{"Motor Family", "Mot_Family"},
          {"Inner / Outer Rotor", "Inner_Outer"},
          {"Motor Type", "Motor_Type"},
          {"Rated Speed (RPM)", "Rated_Speed"},
          {"Friction & Windage (W)", "Pfw"}}},
        {"Stator Geometry",
         {{"Number of Slots", "NumSlots"},
          {"Stator OD (mm)", "StatorOD"},
          {"Stator ID (mm)", "StatorID"},
          {"Hs0 (mm)", "Hs0"},
          {"Hs1 (mm)", "Hs1"},
          {"Hs2 (mm)", "Hs2"},
          {"Bs0 (mm)", "Bs0"},
          {"Bs1 (mm)", "Bs1"},
          {"Bs2 (mm)", "Bs2"},
          {"R1 (mm)", "R1"},
          {"R2 (mm)", "R2"}}},
        {"Rotor Geometry",
         {{"Number of Poles", "NumPoles"},
          {"Rotor OD (mm)", "RotorOD"},
          {"Rotor ID (mm)", "RotorID"},
          {"Magnet Thickness (mm)", "MagThickness"},
          {"Magnet Reduction (mm)", "MagReduction"},
          {"Embrace", "Embrace"}}},
        {"Materials",
         {{"Stator Steel", "StatorSteel"}, {"Rotor Steel", "RotorSteel"}, {"Magnet", "Magnet"}, {"Winding", "Winding"}}},
        {"Skew & Stack",
         {{"Core Length (mm)", "Corelength"},
          {"Skew", "Skew"},
          {"Skew Type", "Skew Type"},
          {"Stator / Rotor", "Stator/Rotor"},
          {"Skew Angle (deg)", "Skew Angle (degrees)"},
          {"Number of Slices", "Number of Slices"}}},
        {"Winding Parameters",
         {{"Number of Layers", "num_layers"},
          {"Wire Size (mm)", "wire_size"},
          {"Number of Wires", "num_wires"},
          {"DE Overhang (mm)", "de_overhang"},
          {"NDE Overhang (mm)", "nde_overhang"},
          {"Parallel Paths", "parallel_paths"},
          {"Fill Factor", "fill_factor"},
          {"Phase Resistance", "phase_resistance"}}},
        {"Simulation Setup",
         {{"Speed (RPM)", "Speed_RPM"},
          {"Drive Method", "Drive_Method"},
          {"Rotor Position (deg)", "Rotor_Position"},
          {"Current (A)", "Current (A)"},
          {"DC Bus Voltage (V)", "DC Bus Voltage (V)"},
          {"Motor Temperature (C)", "Motor_Temperature"},
          {"Back EMF Enabled", "BackEMF_Enabled"},
          {"BEMF Steps", "Num Steps_BEMF"},
          {"Torque Ripple Enabled", "TorqueRipple_Enabled"},
          {"Torque Steps", "Num Steps_TorqueSim"},
          {"TS Curve Enabled", "TorqueSpeedCurve_Enabled"},
          {"Efficiency Map Enabled", "EfficiencyMap_Enabled"},
          {"Max Current (A)", "Max Current (A)"},
          {"Current Step", "Current Step"},
          {"Speed Step", "Speed Step"},
          {"Core Loss Enabled", "CoreLoss_Enabled"},
          {"Magnet Eddy Loss Enabled", "MagnetEddyLoss_Enabled"},
          {"Magnet Axial Segments", "Magnet_Axial_Segments"},
          {"Magnet Radial Segments", "Magnet_Radial_Segments"}}},
    };
    return groups;
}

void write_design_sheet(xlsx::Workbook& wb, const Json& proj_data, const ExcelStyler& st) {
    xlsx::Sheet& ws = wb.add_sheet("Motor Design Parameters");
    st.write_title(ws, "Motor Design Parameters");
    // A motor without magnets has none of the magnets' inputs.
    std::vector<export_util::ParamGroup> groups = PARAM_GROUPS();
    // Works on the copy taken above, because erasing from the shared table would remove the rows
    // for every later export in the same process. Only rows are erased; the groups themselves
    // stay, in their order.
    if (pmsm::magnet_free_family(proj_data))
        for (export_util::ParamGroup& g : groups)
            std::erase_if(g.rows, [](const export_util::ParamRow& r) { return pmsm::magnet_item(r.key); });
    export_util::write_param_rows(ws, st, groups, proj_data);
    st.set_col_widths(ws, {32, 40});
}

// Unlike the study sheets this one has no usable test and writes no notice. When material_weights
// lacks an entry, its row still appears with the empty fallback, so the row positions depend only
// on the magnets flag.
void write_summary_sheet(xlsx::Workbook& wb, const Json& results, const ExcelStyler& st, bool magnets) {
    // Holds 14 rows. Labels can be reworded freely, but the keys serve twice, to look up the value
    // and to decide whether the row belongs to the magnets.
    static const std::pair<const char*, const char*> kRows[] = {
        {"Stator Material", "stator_material"},
        {"Rotor Material", "rotor_material"},
        {"Winding Material", "winding_material"},
        {"Magnet Material", "magnet_material"},
        {"Stator Weight (kg)", "stator_weight"},
        {"Rotor Weight (kg)", "rotor_weight"},
        {"Winding Weight (kg)", "winding_weight"},
        {"Magnet Weight (kg)", "magnet_weight"},
        {"Total Weight (kg)", "total_weight"},
        {"Rotor Inertia (kg.m2)", "rotor_inertia"},
        {"DC Bus Voltage (V)", "dc_bus"},
        {"Available Phase Voltage (V)", "available_voltage"},
        {"DC Phase Resistance at 20 \u00b0C (Ohm)", "resistance"},
        {"Fill Factor", "fill_factor"},
    };
    xlsx::Sheet& ws = wb.add_sheet("Material & Drive Summary");
    st.write_title(ws, "Material Weights & Drive Summary");
    const Json& mw = export_util::map_at(results, "material_weights", "results");
    st.write_header(ws, 2, {"Parameter", "Value"});
    export_util::LabelRows rows;
    // Names and numbers go through the same fmt call, so the 6 places apply to every figure,
    // weights and resistance alike, and fmt has to accept text for the four material rows.
    for (const auto& [label, key] : kRows)
        if (magnets || !pmsm::magnet_item(key))
            rows.emplace_back(label, ExcelStyler::fmt(export_util::value_at(mw, key, "", "material_weights"), 6));
    export_util::write_label_rows(ws, st, 3, rows);
    st.set_col_widths(ws, {35, 35});
}

}  // namespace pmsm_workbook
