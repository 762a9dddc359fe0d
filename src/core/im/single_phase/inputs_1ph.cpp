/*
 * Checks the project data of a single-phase motor and extends the shared induction-motor record
 * with drive, winding and supply values. The shared gathering runs first; then the winding table,
 * the drive type, the capacitors and the turns are checked in that order, and the first failure
 * ends the call with an exception. The drive type decides which capacitances must be given and
 * which may fall back to a default.
 */
#include "core/im/single_phase/inputs_1ph.hpp"

#include <array>
#include <cstdint>
#include <numbers>
#include <set>
#include <stdexcept>
#include <string>

#include "core/im/coil_table.hpp"
#include "core/im/context.hpp"
#include "core/im/inputs.hpp"
#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"
#include "core/inputs/run_inputs.hpp"
#include "core/modelprep/readers.hpp"
#include "fem/text/excerpt.hpp"

namespace im {

namespace {

// Sorted by character code, as the message lists them.
constexpr std::array<const char*, 4> kDriveTypes = {"Capacitor Start", "Capacitor Start Capacitor Run", "PSC",
                                                    "Split Phase"};

// Gives the list in the form ['Capacitor Start', 'PSC'], quoted and separated by commas, for the
// error text.
std::string drive_list() {
    std::string s = "[";
    for (std::size_t i = 0; i < kDriveTypes.size(); ++i) s += (i ? ", '" : "'") + std::string(kDriveTypes[i]) + "'";
    return s + "]";
}

[[noreturn]] void fail(const std::string& text) { throw std::invalid_argument("[SimulateIM 1ph] " + text); }

// all_data[key] as a positive real, for a drive that cannot do without it.
double req_pos(const Json& all_data, const char* key, const char* label, const std::string& drive_type) {
    const Json* v = modelprep::find_member(all_data, key);
    // An absent entry, a null and an empty text all count as not given, which gets a different
    // message from a value that is not numeric.
    if (!v || v->is_null() || (v->is_string() && v->get_ref<const std::string&>().empty()))
        fail(std::string("'") + key + "' (" + label + ") required for Drive_Type='" + fem::text::excerpt(drive_type) + "'.");
    double x = 0.0;
    try {
        x = num::to_real(*v);
    } catch (const std::invalid_argument&) {
        fail(std::string("'") + key + "' must be numeric; got '" + value_text(*v) + "'.");
    }
    // Written as a negation so that a NaN, for which every comparison is false, is refused along
    // with 0 and negative values.
    if (!(x > 0.0)) fail(std::string("'") + key + "' must be >0; got " + infra::format_real(x) + ".");
    return x;
}

}  // namespace

Json _gather_inputs_1ph(Json& all_data) {
    // Runs before the other reads because it can write to all_data; the reference to the coil rows
    // is taken afterwards.
    const Json g = _gather_inputs(all_data);
    const Json& wt = coil_rows(all_data);

    std::set<std::string> phases;
    for (const Json& row : wt)
        if (const std::string ph = phase_of(row); !ph.empty()) phases.insert(ph);
    if (!phases.count("Main")) fail("WindingTable has no Phase='Main' rows.");

    // Blanks around the name are forgiven, but spelling and case must match an entry of
    // kDriveTypes exactly.
    const std::string drive_type = trimmed(text_or(all_data, "Drive_Type", ""));
    bool known = false;
    for (const char* t : kDriveTypes) known = known || drive_type == t;
    if (!known) fail("Drive_Type='" + fem::text::excerpt(drive_type) + "' invalid. Must be one of: " + drive_list() + ".");

    // These defaults survive only for a capacitor the drive does not have. A PSC drive must give
    // its run capacitance, while its start capacitance may stay at 30 µF.
    double C_run_uF = _fget(all_data, "Run_Capacitance_uF", 15.0);
    double C_start_uF = _fget(all_data, "Start_Capacitance_uF", 30.0);
    const auto setting = [&](const inputs::Field& f) { return _fget(all_data, f.key, f.blank.value); };
    const double R_cap_esr = setting(inputs::im::capacitor_esr);
    const double R_split = setting(inputs::im::split_resistance);
    const double sw_speed = setting(inputs::im::switch_speed);
    const bool run_cap = drive_type == "PSC" || drive_type == "Capacitor Start Capacitor Run";
    const bool start_cap = drive_type == "Capacitor Start" || drive_type == "Capacitor Start Capacitor Run";
    if (run_cap) C_run_uF = req_pos(all_data, "Run_Capacitance_uF", "Run Capacitance (µF)", drive_type);
    if (start_cap) C_start_uF = req_pos(all_data, "Start_Capacitance_uF", "Start Capacitance (µF)", drive_type);

    Json drive_params = Json::object();
    // Microfarads to farads: 15 µF is stored as 1.5e-05.
    drive_params["C_run_F"] = C_run_uF * 1e-06;
    drive_params["C_start_F"] = C_start_uF * 1e-06;
    drive_params["R_split"] = R_split;
    drive_params["R_cap"] = R_cap_esr;

    std::int64_t N_main = 0, N_aux = 0;
    for (std::size_t i = 0; i < wt.size(); ++i) {
        const std::string ph = phase_of(wt[i]);
        if (ph == "Main") N_main += coil_turns(wt[i], i);
        else if (ph == "Aux") N_aux += coil_turns(wt[i], i);
    }
    if (N_main <= 0) fail("Total turns for Phase='Main' is 0.");
    // Rows marked "Aux" are not enough: with 0 turns in total the winding counts as absent.
    const bool has_aux = phases.count("Aux") && N_aux > 0;
    // Only a warning; the record is still returned, with has_aux false.
    if (drive_type != "Split Phase" && !has_aux)
        say("[SimulateIM 1ph] WARNING: Drive_Type='" + fem::text::excerpt(drive_type) + "' uses Aux winding but none found.");

    Json r = g;
    const double f_s = g["f_s"].get<double>();
    r["drive_type"] = drive_type;
    r["drive_params"] = drive_params;
    r["N_main"] = N_main;
    r["N_aux"] = N_aux;
    r["has_aux"] = has_aux;
    // The line voltage is used unchanged, without a division by √3, since a single-phase winding
    // lies across the line.
    r["V_phase"] = _fget(all_data, "Line_Voltage_V", 230.0);
    r["f_s"] = f_s;
    r["omega"] = 2.0 * std::numbers::pi * f_s;
    r["C_run_uF"] = C_run_uF;
    r["C_start_uF"] = C_start_uF;
    r["R_cap_esr"] = R_cap_esr;
    r["R_split"] = R_split;
    r["sw_speed"] = sw_speed;
    return r;
}

}  // namespace im
