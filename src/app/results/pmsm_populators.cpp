// The permanent-magnet fillers: material weights, the no-load and on-load studies, the
// stator current density, the drive operating point and the power budget. They write rows
// through set_field_value and report each value on the console; a malformed section
// throws, and the load reports it in the status line.
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/results/results_json.hpp"
#include "app/results/results_page.hpp"
#include "core/infra/log.hpp"
#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"
#include "core/inputs/run_inputs.hpp"
#include "core/modelprep/dq/trajectory.hpp"
#include "core/modelprep/dq/transforms.hpp"
#include "core/pmsm/losses/record_values.hpp"
#include "core/pmsm/study_record_marks.hpp"
#include "core/waveform/period_samples.hpp"

using results::entry;
using results::present;

namespace {

struct MapRow {
    const char* result_key;
    const char* section_key;
    const char* field_key;
};

constexpr MapRow kMaterialMap[] = {
    {"stator_material", "material", "stator_material"},
    {"rotor_material", "material", "rotor_material"},
    {"winding_material", "material", "winding_material"},
    {"magnet_material", "material", "magnet_material"},
    {"stator_weight", "material", "stator_weight"},
    {"rotor_weight", "material", "rotor_weight"},
    {"winding_weight", "material", "winding_weight"},
    {"magnet_weight", "material", "magnet_weight"},
    {"total_weight", "material", "total_weight"},
    {"rotor_inertia", "material", "rotor_inertia"},
    {"dc_bus", "drive", "dc_bus"},
    {"available_voltage", "drive", "available_voltage"},
    {"resistance", "winding", "winding_resistance"},
    {"fill_factor", "winding", "fill_factor"},
};
constexpr MapRow kTorqueMap[] = {
    {"average_Nm", "torque", "t_avg"},
    {"maximum_Nm", "torque", "t_max"},
    {"minimum_Nm", "torque", "t_min"},
    {"ripple_percent", "torque", "torque_ripple"},
};
constexpr MapRow kFluxLoadMap[] = {
    {"Bn_rms_L", "flux_load", "bag_av_load"},       {"Bmax_L", "flux_load", "bag_max_load"},
    {"Bs_tooth_L", "flux_load", "btooth_stator_load"}, {"Bs_yoke_L", "flux_load", "byoke_stator_load"},
    {"Br_yoke_L", "flux_load", "byoke_rotor_load"},
};
constexpr MapRow kFluxNoLoadMap[] = {
    {"Bn_rms_NL", "flux_no_load", "bag_av_nl"},       {"Bmax_NL", "flux_no_load", "bag_max_nl"},
    {"Bs_tooth_NL", "flux_no_load", "btooth_stator_nl"}, {"Bs_yoke_NL", "flux_no_load", "byoke_stator_nl"},
    {"Br_yoke_NL", "flux_no_load", "byoke_rotor_nl"},
};
// Phase metrics in the order they are written.
constexpr std::pair<const char*, const char*> kBemfMap[] = {
    {"RMS_V", "back_emf_rms"},
    {"Max_V", "back_emf_max"},
    {"Peak_to_Peak_V", "back_emf_pk_pk"},
    {"THD_percent", "back_emf_thd"},
};

template <std::size_t N>
const MapRow* lookup(const MapRow (&table)[N], const std::string& key) {
    for (const MapRow& r : table)
        if (key == r.result_key) return &r;
    return nullptr;
}

// A value that must be a number (true/false count as 1/0); `what` names it in the error.
double as_number(const Json& v, std::string_view what) {
    if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
    if (!v.is_number())
        throw std::runtime_error(std::string(what) + " is " + results::kind_name(v) + ", not a number");
    return v.get<double>();
}

std::string fixed(const Json& v, int decimals, std::string_view what) {
    return infra::format_fixed(as_number(v, what), decimals);
}

// The entries of an inductance map worth reading: an object, not empty, with no error.
bool usable_inductance(const Json& ind) {
    return ind.is_object() && !ind.empty() && !present(ind.value("error", Json()));
}

Json value_or_null(const Json& map, const char* key) {
    const auto it = map.find(key);
    return it == map.end() ? Json() : *it;
}

// The run's mark on inductance `name` ("Ld", "Lq") of the record, if it has one: the
// figure stays, with the reason it is not to be taken as the machine's beside it.
void mark_inductance_row(ResultsPage::Section* section, const char* row, const std::string& name, const Json& ind) {
    const Json notes = value_or_null(ind, "notes");
    if (!notes.is_array()) return;
    for (const Json& n : notes)
        if (n.is_string() && n.get_ref<const std::string&>().rfind(name + " ", 0) == 0) {
            const std::string shown = section->get_field_value(row).value_or("");
            section->set_field_value(row, shown + " (" + n.get<std::string>() + ")");
            return;
        }
}

// A current on one axis below a billionth of the pair's amplitude is the transforms'
// rounding (a surface-magnet motor driven on its q axis alone gives 1e-16 A on d): 0.
std::pair<Json, Json> above_noise(Json d, Json q) {
    if (d.is_number() && q.is_number()) {
        constexpr double kAxisNoise = 1e-9;
        const double amplitude = std::hypot(d.get<double>(), q.get<double>());
        for (Json* axis : {&d, &q})
            if (std::fabs(axis->get<double>()) <= kAxisNoise * amplitude) *axis = 0.0;
    }
    return {std::move(d), std::move(q)};
}

// The d- and q-axis currents of an on-load run, averaged over its steps: its three phase
// currents turned into the rotor's frame at each step's electrical angle. None for another
// phase count or a record short of numbers.
std::optional<std::pair<double, double>> mean_dq_currents(const Json& data) {
    const Json currents = value_or_null(data, "phase_currents_A");
    const Json angles = value_or_null(data, "angles_degrees");
    const Json params = value_or_null(data, "simulation_parameters");
    const Json poles = params.is_object() ? value_or_null(params, "NumPoles") : Json();
    if (!currents.is_object() || currents.size() != 3 || !angles.is_array() || angles.empty() || !poles.is_number())
        return std::nullopt;
    // Phase order as the study's: sorted by name.
    std::vector<std::pair<std::string, const Json*>> named;
    for (auto it = currents.begin(); it != currents.end(); ++it) named.emplace_back(it.key(), &*it);
    std::sort(named.begin(), named.end());
    std::vector<const Json*> phases;
    for (const auto& [name, list] : named) phases.push_back(list);
    std::vector<double> d, q;
    for (std::size_t k = 0; k < angles.size(); ++k) {
        double i[3];
        for (int p = 0; p < 3; ++p) {
            const Json& list = *phases[static_cast<std::size_t>(p)];
            if (!list.is_array() || k >= list.size() || !list[k].is_number()) return std::nullopt;
            i[p] = list[k].get<double>();
        }
        if (!angles[k].is_number()) return std::nullopt;
        const auto [id, iq] = modelprep::dq::ClarkePark(i[0], i[1], i[2], angles[k].get<double>() * poles.get<double>() / 2.0);
        d.push_back(id);
        q.push_back(iq);
    }
    // Over the period's distinct steps: the study's last step repeats its first.
    return std::pair{waveform::period_mean(d, "i_d"), waveform::period_mean(q, "i_q")};
}

}  // namespace

