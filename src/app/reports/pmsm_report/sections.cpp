/*
 * Turns a motor project, its study results and the captured pictures into the ordered story of the
 * permanent-magnet report, sections 1 to 8. build_story calls the section functions one after
 * another, and they append headings, tables and figures to one shared pdf::Story, so the order of
 * the calls is the order of the pages. Sections 1 and 2 read the project, sections 3 to 8 the
 * results. Two properties of the motor family steer the content: a motor without magnets loses its
 * magnet rows and no-load results, and a switched-reluctance motor gets its own section 5. Absent
 * study data leaves the section heading in place with a sentence under it, while an absent graph
 * is skipped without a word.
 */
#include "app/reports/pmsm_report/sections.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/reports/report_kit.hpp"
#include "app/reports/story_helpers.hpp"
#include "core/infra/num.hpp"
#include "core/export/record_read.hpp"
#include "core/infra/text_form.hpp"
#include "core/pmsm/drive_voltage.hpp"
#include "core/pmsm/families.hpp"
#include "core/pmsm/effmap/lost_points.hpp"
#include "core/pmsm/losses/record_values.hpp"
#include "core/pmsm/study_record_marks.hpp"

namespace reports::pmsm {

namespace {

// Stands in for the whole body of section 4 when the motor has no magnets, so the section number
// stays in the report and the reader learns why it is empty.
constexpr const char* kNoBackEmf =
    "A motor without magnets has no back-EMF and no cogging torque: its flux linkage without current is zero, so "
    "the no-load results are left out.";

// One table line: the label that is printed and the key its value is read from. Both are bare
// pointers, so they should be string literals or other text that outlives the row.
struct Row {
    const char* label;
    const char* key;
};

// The value of `key` in `map` (`fallback` when missing) with the note of a figure the
// study marks (`note`, else the record's own): in its place for one it left out, beside it
// for one its steps did not resolve ("9.0590 (not resolved at 10 steps; 11 steps resolve it)").
Json marked_value(const Json& map, const char* key, const Json& fallback, const std::string& note_given = "") {
    // The order of the tests decides the form. Without a note the value goes back untouched and
    // keeps its JSON type; with one, a value that is not a number is replaced by the note, which
    // includes the fallback of a missing key; a number is turned into text with the note in
    // brackets.
    const Json value = value_or(map, key, fallback);
    const std::string note = note_given.empty() ? ::pmsm::not_resolved_of(map, key) : note_given;
    if (note.empty()) return value;
    if (!value.is_number()) return note;
    return report_fmt(value) + " (" + note + ")";
}

// A key-value table of `rows` read from `map`, `fallback` for a missing key and its note
// for a figure the study marks; without `magnets` (a motor without them) no magnet row.
pdf::Table rows_of(const Json& map, std::initializer_list<Row> rows, const Json& fallback = "", bool magnets = true) {
    // Rows keep the order of the list. The magnet filter looks at the key, not at the printed
    // label, so relabelling a row does not change whether it is dropped.
    Pairs pairs;
    for (const Row& r : rows) {
        if (!magnets && ::pmsm::magnet_item(r.key)) continue;
        pairs.emplace_back(r.label, marked_value(map, r.key, fallback));
    }
    return kv_table(pairs);
}

// Returns a reference, not a copy, so the results have to outlive its use.
const Json& section(const Json& results, const char* key) { return entry(results, key); }

// Tells a missing key from a stored null: the missing key gives an empty string, while a null that
// is really in the map is printed in its plain form.
std::string text_of(const Json& map, const char* key) {
    const Json& v = entry(map, key);
    return v.is_null() && !(map.is_object() && map.contains(key)) ? std::string() : infra::plain_form(v);
}

// Rounded to `decimals` places as a decimal text would round it, then read back.
Json rounded(const Json& v, int decimals) {
    // Booleans, integers and non-numbers pass through unchanged, so a whole number does not become
    // a real one. A real number goes through its fixed text: 0.8123456 at 6 decimals becomes
    // "0.812346" and is read back as 0.812346. If the text cannot be read back, the original value
    // is kept.
    if (!v.is_number() || v.is_boolean()) return v;
    if (!v.is_number_float()) return v;
    const std::optional<double> back = num::parse_real(infra::format_fixed(v.get<double>(), decimals));
    return back ? Json(*back) : v;
}

// Draws the graphs in the order of the given keys, whatever order they were captured in. A graph
// that was not captured is skipped together with its heading, so no empty title is left on the
// page.
void graph_figures(pdf::Story& s, const Pictures& pics, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const Picture* p = pics.graph(key);
        if (!p) continue;
        space(s, 4);
        para(s, p->caption, st().h2);
        image(s, p->path, kGraphHeight, "Graph of " + p->caption);
    }
}

// The heading depends on the picture: without one nothing is added, not even the spacing.
// figure_or_note is the counterpart for places where the reader should be told that a picture is
// absent.
void flux_block(pdf::Story& s, const Pictures& pics, const char* key, const char* heading) {
    const Picture* p = pics.flux(key);
    if (!p) return;
    space(s, 6);
    para(s, heading, st().h2);
    space(s, 2);
    image(s, p->path, kFluxHeight, "Flux density image");
}

// The picture, then its caption; or the "unavailable" note alone.
void figure_or_note(pdf::Story& s, const std::optional<std::string>& path, double height, const char* what,
                    const char* caption, const std::string& note) {
    // An empty path counts as no picture, just like an unset one, so the image call is reached
    // only with some path to load.
    if (path && !path->empty()) {
        image(s, *path, height, what);
        para(s, caption, st().cap);
    } else {
        para(s, note, st().body);
    }
}

}  // namespace

