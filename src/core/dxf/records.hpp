#pragma once
// The region record of the DXF import, the role tags and their solver groups, and the
// import's failure type.
#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dxf/geos.hpp"
#include "core/modelprep/groups.h"

namespace dxf {

inline constexpr int GROUP_AIR = modelprep::GROUP_AIR;
inline constexpr int GROUP_STATOR = modelprep::GROUP_STATOR;
inline constexpr int GROUP_ROTOR = modelprep::GROUP_ROTOR;
inline constexpr int GROUP_MAGNET = modelprep::GROUP_MAGNET;
inline constexpr int GROUP_ROTOR_BAR = modelprep::GROUP_ROTOR_BAR;

inline constexpr const char* TAG_STATOR = "Stator Core";
inline constexpr const char* TAG_STATOR_AIR = "Stator Air Pocket";
inline constexpr const char* TAG_ROTOR = "Rotor Core";
inline constexpr const char* TAG_MAGNET = "Magnet";
inline constexpr const char* TAG_ROTOR_BAR = "Rotor Bar";
inline constexpr const char* TAG_SHAFT = "Shaft / Air";
inline constexpr const char* TAG_UNASSIGNED = "Unassigned";
inline constexpr const char* TAG_COIL = "Coil Region";
inline constexpr const char* TAG_COIL_MAIN = "Coil Region (Main)";
inline constexpr const char* TAG_COIL_AUX = "Coil Region (Aux)";

// Role tag to solver group, in the order the roles are offered.
inline constexpr std::array<std::pair<std::string_view, int>, 10> _TAG_TO_GROUP = {{
    {TAG_STATOR, GROUP_STATOR},
    {TAG_STATOR_AIR, GROUP_STATOR},
    {TAG_ROTOR, GROUP_ROTOR},
    {TAG_MAGNET, GROUP_MAGNET},
    {TAG_ROTOR_BAR, GROUP_ROTOR_BAR},
    {TAG_SHAFT, GROUP_ROTOR},
    {TAG_UNASSIGNED, GROUP_AIR},
    {TAG_COIL, GROUP_AIR},
    {TAG_COIL_MAIN, GROUP_AIR},
    {TAG_COIL_AUX, GROUP_AIR},
}};

// The table's group for `tag`; GROUP_AIR for a text the table does not hold.
int tag_group(std::string_view tag);

// A drawing that cannot be turned into closed geometry; the text is shown to the user.
class DxfValidationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One classified closed outline of an imported drawing. Mutable: the wizard changes its
// tag, material, angle and polygon in place.
struct Region {
    Geometry poly;
    std::string tag = TAG_UNASSIGNED;
    std::string material;
    std::optional<double> magnetization_angle;  // degrees; unset until chosen
    std::string component = "stator";           // "stator", "rotor", "magnet" or "bar"

    explicit Region(Geometry polygon, std::string tag = TAG_UNASSIGNED, std::string material = {},
                    std::optional<double> magnetization_angle = std::nullopt, std::string component = "stator");

    int group_id() const { return tag_group(tag); }
    // Area centroid, each coordinate rounded to 6 places; (0, 0) for an empty polygon.
    Point centroid() const;
    // The rings as point lists, closing point included.
    PointList exterior() const { return poly.exterior(); }
    std::vector<PointList> holes() const { return poly.holes(); }

    // All five fields equal, the polygons vertex by vertex.
    bool operator==(const Region& other) const;
};

}  // namespace dxf
