/*
 * Fills the wizard's function table with the real DXF routines, so the wizard calls them only
 * through replaceable members. The lambdas hold no state and hand their arguments on, which makes
 * each table independent of the others.
 */
#include "app/cad/wizard_backend.hpp"

#include "core/dxf/build_payload.hpp"
#include "core/dxf/orientation.hpp"
#include "core/dxf/polygons.hpp"

namespace cad {

WizardBackend WizardBackend::standard() {
    WizardBackend b;
    // The snap tolerance is set here: the table's signature has no place for it, so callers cannot
    // vary it.
    b.load_dxf_polygons = [](const std::string& path, dxf::DxfReadInfo* info) {
        return dxf::load_dxf_polygons(path, dxf::SNAP_TOL, info);
    };
    b.center_to_origin = [](const std::vector<dxf::Geometry>& polys) { return dxf::center_to_origin(polys); };
    b.rotate_polys = [](const std::vector<dxf::Geometry>& polys, double deg, dxf::Point origin) {
        return dxf::rotate_polys(polys, deg, origin);
    };
    b.detect_topology = [](const dxf::Geometry* s, const dxf::Geometry* r) { return dxf::detect_topology(s, r); };
    b.cart2polar = [](double x, double y) { return dxf::cart2polar(x, y); };
    b.build_payload = [](const std::vector<std::shared_ptr<dxf::Region>>& regions, const std::string& family,
                         const std::string& type, std::optional<int> pole_pairs) {
        return dxf::build_payload(regions, family, type, pole_pairs);
    };
    return b;
}

}  // namespace cad
