// Loading the family's results file: the family's precedence, the two record forms and their
// accessors, the console lines and placeholders, the NVH datasets, the solver line, and files
// that are missing, empty, truncated or of the wrong shape.
#include <filesystem>

#include "app/results/results_files.hpp"
#include "core/infra/json/reader.hpp"

#include "graphs_fixture.hpp"

using namespace gtest_graphs;

namespace {

// Writes results files into the test's folder, loads them through update_fields and checks what
// the page keeps and says. The family chooses which file is read; passed data counts only when
// that file is absent. One load sets the stored record, the placeholder, the NVH datasets with
// their button and the solver line, and the accessors then read the stored record. Because a load
// replaces the outcome of the one before, several tests run a chain of loads on one page.
class GraphsLoading : public GraphsWindow {
protected:
    // Returns the console text of the load. The default null stands for a caller with nothing to
    // pass, so family and file must be in place before the call.
    std::string load(const Json& data = Json(nullptr)) {
        return console([&] { page->update_fields(data); });
    }
};

}  // namespace

TEST(GraphsFamily, PageOneFirstThenTheResultsFiles) {
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    // The stream is a temporary, closed at the end of the statement, so the bytes are on disk
    // before the page looks. Opening it again replaces the former content.
    const auto put = [&](const char* name, const std::string& bytes) { std::ofstream(d + "/" + name) << bytes; };
    // There is no main window around this page, so no family is chosen elsewhere and the files
    // alone decide.
    GraphsPage page;
    page.results_dir = d;
    EXPECT_EQ(page._active_family(), "");
    // An empty object is enough: the presence of this file means PMSM, whatever it holds.
    put("pmsm_simulation_results.json", "{}");
    EXPECT_EQ(page._active_family(), "PMSM");
    // An IM file that cannot be read does not hide the PMSM file beside it.
    put("im_simulation_results.json", "{ broken");
    EXPECT_EQ(page._active_family(), "PMSM");
    // Both files are now present and readable, and the induction file wins.
    put("im_simulation_results.json", golden("im_three_phase.json"));
    EXPECT_EQ(page._active_family(), "Three phase Induction motor");
    // With the PMSM file gone there is nothing to fall back on, so an induction file that parses
    // but names no family gives the empty family.
    std::filesystem::remove(d + "/pmsm_simulation_results.json");
    put("im_simulation_results.json", R"({"results": {"a": 1}})");
    EXPECT_EQ(page._active_family(), "");
}

TEST_F(GraphsLoading, PageOneDecidesOverTheFiles) {
    put_im(golden("im_three_phase.json"));
    // The folder holds only an induction record, yet the family set on the first page wins.
    set_family("SRM");
    EXPECT_EQ(page->_active_family(), "SRM");
}

TEST_F(GraphsLoading, PmsmSectionsFilteredNvhKeptAndNumberWordsRead) {
    set_family("PMSM");
    put_pmsm(golden("pmsm_frame.json"));
    const std::string out = load();
    EXPECT_NE(out.find("[Page6] update_fields: family='PMSM', is_im=False\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[Page6] Loaded pmsm_simulation_results.json\n"), std::string::npos) << out;
    EXPECT_EQ(placeholder(), "Simulation results loaded.\n\nSelect a graph from the navigator on the left.");
    ASSERT_NE(page->_get_bemf(), nullptr);
    const Json& va = (*page->_get_bemf())["phase_voltages"]["Phase A"];
    // isinf is true for both signs, so the comparison with zero is what tells the two infinities
    // apart. NaN equals nothing, itself included, hence isnan below.
    EXPECT_TRUE(std::isinf(va[2].get<double>()) && va[2].get<double>() > 0);
    EXPECT_TRUE(std::isinf(va[3].get<double>()) && va[3].get<double>() < 0);
    EXPECT_TRUE(std::isnan((*page->_get_bemf())["angles_degrees"][3].get<double>()));
    // The section accessors return a pointer that is null when the section cannot be used, so
    // callers must test it before reading.
    ASSERT_NE(page->_get_torque(), nullptr);
    EXPECT_EQ(page->_get_ts(), nullptr);       // holds an error
    EXPECT_EQ(page->_get_eff_map(), nullptr);  // empty main list
    EXPECT_EQ(page->simulation_results.size(), 4u);
    // The on-load spectrum is an error entry: one dataset, and the button shows.
    ASSERT_EQ(page->_nvh_datasets.size(), 1u);
    EXPECT_EQ(page->_nvh_datasets.begin().key(), "No-load (Back EMF)");
    EXPECT_FALSE(page->nvh_btn->isHidden());
    EXPECT_TRUE(page->solver_info_label->isHidden());
    // The induction accessors on a PMSM record are empty maps.
    EXPECT_TRUE(page->_get_im().empty() && page->_get_im_rt().empty() && page->_get_im_ts().empty());
    EXPECT_FALSE(page->_is_im_1ph());
}

