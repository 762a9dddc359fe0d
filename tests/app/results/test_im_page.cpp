// The induction-motor tables through Load Results on the real page: the golden
// three-phase file row by row, malformed files ending red with what their Part writes
// before the failure, and engine runs' files.
#include <gtest/gtest.h>

#include <QStackedWidget>
#include <QTest>

#include "core/infra/num.hpp"

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "app/results/im/im_sections.hpp"
#include "app/results/section_catalogue.hpp"
#include "core/infra/json/reader.hpp"
#include "results_fixture.hpp"

namespace {

using results::ImSection;
using S = ImSection;
using rtest::kGreen;
using rtest::kRed;

constexpr const char* kFailPrefix = "\u274c Error reading IM results: ";
constexpr const char* kConsolePrefix = "  \u26a0 Could not load im_simulation_results.json: ";

class ImPage : public rtest::ResultsWindow {
public:
    ImPage() {
        remove("pmsm_simulation_results.json");
        results::im::install_im_tables();
        set_family("Three phase Induction motor");
    }
    ResultsPage::Section* section(ImSection s) const {
        return page->*results::im_section_members()[static_cast<std::size_t>(s)];
    }
    std::string row(ImSection s, const char* key) const { return ResultsWindow::row(section(s), key); }
    // The rows of a section that show something.
    std::size_t filled(ImSection s) const {
        std::size_t n = 0;
        for (const auto& [key, text] : section(s)->get_all_values()) n += !text.empty();
        return n;
    }
    std::set<ImSection> sections_with_text() const {
        std::set<ImSection> out;
        for (int i = 0; i < results::kImSectionCount; ++i)
            if (filled(static_cast<ImSection>(i))) out.insert(static_cast<ImSection>(i));
        return out;
    }
    // The project as pages 2 and 3 give it.
    void design(const Json& values) { pages.geometry->values = values; }
    std::string console;
};

std::string golden_file() { return rtest::data_file("im/im_3ph_golden.json"); }

// "section key text" lines; the text may hold blanks.
std::vector<std::tuple<std::string, std::string, std::string>> golden_rows() {
    std::vector<std::tuple<std::string, std::string, std::string>> out;
    std::istringstream in(rtest::data_file("im/im_3ph_golden_rows.txt"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        const auto a = line.find(' '), b = line.find(' ', a + 1);
        out.emplace_back(line.substr(0, a), line.substr(a + 1, b - a - 1), b == std::string::npos ? "" : line.substr(b + 1));
    }
    return out;
}

Json golden_design() {
    return Json{{"Line_Voltage_V", ""}, {"Rated_Voltage_LL", "400"}, {"Connection", "Y"}, {"Motor_Temperature", "75"},
                {"StatorSteel", "M-19 Steel"}, {"RotorBar", "Aluminium"}};
}

const ImSection k3ph[] = {S::im_3ph_supply_section, S::im_3ph_material_section, S::im_3ph_ec_section,
                          S::im_3ph_mag_section,    S::im_3ph_rated_section,    S::im_3ph_ts_section,
                          S::im_3ph_loss_section};

}  // namespace

TEST_F(ImPage, ThreePhaseGoldenFileRowByRow) {
    put("im_simulation_results.json", golden_file());
    // The friction and windage shown is the run's, whatever page 1 holds now.
    window->motor_selection_page->pfw_input->setText("99");
    design(golden_design());
    console = load();
    EXPECT_EQ(status(), "\u2713 Loaded: im_results");
    EXPECT_EQ(status_style(), kGreen);

    std::map<std::pair<std::string, std::string>, std::string> shown;
    for (ImSection s : k3ph)
        for (const auto& [key, text] : section(s)->get_all_values()) shown[{results::im_section_name(s), key}] = text;
    const auto golden = golden_rows();
    ASSERT_EQ(golden.size(), 56u);
    ASSERT_EQ(shown.size(), 56u);
    for (const auto& [s, key, text] : golden) {
        const std::pair<std::string, std::string> where{s, key};
        EXPECT_EQ(shown[where], text) << s << " " << key;
    }
    // The figures worked out from the file, named once more.
    EXPECT_EQ(row(S::im_3ph_supply_section, "3ph_n_sync"), "1500.0000");
    EXPECT_EQ(row(S::im_3ph_ec_section, "3ph_Lls"), "12.00");
    EXPECT_EQ(row(S::im_3ph_ec_section, "3ph_Rs"), "0.5000");
    EXPECT_EQ(row(S::im_3ph_mag_section, "3ph_Xm_rated"), "47.1239");
    EXPECT_EQ(row(S::im_3ph_material_section, "3ph_cage_wt"), "1.7500");
    EXPECT_EQ(row(S::im_3ph_ts_section, "3ph_ts_bd_speed"), "1200.0000");
    EXPECT_EQ(row(S::im_3ph_ts_section, "3ph_ts_max_eff"), "91.3000");
    EXPECT_EQ(row(S::im_3ph_loss_section, "3ph_P_loss"), "120.0000");
    EXPECT_EQ(row(S::im_3ph_loss_section, "3ph_P_fw"), "12.5000");
    EXPECT_EQ(row(S::im_3ph_supply_section, "3ph_V_line"), "400.0000");

    const auto filled_at = console.find("  \u2192 3-phase EC IM sections populated\n");
    const auto loaded_at = console.find("  \u2713 IM results loaded\n");
    ASSERT_NE(filled_at, std::string::npos) << console;
    ASSERT_NE(loaded_at, std::string::npos) << console;
    EXPECT_LT(filled_at, loaded_at);
    EXPECT_TRUE(section(S::im_loading_section)->isVisibleTo(page));
}

// A run of closed rotor slots says how it took their bridges beside the rotor leakage; one
// whose bridges were not found says so there, not only on the console.
TEST_F(ImPage, ClosedSlotBridgesAreSaidBesideTheRotorLeakage) {
    design(golden_design());
    for (const char* said : {"Saturated by the bar current at each slip (28 closed slots)",
                             "Not found in the model (0 of 196 bridge blocks): the no-load field's unsaturated "
                             "permeability, so the rotor leakage is too high and the torque and current too low"}) {
        Json record = infra::read_json(golden_file(), infra::JsonEncoding::Utf8);
        record["rotor_params"]["bridges"] = said;
        put_im(record);
        load();
        EXPECT_EQ(status_style(), kGreen);
        EXPECT_EQ(row(S::im_3ph_ec_section, "3ph_bridges"), said);
    }
}

TEST_F(ImPage, AnotherFileLeavesNoRowOfTheFirst) {
    put("im_simulation_results.json", golden_file());
    design(golden_design());
    load();
    ASSERT_EQ(filled(S::im_3ph_rated_section), 9u);
    put_im(Json{{"solver", "FEMM (FEA)"}, {"supply_freq_Hz", 60}});
    console = load();
    EXPECT_EQ(status_style(), kGreen);
    for (ImSection s : k3ph) EXPECT_EQ(filled(s), 0u) << results::im_section_name(s);
    EXPECT_EQ(row(S::im_fea_supply_section, "supply_freq"), "60.0000");
    EXPECT_NE(console.find("  \u2192 IM FEA sections populated\n"), std::string::npos);
}

TEST_F(ImPage, MalformedFilesEndRedWithTheRowsWrittenBeforeTheFailure) {
    std::string golden_null_pre = golden_file();
    const std::string pre_key = "\"precomputed\": {";
    golden_null_pre.replace(golden_null_pre.find(pre_key), pre_key.size(), "\"precomputed\": null, \"unused\": {");
    struct Case {
        const char* what;
        std::string file;
        Json design;
        std::set<ImSection> with_text;
        std::vector<std::pair<ImSection, const char*>> empty_rows;
    };
    const std::set<ImSection> single_phase_upto_drive = {S::im_1ph_supply_section, S::im_1ph_material_section,
                                                          S::im_1ph_ec_section, S::im_1ph_sat_section,
                                                          S::im_1ph_drive_section};
    const Case cases[] = {
        {"three-phase precomputed null", golden_null_pre, golden_design(), {}, {}},
        {"single-phase weights that are a list", R"({"solver": "equivalent-circuit-1ph", "material_weights": [1]})",
         Json::object(), {S::im_1ph_supply_section}, {}},
        {"a text in the single-phase slip list",
         R"({"solver": "equivalent-circuit-1ph", "drive_type": "PSC",
             "ts_curve": {"slip": [0.1, "0.05"], "aux_disconnected": [0, 0], "full_load": {"slip": 0.05}}})",
         Json::object(), single_phase_upto_drive, {{S::im_1ph_drive_section, "aux_disc"}}},
        {"analytical layout with a null breakdown",
         R"({"solver": "MEC", "results": {"ts_curve": {"starting": {"torque_Nm": 1.5, "current_A": 9}, "breakdown": null,
             "full_load": {"slip": 0.03}}}})",
         Json::object(), {S::im_ts_section}, {{S::im_ts_section, "im_ts_bd_T"}, {S::im_ts_section, "im_ts_fl_slip"}}},
        {"a text slip in the finite-element curve",
         R"j({"solver": "FEMM (FEA)", "supply_freq_Hz": 50, "results": {"locked_rotor": {"I_LR_A": 30},
             "torque_slip_curve": {"slip": [0.1, "x"], "torque_Nm": [1, 2]}}})j",
         Json::object(),
         {S::im_fea_supply_section, S::im_fea_material_section, S::im_fea_cage_section, S::im_fea_lr_section},
         {}},
        {"single-phase pole count inf", R"({"solver": "equivalent-circuit-1ph"})", Json{{"NumPoles", "inf"}}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put("im_simulation_results.json", c.file);
        window->motor_selection_page->pfw_input->setText("5");
        design(c.design);
        pages.winding->values = Json{{"wire_size", "1.0"}, {"num_wires", "1"}, {"StatorID", "100"}};
        ASSERT_NO_THROW(console = load());
        EXPECT_EQ(status_style(), kRed);
        ASSERT_EQ(status().rfind(kFailPrefix, 0), 0u) << status();
        const std::string error = status().substr(std::string(kFailPrefix).size());
        EXPECT_FALSE(error.empty());
        EXPECT_NE(console.find(kConsolePrefix + error + "\n"), std::string::npos) << console;
        EXPECT_EQ(console.find("IM results loaded"), std::string::npos);
        EXPECT_EQ(console.find("loading"), std::string::npos) << console;
        EXPECT_TRUE(section(S::im_loading_section)->isHidden());
        EXPECT_EQ(filled(S::im_loading_section), 0u);
        EXPECT_EQ(sections_with_text(), c.with_text);
        for (const auto& [s, key] : c.empty_rows) EXPECT_EQ(row(s, key), "") << key;
        if (c.with_text.count(S::im_ts_section)) { EXPECT_TRUE(section(S::im_ts_section)->isHidden()); }
        std::ifstream in(folder() / "im_simulation_results.json", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.file);
    }
}