// The section functions find pictures by these keys and pass over the ones they do not find. A key
// changed here but not in the graph_figures calls would therefore drop its graph from the report
// without any error. The captions serve both as headings and as image descriptions.
const std::vector<GraphRow>& graph_list() {
    // Built on the first call and kept for the life of the program, so references and pointers
    // into it stay valid for callers.
    static const std::vector<GraphRow> list = {
        {"induced_voltage", "Back-EMF Induced Voltage"},
        {"cogging_torque", "Cogging Torque"},
        {"br_no_load", "Normal Air-Gap Flux Density \u2013 No Load"},
        {"no_load_flux_linkage", "Flux Linkage \u2013 No Load"},
        {"no_load_losses", "Core & Magnet Losses \u2013 No Load"},
        {"torque_ripple", "Torque Ripple"},
        {"br_on_load", "Normal Air-Gap Flux Density \u2013 On Load"},
        {"flux_linkage_on_load", "Flux Linkage \u2013 On Load"},
        {"on_load_losses", "On-Load Losses"},
        {"torque_speed", "Torque-Speed Curve"},
        {"power_speed", "Power-Speed Curve"},
        {"eff_map_torque", "Efficiency Map (Torque vs Speed)"},
        {"eff_loss_breakdown", "Loss Breakdown vs Speed"},
        {"eff_copper_speed", "Copper Loss vs Speed"},
        {"eff_core_speed", "Core Loss vs Speed"},
        {"eff_mag_speed", "Magnet Eddy Loss vs Speed"},
        {"eff_copper_map", "Copper Loss Map"},
        {"eff_core_mag_map", "Core & Magnet Loss Map"},
    };
    return list;
}

// Formats numbers to a fixed number of decimals for table cells. Anything else, such as a text
// stored in place of a figure, goes to report_fmt, so it is shown instead of failing in the
// numeric read.
std::string fixed_or_plain(const Json& v, int decimals) {
    if (v.is_number() && !v.is_boolean()) return infra::figure_fixed(v.get<double>(), decimals);
    return report_fmt(v, decimals);
}

// The call inside names its namespace because the plain name would find this function first and
// not the shared title_block. A project field that is missing leaves its part of the subtitle
// empty, but the bars between the parts remain.
void title_block(pdf::Story& s, const Json& proj, const std::string& title) {
    reports::title_block(
        s, title, text_of(proj, "Mot_Family") + "  |  " + text_of(proj, "Motor_Type") + "  |  " + text_of(proj, "Inner_Outer"));
}

