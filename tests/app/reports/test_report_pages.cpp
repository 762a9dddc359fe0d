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
#include "support/pm_motors.hpp"

namespace {

Json data_file(const std::string& name) {
    std::ifstream in(std::string(QVL_TEST_DATA_DIR) + "/" + name, std::ios::binary);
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

}  // namespace

TEST(ReportPages, NoPageOpensOrEndsWithALoneTableRowOrHeading) {
    reports::report_clock() = [] { return QDateTime(QDate(2025, 3, 7), QTime(9, 5)); };
    QTemporaryDir dir;
    // The pictures' boxes are what the layout sees; a small picture fills them all.
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(QColor(90, 120, 200));
    const std::string picture = dir.filePath("picture.png").toStdString();
    ASSERT_TRUE(img.save(QString::fromStdString(picture)));

    test_support::PmMotor motor;
    const Json pm_project = test_support::pm_motor_data(motor);
    const Json pm_run = data_file("graphs/pmsm/unskewed.json");
    reports::pmsm::Pictures pm_none, pm_all;
    pm_all.geo_img_path = pm_all.wdg_img_path = pm_all.fd_s8_nl = pm_all.fd_s8_ol = picture;
    for (const auto& row : reports::pmsm::graph_list()) pm_all.img_paths.push_back({row.key, picture, row.caption});
    pm_all.flux_img_paths = {{"flux_nl", picture, "Flux Density \u2013 No Load"},
                             {"flux_l", picture, "Flux Density \u2013 On Load"}};

    const Json im_project = data_file("results/im/im_3ph_real_project.json");
    const Json im_run = data_file("results/im/im_3ph_real_run.json");
    reports::im::ImPictures im_none, im_all;
    im_all.geo_img_path = im_all.wdg_img_path = im_all.fd_rated = picture;
    for (const auto& row : reports::im::graph_list(false)) im_all.img_paths.push_back({row.key, picture, row.caption});

    for (std::size_t coils : {1, 3, 6, 12, 18, 24, 36, 48}) {
        for (bool pictures : {false, true}) {
            SCOPED_TRACE(std::to_string(coils) + " coils, " + (pictures ? "with" : "without") + " pictures");
            Json pm = pm_project;
            pm["WindingTable"] = coil_table(pm_project["WindingTable"], coils);
            {
                SCOPED_TRACE("permanent-magnet report");
                expect_no_lone_edges(reports::pmsm::build_story(pm, pm_run, pictures ? pm_all : pm_none),
                                     "PMSM Simulation Report");
            }
            Json im = im_project;
            im["WindingTable"] = coil_table(im_project["WindingTable"], coils);
            {
                SCOPED_TRACE("induction-motor report");
                expect_no_lone_edges(reports::im::build_im_story(im, im_run, reports::im::derive_sources(im_run, false),
                                                                 pictures ? im_all : im_none),
                                     "Three-Phase Induction Motor Report");
            }
        }
    }
    reports::report_clock() = [] { return QDateTime::currentDateTime(); };
}
