// The CAD wizard's canvas on a whole machine drawing: a reload of every region (with two
// slot templates and the magnet arrows shown again) and one paint of a wizard-sized view.
#include <QImage>
#include <QPainter>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "app/cad/geometry_scene.hpp"
#include "app/cad/geometry_view.hpp"
#include "app_bench_main.hpp"

namespace {

using RegionList = std::vector<std::shared_ptr<dxf::Region>>;
constexpr double kPi = std::numbers::pi;

// The first point is repeated at the end to close the ring, so n = 3000 gives 3001 points.
dxf::PointList circle(double r, int n, double cx = 0.0, double cy = 0.0) {
    dxf::PointList ring;
    for (int i = 0; i < n; ++i) ring.push_back({cx + r * std::cos(2 * kPi * i / n), cy + r * std::sin(2 * kPi * i / n)});
    ring.push_back(ring.front());
    return ring;
}

// An annular sector between radii r0 and r1 over [a0, a1] radians, n points per arc.
dxf::PointList sector(double r0, double r1, double a0, double a1, int n) {
    dxf::PointList ring;
    // Both loops include their end angles, so n counts steps and an arc has n + 1 points. The
    // outer arc runs forward and the inner one back, which keeps the outline from crossing itself.
    // With the closing point, n = 249 gives 2 * 250 + 1 = 501 points.
    for (int i = 0; i <= n; ++i) {
        const double a = a0 + (a1 - a0) * i / n;
        ring.push_back({r1 * std::cos(a), r1 * std::sin(a)});
    }
    for (int i = n; i >= 0; --i) {
        const double a = a0 + (a1 - a0) * i / n;
        ring.push_back({r0 * std::cos(a), r0 * std::sin(a)});
    }
    ring.push_back(ring.front());
    return ring;
}

// A 36-slot stator with slot coils and slot-mouth pockets, a rotor with eight magnets in
// pockets and a shaft: 83 regions, about 40,000 vertices.
RegionList machine() {
    RegionList out;
    auto add = [&out](dxf::PointList ext, const char* tag, std::vector<dxf::PointList> holes = {}) {
        out.push_back(std::make_shared<dxf::Region>(dxf::Geometry::polygon(ext, holes), tag));
    };
    add(circle(75, 3000), dxf::TAG_STATOR, {circle(50, 7200)});
    const double pitch = 2 * kPi / 36;
    for (int k = 0; k < 36; ++k) {
        // The pitch is 10 degrees, so a coil spans 3 degrees either side of its centre and a slot
        // mouth 1 degree.
        const double c = k * pitch;
        add(sector(52, 68, c - 0.3 * pitch, c + 0.3 * pitch, 249), dxf::TAG_COIL);
        add(sector(50.2, 51.8, c - 0.1 * pitch, c + 0.1 * pitch, 49), dxf::TAG_STATOR_AIR);
    }
    std::vector<dxf::PointList> pockets;
    for (int k = 0; k < 8; ++k) {
        const double c = k * 2 * kPi / 8;
        // The pockets are gathered first because the rotor polygon below takes them as its holes.
        // Each magnet stays 0.1 inside its pocket radially and 0.01 radians at each end, so the
        // two outlines never touch.
        pockets.push_back(sector(40, 45, c - 0.25, c + 0.25, 49));
        add(sector(40.1, 44.9, c - 0.24, c + 0.24, 49), dxf::TAG_MAGNET);
    }
    add(circle(49.2, 3000), dxf::TAG_ROTOR, pockets);
    add(circle(15, 1000), dxf::TAG_SHAFT);
    return out;
}

void add_templates(cad::GeometryScene& scene) {
    for (const char* tag : {dxf::TAG_COIL_MAIN, dxf::TAG_COIL_AUX}) {
        scene.start_draw(tag);
        // The corner points are put in directly in place of mouse clicks, so this has to sit
        // between start_draw and finish_draw.
        scene._draw_pts_scene = {{52, -3}, {68, -4}, {68, 4}, {52, 3}};
        scene.finish_draw();
    }
}

void BM_LoadRegions(benchmark::State& state) {
    const RegionList regions = machine();
    cad::GeometryScene scene;
    // This first load and the templates stay outside the timing, so every timed pass is a reload
    // of a scene already in use.
    scene.load_regions(regions);
    add_templates(scene);
    for (auto _ : state) {
        scene.load_regions(regions);
        scene.show_arrows(true);
        benchmark::DoNotOptimize(scene.items().size());
    }
    state.counters["regions"] = double(scene.region_items.size());
    state.counters["vertices"] = double(scene._dxf_nodes.size());
    state.counters["arrows"] = double(scene.arrow_items.size());
}
BENCHMARK(BM_LoadRegions)->Unit(benchmark::kMillisecond);

void BM_RenderView(benchmark::State& state) {
    const RegionList regions = machine();
    cad::GeometryScene scene;
    scene.load_regions(regions);
    add_templates(scene);
    scene.show_arrows(true);
    // The view holds a pointer to the scene, so the scene is declared first and outlives it.
    cad::GeometryView view(&scene);
    view.resize(1040, 680);
    view.show();
    view.fit();
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Without the refill, antialiased edges would build up over the last pass's pixels; its
        // cost is part of the time.
        image.fill(Qt::white);
        QPainter painter(&image);
        // An empty target rectangle means the whole image, which has the viewport's size, so the
        // view is drawn at 1:1.
        view.render(&painter, QRectF(), view.viewport()->rect());
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_RenderView)->Unit(benchmark::kMillisecond);

}  // namespace

// The benchmarks build widgets, so they may only run once the application object exists, which
// this call sees to.
int main(int argc, char** argv) { return run_app_benchmarks(argc, argv); }