void ResultsPage::populate_material_data(const Json& data) {
    if (!data.is_object())
        throw std::runtime_error(std::string("material_weights is ") + results::kind_name(data) + ", not an object");
    int fields_populated = 0;
    for (auto it = data.begin(); it != data.end(); ++it) {
        if (it->is_array()) continue;
        if (const MapRow* row = lookup(kMaterialMap, it.key())) {
            if (Section* const* section = sections.find(row->section_key)) {
                (*section)->set_field_value(row->field_key, *it);
                ++fields_populated;
            }
        } else {
            material_section->set_field_value(it.key(), *it);
            ++fields_populated;
        }
    }
    infra::print_line("  \u2192 Material data populated (" + std::to_string(fields_populated) + " fields)");
}

void ResultsPage::populate_bemf_data(const Json& data) {
    int fields_populated = 0;
    infra::print_line("\n=== DEBUG: populate_bemf_data ===");
    infra::print_line("Top-level keys in JSON: " + infra::quoted_form(results::excerpted_keys(data)));

    const Json analysis = entry(data, "back_emf_analysis", "back_emf");
    if (!analysis.is_object() || analysis.empty())
        throw std::runtime_error("back_emf_analysis holds no phases");
    // Coil tables may name their phases otherwise ("U", "V", "W"): then the first one.
    const auto phase_it = analysis.contains("Phase A") ? analysis.find("Phase A") : analysis.begin();
    const std::string phase_name = results::excerpt(phase_it.key());
    const Json& phase = *phase_it;
    for (const auto& [result_key, field_key] : kBemfMap) {
        const Json value = entry(phase, result_key, phase_name);
        if (value.is_null() && !phase.contains(result_key))
            throw std::runtime_error("back-EMF metrics of " + phase_name + " lack " + result_key);
        // A figure the steps did not resolve shows beside its note (the RMS with its
        // fundamental's).
        const std::string note = std::string(result_key) == "RMS_V" ? pmsm::back_emf_rms_note(phase)
                                                                     : pmsm::not_resolved_of(phase, result_key);
        back_emf_section->set_marked_value(field_key, value, note);
        ++fields_populated;
        infra::print_line(std::string(note.empty() ? "      \u2713 Set " : "      \u26a0 Set ") + field_key + " = " +
                          fixed(value, 6, result_key) + (note.empty() ? "" : " (" + results::note_excerpt(note) + ")"));
    }

    const Json ind = value_or_null(data, "inductance");
    if (usable_inductance(ind)) {
        for (const auto& [key, row, name] : {std::tuple{"Ld_avg_H", "ld", "Ld"}, std::tuple{"Lq_avg_H", "lq", "Lq"}}) {
            const Json value = value_or_null(ind, key);
            if (value.is_null()) continue;
            winding_section->set_field_value(row, value);
            mark_inductance_row(winding_section, row, name, ind);
            ++fields_populated;
            infra::print_line(std::string("      \u2713 Set ") + name +
                              " (no-load) = " + infra::format_sci(as_number(value, key), 6) + " H");
        }
    }

    for (auto it = data.begin(); it != data.end(); ++it) {
        if (it->is_array() || it->is_object()) continue;
        const MapRow* row = lookup(kFluxNoLoadMap, it.key());
        if (!row) continue;
        if (Section* const* section = sections.find(row->section_key)) {
            (*section)->set_field_value(row->field_key, *it);
            ++fields_populated;
            infra::print_line(std::string("      \u2713 Set ") + row->field_key + " = " + fixed(*it, 6, it.key()));
        }
    }

    // ke per mechanical radian per second from the RMS phase back-EMF; the torque constant
    // of RMS quantities is m times that (T = m E I / omega). Without a usable speed both
    // stay empty.
    const Json params = value_or_null(data, "simulation_parameters");
    const Json rpm = params.is_object() ? value_or_null(params, "RPM") : Json();
    if (rpm.is_number() && std::isfinite(rpm.get<double>()) && rpm.get<double>() > 0) {
        const double omega = rpm.get<double>() * (2 * std::numbers::pi / 60);
        const double ke = as_number(phase["RMS_V"], "RMS_V") / omega;
        const double kt = static_cast<double>(analysis.size()) * ke;
        if (Section* const* drive = sections.find("drive")) {
            const std::string rms_note = pmsm::not_resolved_of(phase, "RMS_V");
            (*drive)->set_marked_value("ke", ke, rms_note);
            (*drive)->set_marked_value("kt", kt, rms_note);
            fields_populated += 2;
            infra::print_line("      \u2713 ke = " + infra::format_fixed(ke, 6) + " V/rad/s,  kt = " +
                              infra::format_fixed(kt, 6) + " Nm/A");
        }
    }
    infra::print_line("  \u2192 Total BEMF data populated (" + std::to_string(fields_populated) + " fields)");
}

