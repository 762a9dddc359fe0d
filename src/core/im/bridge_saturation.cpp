#include "core/im/bridge_saturation.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/im/dimensions.hpp"
#include "core/im/inputs.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/modelprep/groups.h"
#include "fem/solve/bh_curve.hpp"

namespace im {

namespace {

using fem::model::Point;

Point polar(double r, double deg) {
    const double a = deg * std::numbers::pi / 180.0;
    return {r * std::cos(a), r * std::sin(a)};
}

bool has_node(const fem::model::Document& doc, Point p, double tol) {
    return std::any_of(doc.nodes.begin(), doc.nodes.end(),
                       [&](const fem::model::Node& n) { return std::hypot(n.x - p.x, n.y - p.y) <= tol; });
}

bool is_iron(const fem::model::Material& m) { return m.nonlinear() || std::max(m.mu_x, m.mu_y) > 100.0; }

}  // namespace

BridgeLayout bridge_layout(const Json& all_data) {
    BridgeLayout b;
    if (text_or(all_data, "GeometrySource", "") == "custom_dxf") return b;
    const double hs01 = _fget(all_data, "Hs01_r", 0.0), bs0 = _fget(all_data, "Bs0_r", 1.5);
    const std::int64_t bars = _iget(all_data, "NumSlots_r", 28);
    const bool outer = is_outer_rotor(all_data);
    const double gap_d = outer ? _fget(all_data, "RotorID", 100.0) : _fget(all_data, "RotorOD", 150.0);
    const double dir = outer ? 1.0 : -1.0;
    const double circumference = std::numbers::pi * gap_d + dir * hs01;
    if (!(hs01 > 0.0 && bs0 > 0.0 && bars > 0 && gap_d > 2.0 * hs01 && circumference > 0.0)) return b;
    b.present = true;
    b.bars = bars;
    b.r_gap = 0.5 * gap_d;
    b.r_top = b.r_gap + dir * hs01;
    // The builder's opening angle: Bs0_r over π·D − Hs01, the surface's circumference less
    // the bridge height (not 2π·r_top, the circumference through the bar tops), so the
    // corners found here are the drawn ones and the opening's arc at r_top is a little
    // under Bs0_r.
    b.half_angle = 0.5 * 360.0 * bs0 / circumference;
    b.pitch = 360.0 / static_cast<double>(bars);
    b.width = bs0;
    b.height = hs01;
    return b;
}

bool draw_bridges(const BridgeLayout& layout, const fem::model::Document& doc) {
    if (!layout.present) return false;
    const fem::model::Material* steel = rotor_steel(doc);
    if (!steel) return false;
    const double tol = 1e-6 * std::max(1.0, layout.r_gap);
    for (std::int64_t k = 0; k < layout.bars; ++k) {
        const double axis = static_cast<double>(k) * layout.pitch;
        for (const double side : {-1.0, 1.0})
            if (!has_node(doc, polar(layout.r_top, axis + side * layout.half_angle), tol)) return false;
    }
    const double group = modelprep::GROUP_ROTOR;
    for (std::int64_t k = 0; k < layout.bars; ++k) {
        const double axis = static_cast<double>(k) * layout.pitch;
        for (const double side : {-1.0, 1.0}) {
            const Point a = polar(layout.r_top, axis + side * layout.half_angle);
            const Point b = polar(layout.r_gap, axis + side * layout.half_angle);
            femm::mi_addsegment(a.x, a.y, b.x, b.y);
            femm::mi_selectsegment(0.5 * (a.x + b.x), 0.5 * (a.y + b.y));
            femm::mi_setgroup(group);
            femm::mi_clearselected();
        }
        const Point c = polar(layout.r_mid(), axis);
        femm::mi_addblocklabel(c.x, c.y);
        femm::mi_selectlabel(c.x, c.y);
        femm::mi_setblockprop(steel->name, 1, 0, "<None>", 0, group, 0);
        femm::mi_clearselected();
    }
    return true;
}

std::vector<Point> bridge_labels(const BridgeLayout& layout, const fem::model::Document& doc) {
    std::vector<Point> out;
    if (!layout.present) return out;
    for (const fem::model::BlockLabel& l : doc.labels)
        if (l.group == modelprep::GROUP_ROTOR && std::abs(std::hypot(l.x, l.y) - layout.r_mid()) <= 0.1 * layout.height)
            out.push_back(l.p());
    return out;
}

const fem::model::Material* rotor_steel(const fem::model::Document& doc) {
    for (const fem::model::BlockLabel& l : doc.labels) {
        if (l.group != modelprep::GROUP_ROTOR) continue;
        const fem::model::Material* m = doc.find_material(l.material);
        if (m && is_iron(*m)) return m;
    }
    return nullptr;
}

double bridge_permeability(const fem::model::Material& steel, double I_bar_peak, double width_mm) {
    const double fill = (steel.lam_type == 0 && steel.lam_fill > 0.0 && steel.lam_fill < 1.0) ? steel.lam_fill : 1.0;
    if (!steel.nonlinear()) return fill * steel.mu_x + (1.0 - fill);
    std::vector<std::pair<double, double>> pts;
    for (const fem::model::BHPoint& q : steel.bh) pts.emplace_back(q.b, q.h);
    fem::solve::BHCurve curve;
    if (!curve.build(pts)) return 1.0;
    if (fill < 1.0) curve = curve.laminated(fill);
    // Below a fraction of the first point's field the secant is the initial slope.
    const double H_floor = 1e-3 * curve.pointsH().at(1);
    const double H = std::max(std::abs(I_bar_peak) / (width_mm * 1e-3), H_floor);
    return std::max(1.0, curve.b(H) / (fem::solve::kMu0 * H));
}

}  // namespace im
