// The sound panel driven as a user would: entries checked, the save dialog answered, the
// file written or refused, and the players a press makes.
#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <filesystem>

#include "app/nvh/nvh_results_window.hpp"
#include "nvh_fixture.hpp"
#include "app/shell/file_dialogs.hpp"
#include "support/message_box_log.hpp"
#include "support/scratch_dir.hpp"

#if QVL_HAS_MULTIMEDIA
#include <QAudioOutput>
#include <QMediaPlayer>
#endif

namespace {

namespace fs = std::filesystem;
using nvh::NVHResultsWindow;

// One synthesis call as the panel made it; recording() fills the fields by position, so their
// order matters.
struct Call {
    std::string path, mode;
    double target, max, duration;
};

// A synthesis that records its arguments and writes nothing.
std::shared_ptr<const nvh::NvhSound> recording(std::vector<Call>& calls) {
    // calls is captured by reference, so the vector must outlive the sound object and the windows
    // that use it. The path is returned as if a file had been written.
    auto s = std::make_shared<nvh::NvhSound>();
    s->synthesize_motor_audio = [&calls](const Json&, const std::string& path, const std::string& mode, double target,
                                         double max, double duration) {
        calls.push_back({path, mode, target, max, duration});
        return path;
    };
    return s;
}

// The working folder for one test: the dialog opens there.
class InFolder {
public:
    // The current directory belongs to the whole process, so it is put back at the end. Declared
    // after the ScratchDir, the object is destroyed first and leaves the folder before the
    // ScratchDir ends.
    explicit InFolder(const fs::path& dir) : old_(QDir::currentPath()) { QDir::setCurrent(QString::fromStdString(dir.string())); }
    ~InFolder() { QDir::setCurrent(old_); }

private:
    QString old_;
};

}  // namespace