void ResultsPage::populate_torque_data(const Json& data) {
    int fields_populated = 0;
    const Json stats = value_or_null(data, "torque_statistics");
    if (stats.is_object())
        for (auto it = stats.begin(); it != stats.end(); ++it) {
            if (it->is_array()) continue;
            const MapRow* row = lookup(kTorqueMap, it.key());
            if (!row) continue;
            // A figure the steps did not resolve shows beside its note; a mean torque beside
            // the one of the d-q flux linkages too.
            const std::string note =
                it.key() == "average_Nm" ? pmsm::average_torque_note(stats) : pmsm::not_resolved_of(stats, it.key());
            if (Section* const* section = sections.find(row->section_key)) {
                (*section)->set_marked_value(row->field_key, *it, note);
                ++fields_populated;
            }
        }
    for (auto it = data.begin(); it != data.end(); ++it) {
        if (it.key() == "torque_statistics" || it->is_array() || it->is_object()) continue;
        const MapRow* row = lookup(kFluxLoadMap, it.key());
        if (!row) continue;
        if (Section* const* section = sections.find(row->section_key)) {
            (*section)->set_field_value(row->field_key, *it);
            ++fields_populated;
        }
    }

    const Json copper = data.contains("copper_loss") ? data["copper_loss"] : Json::object();
    if (present(copper) && !present(entry(copper, "error", "copper_loss"))) {
        const Json r_ac = value_or_null(copper, "R_ac_per_phase_Ohm");
        const Json k_ac = value_or_null(copper, "k_ac");
        // The run's resistances are at the winding temperature, the winding page's at 20 °C.
        const Json r_dc = value_or_null(copper, "R_dc_per_phase_Ohm");
        if (!r_dc.is_null()) winding_section->set_field_value("winding_resistance_hot", r_dc);
        if (const auto t = inputs::value_of(_get_project_data(), inputs::pm::temperature))
            winding_section->set_field_value("winding_temperature", *t);
        if (!r_ac.is_null()) {
            winding_section->set_field_value("winding_resistance_ac", r_ac);
            ++fields_populated;
            infra::print_line("      \u2713 Set R_ac = " + fixed(r_ac, 6, "R_ac_per_phase_Ohm") + " \u03a9");
        }
        if (!k_ac.is_null()) {
            winding_section->set_field_value("winding_kac", k_ac);
            ++fields_populated;
            infra::print_line("      \u2713 Set k_ac = " + fixed(k_ac, 4, "k_ac"));
        }
    }

    const Json ind = value_or_null(data, "inductance");
    if (usable_inductance(ind)) {
        const Json type = value_or_null(ind, "type");
        const std::string method = type.is_null() ? std::string() : results::text_of(type);
        for (const auto& [key, row, name] : {std::tuple{"Ld_avg_H", "ld", "Ld"}, std::tuple{"Lq_avg_H", "lq", "Lq"}}) {
            const Json value = value_or_null(ind, key);
            if (value.is_null()) {
                // Asked for and not computable: the apparent Ld has no value where Id is next
                // to nothing (a surface-magnet motor on the q-axis), Lq none where Iq is.
                // A no-load value standing in says what it is.
                const bool apparent = method.empty() || method == "Apparent";
                const std::string shown = winding_section->get_field_value(row).value_or("");
                if (!shown.empty())
                    winding_section->set_field_value(row, shown + " (no-load incremental)");
                else
                    winding_section->set_field_value(
                        row, apparent ? std::string(std::string(row) == "ld" ? modelprep::dq::kLdUndefined
                                                                              : modelprep::dq::kLqUndefined)
                                      : std::string("Not defined by this run"));
                continue;
            }
            winding_section->set_field_value(row, value);
            mark_inductance_row(winding_section, row, name, ind);
            ++fields_populated;
            infra::print_line(std::string("      \u2713 Set ") + name + " (" + method +
                              ") = " + infra::format_sci(as_number(value, key), 6) + " H");
        }
    }
    // The phase voltage the operating point needs, and a word when the bus cannot give it:
    // the run's figures stand, the drive could not reach them. The run records peaks; the
    // row shows RMS, as the Available Phase Voltage row above it does.
    const Json volts = value_or_null(data, "drive_voltage");
    if (volts.is_object() && volts.contains("V_required_V"))
        if (Section* const* drive = sections.find("drive")) {
            const double needed = as_number(volts["V_required_V"], "V_required_V") / std::sqrt(2.0);
            const bool beyond = volts.value("exceeds_dc_bus", false);
            if (beyond)
                (*drive)->set_field_value(
                    "required_voltage",
                    infra::format_fixed(needed, 2) + " (above the " +
                        infra::format_fixed(as_number(volts["V_limit_V"], "V_limit_V") / std::sqrt(2.0), 2) +
                        " V the DC bus gives: the drive cannot supply this point)");
            else
                (*drive)->set_field_value("required_voltage", needed);
            ++fields_populated;
            // The on-load point's power factor, where the run recorded one.
            if (const Json pf = value_or_null(volts, "power_factor"); pf.is_number()) {
                (*drive)->set_field_value("power_factor", pf);
                ++fields_populated;
            }
        }
    if (const std::optional<std::pair<double, double>> dq = mean_dq_currents(data))
        if (Section* const* drive = sections.find("drive")) {
            const auto [id, iq] = above_noise(dq->first, dq->second);
            (*drive)->set_field_value("id", id);
            (*drive)->set_field_value("iq", iq);
            fields_populated += 2;
        }
    infra::print_line("  \u2192 Torque & Flux data populated (" + std::to_string(fields_populated) + " fields)");
}

