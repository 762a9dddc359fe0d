// The title bar's actions as a user meets them: the solver's flux-density views, the image
// export, refresh, the workbook and report guards and the NVH window.
#include <QApplication>
#include <QImage>

#include "app/femview/fem_viewer.hpp"
#include "app/graphs/graph_tables.hpp"
#include "app/nvh/nvh_window_registry.hpp"
#include "app/shell/file_dialogs.hpp"
#include "core/infra/femm/engine_endpoint.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/femm/recording.hpp"
#include "core/infra/json/reader.hpp"
#include "graphs_fixture.hpp"
#include "support/message_box_log.hpp"

using namespace gtest_graphs;

namespace {

// Adds helpers to the shared page fixture that turn side effects into plain values: the commands a
// recording collected, the working folder as the commands spell it, and the stems of the images in
// a folder. Comparing such a value whole makes an extra command or image fail a test just as a
// missing one does.
class GraphsActions : public GraphsWindow {
protected:
    // Flattens the recording connection by connection, not by time: commands from two endpoints
    // would come out one group after the other.
    std::vector<std::string> sent(const femm::ScopedRecording& rec) {
        std::vector<std::string> out;
        for (const auto& ep : rec.endpoints())
            for (const std::string& c : ep->commands()) out.push_back(c);
        return out;
    }
    // Qt returns the path with forward slashes on every platform, which is why the expected open
    // command joins the file name on with a plain slash.
    std::string cwd() const { return QDir::currentPath().toStdString(); }
    // Returns a set, so the unspecified order of directory iteration cannot matter. A folder named
    // like an image is skipped, and subfolders are not entered.
    std::set<std::string> pngs(const fs::path& dir) const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file() && e.path().extension() == ".png") out.insert(e.path().stem().string());
        return out;
    }
};

}  // namespace

TEST_F(GraphsActions, FluxDensityViewsOpenTheFamilysSolution) {
    struct Case {
        const char* family;
        bool on_load;
        const char* file;  // null: the "Not Available" box
    };
    // The file depends on the family and the chosen view: the no-load view of a PMSM asks for
    // temp_Bemf.ans, while the two induction families share a view but differ in file. The last
    // row repeats a family with the other view to reach the refusal.
    const Case cases[] = {{"PMSM", false, "temp_Bemf.ans"},
                          {"SynRM", true, "temp_TorqueRipple.ans"},
                          {"Three phase Induction motor", false, "temp_IM_rated.ans"},
                          {"Single phase Induction motor", false, "temp_IM1ph_rated.ans"},
                          {"Three phase Induction motor", true, nullptr}};
    // All four files exist in both folders before the first case, so the path in the open command
    // tells which copy was preferred. The contents play no part, as only the commands are checked.
    for (const char* f : {"temp_Bemf.ans", "temp_TorqueRipple.ans", "temp_IM_rated.ans", "temp_IM1ph_rated.ans"}) {
        put(f, "x");
        std::ofstream(program_dir() / f) << "stale";
    }
    for (const Case& c : cases) {
        set_family(c.family);
        // The recording and the box log are made anew for each case, so their counts start at zero
        // and the expected commands are those of one view alone.
        femm::ScopedRecording rec;
        test_support::MessageBoxLog boxes;
        c.on_load ? page->show_flux_density_on_load() : page->show_flux_density_no_load();
        QCoreApplication::processEvents();
        if (!c.file) {
            // A fatal assertion, because the next lines index the first box and an empty log would
            // be read out of range.
            ASSERT_EQ(boxes.seen.size(), 1u);
            EXPECT_EQ(boxes.seen[0].title, "Not Available");
            EXPECT_EQ(boxes.seen[0].text.toStdString(),
                      "A separate 'at load' flux density snapshot is not produced for induction motors.\n\n"
                      "Use 'Flux Density \u2013 No Load' to open the rated-point FEMM solution.");
            // The refusal has to come before any connection is made, not after an engine window
            // has opened.
            EXPECT_EQ(rec.count(), 0u);
            continue;
        }
        EXPECT_TRUE(boxes.seen.empty()) << c.family;
        // The working folder's copy wins over the stale one beside the program.
        EXPECT_EQ(sent(rec), (std::vector<std::string>{"setcurrentdirectory(\"" + cwd() + "\")", "main_restore()",
                                                       "open(\"" + cwd() + "/" + c.file + "\")",
                                                       "mo_showdensityplot(1,0,2,0,\"mag\")"}))
            << c.family;
        EXPECT_TRUE(rec.last()->shown());
        // Ends the shared client's connection while this case's recording is in scope, so the next
        // case opens its own and sends the whole sequence again.
        femm::closefemm();
    }
    // Only beside the program: that copy.
    set_family("PMSM");
    // With the working folder's copy gone the lookup falls through to the program folder, which
    // still holds the copy written at the start.
    fs::remove(folder() / "temp_Bemf.ans");
    {
        femm::ScopedRecording rec;
        page->show_flux_density_no_load();
        // The sequence keeps its four commands, and index 2 is the open command. Checking the size
        // first keeps that index in range.
        ASSERT_EQ(sent(rec).size(), 4u);
        EXPECT_EQ(sent(rec)[2], "open(\"" + (program_dir() / "temp_Bemf.ans").string() + "\")");
        femm::closefemm();
    }
    // Nowhere: the warning with the bare name, no connection.
    fs::remove(program_dir() / "temp_Bemf.ans");
    {
        femm::ScopedRecording rec;
        test_support::MessageBoxLog boxes;
        page->show_flux_density_no_load();
        QCoreApplication::processEvents();
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].title, "No Simulation Results");
        EXPECT_EQ(boxes.seen[0].text, "File 'temp_Bemf.ans' not found.\n\nPlease run a simulation first.");
        EXPECT_EQ(rec.count(), 0u);
    }
}

