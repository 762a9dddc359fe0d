/*
 * Writes two sheets of study figures, one for the torque-speed curve and one for the settings
 * behind the efficiency map. Each function adds its sheet and title first and only then tests its
 * study with usable, so the sheet keeps its place in the workbook and carries a notice when there
 * are no figures. Entries are read through the record helpers with a fallback value, gathered into
 * label rows or columns, and written at fixed row numbers. The two functions share no state.
 */
#include "core/export/pmsm_workbook/curve_sheets.hpp"

#include <string>
#include <vector>

#include "core/export/json_truth.hpp"
#include "core/export/record_read.hpp"
#include "core/export/sheet_rows.hpp"
#include "core/infra/text_form.hpp"
#include "core/pmsm/losses/record_values.hpp"

namespace pmsm_workbook {

namespace {

using export_util::list_at;
using export_util::map_at;
using export_util::usable;
using export_util::value_at;

}  // namespace

// The rows are fixed: section title in row 2, seven settings in rows 3 to 9, row 10 empty, curve
// header in row 11, points from row 12. A ninth setting would land on the header, so the 11 and 12
// below have to move if the list grows.
void write_torque_speed_sheet(xlsx::Workbook& wb, const Json& results, const ExcelStyler& st) {
    xlsx::Sheet& ws = wb.add_sheet("Torque Speed Curve");
    st.write_title(ws, "Torque-Speed Curve Data");
    const Json& tsc = map_at(results, "torque_speed_curve", "results");
    if (usable(tsc)) {
        st.write_section_title(ws, 2, "Simulation Parameters", 2);
        const Json& sp = map_at(tsc, "simulation_parameters", "torque_speed_curve");
        auto param = [&](const char* key) { return value_at(sp, key, "", "simulation_parameters"); };
        // The two speeds are stored on the study record itself, not under simulation_parameters,
        // and fall back to 0 where the other settings fall back to an empty text.
        auto speed = [&](const char* key) { return ExcelStyler::fmt(value_at(tsc, key, 0, "torque_speed_curve"), 2); };
        export_util::write_label_rows(ws, st, 3,
                   {{"I Max (A)", param("I_max")},
                    {"V Max (V)", param("V_max")},
                    {"V DC (V)", param("V_DC")},
                    {"R Phase (Ohm)", param("R_phase")},
                    {"Pole Pairs", param("pole_pairs")},
                    {"Base Speed (RPM)", speed("base_speed_rpm")},
                    {"Max Speed (RPM)", speed("max_speed_rpm")}});

        struct Column {
            const char* header;
            const char* key;
            int decimals;
        };
        // The order here is the column order. Headers, lists and decimals are matched by index,
        // and the width list at the end of the function follows the same seven positions.
        static const Column kColumns[] = {{"Speed (RPM)", "speed_rpm", 2}, {"Torque (Nm)", "torque_Nm", 4},
                                          {"Power (W)", "power_W", 2},     {"Id (A)", "I_d", 4},
                                          {"Iq (A)", "I_q", 4},            {"Gamma (deg)", "gamma_deg", 2},
                                          {"Voltage (V)", "voltage_V", 2}};
        std::vector<std::string> headers;
        // Pointers into the results record, so long curves are not copied; they hold only while
        // that record stays unchanged.
        std::vector<const Json*> lists;
        for (const Column& c : kColumns) {
            headers.emplace_back(c.header);
            lists.push_back(&list_at(tsc, c.key, "torque_speed_curve"));
        }
        st.write_header(ws, 11, headers);
        // The speed list alone sets the number of points. With 50 speeds and 48 torques the last
        // two rows get an empty torque cell, while a 51st torque would not be written.
        const std::size_t n = lists[0]->size();
        for (std::size_t i = 0; i < n; ++i) {
            std::vector<Json> values;
            values.reserve(std::size(kColumns));
            for (std::size_t c = 0; c < std::size(kColumns); ++c)
                values.push_back(i < lists[c]->size() ? ExcelStyler::fmt((*lists[c])[i], kColumns[c].decimals) : Json(""));
            st.write_row(ws, 12 + static_cast<int>(i), values, i % 2 == 0);
        }
    } else {
        export_util::write_notice(
            ws, 2, export_util::with_reason("Torque-Speed Curve simulation was not run or produced an error.", tsc));
    }
    st.set_col_widths(ws, {16, 16, 16, 14, 14, 14, 14});
}

void write_map_parameters_sheet(xlsx::Workbook& wb, const Json& results, const ExcelStyler& st) {
    xlsx::Sheet& ws = wb.add_sheet("Efficiency Map Parameters");
    st.write_title(ws, "Efficiency Map – Simulation Parameters");
    const Json& em = map_at(results, "efficiency_map", "results");
    if (usable(em)) {
        st.write_header(ws, 2, {"Parameter", "Value"});
        const Json& sp = map_at(em, "simulation_parameters", "efficiency_map");
        const char* where = "simulation_parameters";
        auto stored = [&](const char* key) { return value_at(sp, key, "", where); };
        auto rounded = [&](const char* key, int decimals) { return ExcelStyler::fmt(value_at(sp, key, 0, where), decimals); };
        // Builds one half of the grid text, so it must return a string. A missing count shows as a
        // question mark, for example "21 x ?" when only grid_n_id is stored.
        auto count = [&](const char* key) {
            const auto it = sp.find(key);
            return it == sp.end() ? std::string("?") : infra::plain_form(*it);
        };
        // Goes by truthy, not by a strict boolean: 1 gives Yes, and so does any text that is not
        // empty, even "false". A missing flag gives No.
        auto yes_no = [&](const char* key) { return export_util::truthy(value_at(sp, key, false, where)) ? "Yes" : "No"; };
        export_util::LabelRows rows{{"I Max (A)", stored("I_max")},
                    {"Current Step (A)", stored("current_step_A")},
                    {"Grid (Id x Iq)", count("grid_n_id") + " x " + count("grid_n_iq")},
                    {"Rotor Sweep Steps", stored("rotor_sweep_steps")},
                    {"Inductance Type", stored("inductance_type")},
                    {"Speed Max RPM", rounded("speed_max_rpm", 2)},
                    {"n Max RPM", rounded("n_max_rpm", 2)},
                    {"Speed Steps", stored("speed_steps")},
                    {"V DC (V)", stored("V_DC")},
                    {"V Max (V)", rounded("V_max", 2)},
                    {"Num Poles", stored("NumPoles")},
                    {"Pole Pairs", stored("pole_pairs")},
                    {"Base RPM", stored("RPM_base")},
                    {"Base Freq (Hz)", stored("freq_base_Hz")},
                    {"Max Torque in LUT (Nm)", rounded("T_max_lut", 4)},
                    {"Psi PM (Wb)", rounded("psi_pm_Wb", 6)},
                    {"R DC (Ohm)", rounded("R_dc_Ohm", 6)},
                    {"Friction & Windage (W)", stored("P_fw_rated_W")},
                    {"Core Loss Enabled", yes_no("core_loss_enabled")},
                    {"Magnet Loss Enabled", yes_no("magnet_loss_enabled")}};
        // Where the map's losses fall short (each note names its loss), and what they come from.
        if (const std::string note = pmsm::not_resolved_of(em, "efficiency_pct"); !note.empty())
            rows.push_back({"Loss Notes", note});
        // Added only when the entry is a string; another kind is passed over without an error. The
        // sheet therefore has 20 to 22 rows, and nothing may be placed at a fixed row below them.
        if (const auto it = em.find("loss_coverage"); it != em.end() && it->is_string())
            rows.push_back({"Losses From", it->get<std::string>()});
        export_util::write_label_rows(ws, st, 3, rows);
    } else {
        export_util::write_notice(ws, 2,
                                  export_util::with_reason("Efficiency Map simulation was not run or produced an error.", em));
    }
    st.set_col_widths(ws, {35, 30});
}

}  // namespace pmsm_workbook