void ResultsPage::populate_srm_static(const Json& torque) {
    const Json s = value_or_null(torque, "srm_static");
    if (!s.is_object()) return;
    constexpr std::pair<const char*, const char*> kRows[] = {
        {"phases", "srm_phases"},
        {"rotor_poles", "srm_rotor_poles"},
        {"stroke_frequency_Hz", "srm_stroke_freq"},
        {"strokes_per_revolution", "srm_strokes"},
        {"excited_phase", "srm_excited_phase"},
        {"current_A", "srm_current"},
        {"psi_aligned_Wb", "srm_psi_aligned"},
        {"psi_unaligned_Wb", "srm_psi_unaligned"},
        {"L_aligned_H", "srm_l_aligned"},
        {"L_unaligned_H", "srm_l_unaligned"},
    };
    int fields_populated = 0;
    for (const auto& [key, row] : kRows) {
        const Json v = value_or_null(s, key);
        if (v.is_null()) continue;
        srm_static_section->set_field_value(row, v);
        ++fields_populated;
    }
    // The largest torque of either sign the sweep met.
    const Json hi = value_or_null(s, "torque_max_Nm"), lo = value_or_null(s, "torque_min_Nm");
    if (hi.is_number() && lo.is_number()) {
        const double peak = std::max(std::fabs(hi.get<double>()), std::fabs(lo.get<double>()));
        srm_static_section->set_field_value("srm_peak_torque", peak);
        ++fields_populated;
    }
    srm_static_section->show();
    infra::print_line("  \u2192 Switched-reluctance static figures populated (" + std::to_string(fields_populated) +
                      " fields)");
}

