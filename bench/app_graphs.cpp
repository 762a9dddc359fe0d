// The plot layer and the Graphs page frame: isobands of a 50 x 50 grid, a banded map with
// iso-lines, labels and colour bar drawn offscreen, a 50 x 50 surface, a 9 x 6 in PNG at
// 150 dpi, and a 1 MB results file loaded by the page.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <streambuf>
#include <string>

#include "app/graphs/graphs_page.hpp"
#include "app/plot/axes3d.hpp"
#include "app/plot/colorbar.hpp"
#include "app/plot/contour_math.hpp"
#include "app/plot/contours.hpp"
#include "app/plot/figure.hpp"
#include "app_bench_main.hpp"
#include "graphs_bench_support.hpp"
#include "core/infra/json/writer.hpp"

namespace {

namespace fs = std::filesystem;
using namespace graphs_bench;

// An efficiency-like field over 50 speeds and 50 torques, with a corner past the torque limit.
struct Field {
    std::vector<double> x, y;
    plot::Grid z;
    // n speeds and n torques over the same 0-4900 rpm and 0-24.5 Nm.
    explicit Field(int n = 50) {
        for (int i = 0; i < n; ++i) x.push_back(4900.0 * i / (n - 1)), y.push_back(24.5 * i / (n - 1));
        for (int j = 0; j < n; ++j) {
            z.emplace_back();
            for (int i = 0; i < n; ++i) {
                double v = 97 - 1.5e-7 * std::pow(x[i] - 3000, 2) - 0.02 * std::pow(y[j] - 8, 2);
                if (y[j] > 24 - x[i] * 0.004) v = NAN;
                z.back().push_back(v);
            }
        }
    }
};

const std::vector<double> kEdges{60, 70, 80, 85, 88, 90, 92, 94, 95, 96, 97.25};

plot::BandColors bands() {
    plot::BandColors b;
    b.edges = kEdges;
    for (std::size_t k = 0; k + 1 < kEdges.size(); ++k) {
        const plot::Rgb8 c = plot::to_rgb8(plot::viridis()[plot::band_index(k, kEdges.size() - 1)]);
        b.colors.push_back(QColor(c.r, c.g, c.b));
    }
    b.below = b.colors.front();
    b.above = b.colors.back();
    return b;
}

void BM_Isobands(benchmark::State& state) {
    const Field f(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(plot::isobands(f.x, f.y, f.z, kEdges, true, true));
}
BENCHMARK(BM_Isobands)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_DrawBandedMap(benchmark::State& state) {
    const Field f;
    const plot::BandColors b = bands();
    plot::Figure fig(9, 6);
    for (auto _ : state) {
        fig.clear();
        plot::Axes& ax = fig.add_axes();
        ax.contourf(f.x, f.y, f.z, b);
        plot::ContourStyle style;
        style.color = Qt::white;
        style.style = "--";
        ax.contour(f.x, f.y, f.z, {70, 80, 85, 90, 92, 94, 96}, style, [](double v) { return QString::number(v) + "%"; });
        fig.colorbar(ax, b, "Efficiency (%)", 9, 0.02);
        ax.set_xlabel("Speed (RPM)", 10);
        ax.set_ylabel("Torque (Nm)", 10);
        ax.set_title("Efficiency Map  (Torque vs Speed)", 12);
        fig.tight_layout();
        fig.render();
    }
}
BENCHMARK(BM_DrawBandedMap)->Unit(benchmark::kMillisecond);

// The banded map over a fine grid, as the interface thread draws it: built, laid out and
// painted once on screen (the bands' image left to the worker, whose jobs are dropped here).
void draw_fine_map(plot::Figure& fig, const Field& f) {
    fig.clear();
    plot::Axes& ax = fig.add_axes();
    ax.contourf(f.x, f.y, f.z, bands());
    plot::ContourStyle style;
    style.color = Qt::white;
    style.style = "--";
    ax.contour(f.x, f.y, f.z, {70, 80, 85, 90, 92, 94, 96}, style, [](double v) { return QString::number(v) + "%"; });
    fig.colorbar(ax, bands(), "Efficiency (%)", 9, 0.02);
    fig.tight_layout();
    fig.render();
}

struct Runner {
    explicit Runner(plot::FilledContour::Runner r) { plot::FilledContour::set_runner(std::move(r)); }
    ~Runner() { plot::FilledContour::set_runner({}); }
};

void BM_DrawFineMap(benchmark::State& state) {
    const Runner dropped([](std::function<void()>) {});
    const Field f(int(state.range(0)));
    plot::Figure fig(9, 6);
    for (auto _ : state) draw_fine_map(fig, f);
}
BENCHMARK(BM_DrawFineMap)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond);

// A repaint once the image is there (a hover, a click's read-out): the image blitted.
void BM_RepaintFineMap(benchmark::State& state) {
    const Runner inline_jobs([](std::function<void()> job) { job(); });
    const Field f(int(state.range(0)));
    plot::Figure fig(9, 6);
    draw_fine_map(fig, f);
    QCoreApplication::processEvents();
    for (auto _ : state) fig.render();
}
BENCHMARK(BM_RepaintFineMap)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond);