// Writes sections 1 and 2 from the project alone, so they come out the same whether or not a study
// has run. It works out for itself whether the family has magnets, since it has the project at
// hand; the later sections are told by build_story.
void design_sections(pdf::Story& s, const Json& proj, const Pictures& pics) {
    const bool magnets = !::pmsm::magnet_free_family(proj);
    para(s, "1.  Motor Design Parameters", st().h1);
    space(s, 3);
    para(s, "1.1  Configuration", st().h2);
    // The default fallback is an empty text, so a setting the project lacks shows as a labelled
    // row with a blank value and the table keeps its shape.
    s.push_back(rows_of(proj, {{"Motor Family", "Mot_Family"},
                               {"Motor Type", "Motor_Type"},
                               {"Inner / Outer Rotor", "Inner_Outer"},
                               {"Rated Speed (RPM)", "Rated_Speed"},
                               {"Friction & Windage (W)", "Pfw"}}));
    space(s, 4);
    para(s, "1.2  Stator Geometry", st().h2);
    s.push_back(rows_of(proj, {{"Number of Slots", "NumSlots"},
                               {"Stator OD (mm)", "StatorOD"},
                               {"Stator ID (mm)", "StatorID"},
                               {"Hs0 (mm)", "Hs0"},
                               {"Hs1 (mm)", "Hs1"},
                               {"Hs2 (mm)", "Hs2"},
                               {"Bs0 (mm)", "Bs0"},
                               {"Bs1 (mm)", "Bs1"},
                               {"Bs2 (mm)", "Bs2"},
                               {"R1 (mm)", "R1"},
                               {"R2 (mm)", "R2"}}));
    space(s, 4);
    para(s, "1.3  Rotor Geometry", st().h2);
    // The empty fallback has to be written out here to reach the last argument, which removes the
    // magnet rows for a motor without magnets. The materials table below does the same.
    s.push_back(rows_of(proj, {{"Number of Poles", "NumPoles"},
                               {"Rotor OD (mm)", "RotorOD"},
                               {"Rotor ID (mm)", "RotorID"},
                               {"Magnet Thickness (mm)", "MagThickness"},
                               {"Magnet Reduction (mm)", "MagReduction"},
                               {"Embrace", "Embrace"}},
                        "", magnets));
    space(s, 4);
    para(s, "1.4  Materials", st().h2);
    s.push_back(rows_of(
        proj, {{"Stator Steel", "StatorSteel"}, {"Rotor Steel", "RotorSteel"}, {"Magnet", "Magnet"}, {"Winding", "Winding"}},
        "", magnets));
    space(s, 4);
    figure_or_note(s, pics.geo_img_path, kFluxHeight, "Geometry image", "Figure: Stator and Rotor Geometry",
                   "Geometry image unavailable (temp_wdg.FEM not found).");
    space(s, 4);
    para(s, "1.5  Winding", st().h2);
    s.push_back(rows_of(proj, {{"Number of Layers", "num_layers"},
                               {"Wire Size (mm)", "wire_size"},
                               {"Number of Wires", "num_wires"},
                               {"DE Overhang (mm)", "de_overhang"},
                               {"NDE Overhang (mm)", "nde_overhang"},
                               {"Parallel Paths", "parallel_paths"},
                               {"Fill Factor", "fill_factor"},
                               {"Phase Resistance", "phase_resistance"},
                               {"Core Length (mm)", "Corelength"}}));
    space(s, 4);
    para(s, "1.6  Winding Layout", st().h2);
    // The heading above is printed in any case; the table follows only when the project holds a
    // non-empty list of coils.
    const Json& wt = entry(proj, "WindingTable");
    if (wt.is_array() && !wt.empty()) {
        std::vector<std::vector<std::string>> rows;
        for (std::size_t i = 0; i < wt.size(); ++i) {
            const Json& e = wt[i];
            // A coil without its own number gets its position counted from one: the entry at index
            // 2 is listed as coil 3. The other columns fall back to blanks.
            const Json coil = value_or(e, "Coil No.", Json(static_cast<std::int64_t>(i + 1)));
            rows.push_back({infra::plain_form(coil), infra::plain_form(value_or(e, "in slot", "")),
                            infra::plain_form(value_or(e, "Out slot", "")), infra::plain_form(value_or(e, "Phase", "")),
                            infra::plain_form(value_or(e, "Turns", ""))});
        }
        // One width for each header, in the same order. The phase column is wider than the rest,
        // and together they take 155 mm, so a new column needs a width of its own and room beside
        // these.
        s.push_back(data_table({"Coil No.", "In Slot", "Out Slot", "Phase", "Turns"}, rows,
                               {pdf::mm(25), pdf::mm(25), pdf::mm(25), pdf::mm(55), pdf::mm(25)}));
    }
    space(s, 4);
    figure_or_note(s, pics.wdg_img_path, kGraphHeight, "Winding diagram", "Figure: Winding Connection Diagram",
                   "Winding diagram unavailable (winding table empty or invalid).");
    // Section 2 starts on a new page here; the section functions that follow open with their own
    // page break, so none is needed after the setup table.
    page_break(s);

    para(s, "2.  Simulation Setup", st().h1);
    space(s, 3);
    Pairs setup;
    // Adds one setup row as stored, or blank when the project lacks the key. Like rows_of it
    // leaves out magnet items for a motor without magnets, which is why the rows are added through
    // these two helpers and not directly.
    auto text = [&](const char* label, const char* key) {
        if (magnets || !::pmsm::magnet_item(key)) setup.emplace_back(label, value_or(proj, key, ""));
    };
    // The same for on/off settings, except that a missing switch is reported as false instead of
    // blank, so an option the project never stored reads as turned off.
    auto flag = [&](const char* label, const char* key) {
        if (magnets || !::pmsm::magnet_item(key)) setup.emplace_back(label, value_or(proj, key, false));
    };
    text("Speed (RPM)", "Speed_RPM");
    text("Drive Method", "Drive_Method");
    text("Current (A)", "Current (A)");
    text("DC Bus Voltage (V)", "DC Bus Voltage (V)");
    text("Motor Temperature (C)", "Motor_Temperature");
    flag("Back-EMF Enabled", "BackEMF_Enabled");
    text("BEMF Steps", "Num Steps_BEMF");
    flag("Torque Ripple Enabled", "TorqueRipple_Enabled");
    text("Torque Steps", "Num Steps_TorqueSim");
    flag("TS Curve Enabled", "TorqueSpeedCurve_Enabled");
    flag("Efficiency Map Enabled", "EfficiencyMap_Enabled");
    text("Max Current (A)", "Max Current (A)");
    text("Current Step Count", "Current Step");
    text("Speed Step Count", "Speed Step");
    flag("Core Loss Enabled", "CoreLoss_Enabled");
    flag("Magnet Eddy Loss Enabled", "MagnetEddyLoss_Enabled");
    text("Magnet Axial Segments", "Magnet_Axial_Segments");
    text("Magnet Radial Segments", "Magnet_Radial_Segments");
    s.push_back(kv_table(setup));
}

