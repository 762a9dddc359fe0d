/*
 * Follows the DXF export from the save dialog to the commands a solver session receives. The
 * fixture works in its own folder and installs DrawingWriter as the far end; a ScopedRecording
 * placed in front of it logs each session, so it has to exist before run() is called. run() starts
 * the export, answers the windows it opens and leaves what they showed in dialog, box and modals
 * for the test to check. One test swaps in the real engine and counts the entities in the file,
 * and the last checks path normalising alone.
 */
#include <dl_creationadapter.h>
#include <dl_dxf.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/project/file_manager.hpp"
#include "app/reports/report_images.hpp"
#include "app/shell/main_window.hpp"
#include "core/infra/femm/engine_endpoint.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/femm/recording.hpp"
#include "../materials/modal_script.hpp"
#include "fake_pages.hpp"
#include "support/file_dialogs.hpp"
#include "message_boxes.hpp"
#include "temp_home.hpp"

namespace fs = std::filesystem;

namespace {

// The far end behind the recording: writes a small drawing where mi_savedxf points,
// unless told not to.
struct DrawingWriter : femm::SolverEndpoint {
    // The flag is shared with the fixture, so a test can switch writing on or off without
    // replacing the factory.
    explicit DrawingWriter(std::shared_ptr<std::atomic<bool>> write) : write(std::move(write)) {}
    std::string execute(std::string_view command) override {
        const std::string_view name = "mi_savedxf(\"";
        if (*write && command.substr(0, name.size()) == name) {
            // Takes the path from between the prefix and the closing quote and bracket. For
            // mi_savedxf("/w/out.dxf"), 24 characters long, it skips 12 and keeps 24 - 12 - 2 =
            // 10, giving /w/out.dxf. This holds only while the path is the sole argument.
            const std::string path(command.substr(name.size(), command.size() - name.size() - 2));
            // The unnamed stream closes at the end of the statement, so the file is complete
            // before the command is answered.
            std::ofstream(path) << "0\nSECTION\n0\nEOF\n";
        }
        // The same empty answer whether or not a file was written, so a save that did nothing can
        // only be noticed by looking for the file.
        return {};
    }
    std::shared_ptr<std::atomic<bool>> write;
};

class Export : public testing::Test {
protected:
    void SetUp() override {
        // Saved before the first ASSERT, because TearDown runs even after a fatal failure here and
        // changes back to this folder.
        old_cwd = fs::current_path();
        ASSERT_TRUE(dir.isValid());
        work = fs::path(dir.path().toStdString()) / "work";
        fs::create_directories(work);
        fs::current_path(work);
        // The lambda copies the shared pointer instead of capturing the fixture, so endpoints stay
        // valid on their own. Its bool argument is ignored.
        previous = femm::set_endpoint_factory(
            [w = write](bool) { return std::make_unique<DrawingWriter>(w); });
        window = std::make_unique<MainWindow>(&factory);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        // The window goes first, while the test's endpoint factory and folder are still in place.
        window.reset();
        femm::set_endpoint_factory(previous);
        // Leaves the work folder before the destructor of dir removes it.
        fs::current_path(old_cwd);
    }
    // Runs the export, answering the save dialog with `answer` (empty: cancel) and
    // closing any message box; both are recorded.
    void run(const QString& answer) {
        // New holders for each run, so an empty one afterwards means that this run showed no such
        // window.
        dialog = std::make_shared<std::optional<SeenDialog>>();
        box = std::make_shared<std::optional<SeenBox>>();
        // One handler serves every step because the order of windows differs between tests: a save
        // dialog then a box, or a box alone.
        auto handle = [this, answer](QWidget* w) {
            if (auto* m = qobject_cast<QMessageBox*>(w)) {
                *box = SeenBox{m->windowTitle(), m->text(), m->icon(), {}};
                m->done(QMessageBox::Ok);
            } else if (auto* d = qobject_cast<QFileDialog*>(w)) {
                // This is the name field of Qt's own file dialog, found by its object name.
                auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                *dialog = SeenDialog{d->windowTitle(), d->nameFilters(), edit ? edit->text() : QString(),
                                     d->directory().absolutePath()};
                // Without a name field there is nothing to type into, so the dialog is cancelled
                // instead of being left open.
                if (answer.isEmpty() || !edit) {
                    d->reject();
                    return;
                }
                edit->setText(answer);
                // QFileDialog declares accept() protected, so it is invoked by name through the
                // meta-object.
                QMetaObject::invokeMethod(d, "accept");
            } else {
                // An unexpected window is closed so the run can end; it still counts in modals and
                // fails the test there.
                w->close();
            }
        };
        ModalScript script;
        // One step more than the two windows an export should show, so that a stray third is
        // answered and counted.
        script.then(handle).then(handle).then(handle);
        window->on_export_geometry_dxf();
        modals = script.handled();
    }
    std::string abs(const std::string& name) const { return (work / name).string(); }
    QString at_work(const std::string& name) const { return QString::fromStdString(abs(name)); }
    // A name typed without a folder lands where the dialog opened: home, with no project.
    std::string in_home(const std::string& name) const { return (home.path() / name).string(); }