// Runs a table of entries through _generate_audio(): accepted ones must reach the save dialog and
// the synthesis, refused ones must end in one warning box with neither. Afterwards the blank
// defaults and the passing on of values are checked in windows of their own.
TEST(NvhSoundPanel, EntriesAreCheckedBeforeTheDialog) {
    test_support::ScratchDir dir("nvh_panel");
    InFolder in(dir.path());
    std::vector<Call> calls;
    struct Case {
        const char* duration;
        const char* speed;  // the constant-speed field, or the sweep's in acceleration mode
        const char* mode;
        // The name carries the speed rounded to whole rpm, 299.6 as 300 and 2.5 as 2, while the
        // synthesis receives the unrounded number.
        const char* proposed;  // the dialog's name; "" when the entry is refused
        const char* refusal;
        // Left at 0 in the refused rows, where no call is made to compare them with.
        double sent_duration = 0, sent_speed = 0;  // what the synthesis is given
    };
    // A blank field is the default its placeholder names: 30 s, the dataset's 2400 rpm, 12000 rpm.
    const Case cases[] = {
        {"30", "3000", "constant", "motor_sound_constant_3000rpm.wav", "", 30, 3000},
        {"2", "299.6", "constant", "motor_sound_constant_300rpm.wav", "", 2, 299.6},
        {"2", "2.5", "constant", "motor_sound_constant_2rpm.wav", "", 2, 2.5},
        {" 4 ", "9000", "acceleration", "motor_sound_accel_0-9000rpm.wav", "", 4, 9000},
        {"", "3000", "constant", "motor_sound_constant_3000rpm.wav", "", 30, 3000},
        {" ", "3000", "constant", "motor_sound_constant_3000rpm.wav", "", 30, 3000},
        {"5", "", "constant", "motor_sound_constant_2400rpm.wav", "", 5, 2400},
        {"5", " ", "acceleration", "motor_sound_accel_0-12000rpm.wav", "", 5, 12000},
        {"0", "3000", "constant", "", "Invalid input:\nDuration (s) must be greater than zero."},
        {"5", "0", "constant", "", "Invalid input:\nConstant speed (RPM) must be greater than zero."},
        {"5", "abc", "constant", "", "Invalid input:\nConstant speed (RPM) must be a number, not 'abc'."},
        {"inf", "3000", "constant", "", "Invalid input:\nDuration (s) must be a finite number, not 'inf'."},
        {"5", "nan", "constant", "", "Invalid input:\nConstant speed (RPM) must be a finite number, not 'nan'."},
        {"5", "-1", "acceleration", "", "Invalid input:\nSweep 0 \u2192 max (RPM) must be greater than zero."},
        {"601", "3000", "constant", "", "Invalid input:\nDuration (s) must not exceed 600."},
        {"1,5", "3000", "constant", "",
         "Invalid input:\nDuration (s) must be a number, not '1,5'. Use a point as the decimal mark."},
        {"5", "-3000", "constant", "", "Invalid input:\nConstant speed (RPM) must be greater than zero."},
        {"1e400", "3000", "constant", "", "Invalid input:\nDuration (s) must be a finite number, not '1e400'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.duration) + " / " + c.speed + " / " + c.mode);
        // A new window for each row, so text and state from the row before cannot carry over.
        NVHResultsWindow w(Json{{"a", nvhtest::spectrum_record(2400)}}, nullptr, {true, recording(calls)});
        const bool run_up = std::string(c.mode) == "acceleration";
        // The field the mode does not read holds what cannot be read.
        w.duration_le->setText(QString::fromUtf8(c.duration));
        // Reading the wrong field would turn the letters into a refusal and fail the accepted
        // rows.
        w.const_rpm_le->setText(run_up ? "letters" : QString::fromUtf8(c.speed));
        w.max_rpm_le->setText(run_up ? QString::fromUtf8(c.speed) : "letters");
        calls.clear();
        test_support::MessageBoxLog boxes;
        const bool accepted = std::string(c.refusal).empty();
        // No dialog is answered for a refused entry: a waiting answer would outlive it.
        const auto seen = accepted ? answer_next_dialog(QStringLiteral("out.wav"), 3000)
                                   : std::make_shared<std::optional<SeenDialog>>();
        // The answer has to be waiting before this call, which returns only after the dialog is
        // closed.
        w._generate_audio(QString::fromUtf8(c.mode));
        if (accepted) {
            ASSERT_TRUE(seen->has_value());
            EXPECT_EQ((*seen)->title, "Save Motor Sound");
            EXPECT_EQ((*seen)->filters, QStringList{"WAV audio (*.wav)"});
            EXPECT_EQ((*seen)->proposed, QString::fromUtf8(c.proposed));
            EXPECT_EQ(fs::path((*seen)->folder.toStdString()), dir.path());
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].mode, c.mode);
            // The one speed read is passed as both target and max, whichever the mode. It is
            // compared exactly: the entry and the table's literal parse to the same double.
            EXPECT_EQ(calls[0].target, c.sent_speed);
            EXPECT_EQ(calls[0].max, c.sent_speed);
            EXPECT_EQ(calls[0].duration, c.sent_duration);
        } else {
            // The refusal comes before the dialog, so no modal window may be left open and no call
            // made.
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            EXPECT_TRUE(calls.empty());
            ASSERT_EQ(boxes.seen.size(), 1u);
            EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Warning);
            EXPECT_EQ(boxes.seen[0].title, "Input Error");
            EXPECT_EQ(boxes.seen[0].text, QString::fromUtf8(c.refusal));
        }
    }
    // Each field names the default of its blank.
    NVHResultsWindow shown(Json{{"a", nvhtest::spectrum_record(2400)}});
    EXPECT_EQ(shown.duration_le->placeholderText(), "blank: 30");
    EXPECT_EQ(shown.max_rpm_le->placeholderText(), "blank: 12000");
    EXPECT_EQ(shown.const_rpm_le->placeholderText(), "blank: the speed of the dataset");
    // One constant-speed entry answered with the file `name`.
    const auto generate = [&](NVHResultsWindow& window, const char* name) {
        // Emptied first, so calls[0] belongs to this run. The local box log catches the success
        // message.
        calls.clear();
        test_support::MessageBoxLog boxes;
        answer_next_dialog(name, 3000);
        window._generate_audio("constant");
    };
    // A dataset without a speed: 3000 rpm.
    Json no_speed = nvhtest::spectrum_record(2400);
    // With the speed gone from the dataset, a blank field falls through to the last default:
    // field, then dataset, then 3000 rpm.
    no_speed.erase("rpm");
    NVHResultsWindow bare(Json{{"a", no_speed}}, nullptr, {true, recording(calls)});
    // Cleared because a number in the field would win over the defaults.
    bare.const_rpm_le->clear();
    generate(bare, "bare");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].target, 3000.0);
    // The values handed on are the fields'.
    NVHResultsWindow w(Json{{"a", nvhtest::spectrum_record(3000)}}, nullptr, {true, recording(calls)});
    w.duration_le->setText("30");
    w.const_rpm_le->setText("299.6");
    generate(w, "run");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].duration, 30.0);
    EXPECT_EQ(calls[0].target, 299.6);
    EXPECT_EQ(calls[0].path, (dir.path() / "run.wav").string());  // the default suffix
}