namespace {

// The largest RMS phase current of the on-load record over the period's distinct steps (the
// study's last step repeats its first), or none without currents. A malformed list throws.
std::optional<double> largest_rms_current(const Json& torque) {
    Json currents = value_or_null(torque, "phase_currents_A");
    if (!present(currents)) currents = Json::object();
    if (!currents.is_object())
        throw std::runtime_error(std::string("phase_currents_A is ") + results::kind_name(currents) +
                                 ", not a map of phases");
    std::optional<double> largest;
    for (auto it = currents.begin(); it != currents.end(); ++it) {
        if (!it->is_array())
            throw std::runtime_error("the currents of " + results::excerpt(it.key()) + " are " + results::kind_name(*it) +
                                     ", not a list");
        if (it->empty()) continue;
        std::vector<double> samples;
        for (const Json& sample : *it) samples.push_back(num::to_real(sample));
        const double rms = waveform::period_rms(samples, "the phase current");
        if (!largest || rms > *largest) largest = rms;
    }
    return largest;
}

}  // namespace

void ResultsPage::_populate_pmsm_current_density(const Json& torque) {
    try {
        const std::optional<double> largest = largest_rms_current(torque);
        if (!largest) return;
        const std::optional<double> density = num::stator_current_density(_geometry_all_data(), Json(*largest));
        if (!density) return;
        winding_section->set_field_value("current_density", *density);
    } catch (const std::exception& e) {
        infra::print_line(std::string("[Page5] PMSM current density failed: ") + e.what());
    }
}

