// "Generate Report" on the real Graphs page: the dialog, the hand-over of induction
// motors, the capture of graphs and flux pictures, the written report and its failures.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "app/reports/report_images.hpp"

#include <QFile>
#include <QFileDialog>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/reports/pmsm_report/capture.hpp"
#include "app/project/file_manager.hpp"
#include "app/reports/pmsm_report/generate_report.hpp"
#include "app/reports/pmsm_report/sections.hpp"
#include "app/reports/pdf/layout.hpp"
#include "app/shell/theme.hpp"
#include "report_window.hpp"
#include "support/pdf_probe.hpp"

using report_test::ReportWindow;
using report_test::temp_entries;
using test_support::file_bytes;
namespace fs = std::filesystem;

namespace {

// Fixture for the dialog-to-file tests. The clock, the program folder and the induction report
// entry are settings reached through global functions, so they outlive a test: the constructor
// pins or saves them and the destructor puts them back. A new test that replaces another such
// setting must think of its return too.
class PmsmReport : public ReportWindow {
public:
    // The clock stands at 7 March 2025, 09:05, which the title page test reads back word for word.
    // The induction entry is copied here, before a test body can put its own function in its
    // place.
    PmsmReport() {
        reports::report_clock() = [] { return QDateTime(QDate(2025, 3, 7), QTime(9, 5)); };
        set_report_program_folder(program_dir().string());
        saved_entry_ = reports::im_report_entry();
    }
    // Runs after the test body even when an ASSERT ended it early, so a replaced induction entry,
    // whose lambda refers to locals of that body, is gone before the next test starts.
    ~PmsmReport() override {
        reports::report_clock() = [] { return QDateTime::currentDateTime(); };
        set_report_program_folder("");
        reports::im_report_entry() = saved_entry_;
    }
    // Goes the user's way, through the file dialog: the answer is the path to choose, and a null
    // QString cancels. Tests that call write_report directly skip the dialog and pass std::nullopt
    // to run instead.
    Run report(const QString& answer) {
        return run(answer, [this] { reports::pmsm::generate_pdf_report(*page); });
    }
    // Builds a path in the test folder and creates nothing, so a later QFile::exists on it tells
    // whether the report was written.
    QString target(const char* name = "out.pdf") const { return QString::fromStdString((folder() / name).string()); }

private:
    // Holds the entry found at construction; InductionFamiliesGoToTheirReportAndOthersGetThisOne
    // replaces it with a recorder.
    reports::ImReportEntry saved_entry_;
};

}  // namespace

// Two cancelled runs: the first with a project name, the second without, which shows the fallback
// name simulation_report.pdf.
TEST_F(PmsmReport, TheDialogProposesTheProjectNameAndCancelLeavesNothing) {
    put_pmsm(gtest_graphs::golden("pmsm/unskewed.json"));
    // The temporary entries are listed before the run and compared after it, so entries that were
    // there already do not count against the report.
    const auto before = temp_entries();
    window->file_manager->current_project_name = QStringLiteral("Rotor7");
    const Run cancelled = report(QString());
    // The dialog record is a handle to an optional: this asks whether a dialog was seen at all,
    // and the double dereference below is valid only after it.
    ASSERT_TRUE(cancelled.dialog->has_value());
    const SeenDialog& d = **cancelled.dialog;
    EXPECT_EQ(d.title, "Save PDF Report");
    EXPECT_EQ(d.filters, QStringList{"PDF Files (*.pdf)"});
    EXPECT_EQ(d.proposed, "Rotor7.pdf");
    // The expected folder is resolved with canonical because the dialog gives its folder without
    // symbolic links, while the test folder's path may contain some.
    EXPECT_EQ(d.folder.toStdString(), fs::canonical(folder()).string());
    EXPECT_TRUE(cancelled.boxes.empty());
    EXPECT_EQ(temp_entries(), before);
    // Counts the directory's direct entries. A third one would be a PDF or a leftover written in
    // spite of the cancel.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 2);  // results, program/

    window->file_manager->current_project_name.clear();
    const Run unnamed = report(QString());
    ASSERT_TRUE(unnamed.dialog->has_value());
    EXPECT_EQ((*unnamed.dialog)->proposed, "simulation_report.pdf");
}

