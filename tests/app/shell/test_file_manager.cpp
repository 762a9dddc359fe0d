/*
 * Runs the project commands of a real MainWindow (save, new, open, user manual) against a scratch
 * folder and checks what reaches the disk, the console, the title bar and the pages. The Files
 * fixture gives every test its own folders, a captured std::cout and a RecordingFactory whose
 * geometry and simulation can be told to supply values, throw or report a run. The commands block
 * in modal dialogs and boxes, so answer_next_dialog and close_next_box are armed before a call and
 * their results read after it. Projects go to root while the program works in root/work, so a
 * listing of work shows just the working files.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>

#include "app/project/file_manager.hpp"
#include "app/selection/motor_selection_page.hpp"
#include "app/selection/resource_path.hpp"
#include "app/shell/main_window.hpp"
#include "core/infra/json/reader.hpp"
#include "core/project/qvl_io.hpp"
#include "fake_pages.hpp"
#include "support/file_dialogs.hpp"
#include "message_boxes.hpp"
#include "temp_home.hpp"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as given, and an existing file is replaced. The stream is a
// temporary that closes at the end of the statement, so the file is complete when the call
// returns.
void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Yields bare names; subfolders are listed but not entered. The set makes comparisons independent
// of the order in which the directory is read.
std::set<std::string> listing(const fs::path& d) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(d)) out.insert(e.path().filename().string());
    return out;
}

// Members are destroyed in reverse order of declaration, so home and factory must stay above the
// window, which works with both until it is gone.
class Files : public testing::Test {
protected:
    void SetUp() override {
        old_cwd = fs::current_path();
        // Process id plus test name keeps parallel runs apart; remove_all then clears anything an
        // earlier run left under the same name.
        root = fs::path(testing::TempDir()) / ("qvl_fm_" + std::to_string(::getpid()) + "_" +
                                              testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        work = root / "work";
        fs::create_directories(work);
        // The window is built after these two steps, so its constructor already sees the scratch
        // folder as the current one and its output lands in console.
        fs::current_path(work);
        saved = std::cout.rdbuf(console.rdbuf());
        window = std::make_unique<MainWindow>(&factory);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The order matters. The window goes first, while its output is still captured; std::cout gets
    // its own buffer back before console is destroyed, or it would keep a dangling pointer; and
    // the working folder is left before the tree that contains it is removed.
    void TearDown() override {
        window.reset();
        std::cout.rdbuf(saved);
        fs::current_path(old_cwd);
        fs::remove_all(root);
    }
    FileManager& fm() { return *window->file_manager; }
    MotorSelectionPage& page1() { return *window->motor_selection_page; }
    QString in_root(const std::string& name) { return QString::fromStdString((root / name).string()); }

    TempHome home;  // the dialogs remember their last folder in the settings file
    RecordingFactory factory;
    std::unique_ptr<MainWindow> window;
    std::ostringstream console;
    std::streambuf* saved = nullptr;
    fs::path old_cwd, root, work;
};

}  // namespace

TEST_F(Files, SaveNewOpenRoundTrip) {
    page1().motor_family->setCurrentText("SynRM");
    // The blanks are deliberate: after the round trip the field must read " 1500 " again, so
    // neither saving nor restoring may trim or convert the text.
    page1().speed_input->setText(" 1500 ");
    page1().pfw_input->setText("12");
    factory.geometry->values = {{"Number of Slices", "3"}, {"Skew", "1"}, {"Corelength", 40.5}};
    // These two working files travel inside the project. New deletes temp_wdg.FEM further down, so
    // finding it in work after the open proves that it was unpacked from the .qvl.
    put(work / "temp_wdg.FEM", "wdg");
    put(work / "pmsm_simulation_results.json", "{\"r\": 1}");

    auto dialog = answer_next_dialog(in_root("motor.final"));
    auto box = close_next_box();
    EXPECT_TRUE(fm().save_project(true));
    ASSERT_TRUE(dialog->has_value());
    EXPECT_EQ((*dialog)->title, "Save Motor Design Project");
    EXPECT_EQ((*dialog)->filters, QStringList{"Quorvel Project (*.qvl)"});
    EXPECT_EQ((*dialog)->proposed, "Untitled");
    ASSERT_TRUE(box->has_value());
    EXPECT_EQ((*box)->title, "Save Successful");
    // ".final" does not count as the project extension: "motor.final" gets ".qvl" appended, and
    // the project name keeps its dot.
    EXPECT_EQ((*box)->text, "Project saved to:\n" + in_root("motor.final.qvl"));
    EXPECT_TRUE(fs::exists(root / "motor.final.qvl"));
    EXPECT_EQ(window->windowTitle(), "Quorvel - motor.final");
    EXPECT_NE(console.str().find("[SAVE] Number of Slices being written = '3'  Skew='1'  Corelength=40.5\n"),
              std::string::npos);

    // A second Save writes without a dialog.
    box = close_next_box();
    EXPECT_TRUE(fm().save_project(false));
    EXPECT_EQ((*box)->title, "Save Successful");

    // The question runs a nested event loop in which this timer keeps firing every 5 ms until a
    // message box is the active modal widget. It stops itself before the click so that it cannot
    // answer a later box, and deleteLater puts off its deletion until its own callback has
    // returned.
    auto* timer = new QTimer;  // answer Yes to the question
    QObject::connect(timer, &QTimer::timeout, [timer] {
        if (auto* b = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            timer->deleteLater();
            timer->stop();
            b->button(QMessageBox::Yes)->click();
        }
    });
    timer->start(5);
    EXPECT_TRUE(fm().new_project());
    EXPECT_EQ(window->windowTitle(), "Quorvel - New Project");
    EXPECT_EQ(page1().motor_family->currentText(), "PMSM");
    EXPECT_TRUE(page1().speed_input->text().isEmpty());
    EXPECT_FALSE(fs::exists(work / "temp_wdg.FEM"));

    // Attached after New, whose change from SynRM back to PMSM would otherwise be counted too. The
    // open must then emit the signal exactly once.
    QSignalSpy pmsm_only(&page1(), &MotorSelectionPage::pmsm_only_changed);
    console.str("");
    dialog = answer_next_dialog(in_root("motor.final.qvl"));
    box = close_next_box();
    EXPECT_TRUE(fm().open_project());
    EXPECT_EQ((*dialog)->title, "Open Motor Design Project");
    EXPECT_EQ((*box)->title, "Open Successful");
    EXPECT_EQ((*box)->text, "Project loaded from:\n" + in_root("motor.final.qvl"));
    EXPECT_EQ(page1().motor_family->currentText(), "SynRM");
    EXPECT_FALSE(page1().rotor_type->isEnabled());
    EXPECT_EQ(page1().speed_input->text(), " 1500 ");
    EXPECT_EQ(page1().pfw_input->text(), "12");
    EXPECT_EQ(pmsm_only.count(), 1);
    EXPECT_EQ(window->windowTitle(), "Quorvel - motor.final");
    const std::string out = console.str();
    EXPECT_NE(out.find("[OPEN] Number of Slices read from file = '3'  Skew='1'  Corelength=40.5\n"), std::string::npos);
    // A missing Page5 line gives npos, the largest value, and fails here. A missing Page6 line
    // would pass this comparison for the same reason, so the next check is needed as well.
    EXPECT_LT(out.find("Page5 results refreshed\n"), out.find("Page6 graphs refreshed\n"));
    EXPECT_NE(out.find("Page6 graphs refreshed\n"), std::string::npos);
    EXPECT_EQ(listing(work), (std::set<std::string>{"temp_wdg.FEM", "pmsm_simulation_results.json"}));
    ASSERT_FALSE(factory.rec.visits.empty());
    EXPECT_EQ(factory.rec.visits.front().data["Mot_Family"], "SynRM");
    // The geometry source was reset once, before the geometry page got the record.
    EXPECT_EQ(factory.geometry->resets_at, std::vector<std::size_t>{0});
    EXPECT_EQ(factory.rec.visits.front().page, 2);

    // After an open the dialog proposes the project's name; "motor.QVL" keeps its extension.
    dialog = answer_next_dialog(in_root("motor.QVL"));
    box = close_next_box();
    EXPECT_TRUE(fm().save_project(true));
    EXPECT_EQ((*dialog)->proposed, "motor.final");
    // The extension is matched without regard to case: "motor.QVL" is not turned into
    // "motor.QVL.qvl", and the name loses its last four characters.
    EXPECT_EQ(fm().current_project_name, "motor");
    EXPECT_TRUE(fs::exists(root / "motor.QVL"));
    // Cancel changes nothing.
    dialog = answer_next_dialog(QString());
    // A null string from the dialog means Cancel, which save_project reports as false.
    EXPECT_FALSE(fm().save_project(true));
    EXPECT_EQ(fm().current_project_name, "motor");
}

// The dialogs open where the user keeps projects, never in the scratch folder.
TEST_F(Files, DialogsStartInTheProjectsFolderElseTheLastElseHome) {
    const QString home_path = QString::fromStdString(home.path().string());
    // Cancels the dialog it provokes, so asking for the folder changes neither the project nor the
    // remembered folder. The marker text makes a command that shows no dialog fail the comparison
    // instead of reading an empty optional.
    auto folder_of_next = [&](bool save) {
        auto dialog = answer_next_dialog(QString());
        save ? fm().save_project(true) : fm().open_project();
        return dialog->has_value() ? (*dialog)->folder : QStringLiteral("<no dialog>");
    };
    // The current folder is work at this point, so a dialog that simply started there would be
    // caught.
    EXPECT_EQ(folder_of_next(true), home_path);
    EXPECT_EQ(folder_of_next(false), home_path);

    // A project saved in a folder of its own: that folder from then on.
    fs::create_directories(root / "designs");
    auto dialog = answer_next_dialog(in_root("designs/m1"));
    auto box = close_next_box();
    ASSERT_TRUE(fm().save_project(true));
    const QString designs = in_root("designs");
    EXPECT_EQ(folder_of_next(true), designs);

    // Opened from another folder: that project's folder.
    fs::create_directories(root / "elsewhere");
    // The copy is a valid project under another folder and name, so the open succeeds and the
    // project's folder moves from designs to elsewhere.
    fs::copy_file(root / "designs" / "m1.qvl", root / "elsewhere" / "m2.qvl");
    dialog = answer_next_dialog(in_root("elsewhere/m2.qvl"));
    box = close_next_box();
    ASSERT_TRUE(fm().open_project());
    EXPECT_EQ(folder_of_next(true), in_root("elsewhere"));

    // No project any more: the last folder used, as the settings file keeps it.
    fm().current_project_path.clear();
    // With the path empty the first choice is gone and the stored last folder decides. It is
    // elsewhere, where the last completed dialog ended, and not designs.
    EXPECT_EQ(folder_of_next(false), in_root("elsewhere"));
    EXPECT_NE(home.read_settings().find("\"last_folder\""), std::string::npos);
    // A remembered scratch folder is passed over, and so is one that is gone.
    for (const fs::path& gone : {work, root / "removed"}) {
        // The project path is still empty here, so the settings file alone could supply a folder.
        // work exists but is the scratch folder, and root/removed was never created; both must
        // fall through to home.
        home.write_settings("{\"last_folder\": \"" + gone.string() + "\"}");
        EXPECT_EQ(folder_of_next(true), home_path) << gone;
    }
}

TEST_F(Files, BadInputAndFailures) {
    put(root / "x.qvl", "plain text");
    put(work / "temp_wdg.FEM", "w");
    // Taken with temp_wdg.FEM in place: a refused open must neither delete working files nor
    // unpack new ones.
    const auto before = listing(work);
    auto dialog = answer_next_dialog(in_root("x.qvl"));
    auto box = close_next_box();
    EXPECT_FALSE(fm().open_project());
    EXPECT_EQ((*box)->title, "Invalid File");
    EXPECT_EQ((*box)->text, "The selected file is not a valid .qvl project file.");
    EXPECT_EQ((*box)->icon, QMessageBox::Warning);
    EXPECT_EQ(listing(work), before);

    // Save As into a "folder" that is a regular file.
    put(root / "blocker", "");
    dialog = answer_next_dialog(in_root("blocker/p"));
    box = close_next_box();
    EXPECT_FALSE(fm().save_project(true));
    EXPECT_EQ((*box)->title, "Save Error");
    EXPECT_TRUE((*box)->text.startsWith("Failed to save project:\n"));
    // Path and name are taken over before the file is written, the title after it. A failed save
    // therefore leaves the name "p" beside the old window title.
    EXPECT_EQ(fm().current_project_name, "p");
    EXPECT_EQ(window->windowTitle(), "Quorvel - New Project");

    // A geometry page that throws: others still restored, then success.
    page1().motor_family->setCurrentText("PMSM");
    window->file_manager->current_project_path.clear();
    dialog = answer_next_dialog(in_root("ok.qvl"));
    box = close_next_box();
    ASSERT_TRUE(fm().save_project(true));
    // From here on the geometry page throws when it is handed the record; the open has to report
    // that on the console and carry on.
    factory.geometry->fail = true;
    factory.rec.visits.clear();
    console.str("");
    dialog = answer_next_dialog(in_root("ok.qvl"));
    box = close_next_box();
    EXPECT_TRUE(fm().open_project());
    EXPECT_EQ((*box)->title, "Open Successful");
    EXPECT_NE(console.str().find("Warning: geometry_page.update_fields raised an error: geometry refused\n"),
              std::string::npos);
    std::vector<int> pages;
    for (const auto& v : factory.rec.visits) pages.push_back(v.page);
    // Page 2 is recorded although it threw, and 3, 4 and 6 still follow it in order. Page 5 does
    // not appear among the visits.
    EXPECT_EQ(pages, (std::vector<int>{2, 3, 4, 6}));
}

TEST_F(Files, NewClearsFemmAndResultsFilesOnly) {
    // The mixed case checks that extensions are compared without regard to case; notes.txt is the
    // file that must survive.
    for (const char* f : {"x.Fem", "y.ANS", "z.ans", "temp_wdg.FEM", "pmsm_simulation_results.json",
                          "im_simulation_results.json", "notes.txt"})
        put(work / f, "x");
    fs::create_directories(work / "sub");
    put(work / "sub" / "a.FEM", "x");
    page1().speed_input->setText("9");

    auto box = close_next_box();  // answers Ok, which is not Yes
    EXPECT_FALSE(fm().new_project());
    EXPECT_EQ((*box)->title, "New Project");
    EXPECT_EQ((*box)->text, "Are you sure you want to create a new project?\nUnsaved changes will be lost.");
    // Seven files plus the folder sub: nothing was deleted, because the answer was not Yes.
    EXPECT_EQ(listing(work).size(), 8u);

    // A choice other than the first one, so that refilling the type box would show up as a changed
    // index at the end.
    page1().motor_type->setCurrentIndex(2);
    auto* timer = new QTimer;
    QPushButton* default_button = nullptr;
    QObject::connect(timer, &QTimer::timeout, [timer, &default_button] {
        if (auto* b = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            timer->deleteLater();
            timer->stop();
            default_button = b->defaultButton();
            b->button(QMessageBox::Yes)->click();
        }
    });
    timer->start(5);
    EXPECT_TRUE(fm().new_project());
    EXPECT_EQ(listing(work), (std::set<std::string>{"notes.txt", "sub"}));
    // Clearing stays in the top folder: a matching name inside a subfolder is left alone.
    EXPECT_TRUE(fs::exists(work / "sub" / "a.FEM"));
    for (const char* f : {"x.Fem", "y.ANS", "z.ans", "temp_wdg.FEM", "pmsm_simulation_results.json",
                          "im_simulation_results.json"})
        EXPECT_NE(console.str().find(std::string("Cleared: ") + f + "\n"), std::string::npos) << f;
    EXPECT_EQ(page1().motor_type->currentIndex(), 2);  // family unchanged: no refill
    EXPECT_TRUE(page1().speed_input->text().isEmpty());
}

TEST_F(Files, IdentityFromPageOneAndRefusalDuringRun) {
    // The geometry source claims PMSM under both keys while page one says induction motor. Page
    // one must win, in the collected record and in the saved one.
    factory.geometry->values = {{"Mot_Family", "PMSM"}, {"MotorFamily", "PMSM"}};
    page1().motor_family->setCurrentText("Three phase Induction motor");
    // Both results files are present, but the project may carry just the one that belongs to its
    // family. For the induction motor that is im_simulation_results.json, as the unpacked check
    // folder shows.
    put(work / "im_simulation_results.json", "{}");
    put(work / "pmsm_simulation_results.json", "{}");
    auto dialog = answer_next_dialog(in_root("im.qvl"));
    auto box = close_next_box();
    ASSERT_TRUE(fm().save_project(true));
    const Json collected = fm()._collect_all_data();
    EXPECT_EQ(collected["Mot_Family"], "Three phase Induction motor");
    EXPECT_EQ(collected["MotorFamily"], "Three phase Induction motor");
    fs::create_directories(root / "check");
    const qvl_io::QvlRead saved = qvl_io::read_qvl(root / "im.qvl", root / "check");
    EXPECT_EQ(saved.project_data["Mot_Family"], "Three phase Induction motor");
    EXPECT_EQ(saved.project_data["MotorFamily"], "Three phase Induction motor");
    EXPECT_TRUE(fs::exists(root / "check" / "im_simulation_results.json"));
    EXPECT_FALSE(fs::exists(root / "check" / "pmsm_simulation_results.json"));

    factory.simulation->running = true;
    put(work / "temp_wdg.FEM", "w");
    const auto before = listing(work);
    // Pass 0 tries New, pass 1 tries Open. No file dialog is armed, since the refusal has to come
    // before one would appear.
    for (int which = 0; which < 2; ++which) {
        box = close_next_box();
        EXPECT_FALSE(which == 0 ? fm().new_project() : fm().open_project());
        EXPECT_EQ((*box)->title, "Simulation running");
        EXPECT_EQ((*box)->text, "Stop the running simulation first.");
        EXPECT_EQ(listing(work), before);
    }
    // Saving stays possible during a run. The path is known from the first save, so no dialog is
    // needed.
    box = close_next_box();
    EXPECT_TRUE(fm().save_project(false));
}

class UrlSink : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

TEST_F(Files, UserManual) {
    set_resource_base(QString::fromStdString(root.string()));
    UrlSink sink;
    QDesktopServices::setUrlHandler("file", &sink, "open");
    auto box = close_next_box();
    fm().open_user_manual();
    ASSERT_TRUE(box->has_value());
    EXPECT_EQ((*box)->title, "User Manual Not Found");
    EXPECT_EQ((*box)->text, "Could not locate D - 00001 User Guide.pdf.\n\nPlease place the file here:\n" +
                                in_root("D - 00001 User Guide.pdf"));
    put(root / "D - 00001 User Guide.pdf", "%PDF");
    fm().open_user_manual();
    // Exactly one address after two calls: the first call found no manual and opened nothing.
    EXPECT_EQ(sink.urls, QList<QUrl>{QUrl::fromLocalFile(in_root("D - 00001 User Guide.pdf"))});
    // The handler registration is global and refers to sink, so it has to be removed before sink
    // goes out of scope.
    QDesktopServices::unsetUrlHandler("file");
    set_resource_base(QString());
    // The build renders the manual beside the executables.
    QFile built(QCoreApplication::applicationDirPath() + "/D - 00001 User Guide.pdf");
    ASSERT_TRUE(built.open(QIODevice::ReadOnly));
    EXPECT_TRUE(built.read(5).startsWith("%PDF"));
    // The size check tells a rendered document from a stub such as the four bytes "%PDF" written
    // above.
    EXPECT_GT(built.size(), 2000);
}

#include "test_file_manager.moc"

TEST_F(Files, PageOneRestoreFailureStopsTheOpenWithTheHandlersBack) {
    // Mot_Family holds the number 5 where page one expects text, so the file itself reads well and
    // the failure comes later, while page one is being restored.
    qvl_io::write_qvl(root / "bad.qvl", Json{{"Mot_Family", 5}, {"Inner_Outer", "Outer Rotor"}}, std::nullopt, work);
    factory.rec.visits.clear();
    console.str("");
    auto dialog = answer_next_dialog(in_root("bad.qvl"));
    auto box = close_next_box();
    EXPECT_FALSE(fm().open_project());
    ASSERT_TRUE(box->has_value());
    EXPECT_EQ((*box)->title, "Open Error");
    EXPECT_EQ((*box)->text, "Failed to open project:\nMot_Family in the project data is a number, not a text");
    // Path and name already point to the new file when page one fails, but the title is set at the
    // end of a successful open and so stays as it was.
    EXPECT_EQ(fm().current_project_path, in_root("bad.qvl"));
    EXPECT_EQ(fm().current_project_name, "bad");
    EXPECT_EQ(window->windowTitle(), "Quorvel - New Project");
    EXPECT_TRUE(factory.rec.visits.empty());  // no other page was handed the data
    EXPECT_EQ(console.str().find("refreshed"), std::string::npos);

    // The family box's handler is connected again: a new family refills the types.
    QSignalSpy spy(&page1(), &MotorSelectionPage::pmsm_only_changed);
    page1().motor_family->setCurrentText("SRM");
    // One signal means the handler is connected once: zero would show that it was left
    // disconnected, two that it was connected twice.
    EXPECT_EQ(spy.count(), 1);
}
