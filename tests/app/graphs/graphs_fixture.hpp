/*
 * Gives graph tests a main window holding the real Graphs page, with its working directory moved
 * to a temporary folder. Tests write results files there, load them through the page's own update,
 * draw a graph by key and then inspect the axes, legend or placeholder. Four small plots
 * registered under test keys write to a shared log, which shows which of them ran and what colour
 * scale they were given. The graph registry, the working directory and the stdout capture belong
 * to the whole process, so the fixture undoes its registrations and its directory change on
 * destruction.
 */
#pragma once
// The real Graphs page inside a main window whose other pages are stand-ins, run in a
// working folder of the test's own; small plots registered under test keys; the golden
// results files of tests/data/graphs/.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include "app/plot/qcp.hpp"
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/graphs/colormap_scale_widget.hpp"
#include "app/graphs/graph_registry.hpp"
#include "app/graphs/graphs_page.hpp"
#include "app/graphs/mpl_canvas.hpp"
#include "app/results/results_fixture.hpp"
#include "core/infra/json/json.hpp"
#include "support/checkout_paths.hpp"

namespace gtest_graphs {

namespace fs = std::filesystem;

// Takes the other pages from the base and calls PageFactory's version by its qualified name, which
// builds the real Graphs page.
struct GraphPages : rtest::Pages {
    std::unique_ptr<GraphsPageInterface> make_graphs_page(MainWindow* w) override {
        return PageFactory::make_graphs_page(w);
    }
};

// Reads the bytes unchanged. A name that can't be opened gives an empty string, not an exception.
inline std::string golden(const std::string& name) {
    std::ifstream in(checkout::test_data_dir().string() + "/graphs/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// What the test plots saw of the page when they ran.
struct PlotLog {
    std::vector<std::string> drawn;
    std::vector<GraphsPage::ScalePair> scales;
};

class GraphsWindow : public ::testing::Test {
public:
    // The order matters: the directory changes before the window is built, so relative paths
    // resolve in the temporary folder from the start, and program_dir exists before the page is
    // pointed at it.
    GraphsWindow() {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        previous_dir_ = QDir::currentPath();
        QDir::setCurrent(dir.path());
        window = std::make_unique<MainWindow>(&pages);
        page = dynamic_cast<GraphsPage*>(window->graphs_page);
        fs::create_directories(program_dir());
        page->program_dir = QString::fromStdString(program_dir().string());
        register_test_plots();
    }
    // The test plots capture this, so they leave the registry before the fixture goes. The old
    // directory is restored before the member dir removes the temporary folder.
    ~GraphsWindow() override {
        for (const char* key : {"t_line", "t_map", "t_throw", "t_message"}) graphs::unregister_graph(key);
        window.reset();
        QDir::setCurrent(previous_dir_);
    }

    fs::path folder() const { return fs::path(dir.path().toStdString()); }
    fs::path program_dir() const { return folder() / "program"; }
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the caller goes on.
    void put(const std::string& name, const std::string& bytes) const {
        std::ofstream(folder() / name, std::ios::binary) << bytes;
    }
    void put_pmsm(const std::string& bytes) const { put("pmsm_simulation_results.json", bytes); }
    void put_im(const std::string& bytes) const { put("im_simulation_results.json", bytes); }
    void set_family(const char* family) { window->motor_selection_page->motor_family->setCurrentText(family); }
    // Writes `record` as the working folder's induction-motor results file and loads it.
    void load_im(const Json& record) {
        put_im(record.dump());
        // The record is passed as null, so the data has to come from the file just written.
        console([&] { page->update_fields(Json(nullptr)); });
    }
    // Draws `key` and returns its console output.
    std::string draw(const std::string& key) {
        return console([&] { page->show_graph(key); });
    }
    plot::Axes& ax() const { return *page->canvas->axes; }
    std::vector<QString> legend() const { return ax().legend_labels(); }

    // One call with its console output.
    template <class F>
    std::string console(F&& f) {
        // GoogleTest allows one stdout capture at a time, so f must not call draw, load_im or
        // console again.
        testing::internal::CaptureStdout();
        f();
        return testing::internal::GetCapturedStdout();
    }
    std::string placeholder() const { return page->placeholder_label->text().toStdString(); }
    // isHidden reports the widget's own hidden state, so the answer doesn't depend on the window
    // being on screen.
    bool canvas_shown() const { return !page->canvas->isHidden(); }
    bool scale_shown() const { return !page->scale_widget->isHidden(); }

    // t_line: one solid line; t_map (contour): a map whose range follows the stored scale;
    // t_throw: fails while drawing; t_message: a placeholder of its own.
    void register_test_plots() {
        graphs::register_graph("t_line", [this](GraphsPage& p) {
            log.drawn.push_back("t_line");
            p.canvas->clear();
            p.canvas->axes->plot({0, 1, 2}, {0, 1, 4}, {QColor("#1f77b4"), 1.8, "Phase A"});
            p._show_canvas(false);
            p.canvas->redraw();
        });
        graphs::register_graph(
            "t_map",
            [this](GraphsPage& p) {
                log.drawn.push_back("t_map");
                const auto scale = p._get_scale("t_map");
                // Logs the pair as stored, before the fallback below, so a test can tell an unset
                // scale from an explicit 50 to 100.
                log.scales.push_back(scale);
                // Both ends must be set; one alone falls back to 50 to 100. A stored 60 to 80
                // gives the edges 60, 70 and 80, hence two colour bands.
                const double lo = scale.first && scale.second ? *scale.first : 50.0;
                const double hi = scale.first && scale.second ? *scale.second : 100.0;
                p.canvas->clear();
                plot::BandColors bands;
                bands.edges = {lo, (lo + hi) / 2, hi};
                bands.colors = {QColor(0, 0, 200), QColor(200, 0, 0)};
                p.canvas->axes->contourf({0, 1000, 2000}, {0, 5, 10},
                                         {{60, 70, 80}, {70, 80, 90}, {80, 90, 95}}, bands);
                p.canvas->axes->set_xlim(0, 2000);
                p.canvas->axes->set_ylim(0, 10);
                p._show_canvas(true);
                p.canvas->redraw();
                p.scale_widget->set_range(lo, hi);
            },
            true);
        graphs::register_graph("t_throw", [this](GraphsPage& p) {
            // Logged before the throw, so a test can see that the plot was reached even though it
            // failed.
            log.drawn.push_back("t_throw");
            p.canvas->clear();
            throw std::runtime_error("the plot broke");
        });
        graphs::register_graph("t_message", [this](GraphsPage& p) {
            log.drawn.push_back("t_message");
            p._show_placeholder("No data for this one.");
        });
    }

    TempHome home;
    QTemporaryDir dir;
    // Declared before window, and so destroyed after it, because the window is handed a pointer to
    // this factory.
    GraphPages pages;
    std::unique_ptr<MainWindow> window;
    // Not owned: it points into window and dangles once window is reset.
    GraphsPage* page = nullptr;
    PlotLog log;

private:
    QString previous_dir_;
};

// The navigator's groups and, under each, its leaves' texts and data.
struct TreeShape {
    std::vector<std::string> groups;
    std::vector<std::string> leaf_texts, leaf_labels;
    // True as soon as one group can be selected, whereas all_expanded turns false at the first
    // collapsed group. An empty tree leaves both at these defaults.
    bool groups_selectable = false;
    bool all_expanded = true;
};
// Looks at two levels only. Leaves of all groups go into the same flat lists, where leaf_texts and
// leaf_labels share an index.
inline TreeShape shape_of(QTreeWidget* tree) {
    TreeShape s;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* g = tree->topLevelItem(i);
        s.groups.push_back(g->text(0).toStdString());
        s.groups_selectable = s.groups_selectable || (g->flags() & Qt::ItemIsSelectable);
        s.all_expanded = s.all_expanded && g->isExpanded();
        for (int j = 0; j < g->childCount(); ++j) {
            s.leaf_texts.push_back(g->child(j)->text(0).toStdString());
            s.leaf_labels.push_back(g->child(j)->data(0, Qt::UserRole).toString().toStdString());
        }
    }
    return s;
}

}  // namespace gtest_graphs