    TempHome home;
    QTemporaryDir dir;
    fs::path old_cwd, work;
    std::shared_ptr<std::atomic<bool>> write = std::make_shared<std::atomic<bool>>(true);
    femm::EndpointFactory previous;
    RecordingFactory factory;
    std::unique_ptr<MainWindow> window;
    std::shared_ptr<std::optional<SeenDialog>> dialog;
    std::shared_ptr<std::optional<SeenBox>> box;
    int modals = 0;
};

// The file only has to exist: in the tests that use it no real solver opens it, so one line is
// enough.
void put_model(const fs::path& p) { std::ofstream(p) << "[Format] = 4.0\n"; }

}  // namespace

TEST_F(Export, SendsTheFourCommandsAndReportsThePath) {
    put_model(work / "temp_wdg.FEM");
    // Wraps the fixture's factory, so commands are logged and still reach DrawingWriter. Without
    // the file that one writes, the export would report a failure.
    femm::ScopedRecording recording = femm::ScopedRecording::wrapping_previous();
    run(at_work("out"));
    EXPECT_EQ(modals, 2);  // the dialog and the box, nothing unexpected
    ASSERT_TRUE(dialog->has_value());
    EXPECT_EQ((*dialog)->title, "Export Geometry as DXF");
    EXPECT_EQ((*dialog)->filters, QStringList{"DXF Files (*.dxf)"});
    EXPECT_EQ((*dialog)->proposed, "motor_geometry.dxf");
    ASSERT_EQ(recording.count(), 1u);
    EXPECT_TRUE(recording.last()->shown());
    // The name typed was out, so the extension was added before the path went into the command.
    // The model is opened by its full path too, although the session is first moved to the work
    // folder.
    EXPECT_EQ(recording.last()->commands(),
              (std::vector<std::string>{"setcurrentdirectory(\"" + work.string() + "\")", "main_restore()",
                                        "open(\"" + abs("temp_wdg.FEM") + "\")",
                                        "mi_savedxf(\"" + abs("out.dxf") + "\")"}));
    // The export closes the session it opened, on success as well as on failure.
    EXPECT_FALSE(femm::default_client().is_open());
    ASSERT_TRUE(box->has_value());
    EXPECT_EQ((*box)->title, "Export Geometry");
    EXPECT_EQ((*box)->icon, QMessageBox::Information);
    EXPECT_EQ((*box)->text, QString::fromStdString("Geometry exported to:\n" + abs("out.dxf")));
}