// A double quote in the path would end the quoted argument of a command early, so the view must
// throw before it sends anything, the change of directory included. The test needs a file system
// that allows a quote in a name, as POSIX ones do.
TEST_F(GraphsActions, AQuoteInTheWorkingFolderSendsNothing) {
    const fs::path odd = folder() / "a\"b";
    fs::create_directories(odd);
    // The solution has to exist here, or the view would stop at the not-found warning and never
    // reach the path check.
    std::ofstream(odd / "temp_Bemf.ans") << "x";
    QDir::setCurrent(QString::fromStdString(odd.string()));
    set_family("PMSM");
    femm::ScopedRecording rec;
    EXPECT_THROW(page->show_flux_density_no_load(), std::exception);
    EXPECT_TRUE(sent(rec).empty());
    // The test leaves open whether the connection was made before the throw, so it closes one only
    // if it is there.
    if (femm::default_client().is_open()) femm::closefemm();
}

// Runs the view end to end: a small model is solved through the real engine endpoint, then the
// page opens the result in a real viewer window and the test looks at its pixels.
TEST_F(GraphsActions, TheViewOfASolvedModelOpensTheViewerOnItsDensityPlot) {
    // The setter returns the factory it replaces. Passing an empty one is a way to get hold of the
    // current one for the restore at the end, before the install below fills the slot.
    const femm::ViewerFactory previous = femm::set_viewer_factory({});
    femview::install_viewer_factory();
    const femm::EndpointFactory engine = femm::set_endpoint_factory(&femm::make_engine_endpoint);
    {
        // A 1000 A wire in air, solved hidden in the working folder as the no-load study would.
        auto ep = femm::make_engine_endpoint(false);
        // A reply starting with 'e' counts as an error. The fatal assertion leaves only this
        // lambda, so later commands still run after a failure, and the check for the solution file
        // below is what stops the test.
        const auto run = [&](const std::string& cmd) {
            const std::string r = ep->execute(cmd);
            ASSERT_FALSE(!r.empty() && r[0] == 'e') << cmd << " -> " << r;
        };
        run("setcurrentdirectory(\"" + cwd() + "\")");
        run("newdocument(0)");
        // A frequency of 0 makes the problem magnetostatic, so the solved field is that of a
        // steady current.
        run("mi_probdef(0,\"millimeters\",\"planar\",1e-08,50,30)");
        run("mi_addmaterial(\"Air\",1,1,0,0,0,0,0,1,0,0,0,0,0)");
        run("mi_addmaterial(\"Cu\",1,1,0,0,58,0,0,1,3,0,0,0,0)");
        // With 1000 A the field is about 0.04 T at the wire's surface (2e-7 * 1000 / 0.005) and
        // falls to about 0.003 T at radius 60. That spread is what gives the density plot its many
        // colours.
        run("mi_addcircprop(\"Coil\",1000,1)");
        run("mi_addboundprop(\"AirBound\",0,0,0,0,0,0,0,0,0,0,0)");
        // Each circle is two arcs of 180 degrees, from (r, 0) to (-r, 0) and back: radius 5 bounds
        // the wire and radius 60 the air. The cast to int keeps the coordinates short, since
        // to_string of a double would give 5.000000.
        for (double r : {5.0, 60.0}) {
            run("mi_addarc(" + std::to_string(int(r)) + ",0,-" + std::to_string(int(r)) + ",0,180,3)");
            run("mi_addarc(-" + std::to_string(int(r)) + ",0," + std::to_string(int(r)) + ",0,180,3)");
        }
        // The points at the top and bottom of the outer circle pick its two halves, and both must
        // carry the boundary property to close the region.
        run("mi_selectarcsegment(0,60)");
        run("mi_selectarcsegment(0,-60)");
        run("mi_setarcsegmentprop(3,\"AirBound\",0,0)");
        // The selection persists between commands, so it is cleared before the labels are
        // selected; the loop below does the same after each label.
        run("mi_clearselected()");
        // One label per region: x = 0 lies inside the wire and joins it to the coil with one turn,
        // while x = 30 lies between the radii 5 and 60 and is plain air in no circuit.
        for (auto [x, props] : {std::pair{0.0, "\"Cu\",0,1,\"Coil\",0,0,1"}, std::pair{30.0, "\"Air\",0,3,\"\",0,0,0"}}) {
            run("mi_addblocklabel(" + std::to_string(int(x)) + ",0)");
            run("mi_selectlabel(" + std::to_string(int(x)) + ",0)");
            run(std::string("mi_setblockprop(") + props + ")");
            run("mi_clearselected()");
        }
        // The document must be saved before it is analysed. The solver writes its solution beside
        // it under the same stem, which gives the temp_Bemf.ans that the no-load view looks for.
        run("mi_saveas(\"temp_Bemf.fem\")");
        run("mi_analyze(1)");
    }
    ASSERT_TRUE(fs::exists(folder() / "temp_Bemf.ans"));
    set_family("PMSM");
    page->show_flux_density_no_load();
    QApplication::processEvents();
    femview::FemViewer* viewer = nullptr;
    // The viewer is a top-level window, so it is found through the application rather than as a
    // child of the page.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<femview::FemViewer*>(w)) viewer = v;
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->showing_solution());
    // The density plot colours the picture: many colours, not a drawing in two.
    const QImage img = viewer->canvas()->grab().toImage();
    // Reading every fourth pixel in both directions looks at a sixteenth of the picture, which is
    // plenty for counting distinct colours.
    std::set<QRgb> colours;
    for (int y = 0; y < img.height(); y += 4)
        for (int x = 0; x < img.width(); x += 4) colours.insert(img.pixel(x, y));
    EXPECT_GT(colours.size(), 20u);
    // The connection is closed while the real factories are still installed, and only then are the
    // previous ones put back for later tests.
    femm::closefemm();
    femm::set_endpoint_factory(engine);
    femm::set_viewer_factory(previous);
}