TEST_F(ImPage, ANaNInTheEfficienciesTakesNoPart) {
    std::string file = golden_file();
    const auto at = file.find(" 85.1,\n");
    ASSERT_NE(at, std::string::npos);
    file.replace(at, 5, " NaN, 85");
    put("im_simulation_results.json", file);
    design(golden_design());
    load();
    EXPECT_EQ(status_style(), kGreen);
    EXPECT_EQ(row(S::im_3ph_ts_section, "3ph_ts_max_eff"), "91.3000");
}

// A run of the engine on the 36-slot, 4-pole benchmark motor (single-layer full pitch,
// 40-turn coils, 2 × 1.0 mm strands, 125 mm bore) as it wrote its file.
TEST_F(ImPage, AThreePhaseRunLoadsWithEveryRowItHolds) {
    put("im_simulation_results.json", rtest::data_file("im/im_3ph_real_run.json"));
    design(infra::read_json(rtest::data_file("im/im_3ph_real_project.json")));
    console = load();
    EXPECT_EQ(status_style(), kGreen) << status();
    // All but the bridges', which a file of that time does not say.
    for (ImSection s : k3ph)
        for (const auto& [key, text] : section(s)->get_all_values()) {
            if (key != "3ph_bridges") {
                EXPECT_FALSE(text.empty()) << key;
            }
        }
    // By hand: 60·50/2; q = 3 gives k_d = sin 30° / (3 sin 10°); Xm = 2π·50·283.417 mH.
    EXPECT_EQ(row(S::im_3ph_supply_section, "3ph_n_sync"), "1500.0000");
    EXPECT_EQ(row(S::im_3ph_ec_section, "3ph_k_ws"), "0.9598");
    EXPECT_EQ(row(S::im_3ph_ec_section, "3ph_N_s"), "240");
    EXPECT_EQ(row(S::im_3ph_mag_section, "3ph_Xm_rated"), "89.0381");
    EXPECT_EQ(row(S::im_3ph_loss_section, "3ph_P_loss"), "272.9775");
    // 6.4752 A over 2 × π/4·1.0² mm²; 18 coils × 40 turns × 2 conductors at 6.4752 A over
    // π·0.125 m; their product.
    EXPECT_EQ(row(S::im_loading_section, "current_density"), "4.1222");
    EXPECT_EQ(row(S::im_loading_section, "electric_loading"), "23744.0896");
    EXPECT_EQ(row(S::im_loading_section, "thermal_load"), "97878.7833");
    EXPECT_EQ(row(S::im_loading_section, "current_density_aux"), "");
    EXPECT_NE(console.find("[Page5] IM (3ph) loading: I_phase=6.475195964553977  J="), std::string::npos) << console;
}