// Writes sections 3 and 4. Both headings are printed for every motor, which keeps the numbering of
// the later sections fixed whatever data there is.
void no_load_sections(pdf::Story& s, const Json& results, const Pictures& pics, bool magnets) {
    page_break(s);
    para(s, "3.  Material & Drive Summary", st().h1);
    space(s, 3);
    const Json& mw = section(results, "material_weights");
    // The weights may be absent from the results; the section then holds one sentence in place of
    // the table.
    if (section_present(mw)) {
        s.push_back(rows_of(mw, {{"Stator Material", "stator_material"},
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
                                 {"Phase Resistance at 20 \u00b0C", "resistance"},
                                 {"Fill Factor", "fill_factor"}},
                            "", magnets));
    } else {
        para(s, "Material weight data not available.", st().body);
    }

    page_break(s);
    para(s, "4.  Back-EMF & No-Load Results", st().h1);
    space(s, 3);
    // Leaving here also skips the no-load graphs and flux plot at the end of the function, which
    // would otherwise be added even without back-EMF data.
    if (!magnets) {
        para(s, kNoBackEmf, st().body);
        return;
    }
    const Json& bemf = section(results, "back_emf");
    if (section_present(bemf)) {
        para(s, "4.1  Simulation Parameters", st().h2);
        // Speed, step count and step angle come from this nested map, whereas the flux densities
        // added to the same table are read from the back-EMF record itself.
        const Json& sp = entry(bemf, "simulation_parameters");
        Pairs p41;
        p41.emplace_back("Speed (RPM)", value_or(sp, "RPM", ""));
        p41.emplace_back("Num Steps", value_or(sp, "NumSteps", ""));
        p41.emplace_back("Step Angle (deg)", value_or(sp, "Step_Angle", ""));
        // The densities are cut to 6 decimals as numbers, not as text, so the table still decides
        // how to print them. A missing one is entered as 0, unlike the three rows above, which
        // stay blank.
        for (const Row& r : {Row{"Bn RMS No Load (T)", "Bn_rms_NL"}, Row{"Bmax No Load (T)", "Bmax_NL"},
                             Row{"Bs Tooth NL (T)", "Bs_tooth_NL"}, Row{"Bs Yoke NL (T)", "Bs_yoke_NL"},
                             Row{"Br Yoke NL (T)", "Br_yoke_NL"}})
            p41.emplace_back(r.label, rounded(value_or(bemf, r.key, 0), 6));
        s.push_back(kv_table(p41));
        space(s, 4);
        para(s, "4.2  Per-Phase Back-EMF Metrics", st().h2);
        // A map from phase name to its metrics. When it is empty or no map, the 4.2 heading stands
        // without a table.
        const Json& bea = entry(bemf, "back_emf_analysis");
        if (bea.is_object() && !bea.empty()) {
            std::vector<std::vector<std::string>> rows;
            // A figure the steps did not resolve carries a star; the notes follow the table.
            std::string notes;
            // Formats one metric and looks for its mark under the same key in the same phase, so
            // stars are set figure by figure: a text "12.3457" whose key carries a mark becomes
            // "12.3457 *". A missing metric counts as 0.
            auto cell = [&](const Json& m, const char* key, int decimals) {
                const std::string text = fixed_or_plain(value_or(m, key, 0), decimals);
                return ::pmsm::not_resolved_of(m, key).empty() ? text : text + " *";
            };
            // One row for each phase, in the order in which the map iterates.
            for (auto it = bea.begin(); it != bea.end(); ++it) {
                const Json& m = it.value();
                if (!m.is_object()) {
                    // Not a map of metrics: its own text form, so nothing is hidden.
                    rows.push_back({it.key(), report_fmt(m), "", "", ""});
                    // Skips the metric reads below, which need a map; the row already added fills
                    // the remaining columns with blanks to match the five headers.
                    continue;
                }
                rows.push_back({it.key(), cell(m, "RMS_V", 4), cell(m, "Max_V", 4), cell(m, "Peak_to_Peak_V", 4),
                                cell(m, "THD_percent", 2)});
                // The footnote is taken from the first phase that yields one, and later phases are
                // then not asked, so the same words are not repeated for each phase. Max,
                // peak-to-peak and THD share one remark, read from the mark on THD.
                if (notes.empty())
                    notes = ::pmsm::said_marks({{"RMS", ::pmsm::back_emf_rms_note(m)},
                                                {"Max, Pk-Pk and THD", ::pmsm::not_resolved_of(m, "THD_percent")}},
                                               "; ");
            }
            s.push_back(data_table({"Phase", "RMS (V)", "Max (V)", "Pk-Pk (V)", "THD (%)"}, rows,
                                   {pdf::mm(36), pdf::mm(36), pdf::mm(36), pdf::mm(36), pdf::mm(36)}));
            // Printed only when a note was found, right under the table, so the stars and their
            // explanation stay next to each other.
            if (!notes.empty()) para(s, "* " + notes + ".", st().cap);
        }
        space(s, 4);
        // Each loss table brings its heading along and depends only on its own record, so core
        // loss can appear without magnet loss and the other way round.
        const Json& cl = entry(bemf, "core_loss_NL");
        if (section_present(cl)) {
            para(s, "4.3  Core Loss \u2013 No Load", st().h2);
            s.push_back(rows_of(cl, {{"Stator Core Loss (W)", "stator_core_loss_W"},
                                     {"Rotor Core Loss (W)", "rotor_core_loss_W"},
                                     {"Total Core Loss (W)", "total_core_loss_W"},
                                     {"Electrical Freq (Hz)", "electrical_freq_Hz"},
                                     {"kh", "kh"},
                                     {"kc", "kc"},
                                     {"n (Steinmetz)", "n"}}));
            space(s, 4);
        }
        const Json& ml = entry(bemf, "magnet_loss_NL");
        if (section_present(ml)) {
            para(s, "4.4  Magnet Eddy Loss \u2013 No Load", st().h2);
            s.push_back(rows_of(ml, {{"Total Magnet Loss (W)", "total_magnet_loss_W"},
                                     {"Magnet Mass (kg)", "magnet_mass_kg"},
                                     {"Electrical Freq (Hz)", "electrical_freq_Hz"},
                                     {"Conductivity (S/m)", "conductivity_S_m"},
                                     {"Axial Segments", "axial_segments"},
                                     {"Radial Segments", "radial_segments"},
                                     {"Segmentation Factor", "segmentation_factor"}}));
        }
    } else {
        para(s, export_util::with_reason("Back-EMF simulation data not available.", bemf), st().body);
    }
    // Outside the test above on purpose of the flow: graphs and flux plot depend on what was
    // captured, not on the back-EMF record, and still appear under the "not available" sentence.
    graph_figures(s, pics, {"induced_voltage", "cogging_torque", "br_no_load", "no_load_flux_linkage", "no_load_losses"});
    flux_block(s, pics, "flux_nl", "4.5  FEA Flux Density Plot \u2013 No Load");
}

