/*
 * Loads permanent-magnet, synchronous-reluctance and switched-reluctance results through the
 * results page and compares the shown figures, the status line and the console text with numbers
 * that can be worked out by hand or read from the same file. A typical test takes a stored run,
 * may change a few of its JSON fields, writes it with put_pmsm(), sets the window's family and
 * calls load(); row() then reads one field by section and key. File and family must both be in
 * place before load(). Many tests load several times on one page, which checks that figures,
 * notes, labels and hidden rows of the load before do not stay.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <QFormLayout>
#include <QLabel>
#include <QStackedWidget>
#include <cmath>
#include <ctime>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "core/infra/json/reader.hpp"
#include "core/infra/json/writer.hpp"
#include "core/infra/text_form.hpp"
#include "core/modelprep/dq/transforms.hpp"
#include "results_fixture.hpp"

namespace {

using rtest::kGreen;
using rtest::kOrange;
using rtest::kRed;

// Parses the file anew at each call, so a test can change its copy without touching another's.
Json golden() { return infra::read_json(rtest::data_file("pmsm_full.json")); }

// `lines` appear in `out` as whole lines, in this order.
void expect_lines_in_order(const std::string& out, const std::vector<std::string>& lines) {
    std::vector<std::string> got;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) got.push_back(line);
    // The cursor only moves forward, to one past the last match. Console lines that are not listed
    // are skipped, and an empty string in the list takes the next blank line. A line listed twice
    // has to occur twice.
    std::size_t at = 0;
    for (const std::string& line : lines) {
        while (at < got.size() && got[at] != line) ++at;
        // A failed ASSERT leaves only this helper; the calling test goes on with its later checks.
        ASSERT_LT(at, got.size()) << "missing, or out of order: [" << line << "]\n" << out;
        ++at;
    }
}

// Sets the access and modification times to a whole second, reading the fields as UTC. It returns
// void because ASSERT_EQ needs that.
void set_mtime(const std::filesystem::path& p, int y, int mo, int d, int h, int mi, int s) {
    std::tm t{};
    // struct tm counts years from 1900 and months from 0, so 2024 becomes 124 and March becomes 2.
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    const std::time_t when = ::timegm(&t);
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

class PmsmLoad : public rtest::ResultsWindow {
public:
    // Leaves the page full of the golden file's figures, the starting point for checks that look
    // for leftovers.
    void load_golden() {
        put_pmsm(rtest::data_file("pmsm_full.json"));
        golden_pages();
        console = load();
    }
    // Does not call golden_pages(): the caller decides what the other pages hold before the load.
    void load_json(const Json& j) {
        put_pmsm(j.dump());
        console = load();
    }
    // What the last load printed. A test that calls load() directly assigns it itself.
    std::string console;
};

}  // namespace

TEST_F(PmsmLoad, TheGoldenFileFillsEveryPermanentMagnetFigure) {
    put_pmsm(rtest::data_file("pmsm_full.json"));
    // Set after the file is written, since writing it stamps the current time. The solver line
    // shows no seconds, so 07:09:30 has to appear as 07:09.
    set_mtime(folder() / "pmsm_simulation_results.json", 2024, 3, 5, 7, 9, 30);
    golden_pages();
    console = load();

    // Several figures follow from others. From 48 V the available voltage is 48 / sqrt(6) =
    // 19.5959. The speed is 600 rpm, or 62.8319 rad/s, so ke = 30 / 62.8319 = 0.4775 and kt is
    // three times that, 1.4324. The peak-to-peak back-EMF is twice 42.5. The current density is 10
    // A RMS over 2 paths of 2 strands of 1 mm: 10 / 2 / 1.5708 = 3.1831.
    struct Row {
        ResultsPage::Section* section;
        const char* key;
        const char* text;
    } rows[] = {
        {page->drive_section, "dc_bus", "48.0000"},
        {page->drive_section, "available_voltage", "19.5959"},
        {page->drive_section, "id", "-1.5000"},
        {page->drive_section, "iq", "12.2500"},
        {page->drive_section, "power_factor", ""},
        {page->drive_section, "max_speed", "4200.0000"},
        {page->drive_section, "kt", "1.4324"},
        {page->drive_section, "ke", "0.4775"},
        {page->material_section, "stator_material", "M270-35A \"HS\", 0.35mm"},
        {page->material_section, "magnet_material", "N42SH (20\u00b0C)"},
        {page->material_section, "total_weight", "4.7499"},
        {page->material_section, "rotor_inertia", "0.000420"},
        {page->torque_section, "t_avg", "2.0000"},
        {page->torque_section, "t_max", "2.3000"},
        {page->torque_section, "t_min", "1.7000"},
        {page->torque_section, "torque_ripple", "30.0000"},
        {page->winding_section, "winding_resistance", "0.125"},
        {page->winding_section, "winding_resistance_ac", "0.1310"},
        {page->winding_section, "winding_kac", "1.0480"},
        {page->winding_section, "ld", "2.100"},
        {page->winding_section, "lq", "3.400 (no-load incremental)"},
        {page->winding_section, "fill_factor", "0.4200"},
        {page->winding_section, "current_density", "3.1831"},
        {page->flux_no_load_section, "bag_av_nl", "0.7012"},
        {page->flux_no_load_section, "byoke_rotor_nl", "0.8765"},
        {page->flux_load_section, "bag_max_load", "1.1234"},
        {page->flux_load_section, "btooth_stator_load", "1.6543"},
        {page->back_emf_section, "back_emf_rms", "30.0000"},
        {page->back_emf_section, "back_emf_max", "42.5000"},
        {page->back_emf_section, "back_emf_pk_pk", "85.0000"},
        {page->back_emf_section, "back_emf_thd", "3.2000"},
        {page->power_section, "speed_rpm", "600.0000"},
        {page->power_section, "p_out", "113.1637"},
        {page->power_section, "p_cu", "10.0000"},
        {page->power_section, "p_core_nl", "20.0000"},
        {page->power_section, "p_core_l", "30.0000"},
        {page->power_section, "p_mag_nl", "1.0000"},
        {page->power_section, "p_mag_l", "2.0000"},
        {page->power_section, "p_fw", "12.5000"},
        {page->power_section, "p_losses_total", "54.5000"},
        {page->power_section, "p_in", "167.6637"},
        {page->power_section, "efficiency", "67.4945"},
    };
    // The power rows add up: 2 Nm x 62.8319 rad/s = 125.6637 W, less 12.5 W friction and windage,
    // gives 113.1637 W out. The losses are 10 + 30 + 2 + 12.5 = 54.5 W, with the on-load core and
    // magnet losses and not the no-load 20 and 1. The input is 113.1637 + 54.5 = 167.6637 W, and
    // the ratio is 67.4945 %.
    for (const Row& r : rows) EXPECT_EQ(row(r.section, r.key), r.text) << r.key;

    EXPECT_EQ(status(), "\u2713 Loaded: material_weights, back_emf, torque_ripple, torque_speed_curve");
    EXPECT_EQ(status_style(), kGreen);
    EXPECT_FALSE(page->solver_info_label->isHidden());
    EXPECT_EQ(solver_line(), "Solver: FEMM (FEA) / MEC  \u00b7  File: pmsm_simulation_results.json  \u00b7  Modified: "
                             "2024-03-05 07:09");
    // The order shows the path of a load: materials, back-EMF, torque and flux, drive point,
    // power. Ld is set twice on the way, first to the no-load 1.2 mH and then to the apparent 2.1
    // mH, which is the one left in the row.
    expect_lines_in_order(
        console,
        {"[Page5] load_all_results: family='PMaSynRM', is_im=False, pmsm_exists=True, im_exists=False",
         "  \u2192 Material data populated (15 fields)", "", "=== DEBUG: populate_bemf_data ===",
         "Top-level keys in JSON: ['simulation_parameters', 'angles_degrees', 'flux_linkages_Wb', 'torque_Nm', "
         "'back_emf_V', 'back_emf_analysis', 'core_loss_NL', 'magnet_loss_NL', 'nvh_NL', 'Bx_NL', 'By_NL', 'Bn_NL', "
         "'Bt_NL', 'Bmag_NL', 'Bn_rms_NL', 'Bt_rms_NL', 'Bmag_avg_NL', 'Bmax_NL', 'Bs_tooth_NL', 'Bs_yoke_NL', "
         "'Br_yoke_NL', 'inductance']",
         "      \u2713 Set back_emf_rms = 30.000000", "      \u2713 Set back_emf_thd = 3.200000",
         "      \u2713 Set Ld (no-load) = 1.200000e-03 H", "      \u2713 Set Lq (no-load) = 3.400000e-03 H",
         "      \u2713 Set bag_av_nl = 0.701200", "      \u2713 Set byoke_rotor_nl = 0.876500",
         "      \u2713 ke = 0.477465 V/rad/s,  kt = 1.432394 Nm/A", "  \u2192 Total BEMF data populated (13 fields)",
         "      \u2713 Set R_ac = 0.131000 \u03a9", "      \u2713 Set k_ac = 1.0480",
         "      \u2713 Set Ld (Apparent) = 2.100000e-03 H", "  \u2192 Torque & Flux data populated (12 fields)", "",
         "=== DEBUG: populate_ts_curve_data ===", "      \u2713 id=-1.5000 A  iq=12.2500 A  max_speed=4200.00 RPM",
         "  \u2192 TS Curve data populated (3 fields)", "", "=== DEBUG: populate_power_data ===",
         "      \u2713 Speed = 600.0 RPM", "      \u2713 Friction & Windage = 12.5000 W",
         "      \u2713 Output Power = 2.0000 Nm \u00d7 62.8319 rad/s \u2212 12.5000 W = 113.1637 W",
         "      \u2713 Copper Loss = 10.0000 W", "      \u2713 Core Loss NL = 20.0000 W",
         "      \u2713 Core Loss L  = 30.0000 W", "      \u2713 Magnet Eddy NL = 1.0000 W",
         "      \u2713 Magnet Eddy L  = 2.0000 W", "      \u2713 Total Losses = 54.5000 W",
         "      \u2713 Input Power = 167.6637 W", "      \u2713 Efficiency = 67.4945 %",
         "  \u2192 Power section populated",
         "Sections populated: ['material_weights', 'back_emf', 'torque_ripple', 'torque_speed_curve']"});
    // The on-load study left Lq null: no on-load Lq line.
    EXPECT_EQ(console.find("Set Lq (Apparent)"), std::string::npos);
}

// Each case starts from a full golden load; the page must end as the case says, and
// nothing may escape the load.
TEST_F(PmsmLoad, BadInputEndsInTheStatusLineAndNeverShowsStaleFigures) {
    struct Case {
        const char* name;
        std::function<void(PmsmLoad&)> arrange;
        // Only the beginning of the status line, because some messages go on with the details of
        // the error.
        const char* status_start;
        const char* style;
        // False where the load failed part-way: the rows filled before the failure stay.
        bool rows_empty;
        // True for the empty object alone; the other cases hide the solver line.
        bool solver_shown;
    };
    // Must outlive the cases, whose callbacks hold it by reference.
    const std::string full = rtest::data_file("pmsm_full.json");
    const Case cases[] = {
        {"both files removed", [](PmsmLoad& t) { t.remove("pmsm_simulation_results.json"); },
         "\u274c No simulation results found \u2014 run a simulation first", kRed, true, false},
        {"cut to 200 bytes", [&full](PmsmLoad& t) { t.put_pmsm(full.substr(0, 200)); },
         "\u274c JSON parse error in PMSM results: ", kRed, true, false},
        {"byte-order mark", [&full](PmsmLoad& t) { t.put_pmsm("\xEF\xBB\xBF" + full); },
         "\u274c JSON parse error in PMSM results: ", kRed, true, false},
        {"null", [](PmsmLoad& t) { t.put_pmsm("null"); }, "\u26a0 Results file found but no simulation data inside",
         kOrange, true, false},
        // No study, no figure: page 1's friction and windage entry is not the run's.
        {"empty object", [](PmsmLoad& t) { t.put_pmsm("{}"); },
         "\u26a0 Results file found but no simulation data inside", kOrange, true, true},
        {"a list", [](PmsmLoad& t) { t.put_pmsm("[1, 2]"); }, "\u274c Error reading PMSM results: ", kRed, true, false},
        {"back_emf a number", [](PmsmLoad& t) { t.put_pmsm(R"({"material_weights": {"dc_bus": 48}, "back_emf": 5})"); },
         "\u274c Error reading PMSM results: ", kRed, false, false},
        {"empty I_d",
         [](PmsmLoad& t) {
             // Emptying I_d alone leaves a study that looks present, so the load fails only when
             // it reaches the drive point, with other rows already filled.
             Json j = golden();
             j["torque_speed_curve"]["I_d"] = Json::array();
             t.put_pmsm(j.dump());
         },
         "\u274c Error reading PMSM results: ", kRed, false, false},
        {"only the induction file",
         [](PmsmLoad& t) {
             // With the induction file present the message speaks of PMSM results and no box
             // opens, unlike a folder with neither file.
             t.remove("pmsm_simulation_results.json");
             t.put_im(Json{{"solver", "FEMM (FEA)"}});
         },
         "\u274c PMSM results not found \u2014 run a PMSM simulation first", kRed, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before the golden load, so an induction file written by one case cannot reach
        // the next.
        remove("im_simulation_results.json");
        load_golden();
        // The load before the bad one has to succeed, or empty rows at the end would not show that
        // old figures were cleared.
        ASSERT_EQ(status_style(), kGreen);
        c.arrange(*this);
        // Made anew for the case and after the golden load, so it holds only what the bad load
        // opens.
        test_support::MessageBoxLog boxes;
        EXPECT_NO_THROW(console = load());
        EXPECT_EQ(status().rfind(c.status_start, 0), 0u) << status();
        EXPECT_EQ(status_style(), c.style);
        EXPECT_EQ(all_rows_empty(), c.rows_empty);
        EXPECT_EQ(!page->solver_info_label->isHidden(), c.solver_shown);
        // A message box belongs to the folder without results alone; the other failures report in
        // the status line.
        const bool none = std::string(c.name) == "both files removed";
        ASSERT_EQ(boxes.seen.size(), none ? 1u : 0u);
        if (none) {
            EXPECT_EQ(boxes.seen[0].title.toStdString(), "File Not Found");
            EXPECT_EQ(boxes.seen[0].text.toStdString(), "No simulation results found.\n\nPlease run a simulation first.");
            EXPECT_NE(console.find("pmsm_exists=False, im_exists=False"), std::string::npos);
            // With nothing loaded, an export adds a second box to the log, after the one from the
            // load.
            page->export_results();
            ASSERT_EQ(boxes.titles().size(), 2u);
            EXPECT_EQ(boxes.titles()[1].toStdString(), "No Data");
        }
        // The page stays on the permanent-magnet layout after a failure, with these sections in
        // place.
        for (const auto* s : {page->drive_section, page->back_emf_section}) EXPECT_FALSE(s->isHidden());
    }
}

TEST_F(PmsmLoad, ParseErrorsNameTheLineAndAMalformedFileIsReportedWithWhatWasFilled) {
    // The first 200 bytes stop in the middle of the JSON, so the parser has a position to report.
    put_pmsm(rtest::data_file("pmsm_full.json").substr(0, 200));
    load();
    EXPECT_NE(status().find("line "), std::string::npos) << status();
    EXPECT_NE(status().find("column "), std::string::npos) << status();

    Json j = golden();
    j["torque_speed_curve"]["I_d"] = Json::array();
    golden_pages();
    load_json(j);
    EXPECT_EQ(status(), "\u274c Error reading PMSM results: torque_speed_curve I_d holds no points");
    EXPECT_NE(console.find("  \u26a0 Could not load pmsm_simulation_results.json: torque_speed_curve I_d holds no "
                           "points\n"),
              std::string::npos);
    // What came before the failure stays; the drive point and the power section do not.
    EXPECT_EQ(row(page->torque_section, "t_avg"), "2.0000");
    EXPECT_EQ(row(page->drive_section, "id"), "");
    EXPECT_EQ(row(page->power_section, "speed_rpm"), "");

    // An empty object is no error to the load: the console names the missing studies one by one,
    // and the power step still runs but finds no loss to total.
    put_pmsm("{}");
    console = load();
    expect_lines_in_order(console, {"  \u26a0 material_weights missing or errored",
                                    "  \u26a0 back_emf missing or not enabled",
                                    "  \u26a0 torque_ripple missing or not enabled",
                                    "  \u26a0 torque_speed_curve missing or not enabled", "",
                                    "=== DEBUG: populate_power_data ===",
                                    "      \u26a0 No loss data available \u2014 skipping Input Power and Efficiency",
                                    "  \u2192 Power section populated"});
}

TEST_F(PmsmLoad, TheResultsButtonStillShowsThePageAfterAMalformedFile) {
    put_pmsm("[1, 2]");
    // The simulation page holds results while the file on disk is a list, which cannot be read as
    // a run. The button has to lead to the page all the same.
    pages.simulation->results = Json{{"back_emf", Json::object()}};
    testing::internal::CaptureStdout();
    EXPECT_NO_THROW(window->show_page5());
    const std::string out = testing::internal::GetCapturedStdout();
    // Stack indexes start at 0, so the fifth page is 4.
    EXPECT_EQ(window->stack->currentIndex(), 4);
    // The text is found at 0 and not again from 1 on: the button triggers exactly one load.
    EXPECT_EQ(out.find("update_fields called - triggering JSON load\n"), 0u) << out;
    EXPECT_EQ(out.find("update_fields called", 1), std::string::npos);
    EXPECT_EQ(status_style(), kRed);
}

TEST_F(PmsmLoad, FiguresAndTheirMends) {
    // The golden file's 600 rpm in rad/s, 62.8319.
    const double omega600 = 600 * 2 * std::numbers::pi / 60;
    // A case is one change to the golden run and the rows it is expected to give. The change also
    // gets the fixture, because some cases type into the window's first page.
    struct Case {
        const char* name;
        std::function<void(Json&, PmsmLoad&)> change;
        std::vector<std::pair<std::string, std::string>> rows;  // "section.key" -> text
        // Console lines expected in this order; an empty list checks nothing there.
        std::vector<std::string> lines;
    };
    // Balanced 15 A peak at 11 steps over the 8-pole motor's period, both ends included: each
    // phase's RMS over the ten distinct steps is 15/√2, over 2 paths of 2 strands of 1 mm.
    const std::string balanced_density = infra::format_fixed(15 / std::sqrt(2.0) / 2 / (2 * std::numbers::pi / 4), 4);
    // The note a study stores in place of a loss it could not resolve. The page has to show it
    // word for word.
    const std::string unresolved = "not resolved at 10 steps; 145 steps resolve it";
    const Case cases[] = {
        {"balanced currents over one whole period",
         [](Json& j, PmsmLoad&) {
             Json& tr = j["torque_ripple"];
             // Both the angles and the currents are replaced, so the file's own samples do not mix
             // with the new ones.
             tr["angles_degrees"] = Json::array();
             tr["phase_currents_A"] = Json::object();
             for (int k = 0; k <= 10; ++k) {
                 // k = 10 gives 90 mechanical degrees, which times 4 pole pairs is one whole
                 // electrical turn, so the last sample repeats the first. Counting it twice would
                 // shift the RMS away from 10.6066 A and the density away from 3.3762 A/mm2.
                 const double theta = 9.0 * k, e = theta * 4 * std::numbers::pi / 180;
                 tr["angles_degrees"].push_back(theta);
                 const char* names[] = {"Phase A", "Phase B", "Phase C"};
                 for (int p = 0; p < 3; ++p)
                     tr["phase_currents_A"][names[p]].push_back(15 * std::cos(e - 2 * std::numbers::pi / 3 * p));
             }
         },
         {{"winding.current_density", balanced_density}},
         {}},
        {"an on-load point within what the DC bus gives",
         [](Json& j, PmsmLoad&) {
             // The file holds peak volts and the row shows RMS: 150 / sqrt(2) = 106.0660. No power
             // factor is recorded, so that row stays empty and is not worked out from other
             // figures.
             j["torque_ripple"]["drive_voltage"] = {{"V_required_V", 150.0}, {"V_limit_V", 173.2}, {"exceeds_dc_bus", false}};
         },
         {{"drive.required_voltage", "106.0660"}, {"drive.power_factor", ""}},
         {}},
        {"an on-load point whose power factor the run recorded",
         [](Json& j, PmsmLoad&) {
             j["torque_ripple"]["drive_voltage"] = {
                 {"V_required_V", 150.0}, {"V_limit_V", 173.2}, {"exceeds_dc_bus", false}, {"power_factor", 0.8734}};
         },
         {{"drive.required_voltage", "106.0660"}, {"drive.power_factor", "0.8734"}},
         {}},
        {"an on-load point beyond it: said, the run's figures kept",
         [](Json& j, PmsmLoad&) {
             // 212.4 / sqrt(2) = 150.19 and 173.205 / sqrt(2) = 122.47. With exceeds_dc_bus set,
             // both go into the row at two decimals, and the run's mean torque is still shown.
             j["torque_ripple"]["drive_voltage"] = {{"V_required_V", 212.4}, {"V_limit_V", 173.205}, {"exceeds_dc_bus", true}};
         },
         {{"drive.required_voltage", "150.19 (above the 122.47 V the DC bus gives: the drive cannot supply this point)"},
          {"torque.t_avg", "2.0000"}},
         {}},
        {"a d-axis current of the transforms' rounding beside the q-axis one",
         [](Json& j, PmsmLoad&) { j["torque_speed_curve"]["I_d"][0] = -9.18e-16; },
         {{"drive.id", "0.0000"}, {"drive.iq", "12.2500"}},
         {"      \u2713 id=0.0000 A  iq=12.2500 A  max_speed=4200.00 RPM"}},
        {"a small d-axis current that is no rounding",
         [](Json& j, PmsmLoad&) { j["torque_speed_curve"]["I_d"][0] = -2e-5; },
         {{"drive.id", "-2.00e-05"}},
         {}},
        {"phases named U, V, W",
         [](Json& j, PmsmLoad&) {
             // The right side is built from copies of the old phases before the assignment
             // replaces them. The page has to find the back-EMF without relying on the name Phase
             // A.
             Json& a = j["back_emf"]["back_emf_analysis"];
             a = Json{{"U", a["Phase A"]}, {"V", a["Phase B"]}, {"W", a["Phase C"]}};
         },
         {{"back_emf.back_emf_rms", "30.0000"}, {"drive.kt", "1.4324"}},
         {}},
        {"1500 rpm",
         [](Json& j, PmsmLoad&) { j["back_emf"]["simulation_parameters"]["RPM"] = 1500; },
         {{"drive.ke", "0.1910"}, {"drive.kt", "0.5730"}, {"power.speed_rpm", "1500.0000"}},
         {"      \u2713 ke = 0.190986 V/rad/s,  kt = 0.572958 Nm/A"}},
        {"zero speed",
         [](Json& j, PmsmLoad&) { j["back_emf"]["simulation_parameters"]["RPM"] = 0.0; },
         {{"drive.ke", ""}, {"drive.kt", ""}, {"power.speed_rpm", "0.0000"}, {"power.p_out", ""},
          {"back_emf.back_emf_rms", "30.0000"}, {"power.p_losses_total", "54.5000"}, {"power.p_in", ""},
          {"power.efficiency", ""}},
         {"  \u2192 Total BEMF data populated (11 fields)"}},
        {"the on-load study alone",
         [](Json& j, PmsmLoad&) {
             // The golden on-load study gives no speed of its own, so with the back-EMF study gone
             // it needs one here. Output and efficiency come out as in the full file because they
             // rest on on-load figures.
             j["back_emf"] = Json::object();
             j["torque_ripple"]["simulation_parameters"]["RPM"] = 600.0;
         },
         {{"power.speed_rpm", "600.0000"}, {"power.p_out", "113.1637"}, {"power.p_core_nl", ""},
          {"power.p_losses_total", "54.5000"}, {"power.p_in", "167.6637"}, {"power.efficiency", "67.4945"}},
         {"      \u2713 Output Power = 2.0000 Nm \u00d7 62.8319 rad/s \u2212 12.5000 W = 113.1637 W"}},
        {"the on-load speed before the no-load one",
         [](Json& j, PmsmLoad&) { j["torque_ripple"]["simulation_parameters"]["RPM"] = 1200.0; },
         {{"power.speed_rpm", "1200.0000"}, {"power.p_out", "238.8274"}, {"drive.ke", "0.4775"}},
         {}},
        {"no simulation parameters",
         [](Json& j, PmsmLoad&) { j["back_emf"].erase("simulation_parameters"); },
         {{"drive.ke", ""}, {"drive.kt", ""}, {"power.speed_rpm", ""}, {"flux_no_load.bag_av_nl", "0.7012"},
          {"drive.id", "-1.5000"}},
         {}},
        {"no-load core loss alone",
         [](Json& j, PmsmLoad&) { j["torque_ripple"]["core_loss_L"] = Json::object(); },
         {{"power.p_core_l", ""}, {"power.p_core_nl", "20.0000"}, {"power.p_losses_total", "44.5000"}},
         {}},
        {"an on-load core loss whose rotor side the study could not resolve",
         [&](Json& j, PmsmLoad&) {
             // A loss that is null with a note differs from one that is missing. The 20 W no-load
             // core loss does not step in for it, and the note passes on to the total, the input
             // power and the efficiency.
             Json& core = j["torque_ripple"]["core_loss_L"];
             core["rotor_core_loss_W"] = core["total_core_loss_W"] = nullptr;
             core["not_resolved"] = Json{{"rotor_core_loss_W", unresolved}, {"total_core_loss_W", unresolved}};
         },
         {{"power.p_core_l", unresolved}, {"power.p_core_nl", "20.0000"}, {"power.p_losses_total", unresolved},
          {"power.p_in", unresolved}, {"power.efficiency", unresolved}},
         {"      \u26a0 Core Loss L  = " + unresolved,
          "      \u26a0 Total Losses, Input Power and Efficiency hold a loss " + unresolved}},
        {"a no-load magnet loss not resolved, the on-load one standing for it",
         [&](Json& j, PmsmLoad&) {
             // The total does not depend on this figure: the on-load magnet loss of 2 W is the one
             // added, so 54.5 W still stands.
             Json& magnet = j["back_emf"]["magnet_loss_NL"];
             magnet["total_magnet_loss_W"] = nullptr;
             magnet["not_resolved"] = Json{{"total_magnet_loss_W", unresolved}};
         },
         {{"power.p_mag_nl", unresolved}, {"power.p_losses_total", "54.5000"}, {"power.efficiency", "67.4945"}},
         {}},
        {"a failed copper-loss map",
         [](Json& j, PmsmLoad&) { j["torque_ripple"]["copper_loss"] = Json{{"error", "no conductor data"}}; },
         {{"power.p_cu", ""}, {"winding.winding_resistance_ac", ""}, {"power.p_losses_total", "44.5000"}},
         {}},
        {"negative output power",
         [omega600](Json& j, PmsmLoad& t) {
             // Chosen so that torque times speed is -200 W at 600 rpm.
             j["torque_ripple"]["torque_statistics"]["average_Nm"] = -200 / omega600;
             // The three losses make 10 + 10 + 5 = 25 W, so the input is -200 + 25 = -175 W.
             // Dividing the two negative powers would give 114 %, so the efficiency row must stay
             // empty.
             j["torque_ripple"]["copper_loss"]["avg_total_copper_loss_W"] = 10.0;
             j["torque_ripple"]["core_loss_L"]["total_core_loss_W"] = 10.0;
             j["torque_ripple"]["magnet_loss_L"]["total_magnet_loss_W"] = 5.0;
             // Cleared in both studies, since the figure of either one can serve.
             for (const char* study : {"back_emf", "torque_ripple"}) j[study]["simulation_parameters"]["Pfw_W"] = nullptr;
             // If this entry were used, the losses would be 37.5 W and not 25.
             t.window->motor_selection_page->pfw_input->setText("12.5");
         },
         {{"power.p_out", "-200.0000"}, {"power.p_losses_total", "25.0000"}, {"power.p_in", "-175.0000"},
          {"power.efficiency", ""}},
         {}},
        {"the friction and windage are the run's, whatever page 1 holds now",
         [](Json&, PmsmLoad& t) { t.window->motor_selection_page->pfw_input->setText("abc"); },
         {{"power.p_fw", "12.5000"}, {"power.p_losses_total", "54.5000"}, {"power.efficiency", "67.4945"}},
         {}},
        {"a run without friction and windage",
         [](Json& j, PmsmLoad&) {
             // The output is now the full 125.6637 W and the losses are 10 + 30 + 2 = 42 W, so
             // 125.6637 / 167.6637 gives 74.9499 %.
             for (const char* study : {"back_emf", "torque_ripple"}) j[study]["simulation_parameters"].erase("Pfw_W");
         },
         {{"power.p_fw", ""}, {"power.p_out", "125.6637"}, {"power.p_losses_total", "42.0000"},
          {"power.efficiency", "74.9499"}},
         {"      \u2713 Output Power = 2.0000 Nm \u00d7 62.8319 rad/s = 125.6637 W"}},
        {"the no-load study's figure when the on-load study has none",
         [](Json& j, PmsmLoad&) {
             // The null in the on-load study hands over to the no-load study's 4 W: 125.6637 - 4 =
             // 121.6637 W out, and 42 + 4 = 46 W lost.
             j["torque_ripple"]["simulation_parameters"]["Pfw_W"] = nullptr;
             j["back_emf"]["simulation_parameters"]["Pfw_W"] = 4.0;
         },
         {{"power.p_fw", "4.0000"}, {"power.p_out", "121.6637"}, {"power.p_losses_total", "46.0000"}},
         {}},
        {"an apparent Ld at Id = 0, after no no-load value",
         [](Json& j, PmsmLoad&) {
             // With the no-load inductance gone there is nothing to fall back on, so the null Ld
             // gets words in place of a number. Lq is 0.000812 H, shown in mH with four
             // significant digits as 0.8120.
             j["back_emf"].erase("inductance");
             j["torque_ripple"]["inductance"] = Json{{"type", "Apparent"}, {"Ld_avg_H", nullptr}, {"Lq_avg_H", 0.000812}};
         },
         {{"winding.ld", "Undefined (Id \u2248 0)"}, {"winding.lq", "0.8120"}},
         {}},
        {"an on-load gap keeps the no-load value, named",
         [](Json&, PmsmLoad&) {},
         {{"winding.ld", "2.100"}, {"winding.lq", "3.400 (no-load incremental)"}},
         {}},
        {"no loss term",
         [](Json& j, PmsmLoad& t) {
             // Losses are taken out of both studies, because a no-load core loss can stand in for
             // a missing on-load one.
             for (const char* k : {"copper_loss", "core_loss_L", "magnet_loss_L"}) j["torque_ripple"].erase(k);
             for (const char* k : {"core_loss_NL", "magnet_loss_NL"}) j["back_emf"].erase(k);
             for (const char* study : {"back_emf", "torque_ripple"}) j[study]["simulation_parameters"]["Pfw_W"] = nullptr;
             // A typed 7 must not count as a loss, or there would be a total of 7 W to show.
             t.window->motor_selection_page->pfw_input->setText("7");
         },
         {{"power.p_out", "125.6637"}, {"power.p_losses_total", ""}, {"power.p_in", ""}, {"power.efficiency", ""}},
         {"      \u26a0 No loss data available \u2014 skipping Input Power and Efficiency"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pages are set up again and the file is parsed afresh, as a change may touch either.
        golden_pages();
        Json j = golden();
        c.change(j, *this);
        load_json(j);
        // All these cases count as good loads, including the ones that leave rows empty or show a
        // note.
        EXPECT_EQ(status_style(), kGreen) << status();
        for (const auto& [where, text] : c.rows) {
            const std::string section = where.substr(0, where.find('.'));
            const std::string key = where.substr(where.find('.') + 1);
            // The back-EMF section is taken from the page's own member. The other names have to be
            // keys of page->sections, as the result of find() is dereferenced at once.
            ResultsPage::Section* s = section == "back_emf" ? page->back_emf_section : *page->sections.find(section);
            EXPECT_EQ(row(s, key.c_str()), text) << where;
        }
        expect_lines_in_order(console, c.lines);
    }
}

// A note beside a figure is longer than the box keeps room for: the whole of it shows on
// hover, a figure that fits has no tooltip; and a later figure that fits drops the note's.
TEST_F(PmsmLoad, ANoteLongerThanItsBoxIsReadWholeOnHover) {
    golden_pages();
    Json j = golden();
    // 300 / sqrt(2) = 212.13, and exceeds_dc_bus brings in the long note.
    j["torque_ripple"]["drive_voltage"] = {{"V_required_V", 300.0}, {"V_limit_V", 173.205}, {"exceeds_dc_bus", true}};
    load_json(j);
    // The same two widgets are read after both loads, so the page has to reuse its fields when it
    // loads again.
    QLineEdit* needed = *page->drive_section->fields.find("required_voltage");
    QLineEdit* bus = *page->drive_section->fields.find("dc_bus");
    EXPECT_EQ(needed->text().toStdString(), "212.13 (above the 122.47 V the DC bus gives: the drive cannot supply this point)");
    EXPECT_EQ(needed->toolTip(), needed->text());
    EXPECT_TRUE(bus->toolTip().isEmpty());
    // Only the flag changes. The figure goes back to four plain decimals, 212.1320, and the
    // tooltip has to go with the note.
    j["torque_ripple"]["drive_voltage"]["exceeds_dc_bus"] = false;
    load_json(j);
    EXPECT_EQ(needed->text(), QStringLiteral("212.1320"));
    EXPECT_TRUE(needed->toolTip().isEmpty());
}

TEST_F(PmsmLoad, ARealRunOfTheWriterLoadsWhole) {
    // The expected numbers come from the same file, so the test holds no figures of its own and
    // follows the file if it is replaced.
    const Json run = infra::read_json(rtest::data_file("pmsm_real_run.json"));
    put_pmsm(rtest::data_file("pmsm_real_run.json"));
    set_family("PMSM");
    console = load();
    EXPECT_EQ(status(), "\u2713 Loaded: material_weights, back_emf, torque_ripple, torque_speed_curve");
    // Every shown figure is the file's own number, four decimals.
    auto four = [](const Json& v) { return infra::format_fixed(v.get<double>(), 4); };
    EXPECT_EQ(row(page->torque_section, "t_avg"), four(run["torque_ripple"]["torque_statistics"]["average_Nm"]));
    EXPECT_EQ(row(page->material_section, "total_weight"), four(run["material_weights"]["total_weight"]));
    EXPECT_EQ(row(page->back_emf_section, "back_emf_rms"),
              four(run["back_emf"]["back_emf_analysis"]["Phase A"]["RMS_V"]));
    EXPECT_EQ(row(page->flux_load_section, "bag_max_load"), four(run["torque_ripple"]["Bmax_L"]));
    EXPECT_EQ(row(page->drive_section, "iq"), four(run["torque_speed_curve"]["I_q"][0]));
    // For these rows the test asks only that some text is there.
    for (const char* key : {"ke", "kt", "max_speed", "dc_bus"}) EXPECT_NE(row(page->drive_section, key), "") << key;
    for (const char* key : {"speed_rpm", "p_out", "p_cu", "p_core_l", "p_losses_total", "p_in", "efficiency"})
        EXPECT_NE(row(page->power_section, key), "") << key;
}

// The default run of the 36-slot 4-pole V-magnet motor the builders draw (10 steps, MTPA at
// 20 A, 1500 rpm, iron loss on; bench_pmsm_step_counts): its nine places take the slotting's
// 18th harmonic for the mean torque, 15.48 N·m where 144 steps give 13.4079. The page shows
// each figure its steps did not resolve beside its note, the mean torque beside the d-q
// flux linkages' (13.40 N·m), and takes the output power from that one.
TEST_F(PmsmLoad, TheDefaultRunOfThe36Slot4PoleMotorShowsItsMarks) {
    const Json run = infra::read_json(rtest::data_file("pmsm_36s4p_default_run.json"));
    put_pmsm(run.dump());
    set_family("PMSM");
    console = load();
    auto four = [](const Json& v) { return infra::format_fixed(v.get<double>(), 4); };
    // Holds the mean torque twice: average_Nm from the sampled places and average_dq_Nm from the
    // flux linkages.
    const Json& stats = run["torque_ripple"]["torque_statistics"];
    const double resolved = 13.4079;  // the 144-step run's mean torque
    // Guards the premise. The sampled mean has to be more than 1 % off, about 0.134 Nm, and the
    // d-q one within that band, or the file would not show the effect the notes are about.
    EXPECT_GT(std::fabs(stats["average_Nm"].get<double>() - resolved), 0.01 * resolved);
    EXPECT_NEAR(stats["average_dq_Nm"].get<double>(), resolved, 0.01 * resolved);
    EXPECT_EQ(row(page->torque_section, "t_avg"),
              four(stats["average_Nm"]) + " (not resolved at 10 steps; 11 steps resolve it; " +
                  four(stats["average_dq_Nm"]) + " N\u00b7m from the d-q flux linkages)");
    // The step counts differ by figure: 11 for the mean torque, 26 for the ripple, 39 for the RMS
    // back-EMF and 75 for its distortion. The page has to take the note that belongs to the figure
    // it shows.
    EXPECT_EQ(row(page->torque_section, "torque_ripple"),
              four(stats["ripple_percent"]) + " (not resolved at 10 steps; 26 steps resolve it)");
    const Json& a = run["back_emf"]["back_emf_analysis"]["Phase A"];
    EXPECT_EQ(row(page->back_emf_section, "back_emf_rms"),
              four(a["RMS_V"]) + " (not resolved at 10 steps; 39 steps resolve it; its fundamental " +
                  four(a["fundamental_RMS_V"]) + " V RMS)");
    EXPECT_EQ(row(page->back_emf_section, "back_emf_thd"),
              four(a["THD_percent"]) + " (not resolved at 10 steps; 75 steps resolve it)");
    // Used twice: beside the on-load core loss, and again in the rows that add that loss up.
    const std::string stator = "not resolved at 10 steps; 12 steps resolve it";
    EXPECT_EQ(row(page->power_section, "p_core_l"), four(run["torque_ripple"]["core_loss_L"]["total_core_loss_W"]) +
                                                         " (" + stator + ")");
    // The no-load core loss carries no note in this run, so the plain number is expected.
    EXPECT_EQ(row(page->power_section, "p_core_nl"), four(run["back_emf"]["core_loss_NL"]["total_core_loss_W"]));
    const double omega = 1500 * 2 * std::numbers::pi / 60;
    // At 1500 rpm, 157.08 rad/s, the two mean torques lie more than 300 W apart in power, so this
    // check tells which of them the page used.
    EXPECT_EQ(row(page->power_section, "p_out"), infra::format_fixed(stats["average_dq_Nm"].get<double>() * omega, 4) +
                                                      " (from the d-q flux linkages' mean torque)");
    // Only the note is checked here, not the figures in front of it.
    for (const char* key : {"p_losses_total", "p_in", "efficiency"}) {
        const std::string text = row(page->power_section, key);
        EXPECT_NE(text.find(" (holds a loss " + stator + ")"), std::string::npos) << key << ": " << text;
    }
}

TEST_F(PmsmLoad, TheAnalyticalSolversFileLoadsWhole) {
    const std::string bytes = rtest::data_file("../analytic/pmsm_simulation_results.json");
    // Stops here if nothing was read, before the parser sees an empty string.
    ASSERT_FALSE(bytes.empty());
    const Json run = infra::read_json(bytes);
    put_pmsm(bytes);
    set_family("PMSM");
    console = load();
    // The default machine has no coil table: its back-EMF names no phase, which shows as no data.
    // Its efficiency map, drawn on the Graphs page, is named with what was loaded.
    EXPECT_EQ(status(), "\u2713 Loaded: material_weights, torque_ripple, torque_speed_curve, efficiency_map")
        << console;
    auto four = [](const Json& v) { return infra::format_fixed(v.get<double>(), 4); };
    EXPECT_EQ(row(page->torque_section, "t_avg"), four(run["torque_ripple"]["torque_statistics"]["average_Nm"]));
    EXPECT_EQ(row(page->material_section, "total_weight"), four(run["material_weights"]["total_weight"]));

    // A map built without some of its table points names them in the status line.
    Json changed = run;
    const std::string named = "1 of 109 table points could not be solved, tried twice, and is left out: Id=-50.0, "
                              "Iq=30.0 (error: cannot write the solution). The map is empty where it needed it.";
    // The status line is expected to carry the note word for word.
    changed["efficiency_map"]["lost_points"] = Json{{"count", 1}, {"of", 109}, {"note", named}};
    put_pmsm(changed.dump());
    console = load();
    // A map with points left out still counts as loaded, but the line turns orange, and the same
    // note goes to the console.
    EXPECT_EQ(status(), "\u26a0 Loaded: material_weights, torque_ripple, torque_speed_curve, efficiency_map \u2014 "
                        "efficiency map: " + named)
        << console;
    EXPECT_EQ(status_style(), kOrange);
    EXPECT_NE(console.find("  \u26a0 efficiency_map: " + named), std::string::npos);

    // A map section the run left empty (switched off) or with its error is not named.
    for (const Json& map : {Json::object(), Json{{"error", "Speed grid too fine"}}}) {
        // Replacing the section also drops lost_points, so the status has to go back to the plain
        // form without the warning.
        changed["efficiency_map"] = map;
        put_pmsm(changed.dump());
        console = load();
        EXPECT_EQ(status(), "\u2713 Loaded: material_weights, torque_ripple, torque_speed_curve") << map.dump();
    }
}

TEST_F(PmsmLoad, ARunWithTheOnLoadStudyAloneShowsPowerAndEfficiency) {
    Json run = infra::read_json(rtest::data_file("pmsm_real_run.json"));
    run["back_emf"] = Json::object();  // as the driver writes a study that is off
    put_pmsm(infra::write_json(run, 4));
    set_family("PMSM");
    console = load();
    EXPECT_EQ(status(), "\u2713 Loaded: material_weights, torque_ripple, torque_speed_curve") << console;
    const Json& tr = run["torque_ripple"];
    // The on-load study carries its own speed, so the power can be worked out with the back-EMF
    // study empty.
    const double rpm = tr["simulation_parameters"]["RPM"].get<double>();
    const double p_out = tr["torque_statistics"]["average_Nm"].get<double>() * rpm * 2 * std::numbers::pi / 60;
    // Copper, core and magnet losses only: friction and windage have no part in the expected
    // figures.
    const double losses = tr["copper_loss"]["avg_total_copper_loss_W"].get<double>() +
                          tr["core_loss_L"]["total_core_loss_W"].get<double>() +
                          tr["magnet_loss_L"]["total_magnet_loss_W"].get<double>();
    // The first page must hold no friction and windage entry, in keeping with the losses added up
    // above.
    ASSERT_TRUE(rtest::text(window->motor_selection_page->pfw_input).empty());
    EXPECT_EQ(row(page->power_section, "speed_rpm"), infra::format_fixed(rpm, 4));
    EXPECT_EQ(row(page->power_section, "p_out"), infra::format_fixed(p_out, 4));
    // The input is taken as output plus losses, so the efficiency is the output over that sum.
    EXPECT_EQ(row(page->power_section, "efficiency"), infra::format_fixed(100 * p_out / (p_out + losses), 4));
}

// A rotor drawn without a known magnet axis: the Ld and Lq rows say which axis the run took
// for each, and a file without that record shows them plain again. Shaft power flowing back
// (a negative average torque) shows no efficiency.
TEST_F(PmsmLoad, ReluctanceAxesNameTheInductanceRowsAndBackwardPowerHasNoEfficiency) {
    Json run = infra::read_json(rtest::data_file("pmsm_real_run.json"));
    run["rotor_axes"] = Json{{"d_axis", "across the flux barriers (greatest reluctance)"},
                             {"q_axis", "along the flux paths (least reluctance)"}};
    // A reference into run, so the changed torque is part of what is written below.
    Json& stats = run["torque_ripple"]["torque_statistics"];
    // A little torque backwards: the losses still exceed the power coming in at the shaft.
    stats["average_Nm"] = -0.001;
    put_pmsm(infra::write_json(run, 4));
    set_family("SynRM");
    console = load();
    // The label of the row whose field (beside its unit) is the key's.
    const auto label = [&](const char* key) {
        // The field cell is a layout holding the edit and its unit, so the row is found by asking
        // which layout contains the edit. Rows whose field is not a layout are passed over.
        QFormLayout* form = page->winding_section->content_layout;
        QLineEdit* edit = *page->winding_section->fields.find(key);
        for (int r = 0; r < form->rowCount(); ++r)
            if (QLayoutItem* f = form->itemAt(r, QFormLayout::FieldRole); f && f->layout() && f->layout()->indexOf(edit) >= 0)
                return qobject_cast<QLabel*>(form->itemAt(r, QFormLayout::LabelRole)->widget())->text().toStdString();
        return std::string("(no row)");
    };
    EXPECT_EQ(label("ld"), "Ld, across the flux barriers (greatest reluctance):");
    EXPECT_EQ(label("lq"), "Lq, along the flux paths (least reluctance):");
    // The output has to start with a minus sign. The input power is still shown; only the ratio is
    // left out.
    EXPECT_EQ(row(page->power_section, "p_out").rfind('-', 0), 0u) << console;
    EXPECT_NE(row(page->power_section, "p_in"), "") << console;
    EXPECT_EQ(row(page->power_section, "efficiency"), "") << console;

    // The same page loads again, so the labels must be put back, not just left as they are.
    run.erase("rotor_axes");
    put_pmsm(infra::write_json(run, 4));
    set_family("PMSM");
    console = load();
    EXPECT_EQ(label("ld"), "Ld:");
    EXPECT_EQ(label("lq"), "Lq:");
}

// An on-load run without a torque-speed curve: its own d- and q-axis currents, each
// resistance with its temperature (the winding page's at 20 °C, the run's at the motor's),
// an apparent Ld that has no value named so, a small inertia to three digits, and no bus
// voltage where the run had none.
TEST_F(PmsmLoad, AnOnLoadRunShowsItsCurrentsAndEachResistanceAtItsTemperature) {
    Json currents = Json::object();
    const std::vector<double> angles = {0, 15, 30, 45};
    for (const double a : angles) {
        // Builds phase currents from a known d-q point. The angle is electrical, the rotor
        // position times 8 / 2 pole pairs, so 0, 15, 30 and 45 degrees become 0, 60, 120 and 180.
        // Transformed back, the currents must give -1.5 and 12.25 again.
        const std::vector<double> abc = modelprep::dq::InvClarkePark(-1.5, 12.25, a * 8 / 2);
        for (int p = 0; p < 3; ++p) currents[std::string("Phase ") + char('A' + p)].push_back(abc[p]);
    }
    // There is no torque-speed curve and no DC bus entry here, so the drive point has to come from
    // the phase currents, and the two voltage rows stay empty.
    const Json run{
        {"material_weights",
         {{"stator_weight", 2.0}, {"rotor_inertia", 0.000976}, {"resistance", "Phase A: 0.3003, Phase B: 0.3003, Phase C: 0.3003"}}},
        {"torque_ripple",
         {{"simulation_parameters", {{"NumPoles", 8}, {"RPM", 1000.0}}},
          {"angles_degrees", angles},
          {"phase_currents_A", currents},
          {"torque_statistics", {{"average_Nm", 2.0}, {"maximum_Nm", 2.1}, {"minimum_Nm", 1.9}, {"ripple_percent", 10.0}}},
          {"copper_loss", {{"R_dc_per_phase_Ohm", 0.3652}, {"R_ac_per_phase_Ohm", 0.37}, {"k_ac", 1.013}}},
          {"inductance", {{"type", "Apparent"}, {"Ld_avg_H", nullptr}, {"Lq_avg_H", 0.00072}}}}}};
    set_family("PMSM");
    // The motor temperature comes from the winding page; the run itself holds none.
    pages.winding->values = Json{{"Motor_Temperature", "75"}};
    load_json(run);
    const struct {
        ResultsPage::Section* section;
        const char* key;
        std::string text;
    } rows[] = {
        {page->drive_section, "id", "-1.5000"},
        {page->drive_section, "iq", "12.2500"},
        {page->drive_section, "dc_bus", ""},
        {page->drive_section, "available_voltage", ""},
        {page->material_section, "rotor_inertia", "0.000976"},
        {page->winding_section, "winding_resistance", "Phase A: 0.3003, Phase B: 0.3003, Phase C: 0.3003"},
        {page->winding_section, "winding_temperature", "75.0000"},
        {page->winding_section, "winding_resistance_hot", "0.3652"},
        {page->winding_section, "winding_resistance_ac", "0.3700"},
        {page->winding_section, "ld", "Undefined (Id \u2248 0)"},
        {page->winding_section, "lq", "0.7200"},
    };
    // The two DC resistances fit together through copper's temperature coefficient: 0.3003 x (1 +
    // 0.00393 x 55) = 0.3652. The cold one is text with the three phases in it and is shown as it
    // stands.
    for (const auto& r : rows) EXPECT_EQ(row(r.section, r.key), r.text) << r.key;
    // The rows say which temperature they are at.
    EXPECT_EQ(page->winding_section->content_layout->itemAt(0, QFormLayout::LabelRole)->widget()->property("text"),
              QString::fromUtf8("DC Resistance at 20 \u00b0C (per phase):"));
    EXPECT_EQ(page->winding_section->content_layout->itemAt(2, QFormLayout::LabelRole)->widget()->property("text"),
              QString::fromUtf8("DC Resistance at Motor Temperature (per phase):"));
}

// A switched-reluctance run's static sweep: its figures in a section of their own, labelled,
// in the export too; a run of another family hides the section and exports none of it.
TEST_F(PmsmLoad, ASwitchedReluctanceRunShowsItsStaticFigures) {
    // The aligned figures hang together: 0.1452 Wb at 10 A is 0.01452 H. The negative torque is
    // the larger in size, which the peak torque row below depends on.
    const Json srm{{"analysis", "static: flux linkage and torque at the given currents and rotor positions"},
                   {"phases", 4},
                   {"rotor_poles", 6},
                   {"stroke_frequency_Hz", 300.0},
                   {"strokes_per_revolution", 24},
                   {"excited_phase", "Phase A"},
                   {"current_A", 10.0},
                   {"psi_aligned_Wb", 0.1452},
                   {"psi_unaligned_Wb", 0.0331},
                   {"L_aligned_H", 0.01452},
                   {"L_unaligned_H", 0.00331},
                   {"torque_max_Nm", 2.5},
                   {"torque_min_Nm", -2.87}};
    // The statistics give the two extremes of the torque and no mean.
    const Json run{{"torque_ripple",
                    {{"simulation_parameters", {{"NumPoles", 6}, {"RPM", 3000.0}}},
                     {"angles_degrees", {0.0, 30.0, 60.0}},
                     {"torque_Nm", {0.0, -2.87, 2.5}},
                     {"torque_statistics", {{"maximum_Nm", 2.5}, {"minimum_Nm", -2.87}}},
                     {"srm_static", srm}}}};
    put_pmsm(run.dump());
    set_family("SRM");
    console = load();
    ResultsPage::Section* s = page->srm_static_section;
    EXPECT_FALSE(s->isHidden()) << console;
    const struct {
        const char* key;
        const char* shown;
    } rows[] = {{"srm_phases", "4"},
                {"srm_rotor_poles", "6"},
                {"srm_stroke_freq", "300.0000"},
                {"srm_strokes", "24"},
                {"srm_excited_phase", "Phase A"},
                {"srm_current", "10.0000"},
                {"srm_psi_aligned", "0.1452"},
                {"srm_psi_unaligned", "0.0331"},
                {"srm_l_aligned", "14.52"},
                {"srm_l_unaligned", "3.310"},
                {"srm_peak_torque", "2.8700"}};
    // Counts are shown as whole numbers, while inductances go from H to mH with four significant
    // digits: 0.00331 H becomes 3.310. The peak torque is the larger of 2.5 and 2.87, without its
    // sign.
    for (const auto& r : rows) EXPECT_EQ(row(s, r.key), r.shown) << r.key;
    // The row gives the reason in place of a number, with the peak torque and its current taken
    // from the static figures.
    EXPECT_EQ(row(page->drive_section, "kt"),
              "Not applicable: a switched-reluctance motor's torque goes with the square of its pulsed phase current "
              "and with the rotor's position, not in proportion to a current (its peak static torque: 2.8700 "
              "N\u00b7m at 10.0 A, in the static study)");
    EXPECT_TRUE(s->toggle_btn->text().endsWith(" Switched Reluctance (Static)")) << s->toggle_btn->text().toStdString();
    EXPECT_EQ(row(page->torque_section, "t_min"), "-2.8700");
    // Asks the page for its export at each call, so it can be used before and after the second
    // load.
    const auto has_srm = [&] {
        for (const auto& [key, values] : page->get_all_results())
            if (key == "srm_static") return true;
        return false;
    };
    EXPECT_TRUE(has_srm());

    // The copy keeps the rest of the study, so the section goes away because of the missing sweep
    // or the family, not because the file is empty.
    Json other = run;
    other["torque_ripple"].erase("srm_static");
    put_pmsm(other.dump());
    set_family("PMSM");
    console = load();
    EXPECT_TRUE(s->isHidden());
    // Emptied as well as hidden, so that the old figures do not stay in the widgets.
    EXPECT_EQ(row(s, "srm_phases"), "");
    EXPECT_FALSE(has_srm());
}

// kt of a synchronous-reluctance motor, which has no back-EMF to give it: the on-load torque
// over the RMS phase current, at that current (2 N·m at 10 A RMS in the golden file), or why
// there is none; a motor with magnets keeps m·ke.
TEST_F(PmsmLoad, KtWithoutMagnetsIsTheTorqueOverTheCurrent) {
    Json run = infra::read_json(rtest::data_file("pmsm_full.json"));
    put_pmsm(run.dump());
    set_family("SynRM");
    console = load();
    // 2 Nm / 10 A = 0.2000. The current stands in the text because the ratio holds only at that
    // current.
    EXPECT_EQ(row(page->drive_section, "kt"),
              "0.2000 (2.0000 N\u00b7m at 10.000 A RMS: without magnets the torque grows as the current squared)");
    // The file stays the same and only the family changes, so the family picks the formula: three
    // times 0.477465 gives 1.4324 again.
    set_family("PMaSynRM");
    console = load();
    EXPECT_EQ(row(page->drive_section, "kt"), "1.4324");
    // Takes away both the torque and the phase currents, so the row has to give the reason instead
    // of a number.
    run.erase("torque_ripple");
    put_pmsm(run.dump());
    set_family("SynRM");
    console = load();
    EXPECT_EQ(row(page->drive_section, "kt").rfind("Not computed: without magnets kt is the on-load torque", 0), 0u)
        << row(page->drive_section, "kt");
}

// A motor without magnets shows no magnet, back-EMF or no-load rows, nor exports them; the
// next motor with magnets has them back.
TEST_F(PmsmLoad, AMotorWithoutMagnetsShowsNoMagnetRows) {
    // One file serves all four families, so what is shown and exported here depends on the family
    // alone.
    put_pmsm(rtest::data_file("pmsm_full.json"));
    // A missing section and a missing key both give false, so a section left out of the export
    // counts as its rows left out.
    const auto exported = [&](const char* section, const char* key) {
        for (const auto& [name, values] : page->get_all_results())
            if (name == section)
                for (const auto& [k, v] : values)
                    if (k == key) return true;
        return false;
    };
    const struct {
        // A pointer to member, so the table names a section without a page and the loop reads it
        // with page->*.
        ResultsPage::Section* ResultsPage::*section;
        const char* name;
        const char* key;
    } magnet_rows[] = {{&ResultsPage::material_section, "material", "magnet_material"},
                       {&ResultsPage::material_section, "material", "magnet_weight"},
                       {&ResultsPage::power_section, "power", "p_mag_nl"},
                       {&ResultsPage::power_section, "power", "p_mag_l"},
                       {&ResultsPage::power_section, "power", "p_core_nl"},
                       {&ResultsPage::drive_section, "drive", "ke"}};
    // The motors without magnets come first, so the last two loads show that hidden rows and
    // sections come back.
    for (const char* family : {"SynRM", "SRM", "PMaSynRM", "PMSM"}) {
        set_family(family);
        console = load();
        // Of the four names here, the two for motors with magnets begin with PM. A new family in
        // the list has to fit this rule.
        const bool magnets = std::string(family).starts_with("PM");
        for (const auto& r : magnet_rows) {
            // The page and the export have to agree row by row: a hidden row must not turn up in
            // the exported figures.
            EXPECT_EQ((page->*r.section)->row_visible(r.key), magnets) << family << " " << r.key;
            EXPECT_EQ(exported(r.name, r.key), magnets) << family << " " << r.key;
        }
        // These two sections go as a whole without magnets, while the material, power and drive
        // sections lose single rows.
        EXPECT_EQ(page->back_emf_section->isHidden(), !magnets) << family;
        EXPECT_EQ(page->flux_no_load_section->isHidden(), !magnets) << family;
        EXPECT_EQ(exported("flux_no_load", "bag_av_nl"), magnets) << family;
        // What a motor without magnets has is still there.
        EXPECT_TRUE(exported("material", "stator_weight")) << family;
        // Only the no-load core loss is dropped; the on-load one exists for a motor without
        // magnets too.
        EXPECT_TRUE(exported("power", "p_core_l")) << family;
    }
}
