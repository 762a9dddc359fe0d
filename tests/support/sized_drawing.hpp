#pragma once
// A stator drawing at any size, for the DXF reader's scaling tests and benchmark: the same
// drawing with its slot sides cut into more lines.
#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "support/dxf_fixture.hpp"

namespace sized_drawing {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr int kSlots = 36;

// A 36-slot stator as CAD exports draw one: the outer circle, the bore as an arc between
// slots, each slot's sides and round bottom in lines (2 per_side + bottom per slot).
// `extra` draws more after it (a title block, a forgotten construction line).
inline std::string stator_drawing(int per_side, int bottom,
                                  const std::function<void(dxf_fixture::DxfWriter&)>& extra = {}) {
    using dxf_fixture::DxfWriter;
    return dxf_fixture::drawing([&](DxfWriter& w) {
        w.circle(0, 0, 100);
        const double half = 1.6, r0 = 62, r1 = 88;
        const auto at = [](double t, double x, double y) {
            return std::pair{x * std::cos(t) - y * std::sin(t), x * std::sin(t) + y * std::cos(t)};
        };
        for (int k = 0; k < kSlots; ++k) {
            const double t = 2 * kPi * k / kSlots;
            const double x0 = std::sqrt(r0 * r0 - half * half);
            const double open = std::asin(half / r0) * 180 / kPi;
            w.arc(0, 0, r0, t * 180 / kPi + open, (t + 2 * kPi / kSlots) * 180 / kPi - open);
            for (double side : {-half, half}) {
                auto prev = at(t, x0, side);
                for (int i = 1; i <= per_side; ++i) {
                    const auto next = at(t, x0 + (r1 - x0) * i / per_side, side);
                    w.line(prev.first, prev.second, next.first, next.second);
                    prev = next;
                }
            }
            auto prev = at(t, r1, -half);
            for (int i = 1; i <= bottom; ++i) {
                const double a = -kPi / 2 + kPi * i / bottom;
                const auto next = at(t, r1 + half * std::cos(a), half * std::sin(a));
                w.line(prev.first, prev.second, next.first, next.second);
                prev = next;
            }
        }
        if (extra) extra(w);
    });
}

// The stator drawing of about `scale` times 10 KB: `scale` lines a side and a bottom.
inline std::string stator_drawing_scaled(int scale) { return stator_drawing(scale, scale); }

}  // namespace sized_drawing