// The whole map painted as an export paints it, and as the worker makes its image.
void BM_FineMapImage(benchmark::State& state) {
    const Runner dropped([](std::function<void()>) {});
    const Field f(int(state.range(0)));
    plot::Figure fig(9, 6);
    draw_fine_map(fig, f);
    for (auto _ : state) benchmark::DoNotOptimize(fig.canvas()->toPixmap(0, 0, 1.0));
}
BENCHMARK(BM_FineMapImage)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_Surface3d(benchmark::State& state) {
    Field f;
    for (auto& row : f.z)
        for (double& v : row)
            if (std::isnan(v)) v = 50;
    plot::Figure fig(9, 6);
    for (auto _ : state) {
        plot::Axes3D& ax = fig.add_axes3d();
        ax.plot_surface(f.x, f.y, f.z, plot::viridis(), QColor(0, 0, 0, 40), 0.3);
        ax.set_labels("Id (A)", "Iq (A)", "Ld (mH)", 9);
        ax.set_title("Ld map  (Apparent)", 12);
        fig.render();
    }
}
BENCHMARK(BM_Surface3d)->Unit(benchmark::kMillisecond);

void BM_SavePng(benchmark::State& state) {
    const Field f;
    plot::Figure fig(9, 6);
    plot::Axes& ax = fig.add_axes();
    ax.contourf(f.x, f.y, f.z, bands());
    fig.colorbar(ax, bands(), "Efficiency (%)", 9, 0.02);
    fig.tight_layout();
    fig.render();
    const QString path = QString::fromStdString((bench_dir("bench_app_graphs") / "map.png").string());
    for (auto _ : state) fig.save_png(path, 150);
}
BENCHMARK(BM_SavePng)->Unit(benchmark::kMillisecond);

// About 1 MB: two 37-step studies with 1000-sample density lists and a 50 x 50 map.
std::string one_megabyte_file() {
    const auto list = [](int n, double a) {
        Json out = Json::array();
        for (int k = 0; k < n; ++k) out.push_back(a * std::sin(0.1 * k) + 1e-3 * k);
        return out;
    };
    Json f;
    for (const char* s : {"back_emf", "torque_ripple"}) {
        Json study{{"angles_degrees", list(37, 90)}, {"torque_Nm", list(37, 5)}};
        for (const char* k : {"Bn_NL", "Bt_NL", "Bmag_NL", "Bx_NL", "By_NL", "Bn_L", "Bt_L", "Bmag_L", "Bx_L", "By_L"})
            study[k] = list(1000, 0.9);
        f[s] = study;
    }
    f["efficiency_map"] = Json::object();
    for (const char* k : {"efficiency_pct", "P_loss_W", "P_cu_W", "P_core_W", "P_mag_W", "id_A", "iq_A"}) {
        Json g = Json::array();
        for (int i = 0; i < 50; ++i) g.push_back(list(50, 90));
        f["efficiency_map"][k] = g;
    }
    f["efficiency_map"]["speed_rpm"] = list(50, 3000);
    f["efficiency_map"]["torque_Nm"] = list(50, 20);
    return infra::write_json(f, 4);
}

void BM_LoadResults(benchmark::State& state) {
    const fs::path dir = bench_dir("bench_app_graphs");
    std::ofstream(dir / "pmsm_simulation_results.json", std::ios::binary) << one_megabyte_file();
    GraphsPage page;
    page.results_dir = dir.string();
    state.counters["file_bytes"] = static_cast<double>(fs::file_size(dir / "pmsm_simulation_results.json"));
    QuietConsole quiet;
    for (auto _ : state) page.update_fields(Json(nullptr));
}
BENCHMARK(BM_LoadResults)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return run_app_benchmarks(argc, argv); }