void ResultsPage::populate_magnet_free_kt(const std::string& family, const Json& torque) {
    Section* const* drive = sections.find("drive");
    if (!drive || (family != "SynRM" && family != "SRM")) return;
    const Json s = torque.is_object() ? value_or_null(torque, "srm_static") : Json();
    if (family == "SRM") {
        std::string told = "Not applicable: a switched-reluctance motor's torque goes with the square of its pulsed "
                           "phase current and with the rotor's position, not in proportion to a current";
        const Json hi = s.is_object() ? value_or_null(s, "torque_max_Nm") : Json();
        const Json lo = s.is_object() ? value_or_null(s, "torque_min_Nm") : Json();
        const Json amps = s.is_object() ? value_or_null(s, "current_A") : Json();
        if (hi.is_number() && lo.is_number() && amps.is_number())
            told += " (its peak static torque: " +
                    infra::format_fixed(std::max(std::fabs(hi.get<double>()), std::fabs(lo.get<double>())), 4) +
                    " N\u00b7m at " + infra::format_real(amps.get<double>()) + " A, in the static study)";
        (*drive)->set_field_value("kt", told);
        return;
    }
    // A reluctance motor's torque grows with the square of its current: its kt holds at
    // the operating point it is taken at, which the row says.
    const Json stats = torque.is_object() ? value_or_null(torque, "torque_statistics") : Json();
    const Json t_avg = stats.is_object() ? value_or_null(stats, "average_Nm") : Json();
    std::optional<double> amps;
    try {
        amps = largest_rms_current(torque);
    } catch (const std::exception& e) {
        infra::print_line(std::string("[Page5] kt: ") + e.what());
    }
    if (!t_avg.is_number() || !amps || !(*amps > 0)) {
        (*drive)->set_field_value("kt", "Not computed: without magnets kt is the on-load torque over the current; "
                                        "run the torque-ripple study with a current");
        return;
    }
    const double kt = t_avg.get<double>() / *amps;
    (*drive)->set_field_value("kt", infra::format_fixed(kt, 4) + " (" + infra::format_fixed(t_avg.get<double>(), 4) +
                                        " N\u00b7m at " + infra::format_fixed(*amps, 3) +
                                        " A RMS: without magnets the torque grows as the current squared)");
    infra::print_line("      \u2713 kt = " + infra::format_fixed(kt, 6) + " Nm/A (on-load torque over RMS current)");
}

void ResultsPage::populate_TS_data(const Json& data) {
    infra::print_line("\n=== DEBUG: populate_ts_curve_data ===");
    Section* const* drive = sections.find("drive");
    if (!drive) {
        infra::print_line("  \u26a0 Drive section not found!");
        return;
    }
    auto first_of = [&data](const char* key) {
        const Json list = entry(data, key, "torque_speed_curve");
        if (!list.is_array() || list.empty())
            throw std::runtime_error(std::string("torque_speed_curve ") + key + " holds no points");
        return list.front();
    };
    const auto [id, iq] = above_noise(first_of("I_d"), first_of("I_q"));
    if (!data.contains("max_speed_rpm")) throw std::runtime_error("torque_speed_curve has no max_speed_rpm");
    const Json max_speed = data["max_speed_rpm"];
    (*drive)->set_field_value("id", id);
    (*drive)->set_field_value("iq", iq);
    (*drive)->set_field_value("max_speed", max_speed);
    infra::print_line("      \u2713 id=" + fixed(id, 4, "I_d") + " A  iq=" + fixed(iq, 4, "I_q") +
                      " A  max_speed=" + fixed(max_speed, 2, "max_speed_rpm") + " RPM");
    infra::print_line("  \u2192 TS Curve data populated (3 fields)");
}

