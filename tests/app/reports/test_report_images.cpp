// The report images: command transcripts against a bitmap-writing endpoint, the failure
// lines, the winding diagram, and the two solver captures on the engine.
#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QImage>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/reports/report_images.hpp"
#include "core/infra/core_config.hpp"
#include "core/infra/femm/engine_endpoint.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/femm/recording.hpp"
#include "support/comma_locale.hpp"
#include "support/engine_folder.hpp"
#include "support/pm_motors.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;

// What the endpoint leaves where a save-bitmap command points.
struct BitmapPlan {
    // Image leaves a bitmap that can be decoded, Bytes a file of the wanted length that cannot,
    // and Nothing leaves the path untouched.
    enum Kind { Image, Bytes, Nothing } kind = Image;
    // Read for Bytes alone; the other kinds ignore it.
    std::size_t bytes = 0;
};

// Writes a 640 x 480 bitmap (or a file of so many bytes, or nothing) on mi_savebitmap and
// mo_savebitmap, and answers everything else with an empty reply.
class BitmapEndpoint : public femm::SolverEndpoint {
public:
    // The plan is shared with the test, so a change made after the endpoint was created still
    // decides what the next save command writes.
    explicit BitmapEndpoint(std::shared_ptr<BitmapPlan> plan) : plan_(std::move(plan)) {}
    // Recognises a save by its prefix, opening quote included, and takes the rest as the path. The
    // empty reply is returned for a save as well, so a missing or tiny bitmap can be noticed only
    // by looking at the file.
    std::string execute(std::string_view command) override {
        for (std::string_view name : {"mi_savebitmap(\"", "mo_savebitmap(\""}) {
            if (command.substr(0, name.size()) != name) continue;
            // Drops the prefix and the closing quote and bracket. For mi_savebitmap("/t/geom.bmp")
            // that is 28 - 15 - 2 = 11 characters, /t/geom.bmp.
            const std::string path(command.substr(name.size(), command.size() - name.size() - 2));
            if (plan_->kind == BitmapPlan::Image) {
                QImage img(640, 480, QImage::Format_RGB32);
                for (int y = 0; y < img.height(); ++y)
                    for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgb(x % 256, y % 256, 90));
                img.save(QString::fromStdString(path), "BMP");
            } else if (plan_->kind == BitmapPlan::Bytes) {
                std::ofstream(path, std::ios::binary) << std::string(plan_->bytes, 'B');
            }
        }
        return {};
    }

private:
    std::shared_ptr<BitmapPlan> plan_;
};

// Runs each test in a scratch working folder with the bitmap endpoint in place of the solver. The
// working folder, program folder and endpoint factory are process-wide, so SetUp changes them and
// TearDown puts them back or resets them.
class ReportImages : public testing::Test {
protected:
    void SetUp() override {
        old_cwd = fs::current_path();
        fs::create_directories(wd);
        fs::create_directories(tmp);
        fs::current_path(wd);
        // The lambda copies the shared pointer, not the plan. Tests must therefore change the
        // fields of *plan; assigning a new object to plan would not reach the endpoints.
        previous = femm::set_endpoint_factory([p = plan](bool) { return std::make_unique<BitmapEndpoint>(p); });
        set_report_program_folder((dir / "program").string());
    }
    void TearDown() override {
        set_report_program_folder("");
        // A fatal assertion can leave a test with the connection still open. It is closed here
        // while the test's factory is still installed, before the earlier one returns.
        if (femm::default_client().is_open()) femm::closefemm();
        femm::set_endpoint_factory(previous);
        // Leaves the scratch folder before dir is destroyed, which happens after TearDown along
        // with the other members.
        fs::current_path(old_cwd);
    }
    // One header line is enough of a model, as the endpoint does not read the file; the capture
    // needs it to exist.
    static void put_model(const fs::path& p) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "[Format] = 4.0\n";
    }
    // The capture's printed lines and its result.
    template <class F>
    std::string printed(F&& capture) {
        // The capture's return value goes into result as a side effect, so a test checks the
        // printed text first and result afterwards. Each call overwrites the result of the one
        // before.
        testing::internal::CaptureStdout();
        result = capture();
        return testing::internal::GetCapturedStdout();
    }

    // Declared before wd and tmp, whose initialisers use it; members are initialised in order of
    // declaration.
    test_support::ScratchDir dir{"repimg"};
    fs::path wd = dir / "work", tmp = dir / "tmp";
    fs::path old_cwd;
    std::shared_ptr<BitmapPlan> plan = std::make_shared<BitmapPlan>();
    femm::EndpointFactory previous;
    // Empty after a capture that failed or was skipped, otherwise the path of the PNG.
    std::optional<std::string> result;
};

