/*
 * Lets a test drive a real MainWindow with pages whose answers it controls. RecordingFactory
 * builds the fakes and keeps a plain pointer to each, and they all write into the factory's one
 * Recorder, so visits from different pages land in a single list in call order. A test sets the
 * preset values, failure flags and the recorder's pointers, then reads the lists back. The fakes
 * hold that Recorder by reference, so the factory has to outlive the last call that records.
 */
#pragma once
// Recording stand-ins for pages 2 to 6: they give preset values and remember what the
// main window handed them and which page was on show at that moment.
#include <QComboBox>
#include <QStackedWidget>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/shell/main_window.hpp"
#include "app/shell/page_factory.hpp"

struct Visit {
    int page;            // 2..6
    Json data;           // what update_fields received
    // Counted from zero, so page 4 on show reads as 3; -1 when the recorder has no window.
    int shown_at_call;   // stack index when it was called
    // The whole text captured up to then, not just what was added since the previous visit.
    std::string console; // standard output so far
};

struct Recorder {
    // Not owned. Visits recorded before a test sets this, such as any made while the window is
    // being built, carry -1 as their index.
    MainWindow* window = nullptr;
    std::ostringstream* console = nullptr;
    std::vector<Visit> visits;
    // Pages whose refresh_theme ran, in order, and the page (3, 5 or 6) whose refresh throws.
    std::vector<int> refreshes;
    // 0 matches no page, so by default no refresh throws.
    int failing_refresh = 0;
    // Notes the page before it throws, so a failing refresh still appears in the list. With
    // failing_refresh at 5 and calls for 3, 5 and 6, the list reads 3, 5, 6 only if the caller
    // carried on after the exception.
    void refreshed(int page) {
        refreshes.push_back(page);
        if (page == failing_refresh) throw std::runtime_error("boom");
    }
    // Reads the stack index during the call, which shows whether a page was filled before or after
    // the window switched to it.
    void record(int page, const Json& data) {
        visits.push_back({page, data, window ? window->stack->currentIndex() : -1,
                          console ? console->str() : std::string()});
    }
};

class FakeGeometry : public GeometryPageInterface {
public:
    explicit FakeGeometry(Recorder& r) : rec(r) {}
    Json get_values() override { return values; }
    void update_fields(const Json& v) override {
        rec.record(2, v);
        // Thrown after recording, so a refused update still leaves its visit.
        if (fail) throw std::runtime_error("geometry refused");
    }
    // Remembers how many visits were recorded when the source was reset.
    void reset_geometry_source() override { resets_at.push_back(rec.visits.size()); }
    Recorder& rec;
    Json values = Json::object();
    bool fail = false;
    // An entry of 1 means one visit, to whichever page, came before that reset.
    std::vector<std::size_t> resets_at;
};

class FakeWinding : public WindingPageInterface {
public:
    // With with_layers false, num_layers_input() returns null. The box is a child of the page, so
    // Qt deletes it along with the page.
    FakeWinding(Recorder& r, bool with_layers) : rec(r) {
        if (with_layers) layers = new QComboBox(this);
    }
    Json get_values() override { return values; }
    void update_fields(const Json& v) override {
        rec.record(3, v);
        if (fail) throw std::runtime_error("winding refused");
    }
    QComboBox* num_layers_input() const override { return layers; }
    void refresh_theme() override { rec.refreshed(3); }
    Recorder& rec;
    Json values = Json::object();
    QComboBox* layers = nullptr;
    bool fail = false;
};

class FakeSimulation : public SimulationPageInterface {
public:
    FakeSimulation(Recorder& r, MainWindow* w) : SimulationPageInterface(w), rec(r) {}
    Json get_values() override { return values; }
    void update_fields(const Json& v) override { rec.record(4, v); }
    Json get_simulation_results() const override { return results; }
    bool simulation_running() const override { return running; }
    Recorder& rec;
    Json values = Json::object();
    Json results = nullptr;
    bool running = false;
};

class FakeResults : public ResultsPageInterface {
public:
    FakeResults(Recorder& r, MainWindow* w) : ResultsPageInterface(w), rec(r) {}
    void update_fields(const Json& v) override { rec.record(5, v); }
    // Leaves no trace in the Recorder, so a test cannot tell from it whether this ran.
    void load_all_results() override {}
    void refresh_theme() override { rec.refreshed(5); }
    bool has_results() const override { return results_file; }
    Recorder& rec;
    bool results_file = false;
};

class FakeGraphs : public GraphsPageInterface {
public:
    FakeGraphs(Recorder& r, MainWindow* w) : GraphsPageInterface(w), rec(r) {}
    void update_fields(const Json& v) override { rec.record(6, v); }
    void refresh_theme() override { rec.refreshed(6); }
    Recorder& rec;
};

class RecordingFactory : public PageFactory {
public:
    explicit RecordingFactory(bool winding_has_layers = true) : layers_(winding_has_layers) {}
    std::unique_ptr<GeometryPageInterface> make_geometry_page() override {
        auto p = std::make_unique<FakeGeometry>(rec);
        // The pointer is taken before ownership moves to the caller; after that the factory only
        // observes the page.
        geometry = p.get();
        return p;
    }
    std::unique_ptr<WindingPageInterface> make_winding_page() override {
        auto p = std::make_unique<FakeWinding>(rec, layers_);
        winding = p.get();
        return p;
    }
    std::unique_ptr<SimulationPageInterface> make_simulation_page(MainWindow* w) override {
        auto p = std::make_unique<FakeSimulation>(rec, w);
        simulation = p.get();
        return p;
    }
    std::unique_ptr<ResultsPageInterface> make_results_page(MainWindow* w) override {
        auto p = std::make_unique<FakeResults>(rec, w);
        results = p.get();
        return p;
    }
    std::unique_ptr<GraphsPageInterface> make_graphs_page(MainWindow* w) override {
        auto p = std::make_unique<FakeGraphs>(rec, w);
        graphs = p.get();
        return p;
    }

    Recorder rec;
    // Each is null until its make method has run, follows the newest page made, and dangles once
    // that page is destroyed.
    FakeGeometry* geometry = nullptr;
    FakeWinding* winding = nullptr;
    FakeSimulation* simulation = nullptr;
    FakeResults* results = nullptr;
    FakeGraphs* graphs = nullptr;

private:
    bool layers_;
};
