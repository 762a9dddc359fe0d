#pragma once
// The table of motors' stators: slot shapes, shoulders and fillets drawn by rule and kept
// where the stator check accepts them, with the dimensions they were drawn with.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/builders/check/geometry_check.hpp"
#include "core/builders/stator/stator_frame.hpp"
#include "core/infra/json/json.hpp"
#include "core/winding/frame.h"
#include "support/motor_table_kinds.hpp"

namespace test_support::motor_table_detail {

struct Stator {
    double S = 0, od = 0, id = 0, Hs0 = 0, Hs1 = 0, Hs2 = 0, Bs0 = 0, Bs1 = 0, Bs2 = 0, R1 = 0, R2 = 0;
};

inline Json stator_values(const Stator& s) {
    return Json{{"NumSlots", s.S}, {"StatorOD", s.od}, {"StatorID", s.id}, {"Hs0", s.Hs0}, {"Hs1", s.Hs1},
                {"Hs2", s.Hs2},    {"Bs0", s.Bs0},     {"Bs1", s.Bs1},     {"Bs2", s.Bs2}, {"R1", s.R1},
                {"R2", s.R2}};
}

// The angle the slot outline turns at the wedge-to-body corner, degrees, and the length of
// the edge that comes into it.
inline std::pair<double, double> shoulder_turn(const Stator& s, bool outer) {
    using namespace builders::stator;
    const SlotNodes n = slot_nodes(0.5 * (outer ? s.od : s.id), {s.Hs0, s.Hs1, s.Hs2, s.Bs0, s.Bs1, s.Bs2},
                                   outer ? Opening::Outwards : Opening::ToCentre, "table", "diameter");
    const builders::Point a = n.n[3], c = n.n[5], b = n.n[7];
    const double ux = c.x - a.x, uy = c.y - a.y, vx = b.x - c.x, vy = b.y - c.y;
    const double lu = std::hypot(ux, uy);
    if (!(lu > 0)) return {0, 0};
    return {std::atan2(std::abs(ux * vy - uy * vx), ux * vx + uy * vy) / kDeg, lu};
}

// A stator with the slot shape `shape` (0 parallel sides, 1 sides along parallel teeth, 2
// any slant), a flat shoulder or a wedge, and fillets as near the targets as the slot
// holds. Retried until the stator check accepts it.
inline Stator draw_stator(Random& rnd, int S, bool outer, bool cage, int shape, bool flat_shoulder, double r1_target,
                          double r2_target) {
    for (int attempt = 0; attempt < 500; ++attempt) {
        Stator s;
        s.S = S;
        s.od = rnd.uniform(std::max(90.0, 3.0 * S), 320);
        s.id = outer ? rnd.uniform(0.22, 0.4) * s.od : rnd.uniform(cage ? 0.55 : 0.52, cage ? 0.64 : 0.68) * s.od;
        const double r_gap = 0.5 * (outer ? s.od : s.id);
        const double dir = outer ? -1 : 1;
        // No neck under a flat shoulder would leave the tooth tip a knife edge, as thin at
        // the opening as the opening's angle: only a wedge may start at the bore.
        s.Hs0 = !flat_shoulder && rnd.chance(0.3) ? 0 : rnd.uniform(0.4, 1.5);
        s.Hs1 = flat_shoulder ? 0 : rnd.uniform(0.5, 2.5);
        const double tau = 2 * kPi * r_gap / S;
        s.Bs0 = std::clamp(rnd.uniform(0.12, 0.35) * tau, 0.8, 5.0);
        const double r5 = r_gap + dir * (s.Hs0 + s.Hs1);
        s.Bs1 = std::max(rnd.uniform(0.38, 0.58) * 2 * kPi * r5 / S, s.Bs0 + (flat_shoulder ? 0.6 : 0.4));
        const double room = outer ? 0.5 * (s.od - s.id) : 0.5 * (s.od - s.id);
        s.Hs2 = std::max(rnd.uniform(0.35, 0.62) * room - s.Hs0 - s.Hs1, 3 * s.Bs0);
        const double teeth = 2 * s.Hs2 * std::tan(kPi / S);
        if (shape == 0)
            s.Bs2 = s.Bs1;
        else if (shape == 1)
            s.Bs2 = s.Bs1 + dir * teeth * rnd.uniform(0.85, 1.1);
        else
            s.Bs2 = s.Bs1 * rnd.uniform(0.6, 1.6);
        if (s.Bs2 < 1.0) continue;
        const Json v = stator_values(s);
        if (outer ? builders::check_stator_or(v) : builders::check_stator_ir(v)) continue;
        // Fillets as near the targets as the corners hold them, leaving most of every edge
        // they cut into; a corner that hardly turns takes none.
        const auto [turn, edge] = shoulder_turn(s, outer);
        if (turn > 25) {
            const double t = std::tan(0.5 * turn * kDeg);
            s.R2 = std::min({r2_target, 0.6 * edge / t, 0.25 * s.Hs2 / t, 0.3 * s.Bs1});
        }
        s.R1 = std::min({r1_target, 0.35 * s.Bs2, 0.25 * s.Hs2});
        if (s.R1 < 0.1) s.R1 = 0;
        if (s.R2 < 0.1) s.R2 = 0;
        return s;
    }
    throw std::runtime_error("no stator of " + std::to_string(S) + " slots fits the ranges");
}

inline void stator_features(const Stator& s, Features& f) {
    f.add("Bs0", s.Bs0);
    f.add("Hs0", s.Hs0);
    f.add("Hs1", s.Hs1);
    f.add("R1", s.R1);
    f.add("R2", s.R2);
    if (s.Hs1 == 0) f.add("the shoulder", 0.5 * (s.Bs1 - s.Bs0));
    f.add("the coils' clearance", winding::kCoilClearance * s.Bs0);
}

}  // namespace test_support::motor_table_detail