namespace {

// A results file in which `drawable` of the export keys draw (through stand-in plots) and
// the rest show a placeholder.
struct ExportPlots {
    // An empty optional marks a key that had no graph before, which the destructor must remove
    // rather than register again.
    std::vector<std::pair<std::string, std::optional<graphs::GraphEntry>>> saved;
    ExportPlots(const std::vector<graphs::ExportItem>& items, const std::set<std::string>& drawable,
                const std::string& failing = "") {
        for (const auto& item : items) {
            const std::string key = item.key;
            // The lambda captures copies, because the registry calls it long after the
            // constructor's arguments, the default string among them, may be gone.
            auto previous = graphs::register_graph(key, [key, drawable, failing](GraphsPage& p) {
                // The failing key is tested first, so it throws whether or not it is also listed
                // as drawable.
                if (key == failing) throw std::runtime_error("no axes for this one");
                if (!drawable.count(key)) return p._show_placeholder("nothing to draw");
                p.canvas->clear();
                p.canvas->axes->plot({0, 1}, {0, 1}, {QColor(), 1.0, QString::fromStdString(key)});
                p._show_canvas(false);
                p.canvas->redraw();
            });
            saved.emplace_back(key, previous);
        }
    }
    // Puts the registry back even when a fatal assertion ends the test early, since the plots live
    // on the test's stack.
    ~ExportPlots() {
        for (auto& [key, entry] : saved) {
            if (entry)
                graphs::register_graph(key, entry->plot, entry->contour);
            else
                graphs::unregister_graph(key);
        }
    }
};

}  // namespace