namespace {

// Section 5 of a switched-reluctance motor: its static sweep of one phase.
void srm_static_section(pdf::Story& s, const Json& results, const Pictures& pics) {
    // Takes the place of the ordinary section 5 and keeps its number. The figures come from the
    // "srm_static" map inside the torque-ripple record, because that is where this study stores
    // its results.
    page_break(s);
    para(s, "5.  Switched-Reluctance Static Study", st().h1);
    space(s, 3);
    const Json& tr = section(results, "torque_ripple");
    const Json& st_rec = entry(tr, "srm_static");
    // Both levels are tested: the torque-ripple record has to be present and the static map inside
    // it has to hold something. Otherwise one sentence is written and the return leaves out the
    // graphs and the flux plot as well.
    if (!section_present(tr) || !st_rec.is_object() || st_rec.empty()) {
        para(s, export_util::with_reason("Static study data not available.", tr), st().body);
        return;
    }
    // Gives the figure as fixed-decimal text, or an empty text when it is missing or not a number,
    // so the cell stays blank. The scale is applied before rounding: an inductance of 0.0125 H
    // with scale 1000 and 4 decimals is printed as "12.5000" mH.
    const auto number = [&](const char* key, int decimals, double scale = 1.0) -> Json {
        const Json& v = entry(st_rec, key);
        return v.is_number() && !v.is_boolean() ? Json(infra::format_fixed(v.get<double>() * scale, decimals)) : Json("");
    };
    para(s, "5.1  Machine", st().h2);
    // The speed is the odd one out: it is read from the simulation parameters of the surrounding
    // torque-ripple record, the rest from the static map.
    s.push_back(kv_table(Pairs{{"Phases", value_or(st_rec, "phases", "")},
                          {"Rotor Poles", value_or(st_rec, "rotor_poles", "")},
                          {"Stator Teeth", value_or(st_rec, "stator_teeth", "")},
                          {"Rotor Pole Pitch (deg)", number("rotor_pole_pitch_deg", 2)},
                          {"Speed (RPM)", value_or(entry(tr, "simulation_parameters"), "RPM", "")},
                          {"Stroke Frequency (Hz)", number("stroke_frequency_Hz", 2)},
                          {"Strokes per Revolution", value_or(st_rec, "strokes_per_revolution", "")}}));
    space(s, 4);
    para(s, "5.2  Static Characteristic of One Phase", st().h2);
    // The peak is the larger size of the two extremes, since the strongest torque may be the
    // negative one: a maximum of 1.2 and a minimum of -1.5 give "1.5000". It needs both values as
    // numbers and stays blank otherwise.
    Json peak = "";
    if (const Json &hi = entry(st_rec, "torque_max_Nm"), &lo = entry(st_rec, "torque_min_Nm"); hi.is_number() && lo.is_number())
        peak = infra::format_fixed(std::max(std::fabs(hi.get<double>()), std::fabs(lo.get<double>())), 4);
    s.push_back(kv_table(Pairs{{"Excited Phase", value_or(st_rec, "excited_phase", "")},
                          {"Phase Current (A)", value_or(st_rec, "current_A", "")},
                          {"Aligned Flux Linkage (Wb)", number("psi_aligned_Wb", 6)},
                          {"Unaligned Flux Linkage (Wb)", number("psi_unaligned_Wb", 6)},
                          {"Aligned Inductance (mH)", number("L_aligned_H", 4, 1000.0)},
                          {"Unaligned Inductance (mH)", number("L_unaligned_H", 4, 1000.0)},
                          {"Aligned Position (deg)", number("aligned_position_deg", 2)},
                          {"Unaligned Position (deg)", number("unaligned_position_deg", 2)},
                          {"Peak Static Torque (Nm)", peak}}));
    space(s, 2);
    para(s,
         "A static study: the average torque, output, losses and efficiency need the converter's pulsed drive, which is "
         "not modelled.",
         st().body);
    // Two graphs are shown here; the ordinary section 5 shows these and two more. The captions
    // come from the graph list, so they read the same in both variants.
    graph_figures(s, pics, {"torque_ripple", "flux_linkage_on_load"});
    flux_block(s, pics, "flux_l", "5.3  FEA Flux Density Plot \u2013 Static Study");
}

}  // namespace

