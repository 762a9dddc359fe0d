/*
 * Lays out the no-load and on-load studies as two sheets of label and value rows with a small
 * table per phase. Tables of Field entries say which record key goes in which row; field_value
 * turns an entry into a cell, field_row puts a note beside it, and loss_section prints a heading
 * and the first rows of such a table. Both writers move down the sheet with a running row number
 * that loss_section advances by reference, so sections have to be written from top to bottom, and
 * one that is left out lets the next move up. Figures the study's steps did not resolve carry a
 * note, beside the number or in its place.
 */
#include "core/export/pmsm_workbook/study_sheets.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "core/export/record_read.hpp"
#include "core/export/sheet_rows.hpp"
#include "core/pmsm/drive_voltage.hpp"
#include "core/pmsm/losses/record_values.hpp"
#include "core/pmsm/study_record_marks.hpp"

namespace pmsm_workbook {

namespace {

using export_util::map_at;
using export_util::usable;
using export_util::value_at;

// Negative, so it cannot clash with a real count of decimals.
constexpr int kStored = -1;  // written as stored, not through fmt

// One row of a loss table. The key serves twice: to find the value and to find the note on it.
struct Field {
    const char* label;
    const char* key;
    int decimals;  // kStored: as stored, with the empty text as the default; else fmt, default 0
};

// Fields marked kStored return first, before a note is looked up. For the others, a note wins over
// an entry that is not a number, and a missing entry without a note is formatted as 0.
Json field_value(const Json& map, const Field& f, const std::string& where) {
    if (f.decimals == kStored) return value_at(map, f.key, "", where);
    // A loss the study could not resolve reads as its note, never as a number; one its
    // steps did not resolve keeps its number, the note beside it (field_row).
    const std::string note = pmsm::not_resolved_of(map, f.key);
    // The default is null and not 0 so that a missing figure can still be told from a stored
    // number. With 0 here, a loss that has only a note would pass the number test below and print
    // as zero.
    const Json value = value_at(map, f.key, nullptr, where);
    if (!note.empty() && !value.is_number()) return note;
    return ExcelStyler::fmt(value.is_null() ? Json(0) : value, f.decimals);
}

// The row of a field: its label and value, and the note of a figure the steps did not
// resolve beside them.
std::vector<Json> field_row(const Json& map, const Field& f, const std::string& where) {
    std::vector<Json> row{f.label, field_value(map, f, where)};
    // When the note already stands in the value cell, that cell is text and not a number, so the
    // note is not written a second time.
    if (f.decimals != kStored && row[1].is_number())
        if (const std::string note = pmsm::not_resolved_of(map, f.key); !note.empty()) row.push_back(note);
    return row;
}

// Label rows from `first_row`, each with the note `notes[i]` beside it where there is one.
void write_marked_rows(xlsx::Sheet& ws, const ExcelStyler& st, int first_row, const export_util::LabelRows& rows,
                       const std::vector<std::string>& notes) {
    // `notes` may be shorter than `rows`; rows past its end get no note. Notes are matched by
    // position alone, so a row put in ahead of a noted one needs an entry in `notes` too. The last
    // argument of write_row follows the sheet row, not `i`.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = first_row + static_cast<int>(i);
        std::vector<Json> cells{rows[i].first, rows[i].second};
        if (i < notes.size() && !notes[i].empty()) cells.push_back(notes[i]);
        st.write_row(ws, row, cells, row % 2 == 0);
    }
}

// The core- and magnet-loss rows; the on-load sections take only the first few.
const Field kCoreLoss[] = {{"Stator Core Loss (W)", "stator_core_loss_W", 4},
                           {"Rotor Core Loss (W)", "rotor_core_loss_W", 4},
                           {"Total Core Loss (W)", "total_core_loss_W", 4},
                           {"Electrical Freq (Hz)", "electrical_freq_Hz", 2},
                           {"kh", "kh", kStored},
                           {"kc", "kc", kStored},
                           {"n (Steinmetz)", "n", kStored}};
// The order of these tables is part of the layout, since loss_section takes rows from the top by
// count. No load shows all seven of each table; on load shows four core-loss rows and three
// magnet-loss rows. A new entry among those first rows pushes another out of the on-load sheet,
// and the counts passed by the callers must not exceed the table's length.
const Field kMagnetLoss[] = {{"Total Magnet Loss (W)", "total_magnet_loss_W", 4},
                             {"Magnet Mass (kg)", "magnet_mass_kg", 4},
                             {"Electrical Freq (Hz)", "electrical_freq_Hz", 2},
                             {"Conductivity (S/m)", "conductivity_S_m", kStored},
                             {"Axial Segments", "axial_segments", kStored},
                             {"Radial Segments", "radial_segments", kStored},
                             {"Segmentation Factor", "segmentation_factor", kStored}};

// One empty row, the band, then the first `count` rows of `fields`, unshaded; `row` moves on.
void loss_section(xlsx::Sheet& ws, const ExcelStyler& st, int& row, const char* title, const Json& map,
                  const Field* fields, int count, const std::string& where) {
    // `row` comes in as the next free row and goes out the same way. From 20 with seven fields,
    // row 20 stays empty, the heading stands in 21, the fields fill 22 to 28 and `row` ends at 29.
    ++row;
    st.write_section_title(ws, row, title, 2);
    ++row;
    for (int i = 0; i < count; ++i) st.write_row(ws, row++, field_row(map, fields[i], where));
}

}  // namespace

