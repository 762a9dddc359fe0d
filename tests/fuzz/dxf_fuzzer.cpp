// Feeds random bytes as a DXF file to the whole import: the pre-scan, dxflib, the
// flattening and GEOS stitching. Refusals are expected; anything else escaping, a
// crash, a hang or a sanitizer report is a finding.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/dxf/polygons.hpp"
#include "core/dxf/records.hpp"
#include "large_seeds.hpp"
#include "support/sized_drawing.hpp"

// A stator of about a megabyte of lines, alone and with a line and a frame far away; and
// 1,000 circles 0.5 mm apart nested about one centre, with bulged squares nested among
// them and a square inside them joined to a circle by a line.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_seeds::write_if_asked([] {
        const auto far = [](dxf_fixture::DxfWriter& w) {
            w.line(10000, 0, 10001, 0).rectangle(-3000, -2000, 3000, 2000).arc(5000, 5000, 20, 0, 90);
        };
        const std::string nested = dxf_fixture::drawing([](dxf_fixture::DxfWriter& w) {
            for (int k = 1; k <= 1000; ++k) w.circle(0, 0, 0.5 * k);
            for (const double a : {100.3, 200.3, 300.3})
                w.lwpolyline({{-a, -a, 0.01}, {a, -a, 0.01}, {a, a, 0.01}, {-a, a, 0.01}}, true);
            w.rectangle(-0.2, -0.2, 0.2, 0.2).line(0.2, 0, 0.5, 0);
        });
        return fuzz_seeds::Seeds{
            {"large_stator.dxf", fuzz_seeds::largest(200, [](int n) { return sized_drawing::stator_drawing_scaled(n); })},
            {"large_stator_far.dxf",
             fuzz_seeds::largest(200, [&](int n) { return sized_drawing::stator_drawing(n, n, far); })},
            {"nested_circles.dxf", nested},
        };
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz_seeds::kMaxInput) return 0;
    // In $TMPDIR, which scripts/fuzz gives each run and removes afterwards.
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("qvl_fuzz_dxf_" + std::to_string(::getpid()) + ".dxf")).string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        dxf::DxfReadInfo info;
        const auto polys = dxf::load_dxf_polygons(path, dxf::SNAP_TOL, &info);
        if (polys.empty()) __builtin_trap();  // never empty on success
        for (const auto& p : polys)
            if (!(p.area() > dxf::MIN_AREA)) __builtin_trap();
    } catch (const dxf::DxfValidationError&) {
    } catch (const dxf::GeosError&) {
    }
    return 0;
}