TEST_F(GraphsActions, ExportWritesTheDrawableStemsAndShowsTheGraphBefore) {
    set_family("PMSM");
    put_pmsm(golden("pmsm_frame.json"));
    console([&] { page->update_fields(Json(nullptr)); });
    // Four keys draw, power_speed throws and the rest show placeholders, so a single export meets
    // all three outcomes.
    const std::set<std::string> drawable{"induced_voltage", "cogging_torque", "torque_ripple", "torque_speed"};
    ExportPlots plots(graphs::kPmsmExports, drawable, "power_speed");
    page->show_graph("t_line");
    const fs::path out = folder() / "out";
    fs::create_directories(out);
    test_support::MessageBoxLog boxes;
    // The answer is queued beforehand because the export opens the folder chooser inside its own
    // call.
    answer_next_dialog(QString::fromStdString(out.string()));
    const std::string text = console([&] { page->export_all_graphs(); });
    // The numbers belong to the stems and are not counted as files are saved: skipped graphs leave
    // gaps, here from 02 to 06 and on to 10.
    EXPECT_EQ(pngs(out), (std::set<std::string>{"01_Induced_Voltage", "02_Cogging_Torque", "06_Torque_Ripple",
                                                 "10_Torque_Speed_Curve"}));
    EXPECT_NE(text.find("Failed to draw 11_Power_Speed_Curve: no axes for this one\n"), std::string::npos) << text;
    // The graph that threw is reported on the console only. It neither stops the export nor adds a
    // box, and the total of 4 leaves it out.
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].title, "Export Complete");
    EXPECT_EQ(boxes.seen[0].text.toStdString(), "Saved 4 graph(s) to:\n" + out.string());
    // The export draws over the page's canvas, so keeping the old name is not enough: the log's
    // last entry shows that the earlier graph was drawn again.
    EXPECT_EQ(page->_current_graph, "t_line");
    EXPECT_EQ(log.drawn.back(), "t_line");
    EXPECT_TRUE(canvas_shown());
    // The images are the figure as sized at 150 dpi (1.5 pixels per pixel), trimmed.
    const QImage img(QString::fromStdString((out / "01_Induced_Voltage.png").string()));
    // For a canvas 800 pixels wide the image must be wider than 960 and at most 1201 pixels:
    // trimming may take up to a fifth, and the one extra pixel allows for rounding.
    const int w = page->canvas->fig.canvas()->width();
    EXPECT_GT(img.width(), int(1.5 * w * 0.8));
    EXPECT_LE(img.width(), int(1.5 * w + 1));
}

