#pragma once
// A main window whose pages 2 to 4 and 6 are stand-ins and whose page 5 is the real
// Results page, reading its results files from a folder of the test's own; the console
// lines of what it does; and a recording stand-in for the induction-motor tables.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/results/im_populator.hpp"
#include "app/results/results_page.hpp"
#include "app/selection/motor_selection_page.hpp"
#include "app/shell/main_window.hpp"
#include "app/shell/page_factory.hpp"
#include "app/shell/temp_home.hpp"
#include "support/message_box_log.hpp"
#include "support/checkout_paths.hpp"

namespace rtest {

namespace fs = std::filesystem;

// Answers with whatever the test stored, an empty object by default. Setting the flag makes the
// read throw, which lets a test see how the results page copes with a page that fails.
struct StubGeometry : GeometryPageInterface {
    Json get_values() override {
        if (fail) throw std::runtime_error("geometry page broke");
        return values;
    }
    void update_fields(const Json&) override {}
    void reset_geometry_source() override {}
    Json values = Json::object();
    bool fail = false;
};

struct StubWinding : WindingPageInterface {
    Json get_values() override {
        if (fail) throw std::runtime_error("winding page broke");
        return values;
    }
    void update_fields(const Json&) override {}
    QComboBox* num_layers_input() const override { return nullptr; }
    void refresh_theme() override {}
    Json values = Json::object();
    bool fail = false;
};

struct StubSimulation : SimulationPageInterface {
    using SimulationPageInterface::SimulationPageInterface;
    Json get_values() override { return Json::object(); }
    void update_fields(const Json&) override {}
    Json get_simulation_results() const override { return results; }
    bool simulation_running() const override { return false; }
    // The default is JSON null rather than an empty object, so out of the box the simulation page
    // reports no results at all.
    Json results = nullptr;
};

struct StubGraphs : GraphsPageInterface {
    using GraphsPageInterface::GraphsPageInterface;
    void update_fields(const Json&) override {}
    void refresh_theme() override {}
};

// Each make function hands ownership to the caller and keeps a plain pointer for the test. Those
// pointers are null until the page is made and are valid only while the window keeps the page
// alive.
struct Pages : PageFactory {
    std::unique_ptr<GeometryPageInterface> make_geometry_page() override {
        auto p = std::make_unique<StubGeometry>();
        geometry = p.get();
        return p;
    }
    std::unique_ptr<WindingPageInterface> make_winding_page() override {
        auto p = std::make_unique<StubWinding>();
        winding = p.get();
        return p;
    }
    std::unique_ptr<SimulationPageInterface> make_simulation_page(MainWindow* w) override {
        auto p = std::make_unique<StubSimulation>(w);
        simulation = p.get();
        return p;
    }
    std::unique_ptr<GraphsPageInterface> make_graphs_page(MainWindow* w) override {
        return std::make_unique<StubGraphs>(w);
    }
    StubGeometry* geometry = nullptr;
    StubWinding* winding = nullptr;
    StubSimulation* simulation = nullptr;
};

// Records which filler ran and, at that moment, which induction sections were on show.
struct RecordingPopulator : results::ImPopulator {
    // One entry per filler call, in call order, holding its own copy of the data passed in.
    struct Call {
        std::string which;  // "fea", "3ph", "1ph", "mec" or "loading"
        std::string solver; // the stator-loading filler's second argument
        Json data;
    };
    std::vector<Call> calls;
    // Runs inside every layout filler (after it is recorded), to check or fill rows.
    std::function<void(const std::string&, results::RowSink&, results::ResultsServices&)> during;
    // Makes the layout fillers throw; the stator-loading filler ignores it.
    bool fail = false;

    // The order matters: the call is recorded first, then the hook runs, then the failure is
    // raised. A failing filler therefore still appears in the calls, and rows written by the hook
    // are already in place when the exception leaves.
    void layout(const char* which, const Json& d, results::RowSink& rows, results::ResultsServices& s) {
        calls.push_back({which, "", d});
        if (during) during(which, rows, s);
        if (fail) throw std::runtime_error(std::string("the ") + which + " tables broke");
    }
    void populate_fea(const Json& d, results::RowSink& r, results::ResultsServices& s) override { layout("fea", d, r, s); }
    void populate_3ph(const Json& d, results::RowSink& r, results::ResultsServices& s) override { layout("3ph", d, r, s); }
    void populate_1ph(const Json& d, results::RowSink& r, results::ResultsServices& s) override { layout("1ph", d, r, s); }
    void populate_mec(const Json& d, results::RowSink& r, results::ResultsServices& s) override { layout("mec", d, r, s); }
    // Only records the call: it neither runs the hook nor obeys the failure flag, so a test can
    // break the layout tables and still see whether stator loading was asked for.
    void populate_stator_loading(const Json& d, const std::string& solver, results::RowSink&,
                                 results::ResultsServices&) override {
        calls.push_back({"loading", solver, d});
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& c : calls) out.push_back(c.which);
        return out;
    }
};

