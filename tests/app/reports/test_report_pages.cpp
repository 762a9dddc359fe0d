// Both reports laid out whole, as the user gets them: no page opens or ends with a lone row
// of a table that runs on, and none ends with a heading. The real motors' projects and runs,
// with and without their pictures and with coil tables of several lengths, put the page
// breaks in many places.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <fstream>
#include <sstream>

#include "app/reports/im_report/im_sections.hpp"
#include "app/reports/pmsm_report/sections.hpp"
#include "app/reports/report_kit.hpp"
#include "core/infra/json/reader.hpp"
#include "page_edges.hpp"
#include "support/checkout_paths.hpp"
#include "support/pm_motors.hpp"

namespace {

Json data_file(const std::string& name) {
    std::ifstream in(checkout::test_data_dir().string() + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return infra::read_json(s.str(), infra::JsonEncoding::Utf8);
}

// A coil table of `rows` rows cycling through the phases of `base`.
Json coil_table(const Json& base, std::size_t rows) {
    Json out = Json::array();
    for (std::size_t i = 0; i < rows; ++i) {
        Json row = base[i % base.size()];
        row["Coil No."] = static_cast<std::int64_t>(i + 1);
        out.push_back(row);
    }
    return out;
}

void expect_no_lone_edges(const pdf::Story& story, const std::string& title) {
    const pdf::LayoutTrace trace = pdf::render_pdf(story, reports::report_footer(title)).trace;
    ASSERT_GT(trace.pages.size(), 3u);
    for (const std::string& fault : test_support::lone_page_edges(trace)) ADD_FAILURE() << fault;
}

// Coil tables of these lengths, each with every picture and with none.
const std::size_t kCoilCounts[] = {1, 3, 6, 12, 18, 24, 36, 48};

class ReportPages : public testing::Test {
protected:
    ReportPages() {
        reports::report_clock() = [] { return QDateTime(QDate(2025, 3, 7), QTime(9, 5)); };
        // The pictures' boxes are what the layout sees; a small picture fills them all.
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(QColor(90, 120, 200));
        picture = dir.filePath("picture.png").toStdString();
        EXPECT_TRUE(img.save(QString::fromStdString(picture)));
    }
    ~ReportPages() override {
        reports::report_clock() = [] { return QDateTime::currentDateTime(); };
    }
    QTemporaryDir dir;
    std::string picture;
};

}  // namespace

TEST_F(ReportPages, ThePermanentMagnetReportOpensAndEndsNoPageWithALoneRowOrHeading) {
    test_support::PmMotor motor;
    const Json project = test_support::pm_motor_data(motor);
    const Json run = data_file("graphs/pmsm/unskewed.json");
    reports::pmsm::Pictures none, all;
    all.geo_img_path = all.wdg_img_path = all.fd_s8_nl = all.fd_s8_ol = picture;
    for (const auto& row : reports::pmsm::graph_list()) all.img_paths.push_back({row.key, picture, row.caption});
    all.flux_img_paths = {{"flux_nl", picture, "Flux Density \u2013 No Load"},
                          {"flux_l", picture, "Flux Density \u2013 On Load"}};
    for (std::size_t coils : kCoilCounts)
        for (bool pictures : {false, true}) {
            SCOPED_TRACE(std::to_string(coils) + " coils, " + (pictures ? "with" : "without") + " pictures");
            Json pm = project;
            pm["WindingTable"] = coil_table(project["WindingTable"], coils);
            expect_no_lone_edges(reports::pmsm::build_story(pm, run, pictures ? all : none), "PMSM Simulation Report");
        }
}

TEST_F(ReportPages, TheInductionMotorReportOpensAndEndsNoPageWithALoneRowOrHeading) {
    const Json project = data_file("results/im/im_3ph_real_project.json");
    const Json run = data_file("results/im/im_3ph_real_run.json");
    reports::im::ImPictures none, all;
    all.geo_img_path = all.wdg_img_path = all.fd_rated = picture;
    for (const auto& row : reports::im::graph_list(false)) all.img_paths.push_back({row.key, picture, row.caption});
    for (std::size_t coils : kCoilCounts)
        for (bool pictures : {false, true}) {
            SCOPED_TRACE(std::to_string(coils) + " coils, " + (pictures ? "with" : "without") + " pictures");
            Json im = project;
            im["WindingTable"] = coil_table(project["WindingTable"], coils);
            expect_no_lone_edges(reports::im::build_im_story(im, run, reports::im::derive_sources(run, false),
                                                             pictures ? all : none),
                                 "Three-Phase Induction Motor Report");
        }
}