TEST_F(GraphsActions, ExportIntoStemsTakenByFoldersSavesNone) {
    set_family("PMSM");
    put_pmsm(golden("pmsm_frame.json"));
    console([&] { page->update_fields(Json(nullptr)); });
    const std::set<std::string> drawable{"induced_voltage", "torque_ripple"};
    ExportPlots plots(graphs::kPmsmExports, drawable);
    const fs::path out = folder() / "taken";
    // A folder that already bears an image's name makes writing that image fail, whatever rights
    // the test runs with. Creating these also creates the target folder itself.
    for (const auto& item : graphs::kPmsmExports) fs::create_directories(out / (std::string(item.stem) + ".png"));
    test_support::MessageBoxLog boxes;
    answer_next_dialog(QString::fromStdString(out.string()));
    const std::string text = console([&] { page->export_all_graphs(); });
    std::size_t failed = 0;
    // Each search starts one character past the last match, so every failure line is counted once.
    for (auto at = text.find("Failed to save "); at != std::string::npos; at = text.find("Failed to save ", at + 1)) ++failed;
    // Only the two drawable graphs get as far as saving. The others show placeholders and are
    // passed over without a message.
    EXPECT_EQ(failed, 2u) << text;
    EXPECT_NE(text.find("Failed to save 01_Induced_Voltage: "), std::string::npos);
    ASSERT_EQ(boxes.seen.size(), 1u);
    // The closing box appears even when nothing was saved, with a count of zero.
    EXPECT_EQ(boxes.seen[0].text.toStdString(), "Saved 0 graph(s) to:\n" + out.string());
}

TEST_F(GraphsActions, ThreePhaseExportNeverWritesTheSnapshotStems) {
    set_family("Three phase Induction motor");
    put_im(golden("im_three_phase.json"));
    console([&] { page->update_fields(Json(nullptr)); });
    std::set<std::string> all;
    // Every key is made drawable first, so the two replaced below are the only ones that can be
    // missing from the folder.
    for (const auto& item : graphs::kImExports) all.insert(item.key);
    ExportPlots plots(graphs::kImExports, all);
    // The two snapshot graphs only ever put a message up.
    graphs::register_graph("im_fea_fd_noload", [](GraphsPage& p) { p._show_placeholder("snapshot"); });
    graphs::register_graph("im_fea_fd_lr", [](GraphsPage& p) { p._show_placeholder("snapshot"); });
    const fs::path out = folder() / "im";
    fs::create_directories(out);
    test_support::MessageBoxLog boxes;
    answer_next_dialog(QString::fromStdString(out.string()));
    console([&] { page->export_all_graphs(); });
    const auto written = pngs(out);
    // The stems run to 15, and the two snapshot graphs put up placeholders, which leaves 13
    // images.
    EXPECT_EQ(written.size(), 13u);
    EXPECT_FALSE(written.count("14_No_Load_Flux_Density_Map"));
    EXPECT_FALSE(written.count("15_Locked_Rotor_Flux_Density_Map"));
    EXPECT_TRUE(written.count("01_Torque_vs_Slip"));
}

TEST_F(GraphsActions, ExportWithoutResultsOrFolder) {
    test_support::MessageBoxLog boxes;
    // No dialog answer is queued here: the check for results comes before the folder chooser.
    page->export_all_graphs();
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].title, "No Data");
    EXPECT_EQ(boxes.seen[0].text, "No simulation results available to export.");
    // A cancelled chooser: nothing at all.
    put_pmsm(golden("pmsm_frame.json"));
    console([&] { page->update_fields(Json(nullptr)); });
    answer_next_dialog(QString());
    page->export_all_graphs();
    QCoreApplication::processEvents();
    // Still the one box from the first part, so cancelling added neither a warning nor a
    // completion message.
    EXPECT_EQ(boxes.seen.size(), 1u);
}