void ResultsPage::populate_power_data(const Json& bemf, const Json& torque) {
    infra::print_line("\n=== DEBUG: populate_power_data ===");
    Section* const* found = sections.find("power");
    if (!found) return;
    Section* power = *found;

    // Speed: the on-load study's, whose torque the output power is, else the no-load study's.
    Json n;
    for (const auto& [study, name] : {std::pair{&torque, "torque_ripple"}, std::pair{&bemf, "back_emf"}}) {
        if (!n.is_null() || !present(*study)) continue;
        const Json params = entry(*study, "simulation_parameters", name);
        if (params.is_object() && !params.empty()) n = value_or_null(params, "RPM");
    }
    std::optional<double> omega;
    if (!n.is_null()) {
        power->set_field_value("speed_rpm", n);
        infra::print_line("      \u2713 Speed = " + infra::plain_form(n) + " RPM");
        const double rpm = as_number(n, "the speed");
        if (rpm != 0) omega = ((rpm * 2) * std::numbers::pi) / 60;
    }

    // Friction and windage: the figure the run took from the project data, of the study
    // whose speed is shown.
    std::optional<double> p_fw;
    for (const auto& [study, name] : {std::pair{&torque, "torque_ripple"}, std::pair{&bemf, "back_emf"}}) {
        if (p_fw || !present(*study)) continue;
        const Json params = entry(*study, "simulation_parameters", name);
        if (!params.is_object()) continue;
        const Json x = value_or_null(params, "Pfw_W");
        if (x.is_null()) continue;
        p_fw = as_number(x, "Pfw_W");
        power->set_field_value("p_fw", *p_fw);
        infra::print_line("      \u2713 Friction & Windage = " + infra::format_fixed(*p_fw, 4) + " W");
    }

    // The shaft's output: the average on-load torque's power less the friction and windage.
    // A mean torque the steps did not resolve gives way to the d-q flux linkages' where the
    // run has one; else the output power and what follows from it hold the mark.
    std::optional<double> p_out;
    std::string torque_held;
    if (present(torque)) {
        const Json stats = entry(torque, "torque_statistics", "torque_ripple");
        if (stats.is_object() && !stats.empty()) {
            const Json t = value_or_null(stats, "average_Nm");
            if (!t.is_null() && omega) {
                double avg = as_number(t, "average_Nm");
                std::string said;
                if (const std::string note = pmsm::not_resolved_of(stats, "average_Nm"); !note.empty()) {
                    const Json dq = value_or_null(stats, "average_dq_Nm");
                    if (dq.is_number()) {
                        avg = dq.get<double>();
                        said = "from the d-q flux linkages' mean torque";
                    } else {
                        said = torque_held = "holds a mean torque " + note;
                    }
                }
                p_out = avg * *omega - p_fw.value_or(0.0);
                power->set_marked_value("p_out", *p_out, said);
                infra::print_line("      \u2713 Output Power = " + infra::format_fixed(avg, 4) + " Nm \u00d7 " +
                                  infra::format_fixed(*omega, 4) + " rad/s" +
                                  (p_fw ? " \u2212 " + infra::format_fixed(*p_fw, 4) + " W" : std::string()) + " = " +
                                  infra::format_fixed(*p_out, 4) + " W" + (said.empty() ? "" : " (" + said + ")"));
            }
        }
    }

    struct Loss {
        const Json* study;
        const char *study_name, *map_key, *total_key, *row, *prefix;
    };
    const Loss losses[] = {
        {&torque, "torque_ripple", "copper_loss", "avg_total_copper_loss_W", "p_cu", "      \u2713 Copper Loss = "},
        {&bemf, "back_emf", "core_loss_NL", "total_core_loss_W", "p_core_nl", "      \u2713 Core Loss NL = "},
        {&torque, "torque_ripple", "core_loss_L", "total_core_loss_W", "p_core_l", "      \u2713 Core Loss L  = "},
        {&bemf, "back_emf", "magnet_loss_NL", "total_magnet_loss_W", "p_mag_nl", "      \u2713 Magnet Eddy NL = "},
        {&torque, "torque_ripple", "magnet_loss_L", "total_magnet_loss_W", "p_mag_l", "      \u2713 Magnet Eddy L  = "},
    };
    std::optional<double> value[5];
    std::string not_resolved[5];  // a loss the study could not resolve: its note, shown in its place
    std::string marked[5];        // a loss its steps did not resolve: its note, shown beside it
    for (int k = 0; k < 5; ++k) {
        const Loss& l = losses[k];
        if (!present(*l.study)) continue;
        const Json map = entry(*l.study, l.map_key, l.study_name);
        if (!present(map) || present(entry(map, "error", l.map_key))) continue;
        const Json total = value_or_null(map, l.total_key);
        if (total.is_null()) {
            not_resolved[k] = pmsm::not_resolved_of(map, l.total_key);
            if (not_resolved[k].empty()) continue;
            power->set_field_value(l.row, not_resolved[k]);
            std::string prefix = l.prefix;
            prefix.replace(prefix.find("\u2713"), std::string_view("\u2713").size(), "\u26a0");
            infra::print_line(prefix + results::note_excerpt(not_resolved[k]));
            continue;
        }
        value[k] = as_number(total, l.total_key);
        marked[k] = pmsm::not_resolved_of(map, l.total_key);
        power->set_marked_value(l.row, total, marked[k]);
        if (marked[k].empty()) {
            infra::print_line(l.prefix + infra::format_fixed(*value[k], 4) + " W");
        } else {
            std::string prefix = l.prefix;
            prefix.replace(prefix.find("\u2713"), std::string_view("\u2713").size(), "\u26a0");
            infra::print_line(prefix + infra::format_fixed(*value[k], 4) + " W (" + results::note_excerpt(marked[k]) + ")");
        }
    }

    // The on-load core and magnet losses stand for the no-load ones when both are known;
    // one of them not resolved leaves the total, input and efficiency unresolved too.
    auto on_load_first = [&](int load, int no_load) { return value[load] || !not_resolved[load].empty() ? load : no_load; };
    const int core_k = on_load_first(2, 1), magnet_k = on_load_first(4, 3);
    const std::optional<double> terms[] = {value[0], value[core_k], value[magnet_k], p_fw};
    const std::string& unresolved = !not_resolved[core_k].empty() ? not_resolved[core_k] : not_resolved[magnet_k];
    std::optional<double> total;
    for (const auto& t : terms)
        if (t) total = total.value_or(0.0) + *t;
    if (!unresolved.empty()) {
        for (const char* row : {"p_losses_total", "p_in", "efficiency"}) power->set_field_value(row, unresolved);
        infra::print_line("      \u26a0 Total Losses, Input Power and Efficiency hold a loss " + results::note_excerpt(unresolved));
    } else if (total) {
        // A term its steps did not resolve marks what holds it.
        std::string loss_held;
        for (const int k : {0, core_k, magnet_k})
            if (loss_held.empty() && value[k] && !marked[k].empty()) loss_held = "holds a loss " + marked[k];
        const std::string in_held = !loss_held.empty() ? loss_held : torque_held;
        power->set_marked_value("p_losses_total", *total, loss_held);
        infra::print_line("      \u2713 Total Losses = " + infra::format_fixed(*total, 4) + " W" +
                          (loss_held.empty() ? "" : " (" + results::note_excerpt(loss_held) + ")"));
        if (p_out) {
            const double p_in = *p_out + *total;
            power->set_marked_value("p_in", p_in, in_held);
            infra::print_line("      \u2713 Input Power = " + infra::format_fixed(p_in, 4) + " W");
            // Power flowing back from the shaft has no efficiency of a motor.
            if (p_in > 0 && *p_out >= 0) {
                const double efficiency = (*p_out / p_in) * 100.0;
                power->set_marked_value("efficiency", efficiency, in_held);
                infra::print_line("      \u2713 Efficiency = " + infra::format_fixed(efficiency, 4) + " %");
            }
        }
    } else {
        infra::print_line("      \u26a0 No loss data available \u2014 skipping Input Power and Efficiency");
    }
    infra::print_line("  \u2192 Power section populated");
}

namespace {

// The label of the row holding `edit`, alone or beside its unit.
QLabel* row_label(QFormLayout* form, QLineEdit* edit) {
    for (int row = 0; row < form->rowCount(); ++row) {
        QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
        if (!field || (field->widget() != edit && !(field->layout() && field->layout()->indexOf(edit) >= 0))) continue;
        QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole);
        return label ? qobject_cast<QLabel*>(label->widget()) : nullptr;
    }
    return nullptr;
}

}  // namespace

void ResultsPage::_label_rotor_axes(const Json& axes) {
    const bool found = axes.is_object() && axes.contains("d_axis") && axes.contains("q_axis") && !axes.contains("error");
    for (const auto& [key, name, axis] : {std::tuple{"ld", "Ld", "d_axis"}, std::tuple{"lq", "Lq", "q_axis"}}) {
        QLineEdit* const* edit = winding_section->fields.find(key);
        QLabel* label = edit ? row_label(winding_section->content_layout, *edit) : nullptr;
        if (!label) continue;
        const std::string text = found ? std::string(name) + ", " + results::value_excerpt(axes.at(axis)) + ":"
                                       : std::string(name) + ":";
        label->setText(QString::fromStdString(text));
    }
}