TEST_F(Export, DefaultNameAndExtension) {
    put_model(work / "temp_wdg.FEM");
    struct Case {
        const char* project;
        const char* typed;
        const char* proposed;
        const char* target;
    };
    // An ending of .dxf is recognised in either case and kept as typed, so a.DXF and b.Dxf stay as
    // they are. Another ending is kept and extended, not replaced: shape.dwg becomes
    // shape.dwg.dxf.
    for (const Case& c : {Case{"Rotor test", "a.DXF", "Rotor test_geometry.dxf", "a.DXF"},
                          Case{"", "b.Dxf", "motor_geometry.dxf", "b.Dxf"},
                          Case{"", "shape.dwg", "motor_geometry.dxf", "shape.dwg.dxf"}}) {
        window->file_manager->current_project_name = QString::fromUtf8(c.project);
        // Made anew for each case, so a count of 1 and last() refer to this export alone.
        femm::ScopedRecording recording = femm::ScopedRecording::wrapping_previous();
        run(QString::fromUtf8(c.typed));
        EXPECT_EQ(modals, 2) << c.typed;
        ASSERT_TRUE(dialog->has_value()) << c.typed;
        EXPECT_EQ((*dialog)->proposed, c.proposed);
        EXPECT_EQ((*dialog)->folder.toStdString(), home.path().string());
        ASSERT_EQ(recording.count(), 1u);
        EXPECT_EQ(recording.last()->commands().back(), "mi_savedxf(\"" + in_home(c.target) + "\")");
        ASSERT_TRUE(box->has_value());
        EXPECT_EQ((*box)->text, QString::fromStdString("Geometry exported to:\n" + in_home(c.target)));
    }

    femm::ScopedRecording recording = femm::ScopedRecording::wrapping_previous();
    run(QString());  // cancelled
    EXPECT_EQ(modals, 1);
    EXPECT_TRUE(dialog->has_value());
    // Cancelling has to come before any session is started, not merely before the save.
    EXPECT_EQ(recording.count(), 0u);
    EXPECT_FALSE(box->has_value());
}

TEST_F(Export, NoAssembledModelMeansNoDialogAndNoSession) {
    // A model left beside the test program would break the premise of this test, so it stops here
    // if one is found.
    ASSERT_FALSE(fs::exists(fs::path(QCoreApplication::applicationDirPath().toStdString()) / "temp_wdg.FEM"));
    femm::ScopedRecording recording = femm::ScopedRecording::wrapping_previous();
    run("out");
    EXPECT_EQ(modals, 1);
    ASSERT_TRUE(box->has_value());
    EXPECT_EQ((*box)->title, "Geometry not available");
    EXPECT_EQ((*box)->icon, QMessageBox::Warning);
    EXPECT_EQ((*box)->text, "No assembled geometry to export. Click \"Preview Winding\" on Page 3 "
                            "(or run a simulation) first, then try again.");
    EXPECT_FALSE(dialog->has_value());
    EXPECT_EQ(recording.count(), 0u);
}

