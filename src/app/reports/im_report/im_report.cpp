/*
 * Draws each graph of the motor family on the live graphs page, saves it as a picture in a
 * temporary folder and passes the pictures with the project data and derived sources to the story
 * builder. run_report calls that work with the temporary folder and is given the path to write to.
 */
#include "app/reports/im_report/im_report.hpp"

#include <exception>
#include <filesystem>
#include <optional>

#include "app/graphs/graphs_page.hpp"
#include "app/graphs/mpl_canvas.hpp"
#include "app/reports/im_report/im_sections.hpp"
#include "app/reports/report_kit.hpp"
#include "app/reports/report_run.hpp"
#include "core/infra/log.hpp"

namespace reports::im {

namespace {

ImPictures capture(GraphsPage& page, const Json& proj_data, const std::string& tmp_dir, bool is_1ph,
                   const ReportImages& images, const std::string& fd_ans_name) {
    ImPictures pics;
    // The loop below changes what the page shows, so the user's own graph is noted here and shown
    // again afterwards.
    const std::optional<std::string> before = page._current_graph;
    for (const GraphRow& row : graph_list(is_1ph)) {
        try {
            page.show_graph(row.key);
            // A hidden canvas means there is no graph to save for this key. isVisibleTo asks
            // relative to the page, so the answer does not depend on the page itself being on
            // screen.
            if (!page.canvas->isVisibleTo(&page)) continue;
            const std::string path = (std::filesystem::path(tmp_dir) / (std::string(row.key) + ".png")).string();
            page.canvas->fig.save_png(QString::fromStdString(path), 120.0, true);
            pics.img_paths.push_back({row.key, path, row.caption});
        } catch (const std::exception& e) {
            // A graph that fails is logged and left out; the report goes on with the others.
            infra::print_line(std::string("[IM Report] graph ") + row.key + ": " + e.what());
        }
    }
    page._show_again(before);
    pics.geo_img_path = images.capture_geometry_image(tmp_dir);
    pics.wdg_img_path = images.capture_winding_diagram_image(proj_data, tmp_dir);
    // If no solution file is found, fd_rated stays empty.
    if (const std::optional<std::string> ans = _resolve_ans(fd_ans_name))
        pics.fd_rated = images.capture_flux_density_image(*ans, tmp_dir, "im_rated", 2.0);
    return pics;
}

}  // namespace

void _generate_im_pdf(GraphsPage& page, const std::string& save_path, bool is_1ph) {
    const ReportImages images = load_report_images(nullptr);
    const Json proj_data = page._get_project_data();
    const Json im = page._get_im();
    const std::string title = is_1ph ? "Single-Phase Induction Motor Report" : "Three-Phase Induction Motor Report";
    run_report(&page, save_path, title, QStringLiteral("Failed to generate IM PDF report:"),
               [&](const std::string& tmp_dir) {
                   const std::string fd_name = is_1ph ? "temp_IM1ph_rated.ans" : "temp_IM_rated.ans";
                   const ImPictures pics = capture(page, proj_data, tmp_dir, is_1ph, images, fd_name);
                   const ImSources sources = derive_sources(im, is_1ph);
                   return build_im_story(proj_data, im, sources, pics);
               });
}

}  // namespace reports::im