// The number of columns in the phase table is settled before its header is written, and the loss
// sections then continue from the row the table ended on.
void write_back_emf_sheet(xlsx::Workbook& wb, const Json& results, const ExcelStyler& st) {
    xlsx::Sheet& ws = wb.add_sheet("Back EMF Analysis");
    st.write_title(ws, "Back-EMF Simulation Results");
    const Json& bemf = map_at(results, "back_emf", "results");
    if (usable(bemf)) {
        const Json& sim_p = map_at(bemf, "simulation_parameters", "back_emf");
        st.write_section_title(ws, 2, "Simulation Parameters", 2);
        // The run's settings are written as stored and stay blank when missing. The flux densities
        // default to 0 instead, so a zero there can also mean that the record had no such entry.
        const export_util::LabelRows sp_fields = {
            {"Speed (RPM)", value_at(sim_p, "RPM", "", "simulation_parameters")},
            {"Num Steps", value_at(sim_p, "NumSteps", "", "simulation_parameters")},
            {"Num Poles", value_at(sim_p, "NumPoles", "", "simulation_parameters")},
            {"Total Angle (deg)", value_at(sim_p, "Total_Angle", "", "simulation_parameters")},
            {"Step Angle (deg)", value_at(sim_p, "Step_Angle", "", "simulation_parameters")},
            {"Bn RMS NL (T)", ExcelStyler::fmt(value_at(bemf, "Bn_rms_NL", 0, "back_emf"), 6)},
            {"Bmax NL (T)", ExcelStyler::fmt(value_at(bemf, "Bmax_NL", 0, "back_emf"), 6)},
            {"Bs Tooth NL (T)", ExcelStyler::fmt(value_at(bemf, "Bs_tooth_NL", 0, "back_emf"), 6)},
            {"Bs Yoke NL (T)", ExcelStyler::fmt(value_at(bemf, "Bs_yoke_NL", 0, "back_emf"), 6)},
            {"Br Yoke NL (T)", ExcelStyler::fmt(value_at(bemf, "Br_yoke_NL", 0, "back_emf"), 6)},
        };
        export_util::write_label_rows(ws, st, 3, sp_fields);

        const Json& analysis = map_at(bemf, "back_emf_analysis", "back_emf");
        // Ten rows from row 3 end at 12, so the heading falls on 14 with row 13 empty. The sum
        // follows the size of the list, so rows can be added above without moving this by hand.
        int row4 = static_cast<int>(sp_fields.size()) + 4;
        st.write_section_title(ws, row4++, "Per-Phase Back-EMF Metrics", 5);
        // A phase whose figures the steps did not resolve says so in a last column.
        auto notes_of = [](const Json& m) {
            // The maximum, the peak-to-peak value and the THD share the one note stored for
            // THD_percent; the RMS has its own.
            return pmsm::said_marks({{"RMS", pmsm::back_emf_rms_note(m)},
                                     {"Max, peak-peak and THD", pmsm::not_resolved_of(m, "THD_percent")}},
                                    "; ");
        };
        bool any_note = false;
        // A full pass over the phases before the table, because the header has to know whether a
        // last column is needed before the first phase is written.
        for (const auto& [phase, metrics] : analysis.items()) any_note = any_note || !notes_of(metrics).empty();
        std::vector<std::string> header{"Phase", "RMS (V)", "Max (V)", "Peak-Peak (V)", "THD (%)"};
        if (any_note) header.push_back("Note");
        st.write_header(ws, row4++, header);
        // Counts phases rather than sheet rows, so the shading flag starts as true on the first
        // phase wherever the table begins.
        std::size_t i = 0;
        for (const auto& [phase, metrics] : analysis.items()) {
            const std::string where = "back_emf_analysis." + phase;
            const Json& m = export_util::as_map(metrics, where);
            auto metric = [&](const char* key) { return ExcelStyler::fmt(value_at(m, key, 0, where), 4); };
            std::vector<Json> cells{phase, metric("RMS_V"), metric("Max_V"), metric("Peak_to_Peak_V"),
                                    metric("THD_percent")};
            // Once one phase has a note, each phase gets the cell, empty or not, and the rows stay
            // as wide as the header.
            if (any_note) cells.push_back(notes_of(m));
            st.write_row(ws, row4++, cells, i % 2 == 0);
            ++i;
        }
        const Json& cl_nl = map_at(bemf, "core_loss_NL", "back_emf");
        // A loss section that is not usable leaves `row4` where it was, so the next one takes its
        // place without a gap.
        if (usable(cl_nl)) loss_section(ws, st, row4, "Core Loss – No Load", cl_nl, kCoreLoss, 7, "core_loss_NL");
        const Json& ml_nl = map_at(bemf, "magnet_loss_NL", "back_emf");
        if (usable(ml_nl))
            loss_section(ws, st, row4, "Magnet Eddy Loss – No Load", ml_nl, kMagnetLoss, 7, "magnet_loss_NL");
    } else {
        export_util::write_notice(ws, 2, export_util::with_reason("Back-EMF simulation was not run or produced an error.", bemf));
    }
    // Set on both paths, so the notice has the wide first column too.
    st.set_col_widths(ws, {35, 18, 18, 18, 18});
}