TEST_F(PmsmReport, NoProjectAndNoResultsSayNoDataWithoutADialog) {
    // A page built on its own, with neither the fixture's window nor a loaded project behind it.
    GraphsPage alone;
    // A dialog, were one to open, is cancelled and seen; the answerer gives up before the next test.
    const auto dialog = answer_next_dialog(QString(), 200);
    // std::nullopt leaves the dialog to the answerer started above, which cancels it and records
    // that it was there.
    const Run r = run(std::nullopt, [&] { reports::pmsm::generate_pdf_report(alone); });
    // qWait keeps the event loop running, so the answerer can finish while this test still owns
    // the outcome; without it a pending answer could touch the next test's dialog.
    QTest::qWait(600);
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_EQ(r.boxes[0].title, "No Data");
    EXPECT_EQ(r.boxes[0].text, "No project or simulation data found.\nPlease load a project and run a simulation first.");
    EXPECT_FALSE(dialog->has_value());
}

// A project without results: the user is told, no dialog opens and nothing is written.
TEST_F(PmsmReport, AProjectWithoutResultsSaysSoAndWritesNothing) {
    // Both families are tried because they part ways later, one to this report and one to the
    // induction report; the refusal has to come before that parting.
    for (const char* family : {"PMSM", "Three phase Induction motor"}) {
        SCOPED_TRACE(family);
        set_family(family);
        // Both result files go in each round, whatever the family, so the results of the other
        // family cannot stand in. fs::remove accepts a file that is already gone, as in the second
        // round.
        fs::remove(folder() / "pmsm_simulation_results.json");
        fs::remove(folder() / "im_simulation_results.json");
        page->update_fields(Json(nullptr));
        // Makes sure that the project itself is there. With it empty too, the run could end in the
        // "No Data" box of the test above, and this test would check the wrong branch.
        ASSERT_FALSE(page->_get_project_data().empty());
        const auto before = temp_entries();
        // A file dialog, were one to open, is cancelled and counted.
        int dialogs = 0;
        // A modal dialog runs its own event loop and blocks the call below, so it can be refused
        // only from a timer that fires inside that loop.
        QTimer refuse;
        QObject::connect(&refuse, &QTimer::timeout, [&dialogs] {
            // The active modal widget may also be the message box this test expects; the cast lets
            // that one pass and catches file dialogs alone.
            if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                ++dialogs;
                d->reject();
            }
        });
        refuse.start(2);
        const Run r = run(std::nullopt, [&] { reports::pmsm::generate_pdf_report(*page); });
        refuse.stop();
        EXPECT_EQ(dialogs, 0);
        ASSERT_EQ(r.boxes.size(), 1u);
        EXPECT_EQ(r.boxes[0].title, "No Results");
        EXPECT_EQ(r.boxes[0].text, "There are no simulation results to report.\nRun a simulation, or open a project "
                                   "that holds its results, then generate the report.");
        EXPECT_EQ(temp_entries(), before);
    }
}

// Top-level windows shown while it lives, message boxes aside.
class WindowsShown : public QObject {
public:
    // A filter on the application object sees the events of other objects before they do, so
    // windows are noticed without knowing who creates them. The destructor takes it off again.
    WindowsShown() { QCoreApplication::instance()->installEventFilter(this); }
    ~WindowsShown() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        // Child widgets get Show events as well, hence the isWindow test. Message boxes are left
        // out because the run is expected to end with one.
        if (e->type() == QEvent::Show)
            if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow() && !qobject_cast<QMessageBox*>(w))
                titles.push_back(w->windowTitle().toStdString());
        // False passes the event on. True would swallow it and change the behaviour under test.
        return false;
    }
    // A window without a title still adds an empty string, so the list being empty means that no
    // window was seen.
    std::vector<std::string> titles;
};

