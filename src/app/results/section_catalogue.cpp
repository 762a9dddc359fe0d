/*
 * Holds the wording of the Results page as constant tables and hands out two read-only views of
 * them. Each RowSpec array lists the rows of one section; kCatalogue ties an array to a
 * ResultsPage member, a title, a column and a start-up visibility, and kImMembers lists the
 * induction-motor members once more, by position. The tables store pointers to members, not to
 * sections, so they need no page to exist. A row's key is its field name, so renaming one also
 * touches whatever supplies that field.
 */
#include "app/results/section_catalogue.hpp"

#include <array>

namespace results {

namespace {

using P = ResultsPage;

// Permanent-magnet sections.
constexpr RowSpec kDrive[] = {
    {"DC Bus Voltage", "dc_bus", "V"},
    {"Available Phase Voltage", "available_voltage", "V"},
    {"Required Phase Voltage (On Load)", "required_voltage", "V"},
    {"id", "id", "A"},
    {"iq", "iq", "A"},
    {"Power Factor", "power_factor", "", "Not yet enabled"},
    {"Max Speed", "max_speed", "RPM"},
    {"kt", "kt", "Nm/A"},
    {"ke", "ke", "V/rad/s"},
};
// The four material rows give a label and a key only; the omitted fields take the RowSpec
// defaults: empty unit, empty placeholder, Shown::Fixed4. Keys here end in _material and _weight
// where the induction tables write _mat and _wt. Only rotor_inertia is spelled the same in both
// groups.
constexpr RowSpec kMaterial[] = {
    {"Stator Material", "stator_material"},
    {"Rotor Material", "rotor_material"},
    {"Winding Material", "winding_material"},
    {"Magnet Material", "magnet_material"},
    {"Stator Weight", "stator_weight", "kg"},
    {"Rotor Weight", "rotor_weight", "kg"},
    {"Winding Weight", "winding_weight", "kg"},
    {"Magnet Weight", "magnet_weight", "kg"},
    {"Total Weight", "total_weight", "kg"},
    {"Rotor Inertia", "rotor_inertia", "kg\u00b7m\u00b2"},
};
// The three torques are absolute, in Nm, while the ripple is relative and carries its own per cent
// sign.
constexpr RowSpec kTorque[] = {
    {"Average Torque", "t_avg", "Nm"},
    {"Max Torque", "t_max", "Nm"},
    {"Min Torque", "t_min", "Nm"},
    {"Torque Ripple", "torque_ripple", "%"},
};
// The fill factor is stored as a fraction (0.4548), so its row carries no unit.
constexpr RowSpec kWinding[] = {
    {"DC Resistance at 20 \u00b0C (per phase)", "winding_resistance", "\u03a9"},
    {"Motor Temperature", "winding_temperature", "\u00b0C"},
    {"DC Resistance at Motor Temperature (per phase)", "winding_resistance_hot", "\u03a9"},
    {"AC Resistance at Motor Temperature (per phase)", "winding_resistance_ac", "\u03a9"},
    {"AC/DC Ratio (k_ac)", "winding_kac"},
    {"Ld", "ld", "mH", "Not computed", Shown::HenryAsMilli},
    {"Lq", "lq", "mH", "Not computed", Shown::HenryAsMilli},
    {"Fill Factor", "fill_factor"},
    {"Current Density (RMS)", "current_density", "A/mm\u00b2"},
};
// Labels match kFluxLoad row for row; only the key suffix, _nl here and _load there, and the
// section title tell the two states apart. A row added to one table needs its twin in the other,
// or the two sections no longer compare line by line.
constexpr RowSpec kFluxNoLoad[] = {
    {"Bag Average", "bag_av_nl", "T"},
    {"Bag Max", "bag_max_nl", "T"},
    {"B Tooth Stator", "btooth_stator_nl", "T"},
    {"B Yoke Stator", "byoke_stator_nl", "T"},
    {"B Yoke Rotor", "byoke_rotor_nl", "T"},
};
// Same quantities in the same order as kFluxNoLoad. A key copied from there without changing its
// suffix would put a no-load figure under the at-load title.
constexpr RowSpec kFluxLoad[] = {
    {"Bag Average", "bag_av_load", "T"},
    {"Bag Max", "bag_max_load", "T"},
    {"B Tooth Stator", "btooth_stator_load", "T"},
    {"B Yoke Stator", "byoke_stator_load", "T"},
    {"B Yoke Rotor", "byoke_rotor_load", "T"},
};
// Core and magnet loss appear once for no load and once on load, which are two operating states,
// so the rows above Total Losses are not a column to add up. Friction & Windage is an input: its
// placeholder points to the field of that name on the selection page, which stores it as Pfw.
constexpr RowSpec kPower[] = {
    {"Speed", "speed_rpm", "RPM"},
    {"Output Power", "p_out", "W"},
    {"Copper Loss (On Load)", "p_cu", "W"},
    {"Core Loss (No Load)", "p_core_nl", "W"},
    {"Core Loss (On Load)", "p_core_l", "W"},
    {"Magnet Eddy Loss (No Load)", "p_mag_nl", "W"},
    {"Magnet Eddy Loss (On Load)", "p_mag_l", "W"},
    {"Friction & Windage", "p_fw", "W", "From Page 1 input"},
    {"Total Losses", "p_losses_total", "W"},
    {"Input Power", "p_in", "W"},
    {"Efficiency", "efficiency", "%"},
};
// A switched-reluctance motor's static sweep: what its magnetostatic solves say.
constexpr RowSpec kSrmStatic[] = {
    {"Phases", "srm_phases", "", "", Shown::Whole},
    {"Rotor Poles", "srm_rotor_poles", "", "", Shown::Whole},
    {"Stroke Frequency", "srm_stroke_freq", "Hz"},
    {"Strokes per Revolution", "srm_strokes", "", "", Shown::Whole},
    {"Excited Phase", "srm_excited_phase"},
    {"Phase Current", "srm_current", "A"},
    {"Aligned Flux Linkage", "srm_psi_aligned", "Wb"},
    {"Unaligned Flux Linkage", "srm_psi_unaligned", "Wb"},
    {"Aligned Inductance", "srm_l_aligned", "mH", "", Shown::HenryAsMilli},
    {"Unaligned Inductance", "srm_l_unaligned", "mH", "", Shown::HenryAsMilli},
    {"Peak Static Torque", "srm_peak_torque", "Nm"},
};
// The rows describe one waveform and can be checked against each other: a symmetric wave with a 50
// V maximum has 100 V peak to peak, and if it is a pure sine its RMS is about 35.4 V.
constexpr RowSpec kBackEmf[] = {
    {"RMS phase Back EMF", "back_emf_rms", "V"},
    {"Max phase Back EMF", "back_emf_max", "V"},
    {"pk-pk phase Back EMF", "back_emf_pk_pk", "V"},
    {"Back EMF THD", "back_emf_thd", "%"},
};

// Induction-motor sections, FEA layout.
constexpr RowSpec kFeaSupply[] = {
    {"Supply Frequency", "supply_freq", "Hz"},
    {"Line Voltage", "line_voltage", "V"},
    {"Connection", "connection"},
    {"Synchronous Speed", "sync_speed", "RPM"},
    {"Pole Pairs", "pole_pairs", "", "", Shown::Whole},
};
// Most of these keys also occur in k1phMaterial, so a key is unique within its table but not
// across the page. The winding keys differ, because the single-phase motor reports its main and
// auxiliary windings separately.
constexpr RowSpec kFeaMaterial[] = {
    {"Stator Material", "stator_mat"},
    {"Rotor Material", "rotor_mat"},
    {"Winding Material", "winding_mat"},
    {"Bar Material", "bar_mat"},
    {"Stator Weight", "stator_wt", "kg"},
    {"Rotor Weight", "rotor_wt", "kg"},
    {"Winding Weight", "winding_wt", "kg"},
    {"Cage Weight", "cage_wt", "kg"},
    {"Total Weight", "total_wt", "kg"},
    {"Rotor Inertia", "rotor_inertia", "kg\u00b7m\u00b2"},
};
// Conductivities are labelled in MS/m, so 58 MS/m stands for 5.8e7 S/m. These rows name no
// conversion, unlike the HenryAsMilli ones, so a change of unit here has to go with a change in
// the value supplied.
constexpr RowSpec kFeaCage[] = {
    {"Number of Rotor Bars", "num_bars", "", "", Shown::Whole},
    {"Bar Cross-Section Area", "bar_area", "mm\u00b2"},
    {"End Ring Mean Diameter", "er_dia", "mm"},
    {"End Ring Cross-Section Area", "er_area", "mm\u00b2"},
    {"\u03c3_bar", "sigma_bar", "MS/m"},
    {"\u03c3_eff (end-ring corrected)", "sigma_eff", "MS/m"},
    {"End-Ring Correction Factor", "er_correction"},
};
// HenryAsMilli goes with a value held in henries and a unit of mH: 0.0025 H reads as 2.5 mH. The
// unit text alone does not tell the scale, since k3phEc pairs mH with Significant4, so check the
// format when copying a row between the two. The empty string before the format is the
// placeholder, which has to be written out to reach the last field.
constexpr RowSpec kFeaEc[] = {
    {"Rs", "Rs", "\u03a9"},
    {"Rr'", "Rr_prime", "\u03a9"},
    {"Lls", "Lls", "mH", "", Shown::HenryAsMilli},
    {"Llr'", "Llr_prime", "mH", "", Shown::HenryAsMilli},
    {"Lm", "Lm", "mH", "", Shown::HenryAsMilli},
    {"Fit Quality (R\u00b2)", "R2"},
};
// Current is a peak value here, as A_pk says: 10 A_pk of a sine is about 7.07 A RMS, the form
// kFeaRated uses. nl_Lm has a key of its own, so the no-load inductance can stand beside the Lm of
// kFeaEc without replacing it.
constexpr RowSpec kFeaNl[] = {
    {"No-Load Current", "nl_current", "A_pk"},
    {"Magnetising Inductance Lm", "nl_Lm", "mH", "", Shown::HenryAsMilli},
    {"No-Load Core Loss", "nl_core_loss", "W"},
    {"No-Load Copper Loss", "nl_cu_loss", "W"},
    {"Flux Linkage Peak", "nl_psi_peak", "Wb"},
};
// At standstill the slip is 1, and rotor copper loss is slip times air-gap power, so the two power
// rows describe the same amount: 800 W across the gap is 800 W of heat in the rotor. The last unit
// is a phrase that reads on from the number, as in 6 × I_peak.
constexpr RowSpec kFeaLr[] = {
    {"LR Current", "lr_current", "A_pk"},
    {"Starting Torque", "lr_torque", "Nm"},
    {"Air-Gap Power (s=1)", "lr_Pag", "W"},
    {"Rotor Copper Loss (s=1)", "lr_P_rotor", "W"},
    {"Rr' Estimate", "lr_Rr_prime", "\u03a9"},
    {"Starting Current Multiple", "lr_Istar", "\u00d7 I_peak"},
};
// Slip has no unit and efficiency has a per cent sign. A motor with a synchronous speed of 1500
// RPM running at 1440 RPM has a slip of 0.04; a 4 under this key would read as a hundred times
// that. The keys rated_slip, rated_speed and rated_torque are shared with k1phRated.
constexpr RowSpec kFeaRated[] = {
    {"Rated Slip", "rated_slip"},
    {"Rated Speed", "rated_speed", "RPM"},
    {"Rated Torque", "rated_torque", "Nm"},
    {"Stator Current RMS", "rated_I_rms", "A"},
    {"Power Factor", "rated_pf"},
    {"Output Power", "rated_P_out", "W"},
    {"Input Power", "rated_P_in", "W"},
    {"Rotor Copper Loss", "rated_P_rotor", "W"},
    {"Efficiency", "rated_eff", "%"},
};
// Starting current is in A_rms, while the locked-rotor table gives A_pk, so for a sine the same
// current reads 10 here and about 14.14 there. The fea_ts_ prefix keeps these keys apart from the
// similar rows of kImTs and k3phTs.
constexpr RowSpec kFeaTs[] = {
    {"Starting Torque", "fea_ts_start_T", "Nm"},
    {"Starting Current", "fea_ts_start_I", "A_rms"},
    {"Breakdown Torque", "fea_ts_bd_T", "Nm"},
    {"Breakdown Slip", "fea_ts_bd_slip"},
    {"Full-Load Torque", "fea_ts_fl_T", "Nm"},
    {"Full-Load Slip", "fea_ts_fl_slip"},
    {"Full-Load Eff.", "fea_ts_fl_eff", "%"},
};
// Output and input power also appear in kFeaRated, under rated_P_out and rated_P_in. The fea_ keys
// are separate fields, so both sets have to be supplied.
constexpr RowSpec kFeaLoss[] = {
    {"Stator Copper Loss", "fea_P_cu_s", "W"},
    {"Rotor Copper Loss", "fea_P_cu_r", "W"},
    {"Core / Iron Loss", "fea_P_core", "W"},
    {"Friction & Windage", "fea_P_fw", "W"},
    {"Total Losses", "fea_P_loss", "W"},
    {"Output Power", "fea_P_out", "W"},
    {"Input Power", "fea_P_in", "W"},
};
// The ratio has no unit: 25 Nm breakdown over 10 Nm rated is 2.5. Breakdown torque and slip repeat
// rows of kFeaTs under other keys, and the speed follows from the slip: 0.2 at 1500 RPM
// synchronous is 1200 RPM.
constexpr RowSpec kFeaHighlights[] = {
    {"Breakdown Torque", "bd_torque", "Nm"},
    {"Breakdown Slip", "bd_slip"},
    {"Breakdown Speed", "bd_speed", "RPM"},
    {"Maximum Efficiency", "max_eff", "%"},
    {"Breakdown / Rated Torque", "bd_torque_ratio"},
};

// Three-phase layout.
constexpr RowSpec k3phSupply[] = {
    {"Supply Frequency", "3ph_f_s", "Hz"},
    {"Line Voltage", "3ph_V_line", "V"},
    {"Phase Voltage", "3ph_V_phase", "V"},
    {"Connection", "3ph_conn"},
    {"Operating Temp.", "3ph_T_op", "\u00b0C"},
    {"Synchronous Speed", "3ph_n_sync", "RPM"},
    {"Pole Pairs", "3ph_p", "", "", Shown::Whole},
};
// The 3ph_ prefix lets this table stand beside the other two induction material tables without
// sharing a key. Unlike them it has no inertia row.
constexpr RowSpec k3phMaterial[] = {
    {"Winding Material", "3ph_winding_mat"},
    {"Stator Material", "3ph_stator_mat"},
    {"Rotor Bar Material", "3ph_rotor_mat"},
    {"Stator Iron", "3ph_stator_wt", "kg"},
    {"Rotor Iron", "3ph_rotor_wt", "kg"},
    {"Stator Copper", "3ph_winding_wt", "kg"},
    {"Rotor Cage", "3ph_cage_wt", "kg"},
    {"Total", "3ph_total_wt", "kg"},
};
// Significant4 suits inductances that may be small: 0.01234 keeps its four digits, where four
// decimals would cut it to 0.0123. Turns and bars are counts and use Whole.
constexpr RowSpec k3phEc[] = {
    {"Winding Factor k_ws", "3ph_k_ws"},
    {"Turns Per Phase N_s", "3ph_N_s", "", "", Shown::Whole},
    {"Rotor Bars N_r", "3ph_N_r", "", "", Shown::Whole},
    {"Stator Resistance Rs", "3ph_Rs", "\u03a9"},
    {"Stator Leakage Lls", "3ph_Lls", "mH", "", Shown::Significant4},
    {"Rotor Resistance Rr'", "3ph_Rr", "\u03a9"},
    {"Rotor Leakage Llr'", "3ph_Llr", "mH", "", Shown::Significant4},
    {"Rotor Bridges", "3ph_bridges"},
    {"Magnetising Lm", "3ph_Lm", "mH", "", Shown::Significant4},
    {"Fit Quality (R\u00b2)", "3ph_R2"},
};
// Units are finer than in k3phEc: rotor resistance is in mΩ and rotor leakage in µH, so 0.25 Ω
// there corresponds to 250 here, and 3 mH to 3000. Reactance and inductance are linked through the
// supply frequency: 100 mH at 50 Hz is about 31.4 Ω.
constexpr RowSpec k3phMag[] = {
    {"Im rated (peak)", "3ph_Im_rated", "A"},
    {"Lm rated (FEMM)", "3ph_Lm_femm", "mH", "", Shown::Significant4},
    {"Xm rated (sat.)", "3ph_Xm_rated", "\u03a9"},
    {"Lm analytical", "3ph_Lm_anal", "mH", "", Shown::Significant4},
    {"Rr DC (m\u03a9)", "3ph_Rr_dc_m", "m\u03a9"},
    {"Llr DC", "3ph_Llr_dc", "\u00b5H"},
};
// Phase and line current are both listed because they depend on the connection: equal in star, but
// in delta a balanced 10 A phase current gives about 17.32 A in the line. The Connection row of
// k3phSupply tells which applies.
constexpr RowSpec k3phRated[] = {
    {"Slip", "3ph_slip"},
    {"Speed", "3ph_speed", "RPM"},
    {"Torque", "3ph_torque", "Nm"},
    {"Phase Current", "3ph_I_ph", "A"},
    {"Line Current", "3ph_I_line", "A"},
    {"Power Factor", "3ph_pf"},
    {"Efficiency", "3ph_eff", "%"},
    {"Output Power", "3ph_P_out", "W"},
    {"Input Power", "3ph_P_in", "W"},
};
// Breakdown is given both as slip and as speed, two forms of one point: speed is synchronous speed
// times one minus slip. Peak Efficiency is a row apart from Full-Load Eff. since the best point of
// the curve need not be the full-load one.
constexpr RowSpec k3phTs[] = {
    {"Starting Torque", "3ph_ts_start_T", "Nm"},
    {"Starting Current", "3ph_ts_start_I", "A"},
    {"Breakdown Torque", "3ph_ts_bd_T", "Nm"},
    {"Breakdown Slip", "3ph_ts_bd_slip"},
    {"Breakdown Speed", "3ph_ts_bd_speed", "RPM"},
    {"Full-Load Torque", "3ph_ts_fl_T", "Nm"},
    {"Full-Load Slip", "3ph_ts_fl_slip"},
    {"Full-Load Eff.", "3ph_ts_fl_eff", "%"},
    {"Peak Efficiency", "3ph_ts_max_eff", "%"},
};
// The 2 at the end of 3ph_P_out2 and 3ph_P_in2 keeps them distinct from 3ph_P_out and 3ph_P_in in
// k3phRated. Dropping it would make two sections share a key.
constexpr RowSpec k3phLoss[] = {
    {"Stator Copper Loss", "3ph_P_cu_s", "W"},
    {"Rotor Copper Loss", "3ph_P_cu_r", "W"},
    {"Core / Iron Loss", "3ph_P_core", "W"},
    {"Friction & Windage", "3ph_P_fw", "W"},
    {"Total Losses", "3ph_P_loss", "W"},
    {"Output Power", "3ph_P_out2", "W"},
    {"Input Power", "3ph_P_in2", "W"},
};

// Single-phase layout.
constexpr RowSpec k1phSupply[] = {
    {"Supply Frequency", "f_s", "Hz"},
    {"Phase Voltage RMS", "V_phase", "V"},
    {"Pole Pairs", "pole_pairs", "", "", Shown::Whole},
    {"Synchronous Speed", "n_sync", "RPM"},
    {"Operating Temperature", "T_op", "\u00b0C"},
};
// Main and auxiliary windings have separate material, weight and fill-factor rows. The fill
// factors carry no unit, in line with the Fill Factor row of kWinding.
constexpr RowSpec k1phMaterial[] = {
    {"Stator Material", "stator_mat"},
    {"Rotor Material", "rotor_mat"},
    {"Main Winding Material", "winding_mat_main"},
    {"Aux Winding Material", "winding_mat_aux"},
    {"Bar Material", "bar_mat"},
    {"Stator Weight", "stator_wt", "kg"},
    {"Rotor Weight", "rotor_wt", "kg"},
    {"Main Winding Weight", "winding_wt_main", "kg"},
    {"Aux Winding Weight", "winding_wt_aux", "kg"},
    {"Cage Weight", "cage_wt", "kg"},
    {"Total Weight", "total_wt", "kg"},
    {"Rotor Inertia", "rotor_inertia", "kg\u00b7m\u00b2"},
    {"Main Fill Factor", "ff_main"},
    {"Aux Fill Factor", "ff_aux"},
};
// Labels with two leading spaces are sub-items of the X1 row above them. "slot", "diff/tooth" and
// "end-turn" each occur twice, so only position and key (X1m_ for main, X1a_ for aux) say which
// winding is meant. Moving such a row away from its parent changes what the reader takes it for.
constexpr RowSpec k1phEc[] = {
    {"R1 main", "R1_main", "\u03a9"},
    {"R1 aux", "R1_aux", "\u03a9"},
    {"X1 main", "X1_main", "\u03a9"},
    {"  slot", "X1m_slot", "\u03a9"},
    {"  diff/tooth", "X1m_diff", "\u03a9"},
    {"  end-turn", "X1m_end", "\u03a9"},
    {"X1 aux", "X1_aux", "\u03a9"},
    {"  slot", "X1a_slot", "\u03a9"},
    {"  diff/tooth", "X1a_diff", "\u03a9"},
    {"  end-turn", "X1a_end", "\u03a9"},
    {"R2' main", "R2p_main", "\u03a9"},
    {"X2' main", "X2p_main", "\u03a9"},
    {"R2' aux", "R2p_aux", "\u03a9"},
    {"X2' aux", "X2p_aux", "\u03a9"},
    {"a_eff", "a_eff"},
    {"Xm saturated", "Xm_sat", "\u03a9"},
};
// Xm_sat2 is named apart from the Xm_sat of k1phEc, so both sections can show a saturated
// reactance at once. The current is a peak value; the label says so, because the unit does not.
constexpr RowSpec k1phSat[] = {
    {"Lm analytical", "Lm_anal", "mH", "", Shown::Significant4},
    {"Xm analytical", "Xm_anal", "\u03a9"},
    {"Lm rated (FEMM)", "Lm_femm", "mH", "", Shown::Significant4},
    {"Xm rated (sat.)", "Xm_sat2", "\u03a9"},
    {"I_m rated peak", "Im_rated", "A"},
};
// Capacitances are labelled in microfarads, as their keys say: 20 µF is the number 20. Passed in
// farads, 0.00002 would show as 0.0000 at four decimals. Switch speed is a share of synchronous
// speed, so 75 means 1125 RPM on a 1500 RPM machine.
constexpr RowSpec k1phDrive[] = {
    {"Drive Type", "drive_type"},
    {"Run Capacitance", "C_run_uF", "\u00b5F"},
    {"Start Capacitance", "C_start_uF", "\u00b5F"},
    {"Capacitor ESR", "R_cap", "\u03a9"},
    {"Split Resistance", "R_split", "\u03a9"},
    {"Switch Speed", "sw_speed_pct", "% sync."},
    {"Aux. Disconnected at FL", "aux_disc"},
};
// Line current is the phasor sum of the winding currents, not their plain sum: 3 A and 4 A a
// quarter period apart make 5 A in the line. The three rows are therefore not expected to add up.
constexpr RowSpec k1phRated[] = {
    {"Slip", "rated_slip"},
    {"Speed", "rated_speed", "RPM"},
    {"Torque", "rated_torque", "Nm"},
    {"Line Current RMS", "I_line", "A"},
    {"Main Current RMS", "I_main", "A"},
    {"Aux Current RMS", "I_aux", "A"},
    {"Power Factor", "pf"},
    {"Input Power", "P_in", "W"},
    {"Output Power", "P_out", "W"},
    {"Efficiency", "eff", "%"},
};
// Row for row the same quantities as kFeaTs, under im_ts_ keys.
constexpr RowSpec kImTs[] = {
    {"Starting Torque", "im_ts_start_T", "Nm"},
    {"Starting Current", "im_ts_start_I", "A"},
    {"Breakdown Torque", "im_ts_bd_T", "Nm"},
    {"Breakdown Slip", "im_ts_bd_slip"},
    {"Full-Load Torque", "im_ts_fl_T", "Nm"},
    {"Full-Load Slip", "im_ts_fl_slip"},
    {"Full-Load Eff.", "im_ts_fl_eff", "%"},
};
// P_out2 and P_in2 differ from the P_out and P_in of k1phRated for the same reason as in k3phLoss.
// Stator copper loss is split by winding here.
constexpr RowSpec k1phLoss[] = {
    {"Stator Cu (main)", "P_cu_main", "W"},
    {"Stator Cu (aux)", "P_cu_aux", "W"},
    {"Rotor Cu", "P_cu_rotor", "W"},
    {"Core / Iron Loss", "P_core", "W"},
    {"Friction & Windage", "P_fw", "W"},
    {"Total Losses", "P_loss", "W"},
    {"Output Power", "P_out2", "W"},
    {"Input Power", "P_in2", "W"},
};

// MEC layout.
constexpr RowSpec kImRt[] = {
    {"Speed", "im_rt_speed", "RPM"},
    {"Frequency", "im_rt_freq", "Hz"},
    {"Slip", "im_rt_slip"},
    {"Phase Current (I_ph)", "im_rt_I_s", "A"},
    {"Line Current (I_line)", "im_rt_I_line", "A"},
    {"Rotor Current", "im_rt_I_r", "A"},
    {"Power Factor", "im_rt_pf"},
    {"Torque", "im_rt_torque", "Nm"},
    {"Input Power", "im_rt_P_in", "W"},
    {"Output Power", "im_rt_P_out", "W"},
    {"Stator Cu Loss", "im_rt_P_cu_s", "W"},
    {"Rotor Cu Loss", "im_rt_P_cu_r", "W"},
    {"Core Loss", "im_rt_P_core", "W"},
    {"Efficiency", "im_rt_eff", "%"},
    {"Main Current", "im_rt_I_main", "A"},
    {"Aux Current", "im_rt_I_aux", "A"},
    {"Pulsating Torque", "im_rt_T_puls", "Nm"},
    {"Forward Airgap Power", "im_rt_P_fwd", "W"},
    {"Backward Airgap Power", "im_rt_P_bwd", "W"},
    {"Switch Engaged", "im_rt_switch"},
};
constexpr RowSpec kImEff[] = {
    {"Map Type", "im_eff_map_type"},
    {"Peak Efficiency", "im_eff_peak_eff", "%"},
    {"Peak Speed", "im_eff_peak_spd", "RPM"},
    {"Peak Torque", "im_eff_peak_T", "Nm"},
};
// Effective airgap is the mechanical gap stretched by the Carter coefficient: 0.5 mm with a
// coefficient of 1.2 acts like 0.6 mm. The last two rows report on the iteration behind the
// figures, so read them first when a flux density looks odd.
constexpr RowSpec kImMec[] = {
    {"Airgap Flux Density (peak)", "mec_B_gap", "T"},
    {"Stator Tooth Flux Density", "mec_B_ts", "T"},
    {"Stator Yoke Flux Density", "mec_B_sy", "T"},
    {"Rotor Tooth Flux Density", "mec_B_tr", "T"},
    {"Rotor Yoke Flux Density", "mec_B_ry", "T"},
    {"Carter Coefficient", "mec_kc"},
    {"Effective Airgap", "mec_g_eff", "mm"},
    {"Winding Factor", "mec_kw"},
    {"Turns Per Phase", "mec_Nph"},
    {"Stator Yoke Mass", "mec_m_sy", "kg"},
    {"Stator Teeth Mass", "mec_m_ts", "kg"},
    {"Rotor Yoke Mass", "mec_m_ry", "kg"},
    {"Rotor Teeth Mass", "mec_m_tr", "kg"},
    {"Rotor Bar Mass", "mec_m_bar", "kg"},
    {"End Ring Mass", "mec_m_er", "kg"},
    {"MEC Iterations", "mec_iters"},
    {"Converged", "mec_conv"},
};

// Thermal load is current density times electric loading, which explains its unit: 5 A/mm² times
// 30000 A/m is 150000 A²/(m·mm²). The key current_density is also used by kWinding.
constexpr RowSpec kImLoading[] = {
    {"Current Density (RMS)", "current_density", "A/mm\u00b2"},
    {"Aux Current Density (RMS)", "current_density_aux", "A/mm\u00b2"},
    {"Specific Electric Loading", "electric_loading", "A/m"},
    {"Stator Thermal Load (J\u00b7A)", "thermal_load", "A\u00b2/(m\u00b7mm\u00b2)"},
};

constexpr Column L = Column::Left, R = Column::Right;

// Entry order is placement order, all left-column sections before the right-column ones. Titles
// repeat ("Rated Operating Point" occurs three times), so a section is identified by its member
// pointer, never by its title. Eight entries start visible; the switched-reluctance and induction
// ones start hidden. Each rows span takes its length from the array, so a new row needs no change
// here. A new induction section also needs an entry in kImMembers, which lists its sections in
// this same relative order.
const SectionSpec kCatalogue[] = {
    {&P::drive_section, "Drive", L, true, kDrive},
    {&P::material_section, "Material", L, true, kMaterial},
    {&P::torque_section, "Torque", L, true, kTorque},
    {&P::winding_section, "Winding", L, true, kWinding},
    {&P::im_fea_supply_section, "Supply", L, false, kFeaSupply},
    {&P::im_1ph_supply_section, "Supply", L, false, k1phSupply},
    {&P::im_fea_material_section, "Material", L, false, kFeaMaterial},
    {&P::im_1ph_material_section, "Material", L, false, k1phMaterial},
    {&P::im_fea_cage_section, "Cage / End Ring", L, false, kFeaCage},
    {&P::im_fea_ec_section, "Equivalent Circuit (Referred to Stator)", L, false, kFeaEc},
    {&P::im_1ph_ec_section, "Equivalent Circuit (1-Phase)", L, false, k1phEc},
    {&P::im_1ph_sat_section, "Magnetising Inductance", L, false, k1phSat},
    {&P::im_3ph_supply_section, "Supply", L, false, k3phSupply},
    {&P::im_3ph_material_section, "Material", L, false, k3phMaterial},
    {&P::im_3ph_ec_section, "Equivalent Circuit Parameters", L, false, k3phEc},
    {&P::im_3ph_mag_section, "Magnetising Inductance", L, false, k3phMag},
    {&P::flux_no_load_section, "Flux - No Load", R, true, kFluxNoLoad},
    {&P::flux_load_section, "Flux - At Load", R, true, kFluxLoad},
    {&P::power_section, "Power", R, true, kPower},
    {&P::back_emf_section, "Back EMF", R, true, kBackEmf},
    {&P::srm_static_section, "Switched Reluctance (Static)", R, false, kSrmStatic},
    {&P::im_rt_section, "IM Rated Torque", R, false, kImRt},
    {&P::im_1ph_drive_section, "Drive / Capacitor", R, false, k1phDrive},
    {&P::im_1ph_rated_section, "Rated Operating Point", R, false, k1phRated},
    {&P::im_ts_section, "IM T-S Curve Summary", R, false, kImTs},
    {&P::im_1ph_loss_section, "Loss Breakdown at Full Load", R, false, k1phLoss},
    {&P::im_eff_section, "IM Efficiency Map Summary", R, false, kImEff},
    {&P::im_mec_section, "IM MEC Diagnostics", R, false, kImMec},
    {&P::im_3ph_rated_section, "Rated Operating Point", R, false, k3phRated},
    {&P::im_3ph_ts_section, "T-S Curve Summary", R, false, k3phTs},
    {&P::im_3ph_loss_section, "Loss Breakdown at Full Load", R, false, k3phLoss},
    {&P::im_fea_nl_section, "No-Load Test", R, false, kFeaNl},
    {&P::im_fea_lr_section, "Locked-Rotor Test", R, false, kFeaLr},
    {&P::im_fea_rated_section, "Rated Operating Point", R, false, kFeaRated},
    {&P::im_fea_ts_section, "T-S Curve Summary", R, false, kFeaTs},
    {&P::im_fea_loss_section, "Loss Breakdown at Full Load", R, false, kFeaLoss},
    {&P::im_fea_highlights_section, "Performance Highlights", R, false, kFeaHighlights},
    {&P::im_loading_section, "Stator Loading", R, false, kImLoading},
};

// In ImSection order.
constexpr std::array<ResultsPage::Section* ResultsPage::*, kImSectionCount> kImMembers = {
    &P::im_fea_supply_section,   &P::im_1ph_supply_section, &P::im_fea_material_section,
    &P::im_1ph_material_section, &P::im_fea_cage_section,   &P::im_fea_ec_section,
    &P::im_1ph_ec_section,       &P::im_1ph_sat_section,    &P::im_3ph_supply_section,
    &P::im_3ph_material_section, &P::im_3ph_ec_section,     &P::im_3ph_mag_section,
    &P::im_rt_section,           &P::im_1ph_drive_section,  &P::im_1ph_rated_section,
    &P::im_ts_section,           &P::im_1ph_loss_section,   &P::im_eff_section,
    &P::im_mec_section,          &P::im_3ph_rated_section,  &P::im_3ph_ts_section,
    &P::im_3ph_loss_section,     &P::im_fea_nl_section,     &P::im_fea_lr_section,
    &P::im_fea_rated_section,    &P::im_fea_ts_section,     &P::im_fea_loss_section,
    &P::im_fea_highlights_section, &P::im_loading_section,
};

}  // namespace

// The view covers static arrays, and so do the rows spans inside it, so a caller may keep either
// for the life of the program.
std::span<const SectionSpec> section_catalogue() { return kCatalogue; }

// Position carries the meaning: index 0 is im_fea_supply_section and index 12 is im_rt_section,
// and ImSection has to agree. A swapped pair still compiles. With fewer entries than
// kImSectionCount the tail would be null member pointers, while one too many stops the build.
std::span<ResultsPage::Section* ResultsPage::* const> im_section_members() { return kImMembers; }

}  // namespace results