// A missing or unreadable file loads as a null image of size 0 x 0, so it fails the comparison and
// does not crash.
QSize png_size(const std::string& path) { return QImage(QString::fromStdString(path)).size(); }

// A model lies both in the working folder and beside the program; the open command in the
// transcript shows that the working folder's one wins.
TEST_F(ReportImages, GeometryTranscriptAndImage) {
    put_model(wd / "temp_wdg.FEM");
    put_model(dir / "program" / "temp_wdg.FEM");
    // Wraps the factory set in SetUp, so commands are recorded and still reach the bitmap
    // endpoint, which writes the file the capture converts.
    auto rec = femm::ScopedRecording::wrapping_previous();
    EXPECT_EQ(printed([&] { return capture_geometry_image(tmp.string(), 0); }), "");
    ASSERT_EQ(result, (tmp / "geom.png").string());
    EXPECT_EQ(png_size(*result), QSize(640, 480));
    // The intermediate bitmap stays in the folder next to the PNG made from it.
    EXPECT_TRUE(fs::exists(tmp / "geom.bmp"));
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_EQ(rec.last()->commands(), (std::vector<std::string>{
                                          "setcurrentdirectory(\"" + wd.string() + "\")",
                                          "open(\"" + wd.string() + "/temp_wdg.FEM\")",
                                          "main_resize(800,600)",
                                          "mi_zoomnatural()",
                                          "mi_savebitmap(\"" + tmp.string() + "/geom.bmp\")",
                                      }));
    EXPECT_FALSE(femm::default_client().is_open());
}

// The label decides the file name and the number after it the upper end of the density scale,
// written without trailing zeros: 2.0 is sent as 2, and 1.5 as 1.5.
TEST_F(ReportImages, FluxTranscriptRangeAndFileNames) {
    const fs::path ans = wd / "temp_Bemf.ans";
    std::ofstream(ans) << "solution";
    auto rec = femm::ScopedRecording::wrapping_previous();
    ASSERT_EQ(capture_flux_density_image(ans.string(), tmp.string(), "No Load", 2.0, 0), (tmp / "fd_No_Load.png").string());
    EXPECT_EQ(rec.last()->commands(), (std::vector<std::string>{
                                          "setcurrentdirectory(\"" + wd.string() + "\")",
                                          "open(\"" + ans.string() + "\")",
                                          "main_resize(800,600)",
                                          "mo_zoomnatural()",
                                          "mo_showdensityplot(1,0,2,0,\"mag\")",
                                          "mo_savebitmap(\"" + tmp.string() + "/fd_No_Load.bmp\")",
                                      }));
    EXPECT_EQ(png_size((tmp / "fd_No_Load.png").string()), QSize(640, 480));

    ASSERT_TRUE(capture_flux_density_image(ans.string(), tmp.string(), "On Load", 1.5, 0));
    // Index 4 is the fifth command, after the folder, open, resize and zoom commands.
    EXPECT_EQ(rec.last()->commands()[4], "mo_showdensityplot(1,0,1.5,0,\"mag\")");

    struct Name {
        std::string label, file;
    };
    // Spaces, hyphens and slashes become one underscore each, with no merging: the space, hyphen
    // and space in "a - b/c" give three. The en dash is kept, which also checks that a non-ASCII
    // path survives the conversion.
    for (const Name& n : {Name{"a - b/c", "fd_a___b_c.png"},
                          Name{"Flux Density \u2013 No Load", "fd_Flux_Density_\u2013_No_Load.png"}}) {
        EXPECT_EQ(capture_flux_density_image(ans.string(), tmp.string(), n.label, 2.0, 0), (tmp / n.file).string());
        EXPECT_TRUE(fs::exists(tmp / n.file)) << n.file;
    }
}

