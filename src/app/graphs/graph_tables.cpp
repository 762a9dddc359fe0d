/*
 * Holds the fixed tables that tie a graph's display label to its key, group labels into navigator
 * trees and give keys their export names, plus the functions that choose among them by motor
 * family. The label text is the join: navigator leaves carry labels, and key_of turns them into
 * the keys that offered_for and the export lists use. Induction families get their label and
 * export tables whole; the others share the PMSM tables, whose navigator and exports are filtered
 * through offered_for.
 */
#include "app/graphs/graph_tables.hpp"

#include <set>

namespace graphs {

// Labels are matched exactly, so renaming one here means renaming the same leaf in kPmsmNavigator.
// table_for hands this table out unfiltered to every family that is not induction.
const std::vector<GraphLabel> _GRAPH_KEY_PMSM = {
    {"Induced Voltage", "induced_voltage"},
    {"Cogging Torque", "cogging_torque"},
    {"Br No Load", "br_no_load"},
    {"No Load Flux Linkage", "no_load_flux_linkage"},
    {"Inductance No Load", "inductance_no_load"},
    {"No Load Losses", "no_load_losses"},
    {"Torque Ripple", "torque_ripple"},
    {"Phase Current On Load", "phase_current_on_load"},
    {"Inductance On Load", "inductance_on_load"},
    {"Br On Load", "br_on_load"},
    {"Flux Linkage On Load", "flux_linkage_on_load"},
    {"On Load Losses", "on_load_losses"},
    {"Torque Speed Curve", "torque_speed"},
    {"Power Speed Curve", "power_speed"},
    {"Torque vs Speed Efficiency Map", "eff_map_torque"},
    {"Loss Breakdown vs Speed", "eff_loss_breakdown"},
    {"Copper Loss vs Speed", "eff_copper_speed"},
    {"Core Loss vs Speed", "eff_core_speed"},
    {"Magnet Loss vs Speed", "eff_mag_speed"},
    {"Copper Loss Map", "eff_copper_map"},
    {"Core & Magnet Loss Map", "eff_core_mag_map"},
    {"Ld Map (Id,Iq)", "ld_map"},
    {"Lq Map (Id,Iq)", "lq_map"},
};

// Some labels occur in the single-phase table too, with another key: "Torque vs Speed" is
// im_fea_torque_speed here and im_1ph_torque_speed there, so a lookup needs the table of the right
// family.
const std::vector<GraphLabel> _GRAPH_KEY_IM = {
    {"Torque vs Slip", "im_fea_torque_slip"},
    {"Torque vs Speed", "im_fea_torque_speed"},
    {"Current vs Slip", "im_fea_current_slip"},
    {"Power Factor vs Slip", "im_fea_pf_slip"},
    {"Efficiency vs Slip", "im_fea_eff_slip"},
    {"Mechanical Power vs Speed", "im_fea_mech_power_speed"},
    {"Equivalent Circuit Diagram", "im_fea_ec_diagram"},
    {"Rotor Params R_r(f) / L_lr(f)", "im_fea_flux_vs_freq"},
    {"Fit Quality", "im_fea_fit_quality"},
    {"Stator Copper Loss vs Slip", "im_fea_stcu_slip"},
    {"Rotor Copper Loss vs Slip", "im_fea_rcu_slip"},
    {"Core Loss vs Slip", "im_fea_core_slip"},
    {"Loss Breakdown vs Slip", "im_fea_loss_breakdown"},
    {"No-Load Flux Density Map", "im_fea_fd_noload"},
    {"Locked-Rotor Flux Density Map", "im_fea_fd_lr"},
};

const std::vector<GraphLabel> _GRAPH_KEY_IM_1PH = {
    {"Torque vs Speed", "im_1ph_torque_speed"},
    {"Currents vs Speed", "im_1ph_current_speed"},
    {"Power Factor vs Speed", "im_1ph_pf_speed"},
    {"Efficiency vs Speed", "im_1ph_eff_speed"},
    {"Mechanical Power vs Speed", "im_1ph_mech_power"},
    {"Loss Breakdown vs Speed", "im_1ph_loss_breakdown"},
    {"DRF Equivalent Circuit", "im_1ph_ec_diagram"},
};

// A leaf must repeat a label of _GRAPH_KEY_PMSM letter for letter. One that matches none gets an
// empty key, which offered_for accepts, so the entry would stay in the tree for every family. A
// group and a leaf may share a name, as "Torque Speed Curve" does.
const std::vector<NavGroup> kPmsmNavigator = {
    {"Back EMF & Cogging Torque",
     "#1565c0",
     {"Induced Voltage", "Cogging Torque", "Br No Load", "No Load Flux Linkage", "Inductance No Load",
      "No Load Losses"}},
    {"Torque Ripple Simulation",
     "#1b5e20",
     {"Torque Ripple", "Phase Current On Load", "Inductance On Load", "Br On Load", "Flux Linkage On Load",
      "On Load Losses"}},
    {"Torque Speed Curve", "#4a148c", {"Torque Speed Curve", "Power Speed Curve"}},
    {"Efficiency Map & Losses",
     "#bf360c",
     {"Torque vs Speed Efficiency Map", "Loss Breakdown vs Speed", "Copper Loss vs Speed", "Core Loss vs Speed",
      "Magnet Loss vs Speed", "Copper Loss Map", "Core & Magnet Loss Map", "Ld Map (Id,Iq)", "Lq Map (Id,Iq)"}},
};

const std::vector<NavGroup> kImNavigator = {
    {"Steady-State Curves",
     "#1565c0",
     {"Torque vs Slip", "Torque vs Speed", "Current vs Slip", "Power Factor vs Slip", "Efficiency vs Slip",
      "Mechanical Power vs Speed"}},
    {"Equivalent Circuit Identification",
     "#1b5e20",
     {"Equivalent Circuit Diagram", "Rotor Params R_r(f) / L_lr(f)", "Fit Quality"}},
    {"Loss Breakdown",
     "#bf360c",
     {"Stator Copper Loss vs Slip", "Rotor Copper Loss vs Slip", "Core Loss vs Slip", "Loss Breakdown vs Slip"}},
    {"Test Snapshots", "#4a148c", {"No-Load Flux Density Map", "Locked-Rotor Flux Density Map"}},
};

const std::vector<NavGroup> kIm1phNavigator = {
    {"Steady-State Curves",
     "#1565c0",
     {"Torque vs Speed", "Currents vs Speed", "Power Factor vs Speed", "Efficiency vs Speed",
      "Mechanical Power vs Speed"}},
    {"Loss Breakdown", "#bf360c", {"Loss Breakdown vs Speed"}},
    {"Equivalent Circuit", "#4a148c", {"DRF Equivalent Circuit"}},
};

// The numeric prefixes are fixed text, so a filtered list keeps gaps in its numbering. Five graphs
// of the label table have no row here: the two inductance plots, the on-load phase current and the
// Ld and Lq maps.
const std::vector<ExportItem> kPmsmExports = {
    {"induced_voltage", "01_Induced_Voltage"},
    {"cogging_torque", "02_Cogging_Torque"},
    {"br_no_load", "03_Br_No_Load"},
    {"no_load_flux_linkage", "04_No_Load_Flux_Linkage"},
    {"no_load_losses", "05_No_Load_Losses"},
    {"torque_ripple", "06_Torque_Ripple"},
    {"br_on_load", "07_Br_On_Load"},
    {"flux_linkage_on_load", "08_Flux_Linkage_On_Load"},
    {"on_load_losses", "09_On_Load_Losses"},
    {"torque_speed", "10_Torque_Speed_Curve"},
    {"power_speed", "11_Power_Speed_Curve"},
    {"eff_map_torque", "12_Efficiency_Map_Torque_Speed"},
    {"eff_loss_breakdown", "13_Loss_Breakdown_vs_Speed"},
    {"eff_copper_speed", "14_Copper_Loss_vs_Speed"},
    {"eff_core_speed", "15_Core_Loss_vs_Speed"},
    {"eff_mag_speed", "16_Magnet_Loss_vs_Speed"},
    {"eff_copper_map", "17_Copper_Loss_Map"},
    {"eff_core_mag_map", "18_Core_Magnet_Loss_Map"},
};

const std::vector<ExportItem> kImExports = {
    {"im_fea_torque_slip", "01_Torque_vs_Slip"},
    {"im_fea_torque_speed", "02_Torque_vs_Speed"},
    {"im_fea_current_slip", "03_Current_vs_Slip"},
    {"im_fea_pf_slip", "04_Power_Factor_vs_Slip"},
    {"im_fea_eff_slip", "05_Efficiency_vs_Slip"},
    {"im_fea_mech_power_speed", "06_Mechanical_Power_vs_Speed"},
    {"im_fea_ec_diagram", "07_Equivalent_Circuit_Diagram"},
    {"im_fea_flux_vs_freq", "08_Rotor_Params"},
    {"im_fea_fit_quality", "09_Fit_Quality"},
    {"im_fea_stcu_slip", "10_Stator_Copper_Loss_vs_Slip"},
    {"im_fea_rcu_slip", "11_Rotor_Copper_Loss_vs_Slip"},
    {"im_fea_core_slip", "12_Core_Loss_vs_Slip"},
    {"im_fea_loss_breakdown", "13_Loss_Breakdown_vs_Slip"},
    {"im_fea_fd_noload", "14_No_Load_Flux_Density_Map"},
    {"im_fea_fd_lr", "15_Locked_Rotor_Flux_Density_Map"},
};

const std::vector<ExportItem> kIm1phExports = {
    {"im_1ph_torque_speed", "01_Torque_vs_Speed"},
    {"im_1ph_current_speed", "02_Currents_vs_Speed"},
    {"im_1ph_pf_speed", "03_Power_Factor_vs_Speed"},
    {"im_1ph_eff_speed", "04_Efficiency_vs_Speed"},
    {"im_1ph_mech_power", "05_Mechanical_Power_vs_Speed"},
    {"im_1ph_loss_breakdown", "06_Loss_Breakdown_vs_Speed"},
    {"im_1ph_ec_diagram", "07_DRF_Equivalent_Circuit"},
};

// Linear search in which the first match wins; an unknown label gives an empty string rather than
// an error.
std::string key_of(const std::vector<GraphLabel>& table, const std::string& label) {
    for (const GraphLabel& row : table)
        if (label == row.label) return row.key;
    return {};
}

// Both tests are case-sensitive substring searches, so a longer family name that contains the
// words still matches.
bool is_induction(const std::string& family) { return family.find("Induction") != std::string::npos; }
bool is_single_phase(const std::string& family) { return family.find("Single phase") != std::string::npos; }

// The phase is looked at only after induction: a name with "Single phase" but no "Induction" takes
// the PMSM table, as does an unknown or empty name.
const std::vector<GraphLabel>& table_for(const std::string& family) {
    if (!is_induction(family)) return _GRAPH_KEY_PMSM;
    return is_single_phase(family) ? _GRAPH_KEY_IM_1PH : _GRAPH_KEY_IM;
}

// SynRM loses the six magnet rows and exports 12 of the 18; SRM also loses ten sine-driven rows
// and keeps two, 06_Torque_Ripple and 08_Flux_Linkage_On_Load.
std::vector<ExportItem> exports_for(const std::string& family) {
    if (is_induction(family)) return is_single_phase(family) ? kIm1phExports : kImExports;
    std::vector<ExportItem> out;
    for (const ExportItem& item : kPmsmExports)
        if (offered_for(family, item.key)) out.push_back(item);
    return out;
}

// Works by exclusion: a key in neither set is offered to every family, even an unknown key, so a
// new plot that SynRM or SRM cannot use must be added to a set. Family names are compared whole
// here, unlike the substring tests of is_induction.
bool offered_for(const std::string& family, const std::string& key) {
    static const std::set<std::string> kWithMagnets = {"induced_voltage", "cogging_torque",       "br_no_load",
                                                       "no_load_flux_linkage", "no_load_losses", "eff_mag_speed"};
    // Applied to SRM alone, on top of the magnet set; SynRM still offers these.
    static const std::set<std::string> kSineDriven = {
        "inductance_no_load", "inductance_on_load", "br_on_load",         "on_load_losses",  "torque_speed",
        "power_speed",        "eff_map_torque",     "eff_loss_breakdown", "eff_copper_speed", "eff_core_speed",
        "eff_copper_map",     "eff_core_mag_map",   "ld_map",             "lq_map"};
    if ((family == "SynRM" || family == "SRM") && kWithMagnets.contains(key)) return false;
    if (family == "SRM" && kSineDriven.contains(key)) return false;
    return true;
}

// Copies the groups in table order, keeping the leaves whose keys the family is offered. For SRM
// only "Torque Ripple Simulation" survives, with Torque Ripple, Phase Current On Load and Flux
// Linkage On Load. SynRM keeps all four groups, the first reduced to Inductance No Load.
std::vector<NavGroup> pmsm_navigator_for(const std::string& family) {
    std::vector<NavGroup> out;
    for (const NavGroup& g : kPmsmNavigator) {
        NavGroup kept{g.label, g.color, {}};
        for (const char* leaf : g.leaves)
            if (offered_for(family, key_of(_GRAPH_KEY_PMSM, leaf))) kept.leaves.push_back(leaf);
        // A group emptied by the filter is dropped, so no heading stands without entries.
        if (!kept.leaves.empty()) out.push_back(std::move(kept));
    }
    return out;
}

}  // namespace graphs
