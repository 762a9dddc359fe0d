/*
 * Runs the built program and a launcher as child processes and judges them from outside, by
 * standard output, error output, exit status, log file and the files they leave. The NewUser
 * fixture gives the child a temporary home and launch folder. A test adjusts the environment,
 * starts the child, waits for a marker line, may send commands on standard input, and then calls
 * finish() or reads on. Environment changes must come before the start, and `out` gathers
 * everything read so far. One test calls startup_banner() in-process, which also supplies the text
 * expected from the child.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <signal.h>
#include <zip.h>

#include "app/shell/startup.hpp"
#include "core/infra/worker_mode.hpp"
#include "support/checkout_paths.hpp"

namespace fs = std::filesystem;

namespace {

// The launcher takes its scenario from QVL_LAUNCHER_MODE and commands such as "close" from
// standard input; the program itself is started with arguments only.
const QString kProgram = QString::fromStdString(checkout::program("quorvel").string());
const QString kLauncher = QString::fromStdString(checkout::program("qvl_shell_launcher").string());

// A file that cannot be opened gives "" instead of an error, so a test that looks for absent text
// should first make sure the file exists.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The search goes on one character after each hit, so overlapping hits count: "aa" occurs twice in
// "aaa".
std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A new user: HOME at an empty folder, no APPDATA, launched from a folder of its own.
class NewUser : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Home and launch folder are kept apart so that a test can tell which of the two the child
        // wrote to.
        home = fs::path(dir.path().toStdString()) / "home";
        launch = fs::path(dir.path().toStdString()) / "launch";
        fs::create_directories(home);
        fs::create_directories(launch);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QString::fromStdString(home.string()));
        // Temporary files of the child land inside `dir`, where the last test looks for leftover
        // "qvl_pool_" entries.
        env.insert("TMPDIR", dir.path());
        env.remove("APPDATA");
        env.remove("QVL_LOG_LEVEL");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        proc.setProcessEnvironment(env);
        proc.setWorkingDirectory(QString::fromStdString(launch.string()));
    }
    // Runs after a failed ASSERT as well, so a child still alive is ended before `dir` is
    // destroyed and its folder removed.
    void TearDown() override {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(5000);
        }
    }
    void set_env(const QString& name, const QString& value) {
        // processEnvironment() returns a copy, which has to be set back; a child that is already
        // running does not see the change.
        auto env = proc.processEnvironment();
        env.insert(name, value);
        proc.setProcessEnvironment(env);
    }
    // Reads standard output until `line` has come (true) or the process ends or times out.
    bool wait_for_line(const QByteArray& line, int timeout_ms = 20000) {
        QElapsedTimer t;
        t.start();
        // The newline is part of the match, so a line that has only half arrived does not count.
        // The text is tested before the process state, so a line that came together with the exit
        // is still found. Text left in `out` from an earlier run would match too.
        while (!out.contains(line + "\n")) {
            if (t.elapsed() > timeout_ms || proc.state() == QProcess::NotRunning) return false;
            proc.waitForReadyRead(100);
            out += proc.readAllStandardOutput();
        }
        return true;
    }
    void finish(int timeout_ms = 20000) {
        // A failed ASSERT leaves only this helper; the calling test goes on with its own checks.
        ASSERT_TRUE(proc.waitForFinished(timeout_ms));
        out += proc.readAllStandardOutput();
        err += proc.readAllStandardError();
    }
    fs::path log_file() const { return home / ".quorvel" / "logs" / "software_logs.txt"; }

    QTemporaryDir dir;
    fs::path home, launch;
    // Declared after `dir`, so it is destroyed first, while the working folder still exists.
    QProcess proc;
    QByteArray out, err;
};

// One member of a ZIP archive, or "" when it cannot be read.
std::string zip_member(const fs::path& archive, const char* name) {
    int error = 0;
    zip_t* z = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    if (!z) return {};
    std::string text;
    zip_stat_t st;
    // libzip marks in `valid` which fields it filled in; the size is used only when its bit is
    // set.
    if (zip_stat(z, name, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
        if (zip_file_t* f = zip_fopen(z, name, 0)) {
            text.resize(st.size);
            // A short read or an error (-1) differs from the expected size, so a partly read
            // member comes back as "" and not as cut text.
            if (zip_fread(f, text.data(), st.size) != static_cast<zip_int64_t>(st.size)) text.clear();
            zip_fclose(f);
        }
    zip_close(z);
    return text;
}

const QByteArray kBanner =
    "==============================================================\n"
    "  Quorvel  \xE2\x80\x94  BUILD TAG: ";

}  // namespace

TEST(StartupBanner, HasFiveLinesWithTheTagAndTheRules) {
    const char* const* lines = startup_banner();
    // The array ends with a null pointer, and that is the only way to learn its length.
    int n = 0;
    while (lines[n]) ++n;
    ASSERT_EQ(n, 5);
    EXPECT_EQ(std::string(lines[0]), std::string(62, '='));
    EXPECT_EQ(std::string(lines[4]), std::string(62, '='));
    // rfind with position 0 can match only at the very start, so this is a "starts with" test. The
    // next check asks for a longer line, so the tag cannot be empty.
    EXPECT_EQ(std::string(lines[1]).rfind("  Quorvel  \u2014  BUILD TAG: ", 0), 0u);
    EXPECT_GT(std::string(lines[1]).size(), std::string("  Quorvel  \u2014  BUILD TAG: ").size());
    EXPECT_EQ(std::string(lines[2]), "  If you do NOT see this line when launching, you are running");
    EXPECT_EQ(std::string(lines[3]), "  an OLD build (e.g. the packaged .exe) and edits will not apply.");
}

TEST_F(NewUser, ProgramPrintsTheBannerLogsInItsFolderAndWorksInItsWorkingFolder) {
    proc.start(kProgram, {});
    ASSERT_TRUE(proc.waitForStarted());
    QByteArray want;
    for (const char* const* l = startup_banner(); *l; ++l) want += QByteArray(*l) + "\n";
    ASSERT_TRUE(wait_for_line("  an OLD build (e.g. the packaged .exe) and edits will not apply."));
    QElapsedTimer t;
    t.start();
    // The line waited for is the fourth of five, so the closing rule may still be on its way;
    // reading goes on until as many bytes as the whole banner has are there.
    while (out.size() < want.size() && t.elapsed() < 20000) {
        proc.waitForReadyRead(100);
        out += proc.readAllStandardOutput();
    }
    EXPECT_TRUE(out.startsWith(kBanner));
    EXPECT_EQ(out.left(want.size()), want);

    QTest::qWait(300);  // the window is up
    // Linux keeps this link only while the process lives, so it is read before the child is ended.
    // TearDown does that, as this test sends no close command.
    const fs::path cwd = fs::read_symlink("/proc/" + std::to_string(proc.processId()) + "/cwd");
    EXPECT_EQ(cwd, home / ".quorvel" / "work");
    EXPECT_TRUE(fs::is_empty(launch));
    ASSERT_TRUE(fs::exists(log_file()));
    const std::string log = slurp(log_file());
    // The banner belongs on standard output only, and the path of the log is not announced there
    // either.
    EXPECT_EQ(log.find("BUILD TAG"), std::string::npos);
    EXPECT_EQ(log.find("====="), std::string::npos);
    EXPECT_EQ(out.indexOf(QByteArray::fromStdString(log_file().string())), -1);
}

TEST_F(NewUser, ClosingTheWindowEndsWithStatusZeroOnceNoOtherWindowIsOpen) {
    proc.start(kLauncher, {});
    ASSERT_TRUE(wait_for_line("READY"));
    proc.write("close\n");
    finish();
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(proc.exitCode(), 0);

    // Without this the READY of the first run would satisfy the next wait before the second
    // process has shown its window.
    out.clear();
    proc.start(kLauncher, {});
    ASSERT_TRUE(wait_for_line("READY"));
    proc.write("second\n");
    ASSERT_TRUE(wait_for_line("SECOND"));
    proc.write("close\n");
    EXPECT_FALSE(proc.waitForFinished(500));  // the parent-less window keeps it running
    proc.write("close-second\n");
    finish();
    EXPECT_EQ(proc.exitCode(), 0);
}

TEST_F(NewUser, SavedDarkThemeAndWheelGuardAreInPlaceBeforeTheFirstWindow) {
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // child starts. Blanks and capital in the value must not matter.
    std::ofstream(home / ".quorvel_settings.json") << R"({"theme": " Dark "})";
    set_env("QVL_LAUNCHER_MODE", "theme-probe");
    proc.start(kLauncher, {});
    finish();
    EXPECT_EQ(proc.exitCode(), 0);
    // #353535 is 53, 53, 53, the window colour of the dark palette.
    EXPECT_TRUE(out.contains("window colour at construction: #353535\n")) << out.toStdString();
    const qsizetype at = out.indexOf("family index ");
    ASSERT_GE(at, 0) << out.toStdString();
    // A line such as "family index 0 -> 0 of 4" splits into seven words: 2 and 4 are the index
    // before and after the wheel, 6 is the item count, and 4 > 0 + 1 shows there was room to move.
    const QList<QByteArray> words = out.mid(at).split('\n').front().split(' ');
    ASSERT_EQ(words.size(), 7);                          // family index X -> Y of N
    EXPECT_EQ(words[2], words[4]);                       // the wheel left the family as it was
    EXPECT_GT(words[6].toInt(), words[2].toInt() + 1);   // although a next item exists
}

TEST_F(NewUser, ErrorWhileBuildingTheWindowIsLoggedOnceAndEndsWithStatusOne) {
    set_env("QVL_LAUNCHER_MODE", "throwing-geometry");
    proc.start(kLauncher, {});
    finish();
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(proc.exitCode(), 1);
    EXPECT_FALSE(out.contains("READY"));  // never shown
    const std::string log = slurp(log_file());
    EXPECT_EQ(count_of(log, " - ERROR - Uncaught exception:\n"), 1u) << log;
    // Drops the newlines at the end so that the last line is the error itself: "trace\nboom\n\n"
    // becomes "trace\nboom", and the part after the last newline is "boom". For an empty log, npos
    // + 1 wraps to 0 and nothing is left.
    std::string trimmed = log.substr(0, log.find_last_not_of('\n') + 1);
    EXPECT_EQ(trimmed.substr(trimmed.rfind('\n') + 1), "std::runtime_error: boom");
    EXPECT_TRUE(err.contains("std::runtime_error: boom"));
    EXPECT_TRUE(err.contains("Stack trace"));
}

TEST_F(NewUser, ErrorInAnEventHandlerIsLoggedAndTheProgramRunsOn) {
    set_env("QVL_LAUNCHER_MODE", "throwing-slot");
    // Qt's widget code is built without exception support, so unwinding through it skips
    // its clean-ups: a sanitizer build would report those few bytes at exit.
    set_env("ASAN_OPTIONS", qEnvironmentVariable("ASAN_OPTIONS") + ":detect_leaks=0");
    proc.start(kLauncher, {});
    finish();
    EXPECT_EQ(proc.exitCode(), 0);
    EXPECT_TRUE(out.contains("visit 1\n"));
    EXPECT_TRUE(out.contains("visit 2\n"));  // the second click was answered
    EXPECT_TRUE(out.contains("index=0\n"));  // the failing page never came to the front
    const std::string log = slurp(log_file());
    // Both visits throw, and each must leave its own entry in the log and on error output.
    EXPECT_EQ(count_of(log, " - ERROR - Uncaught exception:\n"), 2u) << log;
    EXPECT_EQ(count_of(log, "std::runtime_error: winding boom"), 2u);
    EXPECT_EQ(err.count("std::runtime_error: winding boom"), 2);
}

TEST_F(NewUser, ErrorEscapingAThreadIsLoggedFromItsThrowSiteAndEndsWithStatusOne) {
    set_env("QVL_LAUNCHER_MODE", "throwing-thread");
    proc.start(kLauncher, {});
    finish();
    // An exception leaving a thread normally ends in abort(), which QProcess reports as a crash; a
    // normal exit with status 1 means the program ended itself.
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(proc.exitCode(), 1);
    const std::string log = slurp(log_file());
    EXPECT_EQ(count_of(log, " - ERROR - Uncaught exception:\n"), 1u) << log;
    EXPECT_NE(log.find("fail_on_worker_thread"), std::string::npos) << log;
    EXPECT_NE(log.find("std::logic_error: thread boom"), std::string::npos);
    EXPECT_TRUE(err.contains("std::logic_error: thread boom"));
}

TEST_F(NewUser, WorkbookWrittenUnderADecimalCommaDesktopHoldsPointNumbers) {
    // LC_ALL overrides the other locale variables, so numbers formatted through the C locale would
    // read 1,5.
    set_env("LC_ALL", "de_DE.UTF-8");
    set_env("QVL_LAUNCHER_MODE", "workbook");
    const fs::path book = fs::path(dir.path().toStdString()) / "probe.xlsx";
    set_env("QVL_LAUNCHER_WORKBOOK", QString::fromStdString(book.string()));
    proc.start(kLauncher, {});
    finish();
    EXPECT_EQ(proc.exitCode(), 0);
    ASSERT_TRUE(out.contains("WORKBOOK\n")) << out.toStdString() << err.toStdString();
    const std::string sheet = zip_member(book, "xl/worksheets/sheet1.xml");
    // zip_member() gives "" on failure, and in an empty text the search for a comma below would
    // succeed for nothing.
    ASSERT_FALSE(sheet.empty());
    EXPECT_NE(sheet.find("<v>1.5</v>"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("<v>0.4512</v>"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("width=\"32.7109375\""), std::string::npos) << sheet;
    EXPECT_EQ(sheet.find(','), std::string::npos) << sheet;
}

TEST_F(NewUser, PoolWorkerRunsNoneOfTheApplicationStartUp) {
    auto env = proc.processEnvironment();
    // With no display and no platform chosen, a child that set up the graphical application would
    // complain about the display on error output.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    proc.setProcessEnvironment(env);
    proc.start(kProgram, {infra::kPoolWorkerArg});
    finish();
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(out.isEmpty()) << out.toStdString();
    EXPECT_FALSE(fs::exists(home / ".quorvel"));
    EXPECT_FALSE(err.contains("display")) << err.toStdString();
    EXPECT_TRUE(fs::is_empty(launch));
}

TEST_F(NewUser, ClosingTheWindowMidRunStopsTheRunAndLeavesNoWorkerProcess) {
    const fs::path hang = fs::path(dir.path().toStdString()) / "hang";
    fs::create_directories(hang);
    proc.start(kLauncher, {});
    ASSERT_TRUE(wait_for_line("READY")) << out.toStdString() << proc.readAllStandardError().toStdString();
    proc.write(("simulate-hang " + hang.string() + "\n").c_str());
    ASSERT_TRUE(wait_for_line("SIMULATING"));
    std::vector<std::pair<pid_t, std::string>> workers;
    QElapsedTimer t;
    t.start();
    while (workers.size() < 3 && t.elapsed() < 30000) {
        // The list is rebuilt on each pass, so no worker is counted twice, and a file that does
        // not yet hold both values gets another chance 20 ms later.
        workers.clear();
        for (const auto& e : fs::directory_iterator(hang)) {
            if (e.path().extension() == ".tmp") continue;
            std::ifstream in(e.path());
            pid_t pid = 0;
            std::string folder;
            if (in >> pid >> folder) workers.emplace_back(pid, folder);
        }
        QTest::qWait(20);
    }
    out += proc.readAllStandardOutput();
    ASSERT_EQ(workers.size(), 3u) << out.toStdString() << proc.readAllStandardError().toStdString();
    proc.write("close\n");
    finish(30000);
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(proc.exitCode(), 0) << err.toStdString();
    for (const auto& [pid, folder] : workers) {
        // Signal 0 delivers nothing and only asks whether the process exists. ESRCH means it is
        // gone; a dead child nobody has waited for would still be found. errno is read only after
        // the call has failed.
        EXPECT_TRUE(::kill(pid, 0) != 0 && errno == ESRCH) << pid;
        EXPECT_FALSE(fs::exists(folder)) << folder;
    }
    for (const auto& e : fs::directory_iterator(dir.path().toStdString()))
        EXPECT_NE(e.path().filename().string().rfind("qvl_pool_", 0), 0u) << e.path();
    EXPECT_EQ(slurp(log_file()).find("WARNING"), std::string::npos);
}
