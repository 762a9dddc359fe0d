#pragma once
// Machine drawings read and classified as the CAD wizard's user would: cores (the faces
// with holes) get their steel, a rotor face round the axis without holes is the shaft,
// magnets get their material and a direction each, everything else stays unassigned.
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/dxf/polygons.hpp"
#include "core/dxf/records.hpp"
#include "dxf_test_folder.hpp"

namespace dxf_test {

inline constexpr const char* kSteel = "M-19 Steel";
inline constexpr const char* kMagnet = "N42";

// The direction of a magnet from the angle of its centroid, in degrees in [0, 360).
using MagnetDirection = std::function<std::optional<double>(double centre_deg)>;

// Appends the faces of one drawing to `regions` as `component`.
inline void add_drawing(std::vector<dxf::Region>& regions, const DrawingFolder& dir, const std::string& name,
                        const std::string& bytes, const std::string& component, const MagnetDirection& direction = {}) {
    for (const auto& p : dxf::load_dxf_polygons(dir.write(name, bytes))) {
        dxf::Region r(p, dxf::TAG_UNASSIGNED, "", std::nullopt, component);
        if (component == "magnet") {
            r.tag = dxf::TAG_MAGNET;
            r.material = kMagnet;
            const dxf::Point c = p.centroid();
            const double deg = std::fmod(std::atan2(c.y, c.x) * 180 / 3.14159265358979323846 + 360.0, 360.0);
            if (direction) r.magnetization_angle = direction(deg);
        } else if (p.hole_count() > 0) {
            r.tag = component == "stator" ? dxf::TAG_STATOR : dxf::TAG_ROTOR;
            r.material = kSteel;
        } else if (component == "rotor" && p.contains(dxf::Point{0, 0})) {
            r.tag = dxf::TAG_SHAFT;
        }
        regions.push_back(std::move(r));
    }
}

// The first region of `tag`, or null.
inline const dxf::Region* first_tagged(const std::vector<dxf::Region>& regions, const char* tag) {
    for (const auto& r : regions)
        if (r.tag == tag) return &r;
    return nullptr;
}

}  // namespace dxf_test
