/*
 * Loads induction-motor result files through a results page and checks which sections show, which
 * table filler runs, and what the status line, solver line and console say. The window tests write
 * a JSON file into the results folder, choose a motor family, call load() and read the page back.
 * The table fillers are replaced by a recorder that notes its calls and can run a callback in the
 * middle of a load, so install_recorder() must come before the load it is to observe. The last
 * test works without the window fixture and checks how the family is found from the files alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/results/active_family.hpp"
#include "results_fixture.hpp"

namespace {

using results::ImSection;
using rtest::kGreen;
using rtest::kRed;

class ImLoad : public rtest::ResultsWindow {
public:
    // Starts without a PMSM file, so a test that needs one writes it itself with put_pmsm().
    ImLoad() { remove("pmsm_simulation_results.json"); }
    std::vector<ResultsPage::Section*> shown() const {
        std::vector<ResultsPage::Section*> out;
        // isHidden() reads the section's own hidden flag. isVisible() would also need the parents
        // to be on screen, which a test window need not be.
        for (auto* s : page->findChildren<results::CollapsibleSection*>())
            if (!s->isHidden()) out.push_back(s);
        return out;
    }
    std::string console;
};

}  // namespace

// The solver named in the file decides here, not the family: the four cases share one family and
// still get four fillers and four sets of sections.
TEST_F(ImLoad, TheSolverInTheFilePicksTheLayoutAndItsFiller) {
    auto& rec = install_recorder();
    std::vector<std::string> shown_during;
    // Takes its snapshot in the middle of the load, so a layout put right only afterwards would
    // fail. Clearing first keeps the last snapshot if the callback runs more than once in a load.
    rec.during = [&](const std::string&, results::RowSink&, results::ResultsServices&) {
        shown_during.clear();
        for (auto* s : shown()) shown_during.push_back(s->toggle_btn->text().toStdString());
    };
    set_family("Three phase Induction motor");
    const struct {
        const char* solver;
        const char* filler;
        std::vector<ResultsPage::Section*> sections;
    } cases[] = {
        {"FEMM (FEA)", "fea",
         {page->im_fea_supply_section, page->im_fea_material_section, page->im_fea_cage_section,
          page->im_fea_ec_section, page->im_fea_nl_section, page->im_fea_lr_section, page->im_fea_rated_section,
          page->im_fea_ts_section, page->im_fea_loss_section, page->im_fea_highlights_section}},
        {"equivalent-circuit-magnetostatic", "3ph",
         {page->im_3ph_supply_section, page->im_3ph_material_section, page->im_3ph_ec_section,
          page->im_3ph_mag_section, page->im_3ph_rated_section, page->im_3ph_ts_section, page->im_3ph_loss_section}},
        {"equivalent-circuit-1ph", "1ph",
         {page->im_1ph_supply_section, page->im_1ph_material_section, page->im_1ph_ec_section,
          page->im_1ph_sat_section, page->im_1ph_drive_section, page->im_1ph_rated_section, page->im_ts_section,
          page->im_1ph_loss_section}},
        {"MEC (analytical)", "mec", {page->im_rt_section, page->im_eff_section, page->im_mec_section}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.solver);
        // Without this the second case would find the first one's two calls in front of its own.
        rec.calls.clear();
        const Json file{{"motor_family", "Three phase Induction motor"}, {"solver", c.solver}};
        put_im(file);
        console = load();
        // The filler runs before the loading table. This is an ASSERT because the next checks
        // index the two calls.
        ASSERT_EQ(rec.names(), (std::vector<std::string>{c.filler, "loading"}));
        EXPECT_EQ(rec.calls[0].data, file);
        EXPECT_EQ(rec.calls[1].solver, c.solver);
        std::vector<std::string> expected;
        for (auto* s : c.sections) expected.push_back(s->toggle_btn->text().toStdString());
        // The filler sees its layout and nothing else; the permanent-magnet sections are away.
        std::sort(expected.begin(), expected.end());
        // Sorted like the expected list, since findChildren() need not give the sections in the
        // order of the table.
        std::sort(shown_during.begin(), shown_during.end());
        EXPECT_EQ(shown_during, expected);
        EXPECT_EQ(status(), "\u2713 Loaded: im_results");
        EXPECT_EQ(status_style(), kGreen);
        EXPECT_NE(console.find(std::string("[Page5] Loaded family='Three phase Induction motor' from "
                                           "im_simulation_results.json  solver='") +
                               c.solver + "'\n"),
                  std::string::npos)
            << console;
        EXPECT_NE(console.find("  \u2713 IM results loaded\nSections populated: ['im_results']\n"), std::string::npos);
        // rfind(text, 0) matches only at the start, so 0 means the line begins with this text. The
        // modified time is cut after its century, as it changes from run to run.
        EXPECT_EQ(solver_line().rfind(std::string("Solver: ") + c.solver + "  \u00b7  File: im_simulation_results.json  "
                                                                          "\u00b7  Modified: 20",
                                      0),
                  0u)
            << solver_line();
    }
}

// A solver named only under simulation_metadata reaches the solver line but not the choice of
// layout: the recorder and the console see an empty solver, and the MEC layout is the fallback.
TEST_F(ImLoad, WithoutASolverTheMecLayoutShowsWithItsOwnSummaryHiddenUntilFilled) {
    auto& rec = install_recorder();
    bool ts_hidden_during = false;
    rec.during = [&](const std::string&, results::RowSink& rows, results::ResultsServices&) {
        // This section starts hidden here, while the single-phase layout shows it from the start.
        // The show_section() call below brings it up.
        ts_hidden_during = page->im_ts_section->isHidden();
        rows.set_value(ImSection::im_rt_section, "im_rt_torque", 12.25);
        rows.set_text(ImSection::im_rt_section, "im_rt_switch", "\u2014");
        rows.show_section(ImSection::im_ts_section);
    };
    set_family("Single phase Induction motor");
    put_im(Json{{"motor_family", "Single phase Induction motor"},
                {"simulation_metadata", {{"solver", "mec-analytical"}, {"completed_phases", Json::array()}}}});
    console = load();
    EXPECT_EQ(rec.names(), (std::vector<std::string>{"mec", "loading"}));
    EXPECT_EQ(rec.calls[1].solver, "");
    EXPECT_TRUE(ts_hidden_during);
    EXPECT_FALSE(page->im_ts_section->isHidden());
    EXPECT_EQ(row(page->im_rt_section, "im_rt_torque"), "12.2500");
    EXPECT_EQ(row(page->im_rt_section, "im_rt_switch"), "\u2014");
    EXPECT_EQ(status(), "\u2713 Loaded: im_results");
    EXPECT_EQ(solver_line().rfind("Solver: mec-analytical  \u00b7", 0), 0u) << solver_line();
    EXPECT_NE(console.find("solver=''\n"), std::string::npos);

    put_im(Json{{"motor_family", "Single phase Induction motor"}});
    load();
    EXPECT_EQ(solver_line().rfind("Solver: Analytical  \u00b7", 0), 0u) << solver_line();

    // Exported under the keys of the MEC layout.
    const exports::ResultsMap got = page->get_all_results();
    std::vector<std::string> keys;
    for (const auto& [k, v] : got) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"rated_torque", "ts_curve_summary", "efficiency_map_summary",
                                              "mec_diagnostics"}));
}

// The window's family differs from the file's. Both the file's family and its solver point to the
// single-phase layout, so this test does not tell which one wins; the table in the first test
// shows that the solver is enough.
TEST_F(ImLoad, ASinglePhaseFileUnderTheThreePhaseFamilyGetsTheSinglePhaseLayout) {
    auto& rec = install_recorder();
    set_family("Three phase Induction motor");
    put_im(Json{{"motor_family", "Single phase Induction motor"}, {"solver", "equivalent-circuit-1ph"}});
    load();
    EXPECT_EQ(rec.names().front(), "1ph");
    EXPECT_FALSE(page->im_ts_section->isHidden());
    EXPECT_FALSE(page->im_1ph_material_section->isHidden());
    EXPECT_TRUE(page->drive_section->isHidden());
    EXPECT_TRUE(page->back_emf_section->isHidden());
}

// The load without tables has to come before install_recorder(), since nothing in the test takes
// the recorder out again.
TEST_F(ImLoad, FailuresEndRedWithWhatWasShownAndNothingEscapes) {
    set_family("Three phase Induction motor");
    put_im(Json{{"solver", "FEMM (FEA)"}});
    // No tables installed.
    console = load();
    EXPECT_EQ(status(), "\u274c Error reading IM results: the induction-motor result tables are not part of this build");
    EXPECT_EQ(status_style(), kRed);

    auto& rec = install_recorder();
    // The recorder fails inside the filler, after the layout was chosen. The sections stay
    // visible, and the loading table is not reached, so fea is the only name recorded.
    rec.fail = true;
    console = load();
    EXPECT_EQ(status(), "\u274c Error reading IM results: the fea tables broke");
    EXPECT_NE(console.find("  \u26a0 Could not load im_simulation_results.json: the fea tables broke\n"),
              std::string::npos);
    EXPECT_FALSE(page->im_fea_supply_section->isHidden());
    EXPECT_EQ(rec.names(), std::vector<std::string>{"fea"});

    // Text that does not parse fails before a layout can be chosen, so no section is left showing.
    put("im_simulation_results.json", "not json at all");
    console = load();
    EXPECT_EQ(status().rfind("\u274c Error reading IM results: ", 0), 0u) << status();
    EXPECT_TRUE(shown().empty());
    EXPECT_NE(console.find("  \u26a0 Could not load im_simulation_results.json: "), std::string::npos);

    remove("im_simulation_results.json");
    // With a PMSM file present the message is the one for a missing induction file, not the one
    // for a folder without results.
    put_pmsm("{}");
    load();
    EXPECT_EQ(status(), "\u274c IM results not found \u2014 run an IM simulation first");
    EXPECT_TRUE(shown().empty());
}

TEST_F(ImLoad, APermanentMagnetLoadAfterASinglePhaseLoadEmptiesAndHidesItsSections) {
    auto& rec = install_recorder();
    rec.during = [](const std::string&, results::RowSink& rows, results::ResultsServices&) {
        rows.set_value(ImSection::im_1ph_material_section, "stator_mat", "M400-50A");
        rows.set_value(ImSection::im_loading_section, "current_density", 4.2);
        rows.show_section(ImSection::im_loading_section);
    };
    set_family("Single phase Induction motor");
    put_im(Json{{"solver", "equivalent-circuit-1ph"}});
    load();
    // These two must hold first, or the check for emptied and hidden sections after the PMSM load
    // would prove nothing.
    ASSERT_EQ(row(page->im_1ph_material_section, "stator_mat"), "M400-50A");
    ASSERT_FALSE(page->im_loading_section->isHidden());

    set_family("PMSM");
    put_pmsm(rtest::data_file("pmsm_full.json"));
    load();
    for (auto* s : page->im_sections()) {
        EXPECT_TRUE(s->isHidden()) << s->toggle_btn->text().toStdString();
        for (const auto& [k, v] : s->get_all_values()) EXPECT_EQ(v, "") << k;
    }
    EXPECT_FALSE(page->drive_section->isHidden());
}

// Walks through the precedence. An induction file that parses and names a family wins; a broken
// one, or one with an empty family, gives way to the PMSM file, whose presence is enough even when
// it holds {}. With neither, the answer is an empty string.
TEST(ActiveFamily, WithoutAWindowTheFilesDecide) {
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    // The temporary stream closes at the end of the statement, so the bytes are written before the
    // next call reads the file.
    auto put = [&](const char* name, const std::string& bytes) { std::ofstream(d + "/" + name) << bytes; };
    EXPECT_EQ(results::_active_family(nullptr, d), "");
    put("pmsm_simulation_results.json", "{}");
    EXPECT_EQ(results::_active_family(nullptr, d), "PMSM");
    put("im_simulation_results.json", "{broken");
    EXPECT_EQ(results::_active_family(nullptr, d), "PMSM");
    put("im_simulation_results.json", R"({"motor_family": ""})");
    EXPECT_EQ(results::_active_family(nullptr, d), "PMSM");
    put("im_simulation_results.json", R"({"motor_family": "Single phase Induction motor"})");
    EXPECT_EQ(results::_active_family(nullptr, d), "Single phase Induction motor");
    std::filesystem::remove(d + "/pmsm_simulation_results.json");
    put("im_simulation_results.json", "[1]");
    EXPECT_EQ(results::_active_family(nullptr, d), "");

    // A page without a window loads by the file's family.
    ResultsPage page;
    page.results_dir = d;
    // The j delimiter is needed because the solver's name ends in a bracket followed by a quote,
    // which would close a plain raw string.
    put("im_simulation_results.json", R"j({"motor_family": "Three phase Induction motor", "solver": "FEMM (FEA)"})j");
    testing::internal::CaptureStdout();
    page.load_all_results();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("family='Three phase Induction motor', is_im=True, pmsm_exists=False, im_exists=True"),
              std::string::npos)
        << out;
}