// Chooses between the two forms of section 5. The switched-reluctance form returns at once, so
// nothing below runs for such a motor and the section is not written twice.
void on_load_section(pdf::Story& s, const Json& results, const Pictures& pics, bool srm) {
    if (srm) return srm_static_section(s, results, pics);
    page_break(s);
    para(s, "5.  Torque Ripple & On-Load Results", st().h1);
    space(s, 3);
    const Json& tr = section(results, "torque_ripple");
    if (section_present(tr)) {
        para(s, "5.1  Torque Statistics", st().h2);
        const Json& ts = entry(tr, "torque_statistics");
        // Only the average torque brings a note of its own into marked_value. The other rows pass
        // an empty one, which makes marked_value look up the mark stored for their key; the
        // average falls back to that lookup too when its own note is empty.
        Pairs p51;
        // A mean torque its steps did not resolve has the d-q flux linkages' beside it.
        for (const Row& r : {Row{"Average Torque (Nm)", "average_Nm"}, Row{"Maximum Torque (Nm)", "maximum_Nm"},
                             Row{"Minimum Torque (Nm)", "minimum_Nm"}, Row{"Torque Ripple (%)", "ripple_percent"}})
            p51.emplace_back(r.label, marked_value(ts, r.key, "",
                                                   std::string(r.key) == "average_Nm" ? ::pmsm::average_torque_note(ts)
                                                                                      : std::string()));
        // These are read from the torque-ripple record itself, not from its statistics, and go in
        // without a note.
        for (const Row& r : {Row{"Bn RMS Load (T)", "Bn_rms_L"}, Row{"Bmax Load (T)", "Bmax_L"},
                             Row{"Bs Tooth Load (T)", "Bs_tooth_L"}, Row{"Bs Yoke Load (T)", "Bs_yoke_L"},
                             Row{"Br Yoke Load (T)", "Br_yoke_L"}})
            p51.emplace_back(r.label, value_or(tr, r.key, ""));
        // The voltage the point needs beside its figures, and a word when the bus cannot give it.
        const Json& volts = entry(tr, "drive_voltage");
        // The voltage rows appear only when the record yields a voltage pair; without one the
        // table simply ends with the flux densities.
        if (const auto v = ::pmsm::phase_voltages_rms(volts)) {
            p51.emplace_back("Required Phase Voltage (V)", v->required);
            // A limit that is infinite or not a number gets no row, so the table does not print a
            // meaningless figure beside the required voltage.
            if (std::isfinite(v->available)) p51.emplace_back("Available Phase Voltage (V)", v->available);
        }
        s.push_back(kv_table(p51));
        if (const std::string warning = ::pmsm::beyond_bus_warning(volts); !warning.empty()) {
            // A copy of the shared body style: bold and red are set on the copy, so the paragraphs
            // that follow keep their normal look.
            pdf::ParagraphStyle style = st().body;
            style.bold = true;
            style.colour = QColor(0xB0, 0x3A, 0x2E);
            style.space_before = 2;
            para(s, "Warning: " + warning, style);
        }
        space(s, 4);
        const Json& cu = entry(tr, "copper_loss");
        if (section_present(cu)) {
            para(s, "5.2  Copper Loss", st().h2);
            s.push_back(rows_of(cu, {{"R DC per phase at motor temperature (Ohm)", "R_dc_per_phase_Ohm"},
                                     {"R AC per phase at motor temperature (Ohm)", "R_ac_per_phase_Ohm"},
                                     {"AC/DC Ratio (k_ac)", "k_ac"},
                                     {"R Effective (Ohm)", "R_eff_per_phase_Ohm"},
                                     {"Parallel Paths", "parallel_paths"},
                                     {"Avg Total Copper Loss (W)", "avg_total_copper_loss_W"}}));
            space(s, 4);
            // Nested in the copper record, so the per-phase table can only appear beneath the
            // copper table.
            const Json& pp = entry(cu, "per_phase_avg_copper_loss_W");
            if (pp.is_object() && !pp.empty()) {
                para(s, "Per-Phase Average Copper Loss", st().h2);
                std::vector<std::vector<std::string>> rows;
                // One mark covers the whole per-phase map, so either all rows carry a star or none
                // does, unlike the back-EMF table, where stars are set for single figures.
                const std::string note = ::pmsm::not_resolved_of(cu, "per_phase_avg_copper_loss_W");
                for (auto it = pp.begin(); it != pp.end(); ++it)
                    rows.push_back({it.key(), fixed_or_plain(it.value(), 4) + (note.empty() ? "" : " *")});
                s.push_back(data_table({"Phase", "Avg Loss (W)"}, rows, {pdf::mm(90), pdf::mm(90)}));
                // The single footnote under the table explains all its stars.
                if (!note.empty()) para(s, "* " + ::pmsm::said_note("Per-phase copper loss", note) + ".", st().cap);
                space(s, 4);
            }
        }
        const Json& cl = entry(tr, "core_loss_L");
        if (section_present(cl)) {
            para(s, "5.3  Core Loss \u2013 On Load", st().h2);
            s.push_back(rows_of(cl, {{"Stator Core Loss (W)", "stator_core_loss_W"},
                                     {"Rotor Core Loss (W)", "rotor_core_loss_W"},
                                     {"Total Core Loss (W)", "total_core_loss_W"},
                                     {"Electrical Freq (Hz)", "electrical_freq_Hz"}}));
            space(s, 4);
        }
        const Json& ml = entry(tr, "magnet_loss_L");
        if (section_present(ml)) {
            para(s, "5.4  Magnet Eddy Loss \u2013 On Load", st().h2);
            s.push_back(rows_of(ml, {{"Total Magnet Loss (W)", "total_magnet_loss_W"},
                                     {"Magnet Mass (kg)", "magnet_mass_kg"},
                                     {"Electrical Freq (Hz)", "electrical_freq_Hz"}}));
        }
    } else {
        para(s, export_util::with_reason("Torque Ripple data not available.", tr), st().body);
    }
    // Added whether or not the torque record was present, as in the no-load section; graphs that
    // were not captured drop out one by one.
    graph_figures(s, pics, {"torque_ripple", "br_on_load", "flux_linkage_on_load", "on_load_losses"});
    flux_block(s, pics, "flux_l", "5.5  FEA Flux Density Plot \u2013 On Load");
}

