// The reports' pictures of solutions the engine solved: the permanent-magnet motor of the
// engine tests and a cage motor drawn by the stator and cage-rotor builders.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>

#include "app/graphs/graphs_page.hpp"
#include "app/reports/im_report/im_sections.hpp"
#include "app/reports/pmsm_report/capture.hpp"
#include "app/reports/pmsm_report/sections.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/modelprep/prepare.hpp"
#include "support/engine_folder.hpp"
#include "support/im_motors.hpp"
#include "support/pdf_probe.hpp"
#include "support/pm_motors.hpp"

namespace fs = std::filesystem;

// Solves the motor once, then hands that solution to the capture under the two .ans names it is
// given here. The story is written to a PDF and its images are read back, so the checks cover what
// ends up embedded in the report and not just the picture files.
TEST(ReportEngine, PermanentMagnetPicturesAreRendersOfTheSolvedMotor) {
    test_support::EngineFolder folder("report_pm");
    test_support::PmMotor m;
    m.rotor = test_support::PmRotor::Surface;
    test_support::build_pm_motor(m, "temp_Bemf.FEM");
    femm::openfemm(1);
    femm::opendocument("temp_Bemf.FEM");
    femm::mi_analyze(1);
    femm::closefemm();
    ASSERT_TRUE(fs::exists("temp_Bemf.ans"));
    // The copy gives the second flux picture an input without a second solve. copy_file without
    // options throws if the target already exists, so the folder has to start without that file.
    fs::copy_file("temp_Bemf.ans", "temp_TorqueRipple.ans");
    // This model is the input of the geometry picture, so a missing one stops the test here and
    // not later as an empty geo_img_path.
    ASSERT_TRUE(fs::exists("temp_wdg.FEM"));

    GraphsPage page;  // no results: no graphs, only the solver's and the winding's pictures
    QTemporaryDir tmp;
    reports::pmsm::Pictures pics;
    // Captured so that the lines printed by a failed capture can be attached to the checks below.
    testing::internal::CaptureStdout();
    pics = reports::pmsm::capture_pictures(page, test_support::pm_motor_data(m), tmp.path().toStdString(),
                                           reports::load_report_images(nullptr));
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(pics.flux_img_paths.size(), 2u) << console;
    ASSERT_TRUE(pics.geo_img_path) << console;
    ASSERT_TRUE(pics.fd_s8_nl) << console;
    ASSERT_TRUE(pics.fd_s8_ol) << console;

    const std::string out = folder.file("report.pdf").string();
    pdf::write_pdf(out, reports::pmsm::build_story(test_support::pm_motor_data(m), Json::object(), pics),
                   reports::report_footer("PMSM Simulation Report"));
    const auto images = test_support::pdf_images(QString::fromStdString(out));
    // 1.4, 1.6 when the winding diagram is drawn, 4.5, 5.5, 8.1, 8.2.
    EXPECT_EQ(images.size(), 5u + (pics.wdg_img_path ? 1u : 0u));
    // Guards the loop's start index: size() is unsigned, and with fewer than two images the
    // subtraction would wrap round.
    ASSERT_GE(images.size(), 2u);
    // The last two images are 8.1 and 8.2: indices 3 and 4 of five, or 4 and 5 when the winding
    // diagram adds a sixth.
    for (std::size_t i = images.size() - 2; i < images.size(); ++i) {
        EXPECT_EQ(images[i].width, 800);
        EXPECT_EQ(images[i].height, 600);
    }
}

TEST(ReportEngine, TheInductionMotorsRatedPictureIsARenderOfItsSolution) {
    test_support::EngineFolder folder("report_im");
    const Json data = test_support::im_reference_data();
    test_support::draw_im_motor(data);
    femm::openfemm(1);
    femm::opendocument("temp_wdg.FEM");
    modelprep::AddBoundaryCondition(data);
    // One instant of a balanced three-phase set, with phase A at its peak: 5 - 2.5 - 2.5 = 0.
    femm::mi_setcurrent("Phase A", 5);
    femm::mi_setcurrent("Phase B", -2.5);
    femm::mi_setcurrent("Phase C", -2.5);
    // Saved under the new name before the analysis, because the solution file takes its name from
    // the model that is open.
    femm::mi_saveas("temp_IM_rated.FEM");
    femm::mi_analyze(1);
    femm::closefemm();
    ASSERT_TRUE(fs::exists("temp_IM_rated.ans"));

    reports::im::ImPictures pics;
    QTemporaryDir tmp;
    testing::internal::CaptureStdout();
    const auto images = reports::load_report_images(nullptr);
    // Without a resolved solution fd_rated stays empty, and the assertion below fails with the
    // captured console text.
    if (const auto ans = reports::_resolve_ans("temp_IM_rated.ans"))
        pics.fd_rated = images.capture_flux_density_image(*ans, tmp.path().toStdString(), "im_rated", 2.0);
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(pics.fd_rated) << console;
    // With no results and just fd_rated filled in, the story has a single picture to embed, hence
    // the count of one below.
    const Json im = Json::object();
    const std::string out = folder.file("im.pdf").string();
    pdf::write_pdf(out, reports::im::build_im_story(data, im, reports::im::derive_sources(im, false), pics),
                   reports::report_footer("Three-Phase Induction Motor Report"));
    const auto embedded = test_support::pdf_images(QString::fromStdString(out));
    ASSERT_EQ(embedded.size(), 1u);
    EXPECT_EQ(embedded[0].width, 800);
    EXPECT_EQ(embedded[0].height, 600);
    EXPECT_TRUE(test_support::pdf_text(QString::fromStdString(out))
                    .contains(QString::fromUtf8("Figure: Flux Density \u2014 Rated (Magnetostatic, Stage 2)")));
}