// A picture that cannot be read costs the report that picture only: a note says why, the
// rest is written; the capture shows no window of its own.
TEST_F(PmsmReport, ACorruptPictureBecomesANoteAndTheReportIsWritten) {
    put_pmsm(gtest_graphs::golden("pmsm/unskewed.json"));
    set_family("PMSM");
    const fs::path corrupt = folder() / "corrupt.png";
    // The stream is a temporary: it is closed at the end of this statement, so the bytes are on
    // disk before the capture hands out the path.
    std::ofstream(corrupt) << "these bytes are no picture";
    put("temp_Bemf.ans", "solution");
    reports::ReportImages images = reports::stub_report_images();
    // The capture claims success and returns a path that exists. The trouble therefore shows only
    // when the picture is embedded, which is the step this test is about.
    images.capture_flux_density_image = [&](const std::string&, const std::string&, const std::string&, double) {
        return std::optional<std::string>(corrupt.string());
    };
    const QString out = target();
    // Declared after the page and window are set up, so their own Show events are not counted.
    WindowsShown shown;
    const Run r = run(std::nullopt, [&] {
        reports::pmsm::write_report(*page, out.toStdString(), page->_get_project_data(), page->_get_results_data(),
                                    images);
    });
    // The streamed part is evaluated only when the expectation fails, and then titles has a first
    // element to read.
    EXPECT_TRUE(shown.titles.empty()) << shown.titles[0];
    ASSERT_EQ(r.boxes.size(), 1u) << r.console;
    EXPECT_EQ(r.boxes[0].title, "Report Generated") << r.boxes[0].text.toStdString();
    // simplified() turns line breaks and runs of blanks into single spaces, so a note wrapped on
    // the page is still found as one sentence.
    const QString text = test_support::pdf_text(out).simplified();
    EXPECT_TRUE(text.contains("(Flux density image could not be embedded: ")) << text.toStdString();
    EXPECT_TRUE(text.contains("PMSM Simulation Report"));
}

// However the sections fall on the pages, none ends with a heading.
TEST_F(PmsmReport, NoPageEndsWithAHeading) {
    put_pmsm(gtest_graphs::golden("pmsm/unskewed.json"));
    set_family("PMSM");
    // Has to live until render_pdf is done: the pictures are held as paths into this folder, and
    // its destructor deletes the files.
    QTemporaryDir tmp;
    reports::pmsm::Pictures pics;
    console([&] {
        pics = reports::pmsm::capture_pictures(*page, page->_get_project_data(), tmp.path().toStdString(),
                                               reports::stub_report_images());
    });
    const pdf::Story story =
        reports::pmsm::build_story(page->_get_project_data(), page->_get_results_data(), pics);
    const pdf::LayoutTrace trace = pdf::render_pdf(story, reports::report_footer("PMSM Simulation Report")).trace;
    // With few pages there would be few page ends to test, so a short report fails here instead of
    // passing for lack of cases.
    ASSERT_GT(trace.pages.size(), 5u);
    int headings = 0;
    for (std::size_t p = 0; p < trace.pages.size(); ++p) {
        const pdf::TraceItem* last = nullptr;
        for (const pdf::TraceItem& item : trace.pages[p].items) {
            // Footers and spacers are passed over. A heading followed by nothing but a spacer
            // still counts as the last thing on its page.
            if (item.kind == "footer" || item.kind == "spacer") continue;
            last = &item;
            // A heading is known by its band: a paragraph whose band is not null. The bool adds 1
            // or 0 to the count.
            headings += item.kind == "paragraph" && !item.band.isNull();
        }
        // Also refuses a page that holds nothing but its footer or spacers, and protects the
        // dereference below.
        ASSERT_NE(last, nullptr) << "page " << p + 1;
        EXPECT_FALSE(last->kind == "paragraph" && !last->band.isNull()) << "page " << p + 1 << ": " << last->texts[0];
    }
    // If headings lost their band, the check above could never fail; this count would then drop to
    // 0 and show it.
    EXPECT_GT(headings, 10);
}