// A run of the single-phase engine on the small 24-slot, 4-pole capacitor motor of the
// engine tests (four 175-turn "Main" and four 180-turn "Aux" coils of 0.6 mm wire, 90.2 mm
// bore, 8 µF), with the fill factors the winding page works out for it.
TEST_F(ImPage, ASinglePhaseRunLoadsWithEveryRowItHolds) {
    put("im_simulation_results.json", rtest::data_file("im/im_1ph_real_run.json"));
    design(infra::read_json(rtest::data_file("im/im_1ph_real_project.json")));
    set_family("Single phase Induction motor");
    console = load();
    EXPECT_EQ(status_style(), kGreen) << status();
    const ImSection single_phase[] = {S::im_1ph_supply_section, S::im_1ph_material_section, S::im_1ph_ec_section,
                                      S::im_1ph_sat_section,    S::im_1ph_drive_section,    S::im_1ph_rated_section,
                                      S::im_ts_section,         S::im_1ph_loss_section};
    std::size_t rows = 0;
    for (ImSection s : single_phase)
        for (const auto& [key, text] : section(s)->get_all_values()) {
            EXPECT_FALSE(text.empty()) << key;
            ++rows;
        }
    EXPECT_EQ(rows, 72u);
    // By hand: a slot of 0.95·(5 + 7)/2 mm wide over 0.95·14 mm less its flare, 75.03 mm²,
    // holding 175 (180) turns of π/4·0.6² mm².
    EXPECT_EQ(row(S::im_1ph_material_section, "ff_main"), "0.6594");
    EXPECT_EQ(row(S::im_1ph_material_section, "ff_aux"), "0.6783");
    EXPECT_EQ(row(S::im_1ph_supply_section, "n_sync"), "1500.0000");
    EXPECT_EQ(row(S::im_1ph_drive_section, "C_run_uF"), "8.0000");
    EXPECT_EQ(row(S::im_1ph_drive_section, "R_split"), "N/A");
    EXPECT_EQ(row(S::im_1ph_drive_section, "aux_disc"), "No");
    EXPECT_EQ(row(S::im_1ph_sat_section, "Lm_femm"), "679.7");
    // The full-load slip 0.0677 is curve point 26: 441.53 W in, 328.62 W out. The rotor's
    // copper s·P_f + (2 - s)·P_b = 33.35 W; the rows add up to the total.
    EXPECT_EQ(row(S::im_1ph_loss_section, "P_loss"), "112.9069");
    EXPECT_EQ(row(S::im_1ph_loss_section, "P_cu_rotor"), "33.3510");
    double items = 0;
    for (const char* key : {"P_cu_main", "P_cu_aux", "P_cu_rotor", "P_core", "P_fw"})
        items += num::parse_real(row(S::im_1ph_loss_section, key)).value();
    EXPECT_NEAR(items, 112.9069, 0.001 * 112.9069);
    // 2.1184 A (0.6910 A) over π/4·0.6² mm²; 4 × 175 turns × 2 conductors at 2.1184 A over
    // π·0.0902 m; their product.
    EXPECT_EQ(row(S::im_loading_section, "current_density"), "7.4924");
    EXPECT_EQ(row(S::im_loading_section, "current_density_aux"), "2.4437");
    EXPECT_EQ(row(S::im_loading_section, "electric_loading"), "10466.1485");
    EXPECT_EQ(row(S::im_loading_section, "thermal_load"), "78416.9188");
    EXPECT_NE(console.find("  -> 1ph IM sections populated\n"), std::string::npos) << console;
}