TEST(NvhSoundPanel, WritingPlayingAndFailing) {
    test_support::ScratchDir dir("nvh_panel");
    InFolder in(dir.path());
    // No sound object is passed, so the real synthesis runs and writes files.
    NVHResultsWindow w(Json{{"a", nvhtest::spectrum_record(3000)}});
    w.duration_le->setText("1");
    // One log for the whole test: the counts 1, 2 and 3 below add up across both windows.
    test_support::MessageBoxLog boxes;

    // Cancelled: nothing written, nothing said.
    answer_next_dialog(QString(), 3000);
    w._generate_audio("constant");
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_FALSE(w._last_wav.has_value());
    EXPECT_TRUE(fs::is_empty(dir.path()));

    answer_next_dialog("run", 3000);
    w._generate_audio("constant");
    const QString written = QString::fromStdString((dir.path() / "run.wav").string());
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Information);
    EXPECT_EQ(boxes.seen[0].title, "Audio Generated");
    EXPECT_EQ(boxes.seen[0].text, "Synthetic motor noise written to:\n" + written);
    // A plain WAV header takes 44 bytes, so a larger file also holds samples.
    EXPECT_TRUE(fs::file_size(dir.path() / "run.wav") > 44);
    EXPECT_EQ(w._last_wav, written);
    EXPECT_TRUE(w.play_btn->isEnabled());

    // A folder that is not there: the error, and the last file stays the last.
    answer_next_dialog(QString::fromStdString((dir.path() / "gone" / "x.wav").string()), 3000);
    w._generate_audio("acceleration");
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(boxes.seen[1].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.seen[1].title, "Audio Error");
    EXPECT_TRUE(boxes.seen[1].text.startsWith("Failed to generate audio:\ncannot write ")) << boxes.seen[1].text.toStdString();
    // The failure must not touch _last_wav, so the play button still has run.wav to play.
    EXPECT_EQ(w._last_wav, written);

    // A record without components: the synthesis's own message.
    Json quiet = nvhtest::spectrum_record(3000);
    // The window accepts the record, and the empty list is only noticed during synthesis, after
    // the dialog was answered; the message is put behind the same prefix as a write error.
    quiet["dominant"] = Json::array();
    NVHResultsWindow q(Json{{"a", quiet}});
    answer_next_dialog("quiet", 3000);
    q._generate_audio("constant");
    ASSERT_EQ(boxes.seen.size(), 3u);
    EXPECT_EQ(boxes.seen[2].text, "Failed to generate audio:\nNVH result contains no dominant force components - run the "
                                  "simulation with NVH analysis enabled first.");
    // The button depends on the window's own files: q has written none, although w has.
    EXPECT_FALSE(q.play_btn->isEnabled());

#if QVL_HAS_MULTIMEDIA
    // Two presses make two players: the second does not replace or delete the first. _player
    // points to the newer one, which findChildren() lists last because children are kept in the
    // order they were added.
    QTest::mouseClick(w.play_btn, Qt::LeftButton);
    QTest::mouseClick(w.play_btn, Qt::LeftButton);
    const auto players = w.findChildren<QMediaPlayer*>();
    ASSERT_EQ(players.size(), 2);
    for (QMediaPlayer* p : players) {
        EXPECT_EQ(p->source(), QUrl::fromLocalFile(written));
        ASSERT_NE(p->audioOutput(), nullptr);
        EXPECT_FLOAT_EQ(p->audioOutput()->volume(), 0.5f);
        // QMediaPlayer does not take ownership of its audio output, so the window has to be the
        // parent that deletes it.
        EXPECT_EQ(p->audioOutput()->parent(), &w);
    }
    EXPECT_EQ(w._player, players.back());
    // Still three: a press on play raises no message box.
    EXPECT_EQ(boxes.seen.size(), 3u);
#endif
}

TEST(NvhSoundPanel, RefusedWithoutADatasetOrTheAnalysis) {
    test_support::MessageBoxLog boxes;
    // A sound object is there by default, so the missing dataset is what gets reported.
    NVHResultsWindow empty(Json::object());
    empty._generate_audio("constant");
    // Here the dataset is present and the sound object is null, which gives the critical box and
    // not the warning.
    NVHResultsWindow no_module(Json{{"a", nvhtest::spectrum_record()}}, nullptr, {false, nullptr});
    no_module._generate_audio("constant");
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Warning);
    EXPECT_EQ(boxes.seen[0].title, "NVH");
    EXPECT_EQ(boxes.seen[0].text, "No NVH dataset selected.");
    EXPECT_EQ(boxes.seen[1].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.seen[1].text, "NVH_PMSM module not available.");

    // Without playback the file is still written, and there is nothing to press.
    test_support::ScratchDir dir("nvh_panel");
    InFolder in(dir.path());
    // Playback is off but the real synthesis is passed in: writing a file does not depend on being
    // able to play it.
    NVHResultsWindow silent(Json{{"a", nvhtest::spectrum_record()}}, nullptr, {false, nvh::build_nvh_sound()});
    silent.duration_le->setText("1");
    answer_next_dialog("quiet.wav", 3000);
    silent._generate_audio("acceleration");
    ASSERT_EQ(boxes.seen.size(), 3u);
    EXPECT_EQ(boxes.seen[2].title, "Audio Generated");
    EXPECT_TRUE(fs::exists(dir.path() / "quiet.wav"));
    silent._play_last();  // nothing to do
    EXPECT_EQ(boxes.seen.size(), 3u);
}
