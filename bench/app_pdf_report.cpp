// The PDF reports: the page-layout layer on a long story, and the induction-motor report's
// content for a record of a full run's size laid out and written.
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <string>

#include "app/reports/im_report/im_sections.hpp"
#include "app/reports/pdf/layout.hpp"
#include "app/reports/report_kit.hpp"
#include "app_bench_main.hpp"

namespace {

std::string picture(const QTemporaryDir& dir, const QString& name, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb((x * 255) / w, (y * 255) / h, 128));
    const QString path = dir.filePath(name);
    img.save(path);
    return path.toStdString();
}

// About 40 pages: per round a heading, text, a 30-row table and a graph-sized picture.
pdf::Story long_story(const std::string& graph) {
    const auto& st = reports::report_styles();
    pdf::Story story;
    for (int i = 0; i < 20; ++i) {
        story.push_back(pdf::Paragraph{std::to_string(i + 1) + ".  Section", st.h1});
        std::string text;
        for (int w = 0; w < 100; ++w) text += "word ";
        story.push_back(pdf::Paragraph{text, st.body});
        std::vector<std::vector<std::string>> rows;
        for (int r = 0; r < 30; ++r) rows.push_back({"Phase " + std::to_string(r), "1.2345", "2.3456", "3.4567", "0.12"});
        story.push_back(reports::data_table({"Phase", "RMS (V)", "Max (V)", "Pk-Pk (V)", "THD (%)"}, rows));
        story.push_back(pdf::Paragraph{"Figure title", st.h2});
        story.push_back(pdf::Image{graph, reports::kPageWidth, reports::kGraphHeight});
        story.push_back(pdf::PageBreak{});
    }
    return story;
}

void BM_LayoutFortyPages(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string graph = picture(dir, "graph.png", 1000, 550);
    const pdf::Story story = long_story(graph);
    std::size_t pages = 0;
    for (auto _ : state) {
        const pdf::RenderedPdf pdf = pdf::render_pdf(story, reports::report_footer("PMSM Simulation Report"));
        pages = pdf.trace.pages.size();
        benchmark::DoNotOptimize(pdf.bytes.data());
    }
    state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(BM_LayoutFortyPages)->Unit(benchmark::kMillisecond);

// The three-phase record of a full run: a 200-point curve, seven graphs, three pictures.
void BM_ImReportContent(benchmark::State& state) {
    QTemporaryDir dir;
    Json ts = {{"slip", Json::array()}, {"P_cu_stator_W", Json::array()}, {"P_cu_rotor_W", Json::array()},
               {"P_core_W", Json::array()}, {"P_mech_W", Json::array()}, {"P_in_W", Json::array()},
               {"P_out_W", Json::array()}};
    for (int i = 0; i < 200; ++i) {
        const double s = 0.005 * (i + 1);
        ts["slip"].push_back(s);
        for (const char* k : {"P_cu_stator_W", "P_cu_rotor_W", "P_core_W", "P_mech_W", "P_in_W", "P_out_W"})
            ts[k].push_back(1000.0 * s);
    }
    ts["breakdown"] = {{"torque_Nm", 60.0}, {"slip", 0.2}, {"speed_rpm", 1200.0}};
    ts["starting"] = {{"torque_Nm", 30.0}};
    const Json im = {{"motor_family", "Three phase Induction motor"},
                     {"precomputed", {{"f_s", 50.0}, {"N_s", 96}, {"R_s", 1.2}, {"p", 2}}},
                     {"results", {{"torque_slip_curve", ts}, {"rated_operating_point", {{"rated_slip", 0.04}}}}}};
    reports::im::ImPictures pics;
    for (const auto& row : reports::im::graph_list(false))
        pics.img_paths.push_back({row.key, picture(dir, QString::fromUtf8(row.key) + ".png", 1000, 550), row.caption});
    pics.geo_img_path = picture(dir, "geom.png", 800, 600);
    pics.wdg_img_path = picture(dir, "winding_diagram.png", 1200, 660);
    pics.fd_rated = picture(dir, "fd_im_rated.png", 800, 600);
    const std::string out = dir.filePath("im.pdf").toStdString();
    for (auto _ : state) {
        const auto sources = reports::im::derive_sources(im, false);
        const pdf::Story story = reports::im::build_im_story(Json::object(), im, sources, pics);
        pdf::write_pdf(out, story, reports::report_footer(sources.report_title));
    }
}
BENCHMARK(BM_ImReportContent)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return run_app_benchmarks(argc, argv); }