TEST_F(ImPage, ARunThatStoppedBeforeItsResultsShowsItsErrorAndNoFigure) {
    // Each run as it writes its record when the magnetising inductance at rated voltage is
    // not positive: the analytical stage's figures are there, no operating point.
    const std::string why = "[LmMap] The magnetising inductance at rated voltage is not positive";
    struct Case {
        const char* family;
        Json record;
        std::string shown;
    };
    const Case cases[] = {
        {"Three phase Induction motor",
         Json{{"solver", "equivalent-circuit-magnetostatic"},
              {"material_weights", {{"stator_iron_kg", 4.0}}},
              {"precomputed", {{"f_s", 50.0}, {"V_phase", 230.9}, {"R_s", 1.2}, {"L_ls", 0.02}}},
              {"lm_saturation_map", {{"status", "error"}, {"error", why}}}},
         "lm_saturation_map: " + why},
        {"Single phase Induction motor",
         Json{{"solver", "equivalent-circuit-1ph"},
              {"material_weights", {{"stator_iron_kg", 2.5}}},
              {"precompute", {{"R1_main", 9.6}, {"Lm_main_analytical", 0.7}}},
              {"Lm_main_analytical", 0.7},
              {"magnetostatic_Lm_map", {{"status", "error"}, {"error", why}}}},
         "magnetostatic_Lm_map: " + why},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        set_family(c.family);
        put_im(c.record);
        design(golden_design());
        console = load();
        EXPECT_EQ(status(), "\u274c The run stopped before its results \u2014 " + c.shown);
        EXPECT_EQ(status_style(), kRed);
        EXPECT_TRUE(sections_with_text().empty()) << "no figure of a run that produced none";
        EXPECT_NE(console.find("  \u26a0 The induction-motor run stopped before its results: " + c.shown), std::string::npos)
            << console;
    }
    // A run whose rotor stage fell back still has its results: they show.
    Json partial = infra::read_json(golden_file());
    partial["rotor_params"]["error"] = "the harmonic solve failed";
    set_family("Three phase Induction motor");
    put_im(partial);
    design(golden_design());
    load();
    EXPECT_EQ(status_style(), kGreen) << status();
    EXPECT_FALSE(sections_with_text().empty());
}

