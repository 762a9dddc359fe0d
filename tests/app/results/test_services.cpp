/*
 * Checks where the results page gets its project data and what it computes from it. The page asks
 * the window's file manager first, then reads project_data.json from the results folder and after
 * that from the program folder. Failures become one printed line and the page moves on, so most
 * tests capture standard output along with the returned JSON. The last tests cover picking the
 * first usable number and the current density built from phase currents and winding data.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTemporaryDir>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>

#include "app/project/file_manager.hpp"
#include "core/infra/num.hpp"
#include "results_fixture.hpp"

namespace {

// A manager that succeeds with nothing to report, used to show that an empty answer still counts
// as an answer and does not send the page to the files.
struct EmptyManager : FileManager {
    using FileManager::FileManager;
    Json _collect_all_data() override { return Json::object(); }
};

// Calls must not be nested, because googletest allows one stdout capture at a time. The result of
// fn has to leave through a captured variable, as the return value is the printed text.
std::string captured(const std::function<void()>& fn) {
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
}

class Services : public rtest::ResultsWindow {
public:
    void project_file(const std::filesystem::path& dir, const std::string& bytes) {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // the page reads them. An earlier file is replaced, and binary mode writes them unaltered.
        std::ofstream(dir / "project_data.json", std::ios::binary) << bytes;
    }
    // Lets a lambda passed to captured() hand its result back to the test.
    Json got;
};

}  // namespace

TEST(ProjectData, WithoutAWindowOrFilesItIsEmptyAndSilent) {
    QTemporaryDir work, program;
    ResultsPage page;
    page.results_dir = work.path().toStdString();
    page.program_dir = program.path().toStdString();
    Json got;
    EXPECT_EQ(captured([&] { got = page._get_project_data(); }), "");
    EXPECT_EQ(got, Json::object());
    // The program folder is the second place looked in.
    std::ofstream(program.path().toStdString() + "/project_data.json") << R"({"NumSlots": "24"})";
    EXPECT_EQ(page._get_project_data(), (Json{{"NumSlots", "24"}}));
}

TEST_F(Services, TheProjectManagerComesFirstAndTheFilesWhenItFails) {
    // This file must stay unread while the manager answers; its "from" key would reveal it if it
    // were used.
    project_file(folder(), R"({"from": "working folder"})");
    window->file_manager = std::make_unique<EmptyManager>(window.get());
    std::string out = captured([&] { got = page->_get_project_data(); });
    EXPECT_EQ(got, Json::object());
    EXPECT_EQ(out, "");

    window->file_manager = std::make_unique<FileManager>(window.get());
    pages.geometry->values = Json{{"NumSlots", "36"}};
    got = page->_get_project_data();
    EXPECT_EQ(got.value("NumSlots", ""), "36");
    EXPECT_EQ(got.value("Mot_Family", ""), "PMSM");

    // The page double now throws while the manager collects, which forces the fallback to the file
    // written above.
    pages.geometry->fail = true;
    out = captured([&] { got = page->_get_project_data(); });
    EXPECT_EQ(out, "[Page5] _get_project_data from UI failed: geometry page broke\n");
    EXPECT_EQ(got, (Json{{"from", "working folder"}}));

    // The working folder is also the program folder: one line per place, then nothing.
    project_file(folder(), R"({"broken": )");
    page->program_dir = page->results_dir;
    // Without a manager the page goes straight to the two places, which are the same folder here,
    // so the broken file is read and reported twice.
    window->file_manager.reset();
    out = captured([&] { got = page->_get_project_data(); });
    EXPECT_EQ(got, Json::object());
    const std::string line = "[Page5] project_data.json read error: ";
    // Position 0 means the output begins with the message; the next check finds the second one
    // right after a line break.
    ASSERT_EQ(out.find(line), 0u) << out;
    EXPECT_NE(out.find("\n" + line), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2);
}

TEST_F(Services, DesignDataMergesPagesOneToThreeWithTheLaterPageWinning) {
    pages.geometry->values = Json{{"wire_size", "0.5"}, {"NumSlots", "24"}};
    pages.winding->values = Json{{"wire_size", "0.8"}, {"num_wires", "3"}};
    got = page->_geometry_all_data();
    // Both pages supply wire_size; the winding page is merged after geometry, so 0.8 replaces 0.5.
    EXPECT_EQ(got["wire_size"], "0.8");
    EXPECT_EQ(got["NumSlots"], "24");
    EXPECT_EQ(got["Mot_Family"], "PMSM");
    pages.geometry->fail = true;
    got = page->_geometry_all_data();
    // A page that throws loses just its own keys; the others are still merged.
    EXPECT_FALSE(got.contains("NumSlots"));
    EXPECT_EQ(got["num_wires"], "3");
    EXPECT_EQ(got["Mot_Family"], "PMSM");

    ResultsPage alone;
    EXPECT_EQ(alone._geometry_all_data(), Json::object());
}

TEST(FirstNumber, TheFirstCandidateAboveZeroAsADouble) {
    // Null, blank, non-numeric and "1, 2" are passed over, 0 and -3 are not above zero, "nan" does
    // not count, and " 2.5 " is accepted despite its spaces. The 7 is never reached.
    const Json mixed = Json::array({nullptr, "", "abc", "1, 2", 0, -3, "nan", " 2.5 ", 7});
    EXPECT_EQ(ResultsPage::_first_num(mixed), 2.5);
    EXPECT_EQ(ResultsPage::_first_num(Json::array({true})), 1.0);
    // False counts as 0 and containers are skipped, which leaves the unsigned 4.
    EXPECT_EQ(ResultsPage::_first_num(Json::array({false, Json::array({5}), Json{{"a", 5}}, 4u})), 4.0);
    EXPECT_EQ(ResultsPage::_first_num(Json::array({std::numeric_limits<double>::quiet_NaN(), "-1e3"})), std::nullopt);
    EXPECT_EQ(ResultsPage::_first_num(Json::array()), std::nullopt);
}

TEST_F(Services, TheCurrentDensityOfTheMostLoadedPhase) {
    // Phase A carries 10 A and Phase C 5 A, so A decides; the empty Phase B must not disturb the
    // choice.
    const Json torque{{"phase_currents_A", {{"Phase A", {10, -10, 10, -10}}, {"Phase B", Json::array()},
                                            {"Phase C", {5, -5}}}}};
    struct Case {
        Json winding;
        // For a 1.0 mm wire the area is 0.7854 mm². Two wires and two paths give 10 / (0.7854 * 2
        // * 2) = 3.1831. Blank size and count act as 1 mm and one wire, giving 10 / 0.7854 =
        // 12.7324. Two sizes with one count do not match, so nothing is shown.
        const char* shown;
    } cases[] = {
        {{{"wire_size", "1.0"}, {"num_wires", "2"}, {"parallel_paths", "2"}}, "3.1831"},
        {{{"wire_size", ""}, {"num_wires", ""}, {"parallel_paths", "1"}}, "12.7324"},
        {{{"wire_size", "0.5, 0.8"}, {"num_wires", "2"}, {"parallel_paths", "1"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        pages.winding->values = c.winding;
        page->winding_section->clear_all_fields();
        const std::string out = captured([&] { page->_populate_pmsm_current_density(torque); });
        EXPECT_EQ(row(page->winding_section, "current_density"), c.shown);
        if (*c.shown) {
            EXPECT_EQ(out, "");
            continue;
        }
        std::string shared;
        try {
            // The expected wording is taken from the shared parser itself, so the page must pass
            // its message on unchanged.
            num::wire_groups(c.winding);
        } catch (const std::invalid_argument& e) {
            shared = e.what();
        }
        // Guards the comparison below: if the parser accepted this winding there would be no
        // message to compare.
        ASSERT_FALSE(shared.empty());
        EXPECT_EQ(out, "[Page5] PMSM current density failed: " + shared + "\n");
    }
    // No samples anywhere: nothing shown, nothing said.
    pages.winding->values = cases[0].winding;
    page->winding_section->clear_all_fields();
    const Json silent{{"phase_currents_A", {{"Phase A", Json::array()}}}};
    EXPECT_EQ(captured([&] { page->_populate_pmsm_current_density(silent); }), "");
    EXPECT_EQ(captured([&] { page->_populate_pmsm_current_density(Json::object()); }), "");
    EXPECT_EQ(row(page->winding_section, "current_density"), "");
    // A bare number where a list belongs is reported, not thrown.
    EXPECT_NE(captured([&] { page->_populate_pmsm_current_density(Json{{"phase_currents_A", {{"A", 5}}}}); })
                  .find("[Page5] PMSM current density failed: "),
              std::string::npos);
}