TEST_F(PmsmReport, InductionFamiliesGoToTheirReportAndOthersGetThisOne) {
    std::vector<std::pair<std::string, bool>> calls;
    // Takes the place of the induction report and only notes the path and the single-phase flag,
    // so no induction PDF is written in this test.
    reports::im_report_entry() = [&](GraphsPage&, const std::string& path, bool is_1ph) { calls.emplace_back(path, is_1ph); };
    put_pmsm(gtest_graphs::golden("pmsm/unskewed.json"));
    struct Case {
        const char* family;
        bool im, is_1ph;
    };
    // The two induction families differ in the flag alone. SRM stands for a family that is no
    // induction motor and must stay with this report.
    for (const Case& c : {Case{"Three phase Induction motor", true, false}, Case{"Single phase Induction motor", true, true},
                          Case{"SRM", false, false}}) {
        calls.clear();
        set_family(c.family);
        // An induction family needs results of its own, or the run would end in the "No Results"
        // box before any hand-over.
        if (c.im) load_im(Json{{"results", Json{{"I_line_A", 1.0}}}});
        ASSERT_EQ(page->_active_family(), c.family);
        // The first three letters name the file: Thr.pdf, Sin.pdf and SRM.pdf. Each round thus has
        // its own target, and one round's file cannot pass for another's.
        const QString out = target((std::string(c.family).substr(0, 3) + ".pdf").c_str());
        const Run r = report(out);
        if (c.im) {
            ASSERT_EQ(calls.size(), 1u) << c.family << r.console << (r.boxes.empty() ? "" : r.boxes[0].text.toStdString())
                                        << (r.dialog->has_value() ? "dialog" : "no dialog");
            // The path chosen in the dialog must arrive unchanged, which also shows that the
            // dialog comes before the hand-over.
            EXPECT_EQ(calls[0], std::make_pair(out.toStdString(), c.is_1ph));
            EXPECT_TRUE(r.boxes.empty());
            // The recorder writes nothing, so a file here could only come from this report having
            // run as well.
            EXPECT_FALSE(QFile::exists(out));
        } else {
            EXPECT_TRUE(calls.empty());
            ASSERT_EQ(r.boxes.size(), 1u);
            EXPECT_EQ(r.boxes[0].title, "Report Generated");
            // The title names the family.
            EXPECT_TRUE(test_support::pdf_text(out, 1, 1).contains("Switched-Reluctance Motor Simulation Report"))
                << test_support::pdf_text(out, 1, 1).toStdString();
        }
    }
    // No family at all (no window, a project file and the permanent-magnet results only):
    // this report too.
    GraphsPage alone;
    // The project names a motor type but no family, so the page has to find the family by other
    // means; the assertion below expects PMSM.
    put("project_data.json", R"({"Motor_Type": "SPM"})");
    // Induction results left from the rounds above could make the page take the motor for an
    // induction one.
    fs::remove(folder() / "im_simulation_results.json");
    ASSERT_EQ(alone._active_family(), "PMSM");
    fs::remove(folder() / "pmsm_simulation_results.json");
    put("pmsm_simulation_results.json", gtest_graphs::golden("pmsm/unskewed.json"));
    const QString out = target("none.pdf");
    // run is used instead of report() because report() works on the fixture's page, not on this
    // lone one.
    const Run r = run(out, [&] { reports::pmsm::generate_pdf_report(alone); });
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(QFile::exists(out));
}

