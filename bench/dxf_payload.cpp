// The payload of an imported machine and its replay into the engine: a 36-slot, 6-pole
// interior-magnet machine drawn as a CAD export, read and classified once, then built into
// a payload and drawn into a fresh engine session.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/dxf/build_payload.hpp"
#include "core/dxf/femm_writer.hpp"
#include "core/dxf/polygons.hpp"
#include "core/infra/femm/engine_endpoint.hpp"
#include "core/infra/femm/femm.hpp"
#include "support/dxf_fixture.hpp"

namespace {

constexpr double kPi = 3.14159265358979323846;
using dxf_fixture::DxfWriter;

std::pair<double, double> turned(double x, double y, double t) {
    return {x * std::cos(t) - y * std::sin(t), x * std::sin(t) + y * std::cos(t)};
}

void chain(DxfWriter& w, const std::vector<std::pair<double, double>>& pts) {
    for (std::size_t i = 1; i < pts.size(); ++i) w.line(pts[i - 1].first, pts[i - 1].second, pts[i].first, pts[i].second);
}

// Outer radius 100, bore 62; 36 slots 3.2 mm wide from the bore to r 88 with a round bottom,
// sides and bottom exported as short lines; an arc closes each mouth and a line across the
// slot at r 70 parts the coil from the slot opening.
std::string stator() {
    return dxf_fixture::drawing([](DxfWriter& w) {
        w.circle(0, 0, 100);
        const int slots = 36;
        const double half = 1.6, r0 = 62, r1 = 88;
        const double x0 = std::sqrt(r0 * r0 - half * half);
        const double open = std::asin(half / r0) * 180 / kPi;
        for (int k = 0; k < slots; ++k) {
            const double t = 2 * kPi * k / slots, deg = 360.0 * k / slots;
            w.arc(0, 0, r0, deg + open, deg + 360.0 / slots - open);
            w.arc(0, 0, r0, std::fmod(deg - open + 360, 360), deg + open);
            for (double side : {-half, half}) {
                std::vector<std::pair<double, double>> pts;
                for (int i = 0; i <= 80; ++i) pts.push_back(turned(x0 + (r1 - x0) * i / 80.0, side, t));
                chain(w, pts);
            }
            std::vector<std::pair<double, double>> bottom;
            for (int i = 0; i <= 120; ++i) {
                const double a = -kPi / 2 + kPi * i / 120.0;
                bottom.push_back(turned(r1 + half * std::cos(a), half * std::sin(a), t));
            }
            chain(w, bottom);
            // Drawn a little past the sides: a line that only ends on another is noded there
            // only when its end lies on that line exactly.
            const auto a = turned(70, -half - 0.1, t), b = turned(70, half + 0.1, t);
            w.line(a.first, a.second, b.first, b.second);
        }
    });
}

// Radius 61 on a 15 mm shaft; six pockets 28 x 4 mm across the radius 50, each parted into a
// 20 mm magnet and two barriers.
std::string rotor() {
    return dxf_fixture::drawing([](DxfWriter& w) {
        w.circle(0, 0, 61).circle(0, 0, 15);
        for (int k = 0; k < 6; ++k) {
            const double t = 2 * kPi * k / 6;
            std::vector<dxf_fixture::Vertex> v;
            for (auto [u, s] : {std::pair{48.0, -14.0}, {52.0, -14.0}, {52.0, 14.0}, {48.0, 14.0}}) {
                const auto [x, y] = turned(u, s, t);
                v.push_back({x, y});
            }
            w.lwpolyline(v, true);
            for (double s : {-10.0, 10.0}) {
                const auto a = turned(47.9, s, t), b = turned(52.1, s, t);
                w.line(a.first, a.second, b.first, b.second);
            }
        }
    });
}

double radius(dxf::Point p) { return std::hypot(p.x, p.y); }

// The regions as the wizard's user classifies them.
std::vector<dxf::Region> machine() {
    const auto dir = std::filesystem::temp_directory_path();
    std::vector<dxf::Region> out;
    dxf_fixture::write_file(dir / "qvl_bench_payload_stator.dxf", stator());
    for (auto& p : dxf::load_dxf_polygons((dir / "qvl_bench_payload_stator.dxf").string())) {
        const dxf::Point rep = p.representative_point();
        const char* tag = p.hole_count() ? dxf::TAG_STATOR
                          : p.contains(dxf::Point{0, 0}) || radius(rep) < 70 ? dxf::TAG_UNASSIGNED
                                                                             : dxf::TAG_COIL;
        out.emplace_back(std::move(p), tag, tag == dxf::TAG_STATOR ? "M-19 Steel" : "");
    }
    dxf_fixture::write_file(dir / "qvl_bench_payload_rotor.dxf", rotor());
    for (auto& p : dxf::load_dxf_polygons((dir / "qvl_bench_payload_rotor.dxf").string())) {
        const dxf::Point c = p.centroid();
        const double deg = std::atan2(c.y, c.x) * 180 / kPi;
        const int pole = static_cast<int>(std::lround((deg < 0 ? deg + 360 : deg) / 60)) % 6;
        const double across = std::fabs(-c.x * std::sin(pole * kPi / 3) + c.y * std::cos(pole * kPi / 3));
        if (p.hole_count())
            out.emplace_back(std::move(p), dxf::TAG_ROTOR, "M-19 Steel", std::nullopt, "rotor");
        else if (p.contains(dxf::Point{0, 0}) || across > 10)
            out.emplace_back(std::move(p), dxf::TAG_SHAFT, "", std::nullopt, "rotor");
        else
            out.emplace_back(std::move(p), dxf::TAG_MAGNET, "N42", std::fmod(60.0 * pole + (pole % 2 ? 180 : 0), 360.0),
                             "rotor");
    }
    return out;
}

std::size_t outline_vertices(const dxf::CadPayload& p) {
    std::size_t n = 0;
    for (const auto& rec : p.region_outlines) {
        n += rec["exterior"].size();
        for (const auto& h : rec["holes"]) n += h.size();
    }
    return n;
}

void BM_BuildPayload(benchmark::State& state) {
    const std::vector<dxf::Region> regions = machine();
    dxf::CadPayload p;
    for (auto _ : state) p = dxf::build_payload(regions, "PMSM", "Custom DXF", 3);
    state.counters["regions"] = static_cast<double>(regions.size());
    state.counters["vertices"] = static_cast<double>(outline_vertices(p));
    state.counters["slots"] = p.stator["slot_count"].get<double>();
}
BENCHMARK(BM_BuildPayload)->Unit(benchmark::kMillisecond);

void BM_WritePayload(benchmark::State& state) {
    const dxf::CadPayload p = dxf::build_payload(machine(), "PMSM", "Custom DXF", 3);
    const auto previous = femm::set_endpoint_factory(&femm::make_engine_endpoint);
    std::size_t segments = 0;
    for (auto _ : state) {
        dxf::write_cad_payload(p, true);  // a fresh engine session each time
        segments = 0;
        for (const auto& rec : p.region_outlines) {
            segments += rec["exterior"].size() - 1;
            for (const auto& h : rec["holes"]) segments += h.size() - 1;
        }
    }
    femm::closefemm();
    femm::set_endpoint_factory(previous);
    state.counters["commands"] = static_cast<double>(5 * segments);
}
BENCHMARK(BM_WritePayload)->Unit(benchmark::kMillisecond);

}  // namespace
