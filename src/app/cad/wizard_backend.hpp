#pragma once
// The DXF import functions the CAD import wizard calls, gathered in one table so a test
// can stand in for any of them. `standard()` binds the real back end.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/dxf/cad_payload.hpp"
#include "core/dxf/dxf_reader.hpp"
#include "core/dxf/geos.hpp"
#include "core/dxf/records.hpp"

namespace cad {

struct WizardBackend {
    std::function<std::vector<dxf::Geometry>(const std::string& path, dxf::DxfReadInfo* info)> load_dxf_polygons;
    std::function<std::pair<std::vector<dxf::Geometry>, dxf::Point>(const std::vector<dxf::Geometry>&)>
        center_to_origin;
    std::function<std::vector<dxf::Geometry>(const std::vector<dxf::Geometry>&, double angle_deg, dxf::Point origin)>
        rotate_polys;
    std::function<std::string(const dxf::Geometry* stator, const dxf::Geometry* rotor)> detect_topology;
    std::function<std::pair<double, double>(double x, double y)> cart2polar;
    std::function<dxf::CadPayload(const std::vector<std::shared_ptr<dxf::Region>>&, const std::string& family,
                                  const std::string& type, std::optional<int> pole_pairs)>
        build_payload;

    static WizardBackend standard();
};

}  // namespace cad