TEST_F(PmsmReport, AWrittenReportHasItsTitlePageSectionsPicturesAndFonts) {
    put_pmsm(gtest_graphs::golden("pmsm/unskewed.json"));
    set_family("PMSM");
    const auto before = temp_entries();
    const QString out = target();
    const Run r = report(out);
    ASSERT_EQ(r.boxes.size(), 1u) << r.console;
    EXPECT_EQ(r.boxes[0].title, "Report Generated") << r.boxes[0].text.toStdString();
    EXPECT_EQ(r.boxes[0].text, "PDF report saved to:\n" + out);
    EXPECT_EQ(temp_entries(), before);

    const QString p1 = test_support::pdf_text(out, 1, 1);
    EXPECT_TRUE(p1.contains("PMSM Simulation Report"));
    EXPECT_TRUE(p1.contains("Generated: 07 March 2025, 09:05"));
    // Section 1 opens page 2, so the title block has the first page to itself.
    EXPECT_TRUE(test_support::pdf_text(out, 2, 2).trimmed().startsWith("1. Motor Design Parameters"));
    EXPECT_TRUE(test_support::pdf_info(out).contains("595 x 842 pts (A4)"));
    const auto fonts = test_support::pdf_fonts(out);
    ASSERT_EQ(fonts.size(), 2u);
    // The fonts must be embedded for the same look on another machine, and carry a Unicode map for
    // text search and copying, which pdf_text needs too.
    for (const auto& f : fonts) EXPECT_TRUE(f.embedded && f.unicode);
    // Every graph the page could draw is embedded, and nothing else (no solutions here).
    int drawable = 0;
    // The expected number comes from the page itself: each listed graph is shown, and the canvas
    // stays visible only if it could be drawn. This follows the report because show_graph changes
    // the current view.
    for (const auto& row : reports::pmsm::graph_list()) {
        page->show_graph(row.key);
        drawable += page->canvas->isVisibleTo(page);
    }
    // Without this, a page that draws nothing and a report without pictures would agree at 0.
    EXPECT_GT(drawable, 3);
    EXPECT_EQ(static_cast<int>(test_support::pdf_images(out).size()), drawable);
    EXPECT_TRUE(r.console.find("[Report] temp_Bemf.ans not found \u2014 skipping flux plot") != std::string::npos);
    EXPECT_TRUE(r.console.find("[Report] temp_TorqueRipple.ans not found \u2014 skipping flux plot") != std::string::npos);
}

TEST_F(PmsmReport, WithoutTheImageServiceTheReportIsWrittenWithoutThosePictures) {
    put_pmsm(gtest_graphs::golden("pmsm/unskewed.json"));
    set_family("PMSM");
    // A service without functions but with a reason. The reason has to reach the console, while
    // the report puts its own notes where the two pictures would stand.
    reports::report_images_service() = reports::ImageService{std::nullopt, "the images are switched off"};
    const QString out = target();
    const Run r = report(out);
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_EQ(r.boxes[0].title, "Report Generated");
    EXPECT_NE(r.console.find("[Report] report_images not available: the images are switched off"), std::string::npos);
    const QString text = test_support::pdf_text(out);
    EXPECT_TRUE(text.contains("Geometry image unavailable (temp_wdg.FEM not found)."));
    EXPECT_TRUE(text.contains("Winding diagram unavailable (winding table empty or invalid)."));
}