TEST_F(GraphsLoading, NvhDatasetsInOrderNoLoadFirst) {
    const Json both = infra::read_json(golden("pmsm_both_nvh.json"), infra::JsonEncoding::Utf8);
    // Called on the class: the extraction works on the record it is given and needs no loaded
    // page.
    const Json sets = GraphsPage::_extract_nvh_datasets(both);
    std::vector<std::string> names;
    for (auto it = sets.begin(); it != sets.end(); ++it) names.push_back(it.key());
    EXPECT_EQ(names, (std::vector<std::string>{"No-load (Back EMF)", "On-load (Torque Ripple)"}));
    // The dataset is the section's own entry, unchanged; only its name is new.
    EXPECT_EQ(sets["On-load (Torque Ripple)"], both["torque_ripple"]["nvh_L"]);
    // A record that is a list gives an empty set instead of an exception, and so does a spectrum
    // with an empty magnitude list below.
    EXPECT_TRUE(GraphsPage::_extract_nvh_datasets(Json::array({1, 2})).empty());
    EXPECT_TRUE(GraphsPage::_extract_nvh_datasets(Json{{"back_emf", {{"nvh_NL", {{"magnitude_Pa", Json::array()}}}}}}).empty());
}

TEST_F(GraphsLoading, PmsmPlaceholdersAndBadFiles) {
    // SynRM has no results file of its own name; it reads the PMSM one.
    set_family("SynRM");
    // The file field has three meanings: null writes nothing, a name ending in .json copies that
    // golden file, and other text is itself the content. The empty string therefore makes a file
    // of zero bytes, which is not the same as no file.
    struct Case {
        const char* name;
        const char* file;  // null: no file
        Json data;
        bool results;
        const char* line;
    };
    const Json passed = infra::read_json(golden("pmsm_both_nvh.json"), infra::JsonEncoding::Utf8);
    // Rows two and four pass the same data. Without a file it is used; beside a file that cannot
    // be read it is not, so a damaged file ends in "no results" and not in data from another
    // source. The fourth line stops at the colon because the parser's own message follows.
    const Case cases[] = {
        {"no file, no data", nullptr, Json(nullptr), false, "[Page6] pmsm_simulation_results.json not found, using passed data\n"},
        {"no file, data", nullptr, passed, true, "[Page6] pmsm_simulation_results.json not found, using passed data\n"},
        {"every study off", "pmsm_all_off.json", Json(nullptr), false, "[Page6] Loaded pmsm_simulation_results.json\n"},
        {"zero bytes beside data", "", passed, false, "[Page6] Error reading pmsm_simulation_results.json: "},
        {"a list", "[1, 2]", Json(nullptr), false,
         "[Page6] Error reading pmsm_simulation_results.json: the top level is a list, not an object\n"},
    };
    for (const Case& c : cases) {
        // Each row starts without the file of the row before; removing one that does not exist is
        // no error.
        std::filesystem::remove(folder() / "pmsm_simulation_results.json");
        if (c.file) put_pmsm(std::string(c.file).ends_with(".json") ? golden(c.file) : c.file);
        std::string out;
        // The assignment sits inside the check, so a throwing load is reported with the row's name
        // and leaves the text empty for the next check.
        EXPECT_NO_THROW(out = load(c.data)) << c.name;
        EXPECT_NE(out.find(c.line), std::string::npos) << c.name << "\n" << out;
        EXPECT_EQ(!page->simulation_results.is_null(), c.results) << c.name;
        EXPECT_EQ(placeholder(), c.results ? "Simulation results loaded.\n\nSelect a graph from the navigator on the left."
                                           : "No simulation results available.\n\nPlease run a simulation first.")
            << c.name;
        EXPECT_FALSE(canvas_shown());
    }
}

TEST_F(GraphsLoading, ATruncatedFileKeepsThePreviousGraphOnShow) {
    put_pmsm(golden("pmsm_frame.json"));
    load();
    page->show_graph("t_line");
    ASSERT_TRUE(canvas_shown());
    // Counted before the bad load, to show afterwards that the failed refresh did not clear the
    // axes.
    const std::size_t lines = page->canvas->axes->all_lines().size();
    put_pmsm(golden("pmsm_truncated.json"));
    page->refresh_graphs();  // no simulation page results: the file again, the graph again
    EXPECT_TRUE(page->simulation_results.is_null());
    EXPECT_EQ(placeholder(), "No simulation results found.\n\nPlease run a simulation first via 'Simulation Setup'.");
    // The figure itself is untouched.
    EXPECT_EQ(page->canvas->axes->all_lines().size(), lines);
    // A failed refresh keeps the key, as a click without results does.
    EXPECT_EQ(page->_current_graph, "t_line");
}