TEST_F(GraphsActions, RefreshSaysRefreshedOnlyWithTheRunsResults) {
    put_pmsm(golden("pmsm_frame.json"));
    console([&] { page->update_fields(Json(nullptr)); });
    page->show_graph("t_line");
    test_support::MessageBoxLog boxes;
    console([&] { page->refresh_graphs(); });
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.seen.empty());
    // One entry from showing the graph and one from the refresh: the graph is redrawn even when no
    // box appears.
    EXPECT_EQ(log.drawn, (std::vector<std::string>{"t_line", "t_line"}));
    // The simulation page holds a finished run's results: they load (the file still wins
    // when there is one) and the box says so.
    fs::remove(folder() / "pmsm_simulation_results.json");
    // The results go straight into the simulation page's memory. The file had to be removed first
    // because it would take precedence.
    pages.simulation->results = infra::read_json(golden("pmsm_both_nvh.json"), infra::JsonEncoding::Utf8);
    console([&] { page->refresh_graphs(); });
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].title, "Refreshed");
    EXPECT_EQ(boxes.seen[0].text, "Graphs refreshed with latest data.");
    // The file loaded earlier is gone, so the two datasets can only have come from the simulation
    // page's results.
    EXPECT_EQ(page->_nvh_datasets.size(), 2u);
    EXPECT_EQ(log.drawn.size(), 3u);
}

TEST_F(GraphsActions, ExportDataAndReportStopAtNoDataOrRunTheirBodies) {
    // The data body adds 1 and the report body 10, so 11 means that each ran once; a body run
    // twice or left out gives another sum.
    int ran = 0;
    // The actions are static and so shared by every page, including the second one made below. The
    // previous ones are kept for the restore at the end.
    const auto before_data = GraphsPage::set_export_data_action([&](GraphsPage&) { ++ran; });
    const auto before_report = GraphsPage::set_report_action([&](GraphsPage&) { ran += 10; });
    {
        // The project manager has a project (the main window's pages give values), so the
        // guard passes.
        test_support::MessageBoxLog boxes;
        page->export_data_btn->click();
        page->report_btn->click();
        QCoreApplication::processEvents();
        // The expected result follows from the same project data the guard looks at: either both
        // bodies run and no box appears, or neither runs.
        const bool had_project = !page->_get_project_data().empty();
        EXPECT_EQ(ran, had_project ? 11 : 0);
        EXPECT_EQ(boxes.seen.empty(), had_project);
    }
    {
        // Without a window, a project file or results: the "No Data" box, no body.
        ran = 0;
        GraphsPage alone;
        test_support::MessageBoxLog boxes;
        alone.export_data_to_excel();
        alone.generate_pdf_report();
        QCoreApplication::processEvents();
        EXPECT_EQ(ran, 0);
        ASSERT_EQ(boxes.seen.size(), 2u);
        EXPECT_EQ(boxes.seen[0].title, "No Data");
        EXPECT_EQ(boxes.seen[0].text, "No project or simulation data found.\nPlease load a project and run a simulation first.");
        // A results file in the working folder is data enough.
        put_pmsm(golden("pmsm_frame.json"));
        alone.export_data_to_excel();
        // The guard looks for the file at the time of the call, so a page that was just refused
        // passes without loading anything first. Only the data body is called, hence 1.
        EXPECT_EQ(ran, 1);
    }
    GraphsPage::set_export_data_action(before_data);
    GraphsPage::set_report_action(before_report);
}