TEST_F(PmsmReport, CaptureDrawsTheGraphsInTheLightLookAndReturnsToTheMarkedOne) {
    put_pmsm(gtest_graphs::golden("pmsm/unskewed.json"));
    set_family("PMSM");
    // The dark theme is what gives the white corner pixel below its meaning: in the light theme it
    // would be white even if the capture changed nothing.
    theme::set_theme("dark");
    // The user marks "Torque Ripple" in the navigator.
    page->update_fields(Json(nullptr));
    QTreeWidgetItem* marked = nullptr;
    for (QTreeWidgetItemIterator it(page->tree); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toString() == "Torque Ripple") marked = *it;
    ASSERT_NE(marked, nullptr);
    page->tree->setCurrentItem(marked);
    // setCurrentItem moves the mark but does not emit itemClicked, so the click is sent by hand to
    // make the page show the graph as it would for a user.
    emit page->tree->itemClicked(marked, 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(page->_current_graph, "torque_ripple");
    QTemporaryDir tmp;
    reports::pmsm::Pictures pics;
    console([&] { pics = reports::pmsm::capture_pictures(*page, Json::object(), tmp.path().toStdString(),
                                                          reports::stub_report_images()); });
    std::vector<std::string> expected;
    std::vector<std::string> got;
    for (const auto& p : pics.img_paths) {
        got.push_back(p.key);
        const QImage img(QString::fromStdString(p.path));
        ASSERT_FALSE(img.isNull()) << p.path;
        // The corner lies outside the axes, so its colour is that of the figure's background.
        EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::white)) << p.key;
        // Each file is named after its graph key, for example torque_ripple.png, so two graphs
        // never share a file.
        EXPECT_EQ(p.path, tmp.filePath(QString::fromUtf8(p.key.c_str()) + ".png").toStdString());
    }
    // The view is the marked graph again, drawn, with the navigator still on it.
    EXPECT_EQ(page->_current_graph, "torque_ripple");
    EXPECT_TRUE(page->canvas->isVisibleTo(page));
    EXPECT_EQ(page->tree->currentItem(), marked);
    EXPECT_EQ(page->canvas->axes->title_text(), "Torque Ripple (On Load)");
    // Comes after the checks of the restored view, since each show_graph call replaces the current
    // graph. Comparing the lists also fixes the order of the pictures.
    for (const auto& row : reports::pmsm::graph_list()) {
        page->show_graph(row.key);
        if (page->canvas->isVisibleTo(page)) expected.push_back(row.key);
    }
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(expected.empty());
    // rfind with position 0 tests the beginning of the key alone: graphs whose key starts with
    // eff_ are not among the captured pictures.
    for (const auto& k : got) EXPECT_NE(k.rfind("eff_", 0), 0u) << k;
    // The theme is shared by all pages, so it is set back before the next page is built.
    theme::set_theme("light");

    // Nothing marked: the page's opening notice again, not the last graph drawn.
    GraphsPage unmarked;
    QTemporaryDir tmp2;
    console([&] { reports::pmsm::capture_pictures(unmarked, Json::object(), tmp2.path().toStdString(),
                                                  reports::stub_report_images()); });
    EXPECT_FALSE(unmarked._current_graph);
    EXPECT_FALSE(unmarked.canvas->isVisibleTo(&unmarked));
    EXPECT_TRUE(unmarked.placeholder_label->text().startsWith("Select a graph from the navigator"));
}