// Both captures turn a bad bitmap into one printed line and an empty result, and close the
// connection on that path too.
TEST_F(ReportImages, TinyOrMissingBitmapsFailWithTheirSize) {
    const fs::path ans = wd / "s.ans";
    std::ofstream(ans) << "solution";
    auto rec = femm::ScopedRecording::wrapping_previous();
    plan->kind = BitmapPlan::Bytes;
    // One byte below the smallest size that passes.
    plan->bytes = 999;
    const std::string bmp = (tmp / "fd_x.bmp").string();
    EXPECT_EQ(printed([&] { return capture_flux_density_image(ans.string(), tmp.string(), "x", 2.0, 0); }),
              "[report_images] capture_flux_density_image(x) failed: FEMM wrote a zero/tiny bitmap to " + bmp +
                  " (999 bytes). The window may not have rendered before the screenshot was taken.\n");
    EXPECT_EQ(result, std::nullopt);
    EXPECT_FALSE(femm::default_client().is_open());

    // With no file at all the message gives the size as 0 bytes, so a missing bitmap takes the
    // same path as a tiny one.
    plan->kind = BitmapPlan::Nothing;
    fs::remove(bmp);
    put_model(wd / "temp_wdg.FEM");
    EXPECT_EQ(printed([&] { return capture_geometry_image(tmp.string(), 0); }),
              "[report_images] capture_geometry_image failed: FEMM wrote a zero/tiny bitmap to " +
                  (tmp / "geom.bmp").string() +
                  " (0 bytes). The window may not have rendered before the screenshot was taken.\n");
    EXPECT_EQ(result, std::nullopt);
    EXPECT_FALSE(femm::default_client().is_open());

    // The size check alone: 1000 bytes pass.
    std::ofstream((tmp / "k.bmp").string(), std::ios::binary) << std::string(1000, 'B');
    EXPECT_NO_THROW(_check_bmp((tmp / "k.bmp").string()));
    std::ofstream((tmp / "k.bmp").string(), std::ios::binary) << std::string(999, 'B');
    EXPECT_THROW(_check_bmp((tmp / "k.bmp").string()), std::runtime_error);
    // A file that is no bitmap fails the conversion, after the connection was closed.
    std::ofstream((tmp / "k.bmp").string(), std::ios::binary) << std::string(1000, 'B');
    // The same 1000 bytes that satisfy the size check cannot be decoded, so that check alone does
    // not prove there is a picture.
    EXPECT_THROW(_bmp_to_png((tmp / "k.bmp").string(), (tmp / "k.png").string()), std::runtime_error);
}