// A window made narrow squeezes the boxes beside long labels; the figures keep their room
// (the page scrolls sideways instead).
TEST_F(ImPage, EveryFigureOfARunHasRoomInItsBoxInANarrowWindow) {
    const std::pair<const char*, const char*> runs[] = {{"Three phase Induction motor", "im/im_3ph_real_run.json"},
                                                        {"Single phase Induction motor", "im/im_1ph_real_run.json"}};
    window->resize(600, 700);
    window->show();
    window->stack->setCurrentWidget(page);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    for (const auto& [family, run] : runs) {
        SCOPED_TRACE(family);
        set_family(family);
        put("im_simulation_results.json", rtest::data_file(run));
        design(infra::read_json(rtest::data_file(family[0] == 'T' ? "im/im_3ph_real_project.json"
                                                                   : "im/im_1ph_real_project.json")));
        load();
        for (int i = 0; i < results::kImSectionCount; ++i)
            if (ResultsPage::Section* sec = section(static_cast<ImSection>(i)); sec->isVisible() && sec->content_frame->isHidden())
                sec->toggle_content();
        QTest::qWait(20);  // layouts settle
        int seen = 0;
        for (QLineEdit* edit : page->findChildren<QLineEdit*>()) {
            if (!edit->isVisible() || edit->text().isEmpty()) continue;
            ++seen;
            // The width a line edit draws its text in: inside its frame and text margins, less
            // the two pixels it keeps on each side.
            const QMargins m = edit->textMargins();
            const int room = edit->contentsRect().width() - m.left() - m.right() - 4;
            EXPECT_GE(room, edit->fontMetrics().horizontalAdvance(edit->text()))
                << "'" << edit->text().toStdString() << "' in a box " << edit->width() << " px wide";
        }
        EXPECT_GT(seen, 40);
    }
}