// The torque rows can grow by up to three lines on voltage, so the sections below take their
// position from the final length of that list.
void write_on_load_sheet(xlsx::Workbook& wb, const Json& results, const ExcelStyler& st) {
    xlsx::Sheet& ws = wb.add_sheet("Torque Ripple & On-Load");
    st.write_title(ws, "Torque Ripple & On-Load Loss Results");
    const Json& tr = map_at(results, "torque_ripple", "results");
    if (usable(tr)) {
        const Json& ts_stats = map_at(tr, "torque_statistics", "torque_ripple");
        st.write_section_title(ws, 2, "Torque Statistics", 2);
        // A figure the study did not make (a switched-reluctance sweep has no mean or ripple)
        // stays empty.
        auto stat = [&](const char* key) {
            return ExcelStyler::fmt(value_at(ts_stats, key, nullptr, "torque_statistics"), 4);
        };
        // Unlike the torque figures, a missing flux density is written as 0 and not left empty.
        auto flux = [&](const char* key) { return ExcelStyler::fmt(value_at(tr, key, 0, "torque_ripple"), 6); };
        // The first four entries must stay in this order: the notes passed to write_marked_rows
        // below are matched to average, maximum, minimum and ripple by position. Further rows
        // belong at the end.
        export_util::LabelRows t_fields = {
            {"Average Torque (Nm)", stat("average_Nm")},  {"Maximum Torque (Nm)", stat("maximum_Nm")},
            {"Minimum Torque (Nm)", stat("minimum_Nm")},  {"Torque Ripple (%)", stat("ripple_percent")},
            {"Bn RMS Load (T)", flux("Bn_rms_L")},        {"Bmax Load (T)", flux("Bmax_L")},
            {"Bs Tooth Load (T)", flux("Bs_tooth_L")},    {"Bs Yoke Load (T)", flux("Bs_yoke_L")},
            {"Br Yoke Load (T)", flux("Br_yoke_L")},
        };
        // The voltage the point needs beside its figures, and a word when the bus cannot give it.
        const Json& volts = map_at(tr, "drive_voltage", "torque_ripple");
        // Without a pair of phase voltages in the record, none of the voltage rows appears, not
        // even the warning.
        if (const auto v = pmsm::phase_voltages_rms(volts)) {
            t_fields.emplace_back("Required Phase Voltage (V)", ExcelStyler::fmt(v->required, 4));
            // An available voltage that is not finite has no figure to print; its row is left out
            // while the required voltage stays.
            if (std::isfinite(v->available))
                t_fields.emplace_back("Available Phase Voltage (V)", ExcelStyler::fmt(v->available, 4));
            if (const std::string warning = pmsm::beyond_bus_warning(volts); !warning.empty())
                t_fields.emplace_back("Drive Voltage Warning", warning);
        }
        // A figure the steps did not resolve has its note beside it; the mean torque the d-q
        // flux linkages give too.
        write_marked_rows(ws, st, 3, t_fields,
                          {pmsm::average_torque_note(ts_stats), pmsm::not_resolved_of(ts_stats, "maximum_Nm"),
                           pmsm::not_resolved_of(ts_stats, "minimum_Nm"),
                           pmsm::not_resolved_of(ts_stats, "ripple_percent")});

        const Json& cu = map_at(tr, "copper_loss", "torque_ripple");
        // Read only after the voltage rows are in. Nine rows put the next heading on row 13,
        // twelve put it on 16; taken earlier, the heading would land on those extra rows.
        int row5 = static_cast<int>(t_fields.size()) + 4;
        if (usable(cu)) {
            static const Field kCopper[] = {{"R DC per phase at motor temperature (Ohm)", "R_dc_per_phase_Ohm", 6},
                                            {"R AC per phase at motor temperature (Ohm)", "R_ac_per_phase_Ohm", 6},
                                            {"AC/DC Ratio (k_ac)", "k_ac", 4},
                                            {"R Effective (Ohm)", "R_eff_per_phase_Ohm", 6},
                                            {"Parallel Paths", "parallel_paths", kStored},
                                            {"Avg Total Copper Loss (W)", "avg_total_copper_loss_W", 4}};
            st.write_section_title(ws, row5++, "Copper Loss", 2);
            for (const Field& f : kCopper) st.write_row(ws, row5++, {f.label, field_value(cu, f, "copper_loss")});
            ++row5;
            st.write_section_title(ws, row5++, "Per-Phase Average Copper Loss", 2);
            st.write_header(ws, row5++, {"Phase", "Avg Loss (W)"});
            const Json& per_phase = map_at(cu, "per_phase_avg_copper_loss_W", "copper_loss");
            // One note covers the whole map of phases, so it is repeated on each phase's row.
            const std::string per_phase_note = pmsm::not_resolved_of(cu, "per_phase_avg_copper_loss_W");
            for (const auto& [phase, loss] : per_phase.items()) {
                std::vector<Json> cells{phase, ExcelStyler::fmt(loss, 4)};
                if (!per_phase_note.empty()) cells.push_back(per_phase_note);
                st.write_row(ws, row5++, cells);
            }
        }
        const Json& cl_l = map_at(tr, "core_loss_L", "torque_ripple");
        // The count of 4 stops before the material coefficients kh, kc and n; the 3 below stops
        // before the conductivity and segment rows.
        if (usable(cl_l)) loss_section(ws, st, row5, "Core Loss – On Load", cl_l, kCoreLoss, 4, "core_loss_L");
        const Json& ml_l = map_at(tr, "magnet_loss_L", "torque_ripple");
        if (usable(ml_l))
            loss_section(ws, st, row5, "Magnet Eddy Loss – On Load", ml_l, kMagnetLoss, 3, "magnet_loss_L");
    } else {
        export_util::write_notice(ws, 2,
                                  export_util::with_reason("Torque Ripple simulation was not run or produced an error.", tr));
    }
    st.set_col_widths(ws, {35, 25});
}

}  // namespace pmsm_workbook