TEST_F(PmsmReport, FluxPicturesAreTakenFromTheSolutionsOnTheCallingThreadsConnection) {
    // The expected commands carry the resolved folder, so the symbolic links in its path must be
    // resolved here too.
    const std::string wd = fs::canonical(folder()).string();
    put("temp_Bemf.ans", "solution");
    QTemporaryDir tmp;
    const std::string t = tmp.path().toStdString();
    reports::pmsm::Pictures pics;
    const std::string out = console([&] { reports::pmsm::capture_flux_pictures(t, pics); });
    // Each connection keeps its own list of commands. One list means that the whole capture used a
    // single connection.
    ASSERT_EQ(connections.size(), 1u);
    const std::vector<std::string> expected = {
        "setcurrentdirectory(\"" + wd + "\")", "open(\"" + wd + "/temp_Bemf.ans\")", "mo_showdensityplot(1,0,2,0,\"mag\")",
        "mo_zoomnatural()", "mo_savebitmap(\"" + t + "/flux_nl.bmp\")"};
    // The first five commands are fixed in content and order: the solution must be open before its
    // plot is shown, zoomed and saved. Later commands are left free.
    EXPECT_EQ(std::vector<std::string>(connections[0].begin(), connections[0].begin() + 5), expected);
    EXPECT_NE(out.find("[Report] Flux plot captured: flux_nl"), std::string::npos);
    EXPECT_NE(out.find("[Report] temp_TorqueRipple.ans not found \u2014 skipping flux plot"), std::string::npos);
    ASSERT_EQ(pics.flux_img_paths.size(), 1u);
    // The bitmap is saved as flux_nl.bmp, but the picture passed on is flux_nl.png, so a
    // conversion lies between; the last check of this part reads the result as an image.
    EXPECT_EQ(pics.flux_img_paths[0].path, t + "/flux_nl.png");
    EXPECT_EQ(pics.flux_img_paths[0].caption, "Flux Density \u2013 No Load");
    EXPECT_FALSE(QImage(QString::fromStdString(pics.flux_img_paths[0].path)).isNull());

    // Beside the program only: found there. A refused open: the failure line, no picture.
    fs::remove(folder() / "temp_Bemf.ans");
    std::ofstream(program_dir() / "temp_TorqueRipple.ans") << "solution";
    // Emptied so that index 0 below is the connection of the second capture.
    connections.clear();
    fail_commands = {"open("};
    reports::pmsm::Pictures failed;
    const std::string out2 = console([&] { reports::pmsm::capture_flux_pictures(t, failed); });
    ASSERT_EQ(connections.size(), 1u);
    // Index 1 is the command after setcurrentdirectory. It must name the program folder, as the
    // test folder holds no solution any more.
    EXPECT_EQ(connections[0].at(1), "open(\"" + fs::canonical(program_dir()).string() + "/temp_TorqueRipple.ans\")");
    EXPECT_NE(out2.find("[Report] FEMM flux capture failed for flux_l: error: refused open("), std::string::npos) << out2;
    // A fresh Pictures object is used for the second capture, so the picture of the first one
    // cannot hide a wrong entry here.
    EXPECT_TRUE(failed.flux_img_paths.empty());
}

TEST_F(PmsmReport, AGraphThatCannotBeSavedIsReportedAndTheOthersStillCome) {
    put_pmsm(gtest_graphs::golden("pmsm/unskewed.json"));
    set_family("PMSM");
    QTemporaryDir tmp;
    // A directory of that name blocks the save even for a user with full rights, which a read-only
    // file would not do.
    fs::create_directory(tmp.filePath("cogging_torque.png").toStdString());  // no file can go there
    reports::pmsm::Pictures pics;
    const std::string out = console([&] {
        pics = reports::pmsm::capture_pictures(*page, Json::object(), tmp.path().toStdString(), reports::stub_report_images());
    });
    EXPECT_NE(out.find("[Report] Failed to save graph cogging_torque: "), std::string::npos) << out;
    // graph() gives an empty result for a graph without a picture, so later sections can leave it
    // out. The other two show that the loop went on.
    EXPECT_FALSE(pics.graph("cogging_torque"));
    EXPECT_TRUE(pics.graph("induced_voltage"));
    EXPECT_TRUE(pics.graph("torque_ripple"));
}