// The inputs are looked for before a connection is opened, so a skipped picture costs no solver
// start: the recorder still counts zero after three calls. An empty path is printed as "(no
// path)".
TEST_F(ReportImages, MissingInputsOpenNoConnection) {
    auto rec = femm::ScopedRecording::wrapping_previous();
    EXPECT_EQ(printed([&] { return capture_geometry_image(tmp.string(), 0); }),
              "[report_images] temp_wdg.FEM not found \u2014 skipping geometry image\n");
    EXPECT_EQ(result, std::nullopt);
    EXPECT_EQ(printed([&] { return capture_flux_density_image("", tmp.string(), "No Load", 2.0, 0); }),
              "[report_images] (no path) not found \u2014 skipping No Load flux density image\n");
    const std::string gone = (wd / "gone.ans").string();
    EXPECT_EQ(printed([&] { return capture_flux_density_image(gone, tmp.string(), "On Load", 2.0, 0); }),
              "[report_images] " + gone + " not found \u2014 skipping On Load flux density image\n");
    EXPECT_EQ(rec.count(), 0u);

    // A model beside the program alone is the one shown.
    put_model(dir / "program" / "temp_wdg.FEM");
    // The same call was skipped above while neither folder held a model; now the search falls
    // through the working folder to the program's.
    ASSERT_TRUE(capture_geometry_image(tmp.string(), 0));
    EXPECT_EQ(rec.last()->commands()[1], "open(\"" + (dir / "program" / "temp_wdg.FEM").string() + "\")");
}

TEST_F(ReportImages, AFailingResizeIsIgnoredAQuoteInAPathSendsNothing) {
    put_model(wd / "temp_wdg.FEM");
    {
        // The block ends this recording, and with it the failing reply, before the second half
        // installs its own.
        auto rec = femm::ScopedRecording::wrapping_previous(
            [](femm::RecordingEndpoint& ep) { ep.answer_name("main_resize", "error: no window to size"); });
        EXPECT_EQ(printed([&] { return capture_geometry_image(tmp.string(), 0); }), "");
        EXPECT_EQ(result, (tmp / "geom.png").string());
    }
    // Paths are sent inside double quotes, so a quote in the folder's name would end the argument
    // early.
    const fs::path odd = dir / "say \"work\"";
    fs::create_directories(odd);
    put_model(odd / "temp_wdg.FEM");
    fs::current_path(odd);
    auto rec = femm::ScopedRecording::wrapping_previous();
    const std::string line = printed([&] { return capture_geometry_image(tmp.string(), 0); });
    // rfind with position 0 matches only at the start, so this tests for a prefix; the rest of the
    // message is left open.
    EXPECT_EQ(line.rfind("[report_images] capture_geometry_image failed: ", 0), 0u) << line;
    EXPECT_NE(line.find("double quote"), std::string::npos) << line;
    EXPECT_EQ(result, std::nullopt);
    // A connection was opened, but the refusal came before the first command, the one that sets
    // the folder, was sent.
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_TRUE(rec.last()->commands().empty());
    EXPECT_FALSE(femm::default_client().is_open());
}

// The dark theme comes from a settings file written for this test, and the corner pixel shows that
// the diagram keeps a white background all the same.
TEST_F(ReportImages, WindingDiagramIsLightUnderTheDarkTheme) {
    const fs::path settings = dir / "settings.json";
    std::ofstream(settings) << "{\"theme\": \"dark\"}";
    core_config::detail::override_settings_path(settings.string());
    Json data = test_support::pm_motor_data({});
    data["num_layers"] = "2";
    EXPECT_EQ(printed([&] { return capture_winding_diagram_image(data, tmp.string()); }), "");
    // Put back before the first fatal assertion, which would otherwise leave the function with
    // later tests still reading this file.
    core_config::detail::override_settings_path(std::nullopt);
    ASSERT_EQ(result, (tmp / "winding_diagram.png").string());
    const QImage img(QString::fromStdString(*result));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(QColor(img.pixel(0, 0)), QColor(Qt::white));
    // Cropped to what is drawn: smaller than the whole 8.6 x 9.4 in figure at 150 dpi.
    EXPECT_LT(img.width(), 1290);

    // A bare number stands where the table's entries belong. The drawing fails on it, and the
    // error is printed and turned into an empty result, as in the solver captures.
    data["WindingTable"] = Json::array({5});
    const std::string line = printed([&] { return capture_winding_diagram_image(data, tmp.string()); });
    EXPECT_EQ(line.rfind("[report_images] capture_winding_diagram_image failed: ", 0), 0u) << line;
    EXPECT_EQ(result, std::nullopt);
}

