/*
 * Collects the report's pictures as files in a temporary folder and returns their paths in one
 * Pictures value. The graphs come first, since they borrow the live page's canvas, and the page is
 * then put back on its earlier graph. The same Pictures then goes to the FEMM loop, and last to
 * the ReportImages functions. A graph or flux plot that fails to save costs only its own entry.
 */
#include "app/reports/pmsm_report/capture.hpp"

#include <QDir>
#include <exception>
#include <filesystem>

#include "app/graphs/graph_tables.hpp"
#include "app/graphs/graphs_page.hpp"
#include "app/graphs/mpl_canvas.hpp"
#include "app/reports/report_images.hpp"
#include "app/shell/theme.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/log.hpp"

namespace fs = std::filesystem;

namespace reports::pmsm {

namespace {

std::string in_dir(const std::string& dir, const std::string& name) { return (fs::path(dir) / name).string(); }

}  // namespace

// Skipped solutions add no entry, so the key, not the position in flux_img_paths, tells which one
// a picture shows.
void capture_flux_pictures(const std::string& tmp_dir, Pictures& pics) {
    struct Solution {
        const char* key;
        const char* file;
        const char* title;
    };
    for (const Solution& s : {Solution{"flux_nl", "temp_Bemf.ans", "Flux Density \u2013 No Load"},
                              Solution{"flux_l", "temp_TorqueRipple.ans", "Flux Density \u2013 On Load"}}) {
        const std::optional<std::string> ans = _resolve_ans(s.file);
        if (!ans) {
            infra::print_line(std::string("[Report] ") + s.file + " not found \u2014 skipping flux plot");
            continue;
        }
        const std::string bmp = in_dir(tmp_dir, std::string(s.key) + ".bmp");
        const std::string png = in_dir(tmp_dir, std::string(s.key) + ".png");
        try {
            // Each solution gets its own FEMM session, so a failure in the first does not carry
            // over to the second.
            femm::openfemm(1);
            femm::opendocument(*ans);
            // Legend on, in colour, magnitude from 0 to 2 T: the fixed scale lets the two pictures
            // be compared.
            femm::mo_showdensityplot(1, 0, 2, 0, "mag");
            femm::mo_zoomnatural();
            femm::mo_savebitmap(bmp);
            femm::closefemm();
            // Returns the BMP's path when conversion is not available, so `made` is stored rather
            // than `png`.
            const std::string made = _bmp_to_png(bmp, png);
            pics.flux_img_paths.push_back({s.key, made, s.title});
            if (made == bmp)
                infra::print_line(std::string("[Report] PNG conversion not available \u2014 using the BMP file for ") + s.key);
            else
                infra::print_line(std::string("[Report] Flux plot captured: ") + s.key);
        } catch (const std::exception& e) {
            infra::print_line(std::string("[Report] FEMM flux capture failed for ") + s.key + ": " + e.what());
            // The error may come before a session opened or, in the conversion, after it closed,
            // so closing can itself throw.
            try {
                femm::closefemm();
            } catch (...) {
                // No connection left to close: nothing to do.
            }
        }
    }
}

Pictures capture_pictures(GraphsPage& page, const Json& proj_data, const std::string& tmp_dir,
                          const ReportImages& images) {
    Pictures pics;
    // Read before the loop, because show_graph changes the current graph.
    const std::optional<std::string> before = page._current_graph;
    const std::string family = page._active_family();
    for (const GraphRow& row : graph_list()) {
        // A graph that does not apply to the family (a motor without magnets has no back-EMF)
        // is not in its report.
        if (!graphs::offered_for(family, row.key)) continue;
        page.show_graph(row.key);
        // isVisibleTo ignores whether the page itself is on screen; it is false only when the
        // canvas is hidden within the page.
        if (!page.canvas->isVisibleTo(&page)) continue;
        const std::string path = in_dir(tmp_dir, std::string(row.key) + ".png");
        try {
            if (graphs_theme()) theme::style_mpl_figure(page.canvas->fig.canvas(), false);
            page.canvas->fig.save_png(QString::fromStdString(path), 120.0, true);
            // Reached only after a successful save, so a failed graph leaves no entry.
            pics.img_paths.push_back({row.key, path, row.caption});
        } catch (const std::exception& e) {
            infra::print_line(std::string("[Report] Failed to save graph ") + row.key + ": " + e.what());
        }
    }
    page._show_again(before);

    capture_flux_pictures(tmp_dir, pics);

    pics.geo_img_path = images.capture_geometry_image(tmp_dir);
    pics.wdg_img_path = images.capture_winding_diagram_image(proj_data, tmp_dir);
    // Looked up again because only the file's presence counts here: these are tried even if the
    // FEMM plots above failed.
    const std::optional<std::string> nl = _resolve_ans("temp_Bemf.ans");
    const std::optional<std::string> ol = _resolve_ans("temp_TorqueRipple.ans");
    if (nl) pics.fd_s8_nl = images.capture_flux_density_image(*nl, tmp_dir, "s8_no_load", 2.0);
    if (ol) pics.fd_s8_ol = images.capture_flux_density_image(*ol, tmp_dir, "s8_on_load", 2.0);
    return pics;
}

}  // namespace reports::pmsm
