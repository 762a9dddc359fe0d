/*
 * Appends sections 1 to 5 of the induction-motor report to a story, mostly as key/value tables,
 * with two figures and a winding table. Values are looked up in the project data, in the map s.pc
 * of the derived sources and in the raw results, with a chain of fallbacks that ends in a null
 * shown as a dash. The is_1ph flag selects between two sets of rows in several sections. The list
 * of graphs to capture for each motor kind is kept here too.
 */
#include <algorithm>

#include "app/reports/im_report/im_sections.hpp"
#include "app/reports/report_kit.hpp"
#include "app/reports/story_helpers.hpp"
#include "core/infra/text_form.hpp"

namespace reports::im {

namespace {


const Json kDash = nullptr;  // shown "—"

// The frequency row: a set value read as a real, "—" when unset or no number.
Json frequency(const ImSources& s, const Json& proj) {
    // The solver's f_s comes first, then the project's supply frequency. Only a single-phase motor
    // has a last resort of 50 Hz; a three-phase one without a frequency shows the dash.
    const Json f = if_set(s.pc, "f_s", s.is_1ph ? else_(proj, "Supply_Frequency_Hz", 50.0) : else_(proj, "Supply_Frequency_Hz", kDash));
    if (!counts_true(f)) return kDash;
    const std::optional<double> x = as_real(f);
    return x ? Json(*x) : kDash;
}

// (StatorID − RotorOD) / 2 to three places, or (RotorID − StatorOD) / 2 for an outer rotor.
Json air_gap(const Json& proj) {
    const Json io = else_(proj, "Inner_Outer", "");
    // The test is case-sensitive and accepts "Outer" anywhere in the text; a missing or non-text
    // value is treated as an inner rotor. The flag then swaps which part supplies the bore and
    // which the outside diameter.
    const bool outer = io.is_string() && io.get<std::string>().find("Outer") != std::string::npos;
    const std::optional<double> a = as_real(if_set(proj, outer ? "RotorID" : "StatorID", 0));
    const std::optional<double> b = as_real(if_set(proj, outer ? "StatorOD" : "RotorOD", 0));
    // Missing diameters were given the default 0 above and so end here as a dash. Writing the test
    // as !(x > 0) also turns away NaN. For valid input, a StatorID of 50 and a RotorOD of 49 give
    // (50 - 49) / 2 = "0.500".
    if (!a || !b || !(*a > 0) || !(*b > 0)) return kDash;
    return infra::format_fixed((*a - *b) / 2.0, 3);
}

// A capacitance in farads shown in microfarads; a text reads through the locale-free reader.
Json micro(const Json& farads, const char* what) {
    // The second argument names the value for the error, as text that cannot be read as a number
    // may throw and so stop the report. No value gives the dash, and 0.000025 F gives 25.
    const std::optional<double> f = real_or_throw(farads, what);
    return f ? Json(*f * 1e6) : kDash;
}

// Tells a missing key from one stored as null. The dash appears when none of the spellings is in
// the entry, or the entry is no object; a key that is present with null goes through plain_form
// like any other value.
std::string cell(const Json& entry_map, std::initializer_list<const char*> keys) {
    const Json v = first_of(entry_map, keys);
    return v.is_null() && !(entry_map.is_object() && std::any_of(keys.begin(), keys.end(), [&](const char* k) {
                                return entry_map.contains(k);
                            }))
               ? std::string("\u2014")
               : infra::plain_form(v);
}

// A missing picture does not leave a gap: the note takes the place of both image and caption, so
// the reader learns why there is no figure.
void figure(pdf::Story& story, const std::optional<std::string>& path, double height, const char* what,
            const char* caption, const char* note) {
    if (path && !path->empty()) {
        story.push_back(pdf::Image{*path, kPageWidth, height, what});
        para(story, caption, st().cap);
    } else {
        para(story, note, st().body);
    }
}

}  // namespace

const std::vector<GraphRow>& graph_list(bool is_1ph) {
    // The lists are static because callers receive a reference that has to outlive the call. Each
    // key is both the name handed to the page's show_graph and the stem of the saved picture, so
    // "im_1ph_pf_speed" ends up in "im_1ph_pf_speed.png". The order here is the order the pictures
    // are captured in.
    static const std::vector<GraphRow> three = {
        {"im_fea_torque_slip", "Torque vs Slip"},
        {"im_fea_torque_speed", "Torque vs Speed"},
        {"im_fea_current_slip", "Current vs Slip"},
        {"im_fea_pf_slip", "Power Factor vs Slip"},
        {"im_fea_eff_slip", "Efficiency vs Slip"},
        {"im_fea_mech_power_speed", "Mechanical Power vs Speed"},
        {"im_fea_loss_breakdown", "Loss Breakdown vs Slip"},
    };
    static const std::vector<GraphRow> single = {
        {"im_1ph_torque_speed", "Torque\u2013Speed Curve"},
        {"im_1ph_current_speed", "Current vs Speed"},
        {"im_1ph_pf_speed", "Power Factor vs Speed"},
        {"im_1ph_eff_speed", "Efficiency vs Speed"},
        {"im_1ph_mech_power", "Mechanical Power vs Speed"},
        {"im_1ph_loss_breakdown", "Loss Breakdown vs Speed"},
    };
    return is_1ph ? single : three;
}

void im_title_block(pdf::Story& story, const ImSources& s) { title_block(story, s.report_title, s.family_str); }

void im_sections_1_5(pdf::Story& story, const Json& proj, const Json& im, const ImSources& s, const ImPictures& pics) {
    const bool one = s.is_1ph;
    // Two short lookups, p for the project data and pc for the derived map, that fall back to the
    // dash so a table keeps its row when a value is missing.
    auto p = [&proj](const char* key) { return else_(proj, key, kDash); };
    auto pc = [&s](const char* key) { return else_(s.pc, key, kDash); };

    para(story, "1.  Motor Specification", st().h1);
    space(story, 3);
    para(story, "1.1  Motor Configuration", st().h2);
    story.push_back(kv_table(Pairs{{"Motor Family", s.family_str},
                                   {"Solver", else_(im, "solver", kDash)},
                                   {"Schema Version", else_(im, "schema_version", kDash)},
                                   {"Motor Type", p("Motor_Type")},
                                   {"Inner / Outer", p("Inner_Outer")}}));
    space(story, 3);
    para(story, "1.2  Supply Parameters", st().h2);
    if (!one) {
        // The fallback is itself a lookup, so Supply_Voltage is preferred, Line_Voltage_V comes
        // next and the dash last.
        story.push_back(kv_table(Pairs{{"Line Voltage (V)", else_(proj, "Supply_Voltage", p("Line_Voltage_V"))},
                                       {"Supply Frequency (Hz)", frequency(s, proj)},
                                       {"Connection", p("Connection")}}));
    } else {
        // Here the solver's phase voltage is preferred, and the supply voltage of the project
        // stands in for it when it is not set.
        story.push_back(kv_table(Pairs{{"Phase Voltage (V)", if_set(s.pc, "V_phase", p("Supply_Voltage"))},
                                       {"Supply Frequency (Hz)", frequency(s, proj)},
                                       {"Drive Type", counts_true(s.drive_type) ? s.drive_type : kDash}}));
    }
    space(story, 3);
    para(story, "1.3  Stator Geometry", st().h2);
    story.push_back(kv_table(Pairs{{"Stator Slots", p("NumSlots")},
                                   {"Number of Poles", p("NumPoles")},
                                   {"Stator Inner Diam (mm)", p("StatorID")},
                                   {"Stator Outer Diam (mm)", p("StatorOD")},
                                   {"Core Length (mm)", p("Corelength")}}));
    space(story, 3);
    para(story, "1.4  Rotor Geometry", st().h2);
    story.push_back(kv_table(Pairs{{"Rotor Outer Diam (mm)", p("RotorOD")},
                                   {"Rotor Inner Diam (mm)", p("RotorID")},
                                   {"Air Gap (mm)", air_gap(proj)},
                                   {"Rotor Slots", p("NumSlots_r")}}));
    space(story, 4);
    figure(story, pics.geo_img_path, kFluxHeight, "Geometry image", "Figure 1: Stator & Rotor Geometry",
           "Geometry image unavailable (temp_wdg.FEM not found).");
    story.push_back(pdf::PageBreak{});

    para(story, "2.  Materials", st().h1);
    space(story, 3);
    para(story, "2.1  Stator Material", st().h2);
    // The same material can be stored under different keys, and the list gives the order in which
    // they are tried. The last conductor key depends on the motor: a single-phase project uses
    // Winding_Main where a three-phase one uses Winding.
    story.push_back(kv_table(
        Pairs{{"Stator Core Material", first_of(proj, {"Stator_Material", "StatorSteel"})},
              {"Conductor Material",
               one ? first_of(proj, {"Conductor_Material", "Stator_Fill", "Winding_Main"})
                   : first_of(proj, {"Conductor_Material", "Stator_Fill", "Winding"})}}));
    space(story, 3);
    para(story, "2.2  Rotor Material", st().h2);
    story.push_back(kv_table(Pairs{{"Rotor Core Material", first_of(proj, {"Rotor_Material", "RotorSteel"})},
                                   {"Rotor Bar Material", first_of(proj, {"Rotor_Bar_Material", "Rotor_Fill", "RotorBar"})}}));
    space(story, 3);

    para(story, "3.  Winding", st().h1);
    space(story, 3);
    para(story, "3.1  Winding Configuration", st().h2);
    // Read once for both motor kinds: the operating temperature in the derived map goes before the
    // one entered in the project.
    const Json temperature = else_(s.pc, "T_op", p("Motor_Temperature"));
    if (!one) {
        story.push_back(kv_table(Pairs{{"Phases", 3},
                                       {"Num Layers", p("num_layers")},
                                       {"Parallel Paths", p("parallel_paths")},
                                       {"Turns per Phase N_s", pc("N_s")},
                                       {"Winding Factor k_ws", pc("k_ws")},
                                       {"Operating Temperature (\u00b0C)", temperature}}));
    } else {
        // A single-phase motor is listed with 2 phases because its main and auxiliary windings are
        // counted separately, each with its own turns and winding factor below.
        story.push_back(kv_table(Pairs{{"Phases", 2},
                                       {"Num Layers", p("num_layers")},
                                       {"Parallel Paths", p("parallel_paths")},
                                       {"Main Turns / Phase", pc("N_main")},
                                       {"Aux Turns / Phase", pc("N_aux")},
                                       {"Main Winding Factor k_ws", pc("k_ws_main")},
                                       {"Aux Winding Factor k_ws", pc("k_ws_aux")},
                                       {"Effective Turns Ratio a_eff", pc("a_eff")},
                                       {"Operating Temperature (\u00b0C)", temperature}}));
    }
    space(story, 3);
    para(story, "3.2  Winding Table", st().h2);
    const Json wt = if_set(proj, "WindingTable", Json::array());
    // Besides an empty list this catches a stored value of another type, which the loop below
    // could not read as a list of entries.
    if (!wt.is_array() || wt.empty()) {
        para(story, "Winding table not available.", st().body);
    } else {
        std::vector<std::vector<std::string>> rows;
        for (std::size_t i = 0; i < wt.size(); ++i) {
            const Json& e = wt[i];
            // Numbering for the reader starts at 1, so index 0 is row "1". The column names occur
            // in several letter cases, and the spellings are tried in the order given.
            rows.push_back({std::to_string(i + 1), cell(e, {"in slot", "In slot", "In Slot"}),
                            cell(e, {"Out slot", "out slot", "Out Slot"}), cell(e, {"Phase", "phase"}),
                            cell(e, {"Turns", "turns"})});
        }
        // Headers, cells and widths must stay at five each. The widths add up to 15 + 35 + 35 + 25
        // + 25 = 135 mm.
        story.push_back(data_table({"#", "In Slot", "Out Slot", "Phase", "Turns"}, rows,
                                   {pdf::mm(15), pdf::mm(35), pdf::mm(35), pdf::mm(25), pdf::mm(25)}));
    }
    space(story, 4);
    figure(story, pics.wdg_img_path, kGraphHeight, "Winding diagram", "Figure 2: Winding Connection Diagram",
           "Winding diagram unavailable (winding table empty or invalid).");
    story.push_back(pdf::PageBreak{});
    para(story, "3.3  Winding Resistance", st().h2);
    if (!one) {
        story.push_back(kv_table(Pairs{{"Phase Resistance R_s (\u03a9)", pc("R_s")}}));
    } else {
        // Each resistance is taken from the derived map if it is there, otherwise from the top
        // level of the raw results, and only then shown as a dash.
        story.push_back(kv_table(Pairs{{"Main Winding Resistance R\u2081 (\u03a9)", else_(s.pc, "R1_main", else_(im, "R1_main", kDash))},
                                       {"Aux Winding Resistance R\u2081 (\u03a9)", else_(s.pc, "R1_aux", else_(im, "R1_aux", kDash))}}));
    }
    space(story, 3);

    // Three-phase reports have no section 4; the number is left out and they go from 3 straight to
    // 5, so later section numbers are the same for both kinds.
    if (one) {
        para(story, "4.  Drive / Capacitor", st().h1);
        space(story, 3);
        const Json& dp = s.drive_params;
        // The comparisons below need text, so a drive type stored as something else is first
        // written out with plain_form.
        const std::string dt = s.drive_type.is_string() ? s.drive_type.get<std::string>() : infra::plain_form(s.drive_type);
        Pairs rows{{"Drive Type", counts_true(s.drive_type) ? s.drive_type : kDash}};
        const Json sw = counts_true(s.sw_speed) ? s.sw_speed : kDash;
        // The capacitor rows belong to the drive types named here, the split resistance to the two
        // in the next branch. The match is exact, and any other type gets a table with the drive
        // type alone.
        if (dt == "PSC" || dt == "CSIM" || dt == "Capacitor Start" || dt == "Capacitor Start Capacitor Run") {
            rows.emplace_back("Run Capacitor C_run (\u00b5F)", micro(else_(dp, "C_run_F", kDash), "C_run_F"));
            rows.emplace_back("Start Capacitor C_start (\u00b5F)", micro(else_(dp, "C_start_F", kDash), "C_start_F"));
            rows.emplace_back("Capacitor Resistance R_cap (\u03a9)", else_(dp, "R_cap", kDash));
            rows.emplace_back("Centrifugal Switch Speed (% of sync.)", sw);
        } else if (dt == "resistance-split" || dt == "Split Phase") {
            rows.emplace_back("Split Resistance R_split (\u03a9)", else_(dp, "R_split", kDash));
            rows.emplace_back("Centrifugal Switch Speed (% of sync.)", sw);
        }
        story.push_back(kv_table(rows));
        space(story, 3);
    }

    para(story, "5.  Equivalent Circuit Parameters", st().h1);
    space(story, 3);
    if (!one) {
        const Json& ec = s.ec;
        // Two key names are accepted for each circuit value; the first wins when both are present.
        auto two = [&ec](const char* a, const char* b) { return else_(ec, a, else_(ec, b, kDash)); };
        story.push_back(kv_table(Pairs{{"Stator Resistance R_s (\u03a9)", two("Rs_ohm", "R_s")},
                                       {"Rotor Referred Resistance R_r' (\u03a9)", two("Rr_prime_ohm", "R_r")},
                                       {"Stator Leakage Inductance L_ls (H)", two("Lls_H", "L_ls")},
                                       {"Rotor Referred Leakage L_lr' (H)", two("Llr_prime_H", "L_lr")},
                                       {"Magnetizing Inductance L_m (H)", two("Lm_H", "Lm")},
                                       {"Pole Pairs p", pc("p")}}));
    } else {
        // An empty object stands in when the nested rotor map is missing, so the lookups in it
        // simply fall through to the raw results.
        const Json rr = else_(s.pc, "rotor_referred", Json::object());
        auto of_pc = [&](const char* k) { return else_(s.pc, k, else_(im, k, kDash)); };
        // The rotor values are looked for in the nested map and then at the top level of the
        // results, while of_pc starts from the derived map itself. Mixing the two up would skip
        // the place where a value is stored and show a fallback instead.
        auto of_rr = [&](const char* k) { return else_(rr, k, else_(im, k, kDash)); };
        story.push_back(kv_table(Pairs{{"Main Winding Resistance R\u2081_main (\u03a9)", of_pc("R1_main")},
                                       {"Main Leakage Reactance X\u2081_main (\u03a9)", of_pc("X1_main")},
                                       {"Aux Winding Resistance R\u2081_aux (\u03a9)", of_pc("R1_aux")},
                                       {"Aux Leakage Reactance X\u2081_aux (\u03a9)", of_pc("X1_aux")},
                                       {"Magnetizing Inductance Lm (H)", of_pc("Lm_FEMM")},
                                       {"Rotor Referred R\u2082' main (\u03a9)", of_rr("R2_prime_main")},
                                       {"Rotor Referred X\u2082' main (\u03a9)", of_rr("X2_prime_main")},
                                       {"Rotor Referred R\u2082' aux (\u03a9)", of_rr("R2_prime_aux")},
                                       {"Rotor Referred X\u2082' aux (\u03a9)", of_rr("X2_prime_aux")}}));
    }
    space(story, 3);
}

}  // namespace reports::im
