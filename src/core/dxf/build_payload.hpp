#pragma once
// The payload of a custom geometry built from the wizard's classified regions: topology,
// stator, rotor, magnet and end-ring records with their measured dimensions, the air-gap
// radius and one outline record per region. A new payload each call; regions are only read.
// Time about linear in the drawing; run on another thread under an ImportCancelScope
// (import_limits.hpp), it stops with DxfImportCancelled soon after the flag turns true.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/dxf/cad_payload.hpp"
#include "core/dxf/records.hpp"

namespace dxf {

CadPayload build_payload(const std::vector<const Region*>& regions, const std::string& motor_family = "PMSM",
                         const std::string& motor_type = "Custom DXF", std::optional<int> pole_pairs = std::nullopt);
CadPayload build_payload(const std::vector<std::shared_ptr<Region>>& regions, const std::string& motor_family = "PMSM",
                         const std::string& motor_type = "Custom DXF", std::optional<int> pole_pairs = std::nullopt);
CadPayload build_payload(const std::vector<Region>& regions, const std::string& motor_family = "PMSM",
                         const std::string& motor_type = "Custom DXF", std::optional<int> pole_pairs = std::nullopt);

// The coil order: the polar angle of the region's centroid in radians, in [0, 2 pi).
double _angle_key(const Region& region);

}  // namespace dxf