// Returns the bytes unchanged, CRLF line ends included, so exports can be compared exactly. The
// open isn't checked: a wrong name gives an empty string, not an error.
inline std::string data_file(const std::string& name) {
    std::ifstream in(checkout::test_data_dir().string() + "/results/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string text(const QLineEdit* e) { return e->text().toStdString(); }

class ResultsWindow : public ::testing::Test {
public:
    // The time zone is fixed before the window exists, so local times come out the same on every
    // machine. The program folder lies inside the results folder, so a listing of the results
    // folder includes it.
    ResultsWindow() {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        window = std::make_unique<MainWindow>(&pages);
        page = dynamic_cast<ResultsPage*>(window->results_page);
        page->results_dir = dir.path().toStdString();
        fs::create_directories(program_dir());
        page->program_dir = program_dir().string();
    }
    // The registry is global; without this reset the next test would still run this test's
    // recorder.
    ~ResultsWindow() override { results::set_im_populator(nullptr); }

    fs::path folder() const { return fs::path(dir.path().toStdString()); }
    fs::path program_dir() const { return folder() / "program"; }
    // The temporary stream closes at the end of the statement, so the page can read the file
    // straight after. An existing file is replaced.
    void put(const std::string& name, const std::string& bytes) const {
        std::ofstream(folder() / name, std::ios::binary) << bytes;
    }
    void put_pmsm(const std::string& bytes) const { put("pmsm_simulation_results.json", bytes); }
    void put_im(const Json& record) const { put("im_simulation_results.json", record.dump()); }
    // Removing a name that doesn't exist does nothing and raises no error.
    void remove(const std::string& name) const { fs::remove(folder() / name); }

    void set_family(const char* family) { window->motor_selection_page->motor_family->setCurrentText(family); }
    // Page 1 on "PMaSynRM" (a reluctance rotor with the magnets the golden file's figures
    // have), the winding page's strands.
    void golden_pages() {
        set_family("PMaSynRM");
        pages.winding->values = Json{{"wire_size", "1.0"}, {"num_wires", "2"}, {"parallel_paths", "2"}};
    }
    // One load with its console output.
    std::string load() {
        // Capturing starts just before the load and ends just after it, so only this load's output
        // is returned.
        testing::internal::CaptureStdout();
        page->load_all_results();
        return testing::internal::GetCapturedStdout();
    }
    // The registry and the fixture share ownership, so the returned reference stays good for the
    // whole test. Fillers run during a load, so this has to come first.
    RecordingPopulator& install_recorder() {
        auto p = std::make_shared<RecordingPopulator>();
        results::set_im_populator(p);
        recorder = p;
        return *p;
    }

    // The marker text keeps a key the section doesn't have apart from a row that exists but is
    // empty.
    std::string row(ResultsPage::Section* s, const char* key) const { return s->get_field_value(key).value_or("<no row>"); }
    std::string status() const { return page->status_label->text().toStdString(); }
    std::string status_style() const { return page->status_label->styleSheet().toStdString(); }
    std::string solver_line() const { return page->solver_info_label->text().toStdString(); }
    // Every row of every section, empty or not.
    bool all_rows_empty() const {
        // The search goes through all descendants, so sections that are hidden or belong to
        // another motor family are checked too.
        for (const auto* s : page->findChildren<results::CollapsibleSection*>())
            for (const auto& [key, value] : s->get_all_values())
                if (!value.empty()) return false;
        return true;
    }

    // Declaration order matters. The temporary home exists before the window is built in the
    // constructor, and the window, declared after the factory it points to, is destroyed before
    // it.
    TempHome home;
    QTemporaryDir dir;
    Pages pages;
    std::unique_ptr<MainWindow> window;
    ResultsPage* page = nullptr;
    std::shared_ptr<RecordingPopulator> recorder;
};

// These are complete style sheet texts, meant for an exact comparison with the status label's
// style.
inline const char* kRed = "color: red; font-weight: bold;";
inline const char* kGreen = "color: green; font-weight: bold;";
inline const char* kOrange = "color: orange; font-weight: bold;";

}  // namespace rtest