// Counts the top-level windows shown while it lives.
class WindowsShown : public QObject {
public:
    // A filter on the application object sees events for the widgets of the whole program, so the
    // application must exist before this object is made.
    WindowsShown() { QCoreApplication::instance()->installEventFilter(this); }
    ~WindowsShown() override { QCoreApplication::instance()->removeEventFilter(this); }
    // Child widgets get Show events too, and isWindow() leaves them out. Returning false passes
    // the event on, so counting does not change what is shown.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show)
            if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow()) ++count;
        return false;
    }
    int count = 0;
};

// Whether an image holds more than one colour.
bool has_two_colours(const QImage& img) {
    // Compares every third pixel in both directions with the corner and stops at the first
    // difference. That is enough to tell a drawing from a blank picture, though a detail between
    // the sampled pixels can be missed.
    const QRgb first = img.pixel(0, 0);
    for (int y = 0; y < img.height(); y += 3)
        for (int x = 0; x < img.width(); x += 3)
            if (img.pixel(x, y) != first) return true;
    return false;
}

// Runs on the engine itself, without the bitmap endpoint. The motor is solved and the connection
// closed first, as each capture opens its own.
TEST(ReportImagesEngine, ModelAndFluxPicturesOfASolvedMotor) {
    test_support::EngineFolder folder("repimg");
    test_support::build_pm_motor({}, "temp_Bemf.FEM");
    femm::openfemm(1);
    femm::opendocument("temp_Bemf.FEM");
    femm::mi_analyze();
    femm::closefemm();
    const std::string out = folder.dir().string();
    const std::string ans = folder.file("temp_Bemf.ans").string();
    ASSERT_TRUE(fs::exists(ans));

    // The pictures are drawn off screen: no model window is made or shown for them.
    int viewers = 0;
    // Counts requests for a viewer and answers with none. The lambda refers to the local counter,
    // so the earlier factory must be back before this function ends.
    const auto viewer_factory = femm::set_viewer_factory([&viewers](fem::Session&) {
        ++viewers;
        return std::unique_ptr<femm::SessionViewer>();
    });
    WindowsShown shown;
    const auto geom = capture_geometry_image(out, 0);
    const auto no_load = capture_flux_density_image(ans, out, "no load shown", 2.0, 0);
    // Restored ahead of the assertions, since a fatal one would return with the lambda still
    // installed.
    femm::set_viewer_factory(viewer_factory);
    EXPECT_EQ(viewers, 0);
    EXPECT_EQ(shown.count, 0);
    EXPECT_TRUE(no_load);
    ASSERT_TRUE(geom);
    const QImage g(QString::fromStdString(*geom));
    EXPECT_EQ(g.size(), QSize(800, 600));
    EXPECT_TRUE(has_two_colours(g));

    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    // Fixes the numeric locale for the reference picture, whatever the process started with; the
    // comma-locale picture is compared with it below.
    std::setlocale(LC_NUMERIC, "C");
    const auto flux = capture_flux_density_image(ans, out, "No Load", 2.0, 0);
    std::setlocale(LC_NUMERIC, before.c_str());
    ASSERT_TRUE(flux);
    const QImage c_picture(QString::fromStdString(*flux));
    EXPECT_EQ(c_picture.size(), QSize(800, 600));
    EXPECT_TRUE(has_two_colours(c_picture));

    // The legend's numbers do not follow the process locale.
    const test_support::CommaLocale comma;
    // Skips just the locale comparison; the checks above have already run by then.
    if (!comma.active()) GTEST_SKIP() << "de_DE.UTF-8 is not generated";
    const auto de = capture_flux_density_image(ans, out, "No Load de", 2.0, 0);
    ASSERT_TRUE(de);
    // Compares the pixels, not the files. The labels differ, so equality also shows that the label
    // is not drawn into the picture.
    EXPECT_TRUE(QImage(QString::fromStdString(*de)) == c_picture);
}

}  // namespace
