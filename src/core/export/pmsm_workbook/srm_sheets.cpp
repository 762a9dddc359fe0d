/*
 * Turns the static sweep and the no-load inductance of a motor without magnets into worksheets.
 * The figures sheet is laid out here row by row, while the two curve sheets gather columns and
 * hand them to _write_series_sheet, which adds the worksheet itself; those writers therefore add
 * one of their own only on the path that ends in a notice. A section that is missing or failed
 * still leaves its sheet in the workbook, with a notice in place of the tables. The writers share
 * no state but the workbook, and none needs another to have run first.
 */
#include "core/export/pmsm_workbook/srm_sheets.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "core/export/json_truth.hpp"
#include "core/export/pmsm_workbook/waveform_sheets.hpp"
#include "core/export/record_read.hpp"
#include "core/export/sheet_rows.hpp"

namespace pmsm_workbook {

namespace {

using export_util::map_at;
using export_util::value_at;

// Shared by the back-EMF sheet and the fallback of the no-load waveforms, so both give the same
// reason.
constexpr const char* kNoBackEmf =
    "A motor without magnets has no back-EMF and no cogging torque: its flux linkage without current is zero, so "
    "the no-load tables are left out.";

// The number under `key` of `map`, when it is one.
const Json* number_at(const Json& map, const char* key) {
    // A missing key and a value of another kind both give null. The pointer reaches into `map`, so
    // it holds only while that record lives unchanged.
    const auto it = map.find(key);
    return it != map.end() && it->is_number() ? &*it : nullptr;
}

// The scale is applied before fmt sees the number: 0.0123 H with a scale of 1000 is formatted as
// 12.3 mH. A missing figure gives empty text, so it cannot be mistaken for a measured zero.
Json fmt_or_blank(const Json& map, const char* key, int decimals, double scale = 1.0) {
    const Json* v = number_at(map, key);
    return v ? ExcelStyler::fmt(v->get<double>() * scale, decimals) : Json("");
}

// The static record of an on-load section, or null.
const Json* srm_static_of(const Json& tr) {
    // An empty record counts as missing, so the sheet shows its notice instead of a table of
    // blanks.
    const auto it = tr.find("srm_static");
    return it != tr.end() && it->is_object() && !it->empty() ? &*it : nullptr;
}

}  // namespace

void write_srm_static_sheet(xlsx::Workbook& wb, const Json& results, const ExcelStyler& st) {
    xlsx::Sheet& ws = wb.add_sheet("SRM Static Study");
    st.write_title(ws, "Switched-Reluctance Static Study");
    const Json& tr = map_at(results, "torque_ripple", "results");
    // A null `s` stands both for a study that is not usable and for one without a static record;
    // the notice below covers the two cases.
    const Json* s = export_util::usable(tr) ? srm_static_of(tr) : nullptr;
    if (!s) {
        export_util::write_notice(
            ws, 2, export_util::with_reason("The static study was not run or produced an error.", tr));
        st.set_col_widths(ws, {40, 25});
        return;
    }
    const Json& sp = map_at(tr, "simulation_parameters", "torque_ripple");
    st.write_section_title(ws, 2, "Machine", 2);
    const export_util::LabelRows machine = {
        {"Phases", value_at(*s, "phases", "", "srm_static")},
        {"Rotor Poles", value_at(*s, "rotor_poles", "", "srm_static")},
        {"Stator Teeth", value_at(*s, "stator_teeth", "", "srm_static")},
        {"Rotor Pole Pitch (deg)", fmt_or_blank(*s, "rotor_pole_pitch_deg", 4)},
        {"Speed (RPM)", value_at(sp, "RPM", "", "simulation_parameters")},
        {"Stroke Frequency (Hz)", fmt_or_blank(*s, "stroke_frequency_Hz", 4)},
        {"Strokes per Revolution", value_at(*s, "strokes_per_revolution", "", "srm_static")},
    };
    export_util::write_label_rows(ws, st, 3, machine);
    // The seven machine rows fill rows 3 to 9, so this gives 11 and row 10 stays empty between the
    // sections.
    int row = 3 + static_cast<int>(machine.size()) + 1;
    st.write_section_title(ws, row++, "Static Characteristic of One Phase", 2);
    // Where the peak lies either way round: the sweep meets the motoring and the braking side.
    Json peak = "";
    // Both extremes are needed, or the cell stays blank. With a maximum of 4.2 and a minimum of
    // -4.5 the peak is 4.5.
    if (const Json *hi = number_at(*s, "torque_max_Nm"), *lo = number_at(*s, "torque_min_Nm"); hi && lo)
        peak = ExcelStyler::fmt(std::max(std::fabs(hi->get<double>()), std::fabs(lo->get<double>())), 4);
    Json ratio = "";
    // Taken from the stored henries, as the unit cancels: 0.012 over 0.002 gives 6. An unaligned
    // value of zero leaves the cell blank rather than dividing by it.
    if (const Json *la = number_at(*s, "L_aligned_H"), *lu = number_at(*s, "L_unaligned_H");
        la && lu && lu->get<double>() != 0)
        ratio = ExcelStyler::fmt(la->get<double>() / lu->get<double>(), 3);
    const export_util::LabelRows phase = {
        {"Excited Phase", value_at(*s, "excited_phase", "", "srm_static")},
        {"Phase Current (A)", value_at(*s, "current_A", "", "srm_static")},
        {"Aligned Flux Linkage (Wb)", fmt_or_blank(*s, "psi_aligned_Wb", 6)},
        {"Unaligned Flux Linkage (Wb)", fmt_or_blank(*s, "psi_unaligned_Wb", 6)},
        {"Aligned Inductance (mH)", fmt_or_blank(*s, "L_aligned_H", 4, 1000.0)},
        {"Unaligned Inductance (mH)", fmt_or_blank(*s, "L_unaligned_H", 4, 1000.0)},
        {"Aligned / Unaligned Inductance", ratio},
        {"Aligned Position (deg)", fmt_or_blank(*s, "aligned_position_deg", 4)},
        {"Unaligned Position (deg)", fmt_or_blank(*s, "unaligned_position_deg", 4)},
        {"Peak Static Torque (Nm)", peak},
        {"Maximum Torque (Nm)", fmt_or_blank(*s, "torque_max_Nm", 4)},
        {"Minimum Torque (Nm)", fmt_or_blank(*s, "torque_min_Nm", 4)},
    };
    export_util::write_label_rows(ws, st, row, phase);
    row += static_cast<int>(phase.size()) + 1;
    export_util::write_notice(ws, row,
                              "A static study: the average torque, output, losses and efficiency need the "
                              "converter's pulsed drive, which is not modelled.");
    st.set_col_widths(ws, {40, 25});
}

void write_srm_characteristic_sheet(xlsx::Workbook& wb, const Json& results, const ExcelStyler& st) {
    const Json& tr = map_at(results, "torque_ripple", "results");
    const auto angles = tr.find("angles_degrees");
    // The missing-key test must stand before `*angles` is read. An empty angle list counts as a
    // study that did not run.
    if (!export_util::usable(tr) || angles == tr.end() || !export_util::truthy(*angles)) {
        xlsx::Sheet& ws = wb.add_sheet("Static Characteristic");
        st.write_title(ws, "Static Characteristic vs Rotor Angle");
        export_util::write_notice(
            ws, 2, export_util::with_reason("The static study was not run or produced an error.", tr));
        return;
    }
    const Json& currents = map_at(tr, "phase_currents_A", "torque_ripple");
    const Json& flux = map_at(tr, "flux_linkages_Wb", "torque_ripple");
    // A missing torque list comes as null, which keeps the column and leaves its cells blank.
    std::vector<SeriesColumn> cols{{"Torque (Nm)", value_at(tr, "torque_Nm", nullptr, "torque_ripple")}};
    for (const auto& [phase, list] : currents.items()) cols.push_back({"Current " + phase + " (A)", list});
    for (const auto& [phase, list] : flux.items()) cols.push_back({"Flux Linkage " + phase + " (Wb)", list});
    // The excited phase's inductance, its flux linkage over its own current, as the study
    // forms its aligned and unaligned values.
    if (const Json* s = srm_static_of(tr)) {
        const Json phase = value_at(*s, "excited_phase", nullptr, "srm_static");
        const Json* la = number_at(*s, "L_aligned_H");
        const Json* pa = number_at(*s, "psi_aligned_Wb");
        // The aligned flux linkage over the aligned inductance is the phase current, so the factor
        // is 1000 over that current. With 0.5 Wb and 0.05 H (10 A) it is 100, and a flux linkage
        // of 0.1 Wb reads as 10 mH. A zero aligned flux linkage would divide by zero, and
        // `contains` must come before the `[]` reads, which cannot add a key to a const record.
        if (phase.is_string() && la && pa && pa->get<double>() != 0 && flux.contains(phase.get<std::string>()))
            cols.push_back({"Inductance " + phase.get<std::string>() + " (mH)",
                            _scale_list(flux[phase.get<std::string>()], 1000.0 * la->get<double>() / pa->get<double>())});
    }
    _write_series_sheet(wb, st, "Static Characteristic",
                        "Static Characteristic vs Rotor Angle (Torque, Currents, Flux Linkage, Inductance)",
                        "Angle (deg)", *angles, cols);
}

// The results are not read: the text is the same whatever the study stored. The sheet name is also
// that of write_back_emf_sheet, and names in a workbook must differ, so only one of the two can go
// into an export.
void write_no_magnet_back_emf_sheet(xlsx::Workbook& wb, const Json&, const ExcelStyler& st) {
    xlsx::Sheet& ws = wb.add_sheet("Back EMF Analysis");
    st.write_title(ws, "Back-EMF Simulation Results");
    export_util::write_notice(ws, 2, kNoBackEmf);
    st.set_col_widths(ws, {35, 18});
}

void write_no_magnet_no_load_waveforms_sheet(xlsx::Workbook& wb, const Json& results, const ExcelStyler& st) {
    const Json& bemf = map_at(results, "back_emf", "results");
    // When the back-EMF section is not usable, `ind` becomes that section itself, so the single
    // test below catches a failed study and a failed inductance alike.
    const Json& ind = export_util::usable(bemf) ? map_at(bemf, "inductance", "back_emf") : bemf;
    const auto angles = ind.find("angles_degrees");
    if (!export_util::usable(ind) || angles == ind.end() || !export_util::truthy(*angles)) {
        xlsx::Sheet& ws = wb.add_sheet("No-Load Waveforms");
        st.write_title(ws, "No-Load Waveforms vs Rotor Angle");
        export_util::write_notice(ws, 2, kNoBackEmf);
        return;
    }
    // Henries become millihenries here. If one of the two lists is missing, _scale_list gives null
    // and that column stays blank beside the other.
    _write_series_sheet(wb, st, "No-Load Waveforms", "No-Load Inductance vs Rotor Angle (no magnets, no back-EMF)",
                        "Angle (deg)", *angles,
                        {{"Ld NL (mH)", _scale_list(value_at(ind, "Ld_H", nullptr, "inductance"), 1000.0)},
                         {"Lq NL (mH)", _scale_list(value_at(ind, "Lq_H", nullptr, "inductance"), 1000.0)}});
}

}  // namespace pmsm_workbook