TEST_F(PmsmReport, FailuresShowReportErrorAndLeaveNoFolderOrFile) {
    put_pmsm(gtest_graphs::golden("pmsm/unskewed.json"));
    set_family("PMSM");
    const auto before = temp_entries();
    struct Case {
        QString path;
        const char* system_text;
    };
    fs::create_directory(folder() / "a_folder.pdf");
    // The first path lies in a folder that does not exist, the second is itself a folder. The
    // texts come from strerror, so they match the system's own wording.
    for (const Case& c : {Case{target("missing/out.pdf"), std::strerror(ENOENT)},
                          Case{target("a_folder.pdf"), std::strerror(EISDIR)}}) {
        const Run r = run(std::nullopt, [&] {
            reports::pmsm::write_report(*page, c.path.toStdString(), page->_get_project_data(), page->_get_results_data(),
                                        reports::stub_report_images());
        });
        ASSERT_EQ(r.boxes.size(), 1u);
        EXPECT_EQ(r.boxes[0].title, "Report Error");
        EXPECT_TRUE(r.boxes[0].text.startsWith("Failed to generate PDF report:\n")) << r.boxes[0].text.toStdString();
        EXPECT_TRUE(r.boxes[0].text.contains(c.system_text)) << r.boxes[0].text.toStdString();
        EXPECT_EQ(temp_entries(), before);
    }

    // A plot that throws: the box, one log record, no folder, no file.
    auto sink = std::make_shared<report_test::LineSink>();
    infra::set_log_sinks({sink});
    // Returns the registration it replaces. That is kept because the registry outlives the test,
    // and other tests need the real plot back.
    const auto real = graphs::register_graph("induced_voltage", [](GraphsPage&) { throw std::runtime_error("the plot broke"); });
    const QString out = target("thrown.pdf");
    const Run r = report(out);
    // The sinks are taken off before the first ASSERT, which could leave the test early.
    infra::set_log_sinks({});
    ASSERT_TRUE(real);
    graphs::register_graph("induced_voltage", real->plot, real->contour);
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_EQ(r.boxes[0].title, "Report Error");
    EXPECT_EQ(r.boxes[0].text, "Failed to generate PDF report:\nthe plot broke");
    // Exactly one record: none would lose the cause, and two would mean that the same exception
    // was logged at two levels.
    EXPECT_EQ(std::count_if(sink->lines.begin(), sink->lines.end(),
                            [](const std::string& l) { return l.find("Uncaught exception:") != std::string::npos; }),
              1);
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_EQ(temp_entries(), before);
}

TEST(PdfWrite, ALayoutThatFailsLeavesTheTargetAsItWasAndNoTemporaryFile) {
    QTemporaryDir dir;
    const fs::path target = fs::path(dir.path().toStdString()) / "report.pdf";
    std::ofstream(target, std::ios::binary) << "the old report";
    const auto& st = reports::report_styles();
    pdf::Story story;
    // Sixty lines in the heading style need more than one page, so the hook below gets to see a
    // page 2.
    for (int i = 0; i < 60; ++i) story.push_back(pdf::Paragraph{"Line of page one and two.", st.h1});
    // A page hook that fails on the second page fails the layout part-way.
    const pdf::PageHook failing = [](pdf::PageCanvas& c) {
        // Page 1 has been laid out by then, so the failure comes in the middle of the work rather
        // than before it.
        if (c.page_number() == 2) throw std::runtime_error("the footer broke");
    };
    EXPECT_THROW(pdf::write_pdf(target.string(), story, failing), std::runtime_error);
    EXPECT_EQ(file_bytes(target), "the old report");
    // One entry means the old report alone; a temporary file beside it would make two.
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);

    // The file-size limit of a child process: the write fails, the target stays.
    const pid_t child = fork();
    if (child == 0) {
        // Going over the limit raises SIGXFSZ, which ends a process by default. Ignored, the write
        // returns an error instead, and write_pdf can report it.
        signal(SIGXFSZ, SIG_IGN);
        // The soft and hard limits are both 2000 bytes, less than this PDF needs, so the file is
        // begun but cannot be finished.
        rlimit lim{2000, 2000};
        setrlimit(RLIMIT_FSIZE, &lim);
        try {
            pdf::write_pdf(target.string(), story, {});
        } catch (const std::runtime_error&) {
            // _exit skips exit handlers and does not flush buffers copied by fork, so the child
            // prints no second set of test output. Code 3 means the expected exception, 0 a write
            // that went through.
            _exit(3);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The exit code may be read only after WIFEXITED. A child ended by a signal fails here, and so
    // does a waitpid that leaves status at 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    EXPECT_EQ(file_bytes(target), "the old report");
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
}