// Writes sections 6, 7 and 8, each on a new page. Their records are tested separately, so a
// missing torque-speed curve does not affect the efficiency map or the flux plots.
void closing_sections(pdf::Story& s, const Json& results, const Pictures& pics, bool magnets) {
    page_break(s);
    para(s, "6.  Torque-Speed Curve", st().h1);
    space(s, 3);
    const Json& tsc = section(results, "torque_speed_curve");
    if (section_present(tsc)) {
        // The inputs of the curve come from this nested map; base and maximum speed are results
        // and are read from the curve record itself.
        const Json& sp = entry(tsc, "simulation_parameters");
        para(s, "6.1  Summary", st().h2);
        Pairs p61;
        for (const Row& r : {Row{"I Max (A)", "I_max"}, Row{"V Max (V)", "V_max"}, Row{"V DC (V)", "V_DC"},
                             Row{"R Phase (Ohm)", "R_phase"}, Row{"Pole Pairs", "pole_pairs"}})
            p61.emplace_back(r.label, value_or(sp, r.key, ""));
        p61.emplace_back("Base Speed (RPM)", value_or(tsc, "base_speed_rpm", ""));
        p61.emplace_back("Max Speed (RPM)", value_or(tsc, "max_speed_rpm", ""));
        s.push_back(kv_table(p61));
        space(s, 4);
        // The three lists are parallel: the same index means the same operating point. A missing
        // list becomes an empty one.
        const Json speeds = value_or(tsc, "speed_rpm", Json::array());
        const Json torques = value_or(tsc, "torque_Nm", Json::array());
        const Json powers = value_or(tsc, "power_W", Json::array());
        para(s, "6.2  Data Table (sampled every 5 points)", st().h2);
        std::vector<std::vector<std::string>> rows;
        // The speeds set the number of rows. If they are not a list the count is 0 and the table
        // has headers only, even when torques or powers exist.
        const std::size_t n = speeds.is_array() ? speeds.size() : 0;
        constexpr std::size_t step = 5;
        // Gives the entry at an index, or null when the list is shorter or is no list, so a short
        // torque or power list leaves a blank cell instead of a read past its end. The pointer
        // leads into the local copies above and is valid as long as they are.
        auto at = [](const Json& list, std::size_t i) -> const Json* {
            return list.is_array() && i < list.size() ? &list[i] : nullptr;
        };
        // Takes every fifth point from the first one: 12 speeds give the rows at indices 0, 5 and
        // 10. The last point is therefore listed only when its index is a multiple of 5.
        for (std::size_t idx = 0; idx < n; idx += step) {
            std::vector<std::string> row{fixed_or_plain(speeds[idx], 1), "", ""};
            if (const Json* t = at(torques, idx)) row[1] = fixed_or_plain(*t, 3);
            // Powers are stored in watts and shown in kilowatts, so 1500 is divided to 1.5 before
            // formatting. An entry that is not a number is printed as it is, without the division.
            if (const Json* p = at(powers, idx))
                row[2] = p->is_number() && !p->is_boolean() ? infra::figure_fixed(p->get<double>() / 1000.0, 3)
                                                            : report_fmt(*p, 3);
            rows.push_back(std::move(row));
        }
        s.push_back(data_table({"Speed (RPM)", "Torque (Nm)", "Power (kW)"}, rows,
                               {pdf::mm(60), pdf::mm(60), pdf::mm(60)}));
    } else {
        para(s, export_util::with_reason("Torque-Speed data not available.", tsc), st().body);
    }
    // The curves show all the points, so they complement the thinned table; they appear even when
    // the record is absent but the graphs were captured.
    graph_figures(s, pics, {"torque_speed", "power_speed"});

    page_break(s);
    para(s, "7.  Efficiency Map & Loss Analysis", st().h1);
    space(s, 3);
    const Json& em = section(results, "efficiency_map");
    if (section_present(em)) {
        const Json& sp = entry(em, "simulation_parameters");
        para(s, "7.1  Parameters", st().h2);
        // The fixed rows come first and the remarks last. The remarks are added only when there is
        // something to say, so an ordinary map has no empty lines at the end of its table.
        Pairs p71;
        for (const Row& r : {Row{"I Max (A)", "I_max"}, Row{"Speed Max (RPM)", "speed_max_rpm"},
                             Row{"n Max (RPM)", "n_max_rpm"}, Row{"Speed Steps", "speed_steps"}, Row{"V DC (V)", "V_DC"},
                             Row{"Psi PM (Wb)", "psi_pm_Wb"}, Row{"R DC (Ohm)", "R_dc_Ohm"},
                             Row{"Friction & Windage (W)", "P_fw_rated_W"}})
            p71.emplace_back(r.label, value_or(sp, r.key, ""));
        p71.emplace_back("Core Loss Enabled", counts_true(entry(sp, "core_loss_enabled")) ? "Yes" : "No");
        p71.emplace_back("Magnet Loss Enabled", counts_true(entry(sp, "magnet_loss_enabled")) ? "Yes" : "No");
        // Where the map's losses fall short, and what they come from.
        if (const std::string note = ::pmsm::not_resolved_of(em, "efficiency_pct"); !note.empty())
            p71.emplace_back("Loss Notes", note);
        // Only a text is accepted here; a missing entry or one of another kind adds no row.
        if (const Json& c = entry(em, "loss_coverage"); c.is_string()) p71.emplace_back("Losses From", c);
        // The table points the map was built without.
        if (const std::string lost = ::pmsm::lost_points_note(em); !lost.empty()) p71.emplace_back("Lost Table Points", lost);
        s.push_back(kv_table(p71));
    } else {
        para(s, export_util::with_reason("Efficiency Map data not available.", em), st().body);
    }
    graph_figures(s, pics, {"eff_map_torque", "eff_loss_breakdown", "eff_copper_speed", "eff_core_speed", "eff_mag_speed",
                            "eff_copper_map", "eff_core_mag_map"});

    page_break(s);
    para(s, "8.  FEA Flux Density Plots", st().h1);
    space(s, 3);
    para(s, "Flux density magnitude on a fixed 0\u20132 T rainbow scale for direct comparison.", st().body);
    space(s, 4);
    para(s, "8.1  Flux Density \u2014 No Load", st().h2);
    space(s, 2);
    // Three outcomes under the same heading: the picture, a sentence on which simulation to run
    // for it, or, for a motor without magnets, a sentence that there is no such field. The last is
    // kept apart so the reader is not sent to run a simulation that could not help.
    if (magnets)
        figure_or_note(s, pics.fd_s8_nl, kFluxHeight, "Flux density image", "Figure: Flux Density \u2014 No Load",
                       "Flux Density \u2014 No Load: not available (run a no-load simulation first to generate "
                       "temp_Bemf.ans).");
    else
        para(s, "Flux Density \u2014 No Load: none, a motor without magnets has no field without current.", st().body);
    space(s, 6);
    para(s, "8.2  Flux Density \u2014 On Load", st().h2);
    space(s, 2);
    // Not split by magnets as 8.1 is, because a motor without them still has a field when current
    // flows.
    figure_or_note(s, pics.fd_s8_ol, kFluxHeight, "Flux density image", "Figure: Flux Density \u2014 On Load",
                   "Flux Density \u2014 On Load: not available (run an on-load simulation first to generate "
                   "temp_TorqueRipple.ans).");
}

// Puts the family's title in front of fixed words; build_story uses it as the heading of the first
// page.
std::string report_title(const Json& proj_data) { return ::pmsm::family_title(proj_data) + " Simulation Report"; }

// Puts the report together from the project, the results and the pictures, and returns it without
// writing anything to disk. The section numbers are fixed text in the functions called here, so
// changing the order of the calls would put the numbers out of sequence.
pdf::Story build_story(const Json& proj_data, const Json& results, const Pictures& pics) {
    const bool magnets = !::pmsm::magnet_free_family(proj_data);
    pdf::Story story;
    title_block(story, proj_data, report_title(proj_data));
    design_sections(story, proj_data, pics);
    no_load_sections(story, results, pics, magnets);
    // Asked separately from the magnet test, as the two answer different questions: a motor
    // without magnets that is not a switched-reluctance one still gets the ordinary section 5.
    on_load_section(story, results, pics, ::pmsm::switched_reluctance_family(proj_data));
    closing_sections(story, results, pics, magnets);
    // Has to stay last, since it works on the finished story and figures added after it would
    // escape it.
    note_missing_figures(story);
    return story;
}

}  // namespace reports::pmsm