TEST_F(Export, FailuresAreReportedAndTheSessionClosed) {
    put_model(work / "temp_wdg.FEM");
    struct Case {
        const char* name;
        const char* rule_name;  // command answered with an error, or ""
        bool engine_writes;
        bool stale_target;  // an older file already at the target
        std::string text;
        // How many commands the session received, which shows where the export stopped.
        std::size_t commands;
    };
    const std::string none = "Failed to export DXF:\nNo DXF file was written to " + abs("out.dxf") + ".";
    // A refused open ends the session at 3 commands: the folder, main_restore and open. A refused
    // save is itself the fourth, and in the last two cases all 4 are accepted but no new file
    // appears.
    const Case cases[] = {
        {"open refused", "open", true, false, "Failed to export DXF:\nerror: cannot read the model", 3},
        {"save refused", "mi_savedxf", true, false, "Failed to export DXF:\nerror: cannot read the model", 4},
        {"nothing written", "", false, false, none, 4},
        {"only an old file", "", false, true, none, 4},
    };
    for (const Case& c : cases) {
        // Clears what an earlier case may have left, so only stale_target decides whether a file
        // is there beforehand.
        fs::remove(work / "out.dxf");
        if (c.stale_target) {
            std::ofstream(work / "out.dxf") << "old drawing";
            // Dated an hour back so it clearly predates the export. Its mere presence must not
            // pass for success.
            fs::last_write_time(work / "out.dxf", fs::file_time_type::clock::now() - std::chrono::hours(1));
        }
        *write = c.engine_writes;
        const std::string rule = c.rule_name;
        // The setup function gives the recording endpoint its error answer; the rule is captured
        // by value, so it does not depend on the loop's variables.
        femm::ScopedRecording recording = femm::ScopedRecording::wrapping_previous([rule](femm::RecordingEndpoint& e) {
            if (!rule.empty()) e.answer_name(rule, "error: cannot read the model");
        });
        run(at_work("out"));
        EXPECT_EQ(modals, 2) << c.name;
        ASSERT_TRUE(box->has_value()) << c.name;
        EXPECT_EQ((*box)->title, "Export Geometry failed") << c.name;
        EXPECT_EQ((*box)->icon, QMessageBox::Critical) << c.name;
        EXPECT_EQ((*box)->text.toStdString(), c.text) << c.name;
        ASSERT_EQ(recording.count(), 1u) << c.name;
        EXPECT_EQ(recording.last()->commands().size(), c.commands) << c.name;
        EXPECT_FALSE(femm::default_client().is_open()) << c.name;
    }
}

TEST_F(Export, NoSolverInstalled) {
    put_model(work / "temp_wdg.FEM");
    // An empty factory stands for a machine without a solver. TearDown puts the earlier one back.
    femm::set_endpoint_factory({});
    run(at_work("out"));
    EXPECT_EQ(modals, 2);
    ASSERT_TRUE(box->has_value());
    EXPECT_EQ((*box)->title, "Export Geometry failed");
    EXPECT_EQ((*box)->text, "Failed to export DXF:\nthe solver cannot be started: no solver is installed");
    EXPECT_FALSE(femm::default_client().is_open());
}

TEST_F(Export, AQuoteInTheNameIsRefusedBeforeAnythingIsSent) {
    // The dialog reads quotes in a typed name as a list of names, so the quote comes from
    // the folder the dialog starts in: the last one used.
    const fs::path odd = work / "q\"uote";
    fs::create_directories(odd);
    // The dialog now starts in this folder, so the plain name out leads to a path with a quote in
    // it, which would end the text argument of mi_savedxf too early.
    core_config::set_setting("last_folder", odd.string());
    put_model(work / "temp_wdg.FEM");
    femm::ScopedRecording recording = femm::ScopedRecording::wrapping_previous();
    run("out");
    EXPECT_EQ(modals, 2);
    ASSERT_TRUE(box->has_value());
    EXPECT_EQ((*box)->title, "Export Geometry failed");
    EXPECT_TRUE((*box)->text.startsWith("Failed to export DXF:\nmi_savedxf: text argument 1")) << (*box)->text.toStdString();
    // No session at all: the path is checked before the solver is started, not when the save is
    // due.
    EXPECT_EQ(recording.count(), 0u);
}

