#include "app/geometry/custom_leftovers.hpp"

#include <algorithm>
#include <iterator>
#include <string>

#include "app/geometry/geometry_page.hpp"

namespace geom {

namespace {

bool custom(const Json& map) {
    const auto it = map.find("GeometrySource");
    return it != map.end() && it->is_string() && it->get_ref<const std::string&>() == "custom_dxf";
}

}  // namespace

void drop_custom_leftovers(Json& data, const Json& geometry_record) {
    if (!data.is_object() || !custom(data) || (geometry_record.is_object() && custom(geometry_record))) return;
    data.erase("GeometrySource");
    data.erase("_CadPayloadSerialized");
    // The identity is page 1's to give; the others are the import's unless the forms hold them.
    static const char* const kIdentity[] = {"Mot_Family", "MotorFamily", "Inner_Outer", "InnerOuter",
                                           "Motor_Type", "MotorType",   "Mot_Type"};
    const auto drop = [&](const std::string& key) {
        if (std::find(std::begin(kIdentity), std::end(kIdentity), key) != std::end(kIdentity)) return;
        if (!geometry_record.is_object() || !geometry_record.contains(key)) data.erase(key);
    };
    for (const std::string& key : GeometryPage::cad_keys) drop(key);
    // What the wizard hands back beside those: slot measures, label points and templates.
    for (const char* key : {"SlotDepth", "SlotOpeningWidth", "RotorBar"}) drop(key);
    for (const char* stem : {"SlotLabelPointsL1", "SlotLabelPointsL2", "CoilRegionTemplate"})
        for (const char* winding : {"", "_m", "_a"}) drop(std::string(stem) + winding);
}

}  // namespace geom
