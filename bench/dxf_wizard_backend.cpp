// The CAD wizard's back end on drawings of growing size: a slot outline measured into the
// winding's slot values, and a stator of many closed slots through the coil suggestion and
// the payload. Each should grow about linearly with the drawing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/dxf/build_payload.hpp"
#include "core/dxf/coil_suggestion.hpp"
#include "core/dxf/slot_template.hpp"

namespace {

constexpr double kPi = 3.14159265358979323846;

dxf::Point polar(double r, double a) { return {r * std::cos(a), r * std::sin(a)}; }

// A slot 6 mm wide from r 40 to r 60 with round ends, its outline in n vertices.
dxf::PointList round_ended_slot(int n) {
    dxf::PointList pts;
    const int per_end = n / 2 - 1;
    for (int i = 0; i <= per_end; ++i) {
        const double a = kPi / 2 + kPi * i / per_end;
        pts.push_back({43 + 3 * std::cos(a), 3 * std::sin(a)});
    }
    for (int i = 0; i <= per_end; ++i) {
        const double a = -kPi / 2 + kPi * i / per_end;
        pts.push_back({57 + 3 * std::cos(a), 3 * std::sin(a)});
    }
    return pts;
}

void BM_SlotTemplate(benchmark::State& state) {
    const dxf::PointList pts = round_ended_slot(static_cast<int>(state.range(0)));
    double half_width = 0;
    for (auto _ : state) half_width = dxf::_coil_scalars_from_pts(pts, dxf::TAG_COIL)["CoilHalfWidth"].get<double>();
    state.counters["vertices"] = static_cast<double>(pts.size());
    state.counters["half_width_mm"] = half_width;
}
BENCHMARK(BM_SlotTemplate)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// A square-ish slot of 1 mm about radius r at angle a.
dxf::PointList small_slot(double r, double a) {
    const double h = 0.5 / r;
    return {polar(r - 0.5, a - h), polar(r + 0.5, a - h), polar(r + 0.5, a + h), polar(r - 0.5, a + h)};
}

// A stator core (bore 30 mm) holding `holes` closed slots in rings 2 mm apart from r 40
// out, 2 mm apart along each ring, and each slot's loop, unassigned; the bore disc.
std::vector<std::shared_ptr<dxf::Region>> many_slot_stator(int holes) {
    std::vector<dxf::PointList> rings;
    double r = 40;
    while (static_cast<int>(rings.size()) < holes) {
        const int on_ring = static_cast<int>(2 * kPi * r / 2);
        for (int k = 0; k < on_ring && static_cast<int>(rings.size()) < holes; ++k)
            rings.push_back(small_slot(r, 2 * kPi * k / on_ring));
        r += 2;
    }
    dxf::PointList outer, bore;
    for (int i = 0; i < 720; ++i) {
        outer.push_back(polar(r + 5, 2 * kPi * i / 720));
        bore.push_back(polar(30, 2 * kPi * i / 720));
    }
    std::vector<dxf::PointList> core_holes{bore};
    core_holes.insert(core_holes.end(), rings.begin(), rings.end());
    std::vector<std::shared_ptr<dxf::Region>> regions;
    regions.push_back(
        std::make_shared<dxf::Region>(dxf::Geometry::polygon(outer, core_holes), dxf::TAG_STATOR, "M-19 Steel"));
    for (const auto& ring : rings) regions.push_back(std::make_shared<dxf::Region>(dxf::Geometry::polygon(ring)));
    regions.push_back(std::make_shared<dxf::Region>(dxf::Geometry::polygon(bore)));
    return regions;
}

void BM_WizardBackEnd(benchmark::State& state) {
    const auto regions = many_slot_stator(static_cast<int>(state.range(0)));
    int tagged = 0;
    double slots = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& r : regions)
            if (r->tag == dxf::TAG_COIL) r->tag = dxf::TAG_UNASSIGNED;
        state.ResumeTiming();
        tagged = dxf::suggest_coil_regions(regions);
        slots = dxf::build_payload(regions).stator["slot_count"].get<double>();
    }
    state.counters["holes"] = static_cast<double>(state.range(0));
    state.counters["tagged"] = tagged;
    state.counters["slots"] = slots;
}
BENCHMARK(BM_WizardBackEnd)->Arg(300)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