TEST_F(Export, AConnectionOfAnotherThreadIsLeftAlone) {
    put_model(work / "temp_wdg.FEM");
    femm::ScopedRecording recording = femm::ScopedRecording::wrapping_previous();
    std::mutex m;
    std::condition_variable cv;
    // 1 once the thread's session is open, 2 once the export is over; guarded by m.
    int stage = 0;
    bool still_open = false;
    std::thread simulation([&] {
        femm::openfemm(1);
        {
            std::unique_lock lock(m);
            stage = 1;
            cv.notify_all();
            // Holds the thread's session open for the whole export. The predicate also covers a
            // notification sent before the wait begins.
            cv.wait(lock, [&] { return stage == 2; });
        }
        femm::call("mi_zoomnatural");
        // Asked on this thread and before closefemm, since the point is whether this thread's own
        // connection survived the export closing its one.
        still_open = femm::default_client().is_open();
        femm::closefemm();
    });
    {
        std::unique_lock lock(m);
        // Waiting here fixes the order of the sessions: the thread's is endpoints[0] and the
        // export's endpoints[1].
        cv.wait(lock, [&] { return stage == 1; });
    }
    run(at_work("out"));
    EXPECT_EQ(modals, 2);
    {
        std::lock_guard lock(m);
        stage = 2;
    }
    cv.notify_all();
    // Joined before any ASSERT that could return early, as destroying a running std::thread ends
    // the process. It also makes still_open readable without the lock.
    simulation.join();
    ASSERT_TRUE(box->has_value());
    EXPECT_EQ((*box)->title, "Export Geometry");
    ASSERT_EQ(recording.count(), 2u);
    const auto endpoints = recording.endpoints();
    EXPECT_EQ(endpoints[0]->commands().back(), "mi_zoomnatural()");
    EXPECT_EQ(endpoints[0]->commands().size(), 2u);  // its folder, then its own command
    EXPECT_EQ(endpoints[1]->commands().back(), "mi_savedxf(\"" + abs("out.dxf") + "\")");
    EXPECT_TRUE(still_open);
}

namespace {
// DL_Dxf calls these once per entity it reads; the base class has empty bodies for the other
// kinds, which are thus ignored.
struct EntityCount : DL_CreationAdapter {
    int lines = 0, arcs = 0;
    void addLine(const DL_LineData&) override { ++lines; }
    void addArc(const DL_ArcData&) override { ++arcs; }
};
}  // namespace

TEST_F(Export, RealEngineWritesTheModelsLinesAndArcs) {
    femm::set_endpoint_factory(&femm::make_engine_endpoint);
    femm::openfemm(1);
    femm::newdocument(0);
    // Three sides of a 10 by 10 square, closed by a half circle from (0, 10) to (0, 0), hence the
    // 3 lines and 1 arc expected below.
    femm::mi_addsegment(0, 0, 10, 0);
    femm::mi_addsegment(10, 0, 10, 10);
    femm::mi_addsegment(10, 10, 0, 10);
    femm::mi_addarc(0, 10, 0, 0, 180, 1);
    // Saved in the current folder under the name the export looks for, then closed so that the
    // export starts a session of its own.
    femm::mi_saveas(abs("temp_wdg.FEM"));
    femm::closefemm();

    run(at_work("geom"));
    EXPECT_EQ(modals, 2);
    ASSERT_TRUE(box->has_value());
    EXPECT_EQ((*box)->title, "Export Geometry") << (*box)->text.toStdString();
    EXPECT_EQ((*box)->text, QString::fromStdString("Geometry exported to:\n" + abs("geom.dxf")));
    EntityCount count;
    DL_Dxf dxf;
    // Reading fails if the file cannot be opened, so the counts below are not compared for a
    // missing drawing.
    ASSERT_TRUE(dxf.in(abs("geom.dxf"), &count));
    EXPECT_EQ(count.lines, 3);
    EXPECT_EQ(count.arcs, 1);
}

TEST(FemmPath, AbsoluteWithForwardSlashes) {
    const std::string cwd = fs::current_path().string();
    struct Case {
        std::string given, expected;
    };
    // Relative names are joined to the current folder, a .. step is folded away and a backslash
    // becomes a slash, so /a/b/../c.dxf gives /a/c.dxf. The work is on the text of the path; the
    // folders named need not exist.
    for (const Case& c : {Case{"temp_wdg.FEM", cwd + "/temp_wdg.FEM"}, Case{"/a/b/../c.dxf", "/a/c.dxf"},
                          Case{"/a/x\\y.dxf", "/a/x/y.dxf"}, Case{"sub/out.dxf", cwd + "/sub/out.dxf"}})
        EXPECT_EQ(_femm_path(c.given), c.expected) << c.given;
}