TEST_F(GraphsLoading, InductionRecordSolverLineAndAccessors) {
    set_family("Three phase Induction motor");
    put_im(golden("im_three_phase.json"));
    // The solver line shows the modification time of this file after "Run:".
    std::filesystem::last_write_time(folder() / "im_simulation_results.json",
                                     std::filesystem::file_time_type::clock::now());
    const std::string out = load();
    EXPECT_NE(out.find("[Page6] update_fields: family='Three phase Induction motor', is_im=True\n"), std::string::npos);
    EXPECT_NE(out.find("[Page6] Loaded im_simulation_results.json\n"), std::string::npos);
    EXPECT_NE(out.find("[Page6] family='Three phase Induction motor' solver='equivalent-circuit-magnetostatic' "
                       "file=im_simulation_results.json top_level_keys=['motor_family', 'drive_method', "
                       "'simulation_metadata', 'results', 'mec_diagnostics']\n"),
              std::string::npos)
        << out;
    // Worked out from the file and not from the clock, so a minute that passes between load and
    // check makes no difference.
    const std::string when = results::modified_text((folder() / "im_simulation_results.json").string());
    EXPECT_EQ(page->solver_info_label->text().toStdString(),
              "Solver: equivalent-circuit-magnetostatic  \u00b7  Loaded: im_simulation_results.json  \u00b7  Run: " + when);
    EXPECT_EQ(when.size(), 16u);  // YYYY-MM-DD HH:MM
    EXPECT_FALSE(page->solver_info_label->isHidden());
    EXPECT_EQ(placeholder(), "IM results loaded.\n\nSelect a graph from the navigator on the left.");
    // The induction accessors return a map, empty when there is nothing, where the
    // permanent-magnet ones return a null pointer.
    EXPECT_EQ(page->_get_im_rt()["torque_Nm"], 14.24);
    EXPECT_EQ(page->_get_im_ts()["slip"].size(), 2u);  // the empty torque_slip_curve gives way to ts_curve
    EXPECT_EQ(page->_get_im_eff()["speed_rpm"].size(), 1u);
    EXPECT_EQ(page->_get_im_diag()["fit_rms"], 0.01);
    EXPECT_EQ(page->simulation_results["im_drive"], "Star-Delta");
    EXPECT_FALSE(page->_is_im_1ph());
    EXPECT_TRUE(page->nvh_btn->isHidden());
    EXPECT_EQ(page->_get_bemf(), nullptr);

    // A stage status counts as results; the top-level solver stands in for the metadata.
    put_im(golden("im_aborted.json"));
    load();
    EXPECT_EQ(placeholder(), "IM results loaded.\n\nSelect a graph from the navigator on the left.");
    // Having results does not mean having every section: after an aborted run these maps are empty
    // while the placeholder says loaded.
    EXPECT_TRUE(page->_get_im_rt().empty());
    EXPECT_TRUE(page->_get_im_eff().empty());
    EXPECT_EQ(page->simulation_results["im_drive"], "");
    // The two spaces belong to the search text, so a longer solver name that merely starts with
    // im-fea would not match.
    EXPECT_NE(page->solver_info_label->text().toStdString().find("Solver: im-fea  "), std::string::npos);

    // Single phase: the flag follows the family, not the record.
    set_family("Single phase Induction motor");
    // The aborted record is still in the folder; only the family has changed, and it takes effect
    // with this load.
    load();
    EXPECT_TRUE(page->_is_im_1ph());

    // A map that is not one counts as absent.
    put_im(R"({"simulation_metadata": [1], "results": [1, 2]})");
    load();
    EXPECT_TRUE(page->simulation_results.is_null());
    // The file was read, so its name and time are shown although nothing in it could be used; only
    // the solver is unknown.
    EXPECT_EQ(page->solver_info_label->text().toStdString(),
              std::string("Solver: ?  \u00b7  Loaded: im_simulation_results.json  \u00b7  Run: ") +
                  results::modified_text((folder() / "im_simulation_results.json").string()));

    // No file and no data: "?" twice.
    std::filesystem::remove(folder() / "im_simulation_results.json");
    // The file name stays in the line even when the file is gone, naming the one that was looked
    // for.
    load();
    EXPECT_EQ(page->solver_info_label->text().toStdString(),
              "Solver: ?  \u00b7  Loaded: im_simulation_results.json  \u00b7  Run: ?");
    EXPECT_EQ(placeholder(), "No IM simulation results found.\n\nPlease run a simulation first.");

    // Back to a permanent-magnet family: the line goes.
    set_family("PMSM");
    load();
    EXPECT_TRUE(page->solver_info_label->isHidden());
}
