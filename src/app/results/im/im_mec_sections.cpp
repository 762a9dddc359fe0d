// The analytical layout (any other solver): rated torque, T-S summary, efficiency-map
// summary and the magnetic-circuit diagnostics, each shown as text in the form the record
// holds it and each section shown once its rows are written.
#include <stdexcept>
#include <string>

#include "app/results/im/im_reading.hpp"
#include "app/results/im/im_sections.hpp"
#include "app/results/results_json.hpp"
#include "core/infra/text_form.hpp"

namespace results::im {

// Only values stored as reals get four decimals: 0.04 becomes "0.0400" and 1450.0 becomes
// "1450.0000". An integer 1450 is not a real to the JSON type and goes to plain_form, as do texts
// and null.
std::string _fmt(const Json& v) {
    return v.is_number_float() ? infra::format_fixed(v.get<double>(), 4) : infra::plain_form(v);
}

// Truth values are caught first, since _fmt would pass them to plain_form instead of giving Yes or
// No.
std::string _mfmt(const Json& v) {
    if (v.is_boolean()) return v.get<bool>() ? "Yes" : "No";
    return _fmt(v);
}

namespace {

using Form = std::string (*)(const Json&);

// This gives plain_form the signature that Form asks for, so shown can take it in the same place
// as _fmt and _mfmt.
std::string plain(const Json& v) { return infra::plain_form(v); }

// The text of map[key] in `form`, "" when the key is missing.
std::string shown(const Json& map, const char* key, const std::string& what, Form form) {
    // The test is for the key, not for an empty value. A stored 0, false or null is therefore
    // still formatted, and only a missing key gives blank text.
    return has(map, key, what) ? form(get(map, key, what)) : std::string();
}

// A block's entry: none when it is empty; throws when it is anything but a map.
const Json* block(const Json& map, const char* key, const std::string& what) {
    // The empty test comes before the type test, so null, false, 0, "" and [] all mean that the
    // block is absent. True, a non-empty text or a filled list throws.
    const Json& v = get(map, key, what);
    if (is_empty(v)) return nullptr;
    if (!v.is_object())
        throw std::runtime_error(what + "." + key + " is " + kind_name(v) + ", not an object");
    // The pointer leads into the caller's record and is good only as long as that record is.
    return &v;
}

}  // namespace

// Each block is handled on its own: an absent one neither writes rows nor shows its section, and
// the next is still tried. The services are not used, so the figures come from the record alone. A
// malformed block throws, leaving the sections before it already shown.
void _populate_im_results(const Json& data, RowSink& rows, ResultsServices&) {
    using S = ImSection;
    const Json& res = part(data, "results", "record");

    if (const Json* rt = block(res, "rated_torque", "results")) {
        const std::string name = "results.rated_torque";
        // The null key marks the one row whose source is picked at run time in the loop below;
        // each other row has a fixed key.
        static constexpr std::pair<const char*, const char*> kRows[] = {
            {"speed_rpm", "im_rt_speed"},  {"frequency_Hz", "im_rt_freq"}, {"slip", "im_rt_slip"},
            {nullptr, "im_rt_I_s"},        {"I_line_A", "im_rt_I_line"},   {"I_rotor_referred_A", "im_rt_I_r"},
            {"power_factor", "im_rt_pf"},  {"torque_Nm", "im_rt_torque"},  {"P_in_W", "im_rt_P_in"},
            {"P_out_W", "im_rt_P_out"},    {"P_cu_stator_W", "im_rt_P_cu_s"}, {"P_cu_rotor_W", "im_rt_P_cu_r"},
            {"P_core_W", "im_rt_P_core"},  {"efficiency", "im_rt_eff"},
        };
        for (const auto& [key, field] : kRows) {
            // The phase current falls back to the stator current only when its key is missing.
            const char* k = key ? key : has(*rt, "I_phase_A", name) ? "I_phase_A" : "I_stator_A";
            rows.set_text(S::im_rt_section, field, shown(*rt, k, name, _fmt));
        }
        // The presence of this key alone marks a single-phase record, even if its value is null.
        // Other keys missing from such a record give blank rows.
        if (has(*rt, "I_main_A", name)) {
            static constexpr std::pair<const char*, const char*> kSinglePhase[] = {
                {"I_main_A", "im_rt_I_main"},     {"I_aux_A", "im_rt_I_aux"},
                {"T_pulsating_Nm", "im_rt_T_puls"}, {"P_forward_W", "im_rt_P_fwd"},
                {"P_backward_W", "im_rt_P_bwd"},
            };
            for (const auto& [key, field] : kSinglePhase) rows.set_text(S::im_rt_section, field, shown(*rt, key, name, _fmt));
            // A missing or null switch state leaves the row untouched, so unknown is not shown as
            // "No". Otherwise false or 0 reads "No" and a non-empty value "Yes".
            if (const Json& sw = get(*rt, "switch_engaged", name); !sw.is_null())
                rows.set_text(S::im_rt_section, "im_rt_switch", is_empty(sw) ? "No" : "Yes");
        }
        // The section is shown only after its rows are set, so an error thrown while reading them
        // leaves it unshown.
        rows.show_section(S::im_rt_section);
        rows.print("  \u2192 IM Rated Torque section populated");
    }

    if (const Json* ts = block(res, "ts_curve", "results")) {
        // A missing sub-entry reads as {}, so its rows turn blank while the others are filled. One
        // stored as null is not replaced and throws in the first lookup.
        const Json& starting = part(*ts, "starting", "results.ts_curve");
        const Json& breakdown = part(*ts, "breakdown", "results.ts_curve");
        const Json& full_load = part(*ts, "full_load", "results.ts_curve");
        const std::string st = "results.ts_curve.starting", bd = "results.ts_curve.breakdown",
                          fl = "results.ts_curve.full_load";
        // These rows use the plain form, so a real here is not cut to four decimals as it is in
        // the rated-torque section.
        rows.set_text(S::im_ts_section, "im_ts_start_T", shown(starting, "torque_Nm", st, plain));
        rows.set_text(S::im_ts_section, "im_ts_start_I", shown(starting, "current_A", st, plain));
        rows.set_text(S::im_ts_section, "im_ts_bd_T", shown(breakdown, "torque_Nm", bd, plain));
        rows.set_text(S::im_ts_section, "im_ts_bd_slip", shown(breakdown, "slip", bd, plain));
        rows.set_text(S::im_ts_section, "im_ts_fl_T", shown(full_load, "torque_Nm", fl, plain));
        rows.set_text(S::im_ts_section, "im_ts_fl_slip", shown(full_load, "slip", fl, plain));
        rows.set_text(S::im_ts_section, "im_ts_fl_eff", shown(full_load, "efficiency", fl, plain));
        rows.show_section(S::im_ts_section);
        rows.print("  \u2192 IM T-S Curve section populated");
    }

    if (const Json* em = block(res, "efficiency_map", "results")) {
        // A map without a peak entry still shows its section, with the type filled and the three
        // peak rows blank.
        const Json& peak = part(*em, "peak_efficiency", "results.efficiency_map");
        const std::string pk = "results.efficiency_map.peak_efficiency";
        rows.set_text(S::im_eff_section, "im_eff_map_type", shown(*em, "map_type", "results.efficiency_map", plain));
        rows.set_text(S::im_eff_section, "im_eff_peak_eff", shown(peak, "efficiency", pk, plain));
        rows.set_text(S::im_eff_section, "im_eff_peak_spd", shown(peak, "speed_rpm", pk, plain));
        rows.set_text(S::im_eff_section, "im_eff_peak_T", shown(peak, "torque_Nm", pk, plain));
        rows.show_section(S::im_eff_section);
        rows.print("  \u2192 IM Efficiency Map section populated");
    }

    // The diagnostics stand beside "results"; an entry of that name inside it is not read.
    if (const Json* mec = block(data, "mec_diagnostics", "record")) {
        // The keys mix reals, counts and a truth value, so one formatter has to serve them all: a
        // real coefficient gets four decimals, an integer count keeps its plain form and
        // `converged` reads Yes or No.
        static constexpr std::pair<const char*, const char*> kRows[] = {
            {"B_airgap_peak_T", "mec_B_gap"},        {"B_stator_tooth_T", "mec_B_ts"},
            {"B_stator_yoke_T", "mec_B_sy"},         {"B_rotor_tooth_T", "mec_B_tr"},
            {"B_rotor_yoke_T", "mec_B_ry"},          {"carter_coefficient", "mec_kc"},
            {"effective_airgap_mm", "mec_g_eff"},    {"winding_factor", "mec_kw"},
            {"turns_per_phase", "mec_Nph"},          {"stator_yoke_mass_kg", "mec_m_sy"},
            {"stator_teeth_mass_kg", "mec_m_ts"},    {"rotor_yoke_mass_kg", "mec_m_ry"},
            {"rotor_teeth_mass_kg", "mec_m_tr"},     {"rotor_bar_mass_kg", "mec_m_bar"},
            {"end_ring_mass_kg", "mec_m_er"},        {"iterations", "mec_iters"},
            {"converged", "mec_conv"},
        };
        // Every row in the table is written on each pass, blank where the key is missing, so no
        // row keeps text from a record shown earlier.
        for (const auto& [key, field] : kRows)
            rows.set_text(S::im_mec_section, field, shown(*mec, key, "mec_diagnostics", _mfmt));
        rows.show_section(S::im_mec_section);
        rows.print("  \u2192 IM MEC Diagnostics section populated");
    }
}

}  // namespace results::im