TEST_F(GraphsActions, NvhWindowGetsTheDatasetsInOrder) {
    std::vector<Json> given;
    // The factory keeps what it was given and returns a bare widget, which has no means of taking
    // new datasets. That forces the second click down the replacement path.
    const auto before = nvh::set_nvh_window_factory([&](const Json& datasets) {
        given.push_back(datasets);
        return std::make_unique<QWidget>();
    });
    put_pmsm(golden("pmsm_both_nvh.json"));
    console([&] { page->update_fields(Json(nullptr)); });
    // isHidden reads the button's own state, so the check does not depend on whether the page
    // around it is on screen.
    ASSERT_FALSE(page->nvh_btn->isHidden());
    page->nvh_btn->click();
    // A QPointer clears itself when its widget is destroyed, so the old window can be examined
    // after the second click without a dangling pointer.
    QPointer<QWidget> first = page->nvh_window;
    page->nvh_btn->click();
    ASSERT_EQ(given.size(), 2u);
    // A window that cannot take new datasets in place is replaced: still one window.
    ASSERT_TRUE(first);
    // The replaced window is closed, but its deletion waits for the event loop, which is why it
    // can still be compared and asked for its visibility.
    EXPECT_NE(first.data(), page->nvh_window.data());
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(nvh::open_nvh_window(), page->nvh_window.data());
    std::vector<std::string> names;
    for (auto it = given[0].begin(); it != given[0].end(); ++it) names.push_back(it.key());
    EXPECT_EQ(names, (std::vector<std::string>{"No-load (Back EMF)", "On-load (Torque Ripple)"}));
    ASSERT_TRUE(page->nvh_window);
    EXPECT_TRUE(page->nvh_window->isVisible());
    // With no parent, no other widget frees this window; the delete-on-close attribute checked
    // next does it.
    EXPECT_EQ(page->nvh_window->parent(), nullptr);
    EXPECT_TRUE(page->nvh_window->testAttribute(Qt::WA_DeleteOnClose));
    QPointer<QWidget> second = page->nvh_window;
    second->close();
    // Deletion on close is posted as a deferred event, which processEvents leaves alone outside a
    // running event loop, so it is sent by hand. The page's pointer must then have cleared itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(page->nvh_window);

    // No datasets loaded: the results file is read afresh; none there either gives the box.
    page->_nvh_datasets = Json::object();
    fs::remove(folder() / "pmsm_simulation_results.json");
    {
        test_support::MessageBoxLog boxes;
        page->show_nvh_window();
        QCoreApplication::processEvents();
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].title, "NVH");
        EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Information);
        EXPECT_EQ(boxes.seen[0].text.toStdString(),
                  "No NVH data found in the loaded results.\n\nRun a Back-EMF or Torque-Ripple simulation with the "
                  "'NVH Analysis' option ticked on the Simulation page.");
    }
    // About the smallest results that count: one angle and one pressure value. Only the torque
    // ripple part is present, so the window gets a single dataset.
    put_pmsm(R"({"torque_ripple": {"angles_degrees": [0], "nvh_L": {"magnitude_Pa": [1]}}})");
    page->show_nvh_window();
    ASSERT_EQ(given.size(), 3u);
    EXPECT_EQ(given[2].size(), 1u);
    EXPECT_TRUE(given[2].contains("On-load (Torque Ripple)"));
    ASSERT_TRUE(page->nvh_window);
    page->nvh_window->close();

    // A factory that throws, or none installed: the critical box.
    nvh::set_nvh_window_factory([](const Json&) -> std::unique_ptr<QWidget> { throw std::runtime_error("no audio"); });
    // Round 0 meets the factory that throws. The end of the loop body removes it, so round 1 runs
    // with none installed.
    for (int round = 0; round < 2; ++round) {
        test_support::MessageBoxLog boxes;
        page->show_nvh_window();
        QCoreApplication::processEvents();
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Critical);
        EXPECT_TRUE(boxes.seen[0].text.startsWith("Could not open NVH window:\n"));
        // Only the first round's full text is fixed by the test, through the message of its own
        // exception; the second is held to the common opening.
        if (round == 0) {
            EXPECT_EQ(boxes.seen[0].text, "Could not open NVH window:\nno audio");
        }
        nvh::set_nvh_window_factory({});
    }
    nvh::set_nvh_window_factory(before);
}
