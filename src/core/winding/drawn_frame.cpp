/*
 * Turns the marked drawing into angles for the winding code: where each slot lies and where the
 * rotor's reference axis points. SlotAngles reads the drawing once, in its constructor, and later
 * calls just look up a stored angle or fall back to the even spacing. The rotor reference is
 * worked out separately from the magnet and bar outlines, and both work in radians inside and hand
 * out degrees.
 */
#include "core/winding/drawn_frame.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <optional>
#include <string>

#include "core/dxf/records.hpp"
#include "core/infra/num.hpp"
#include "core/infra/json/member.hpp"
#include "core/winding/drawn_slots.h"

namespace winding {

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

// Floor division: the whole turns slot k lies past slots 1..q.
std::int64_t turns_past(std::int64_t k, std::int64_t q) {
    const std::int64_t i = k - 1;
    // C++ division rounds towards zero, so negative i needs its own branch: with q = 36, k = 37
    // gives 1 and k = 0 gives -1.
    return i >= 0 ? i / q : -((-i + q - 1) / q);
}

}  // namespace

SlotAngles::SlotAngles(const Json& all_data, std::int64_t num_slots)
    : q_(num_slots), pitch_(num_slots != 0 ? 360.0 / static_cast<double>(num_slots) : 0.0) {
    if (num_slots <= 0) return;
    const std::optional<MarkedDrawing> drawing = marked_drawing(all_data);
    // A drawing with another slot count is ignored whole, which leaves the even spacing in force.
    if (!drawing || static_cast<std::int64_t>(drawing->slots.size()) != num_slots) return;
    for (std::size_t i = 0; i < drawing->slots.size(); ++i) {
        const double nominal = static_cast<double>(i) * pitch_;
        double a = drawing->slots[i].angle / kDeg;
        // Adds whole turns to come near the nominal angle: slot 30 of 36 drawn at -70 degrees
        // becomes 290.
        a += 360.0 * std::round((nominal - a) / 360.0);
        deg_.push_back(a);
    }
    drawn_ = true;
}

double SlotAngles::operator()(std::int64_t k) const {
    if (!drawn_) return static_cast<double>(k - 1) * pitch_;
    const std::int64_t turns = turns_past(k, q_);
    // Slot 0 of 36 reads the entry of slot 36 and takes off 360 degrees.
    return deg_[static_cast<std::size_t>(k - 1 - turns * q_)] + 360.0 * static_cast<double>(turns);
}

double drawn_rotor_reference_deg(const Json& all_data, std::int64_t pole_pairs) {
    const Json* payload = infra::find_member(all_data, "_CadPayloadSerialized");
    const Json* outlines = payload ? infra::find_member(*payload, "region_outlines") : nullptr;
    if (!outlines || !outlines->is_array()) return 0.0;
    std::complex<double> poles;
    std::optional<double> bar;
    double magnet_area = 0.0;
    for (std::size_t i = 0; i < outlines->size(); ++i) {
        const Json& rec = (*outlines)[i];
        const Json* tag = infra::find_member(rec, "tag");
        if (!tag || !tag->is_string()) continue;
        const std::string t = tag->get<std::string>();
        if (t != dxf::TAG_MAGNET && t != dxf::TAG_ROTOR_BAR) continue;
        const dxf::Geometry poly =
            outline_polygon(rec, "region " + std::to_string(i + 1) + " of the imported drawing ('" + t + "')");
        const dxf::Point c = poly.centroid();
        const double at = std::atan2(c.y, c.x);
        if (t == dxf::TAG_ROTOR_BAR) {
            if (!bar || std::abs(at) < std::abs(*bar)) bar = at;
            continue;
        }
        magnet_area += poly.area();
        // A magnet left unmagnetised points outwards, as the payload takes it.
        const Json* m = infra::find_member(rec, "magnetization_angle");
        const double dir = m && m->is_number() ? num::to_real(*m) * kDeg : at;
        // Multiplying the angle by the pole pairs makes alternate poles add up: with 4 pairs, a
        // south pole at 45 degrees has a negative cosine and a phasor of -1, so it counts like a
        // north pole at 0.
        poles += poly.area() * std::cos(dir - at) * std::polar(1.0, static_cast<double>(pole_pairs) * at);
    }
    if (magnet_area > 0) {
        // Measured against the magnet area, so the test does not depend on the machine's size; a
        // sum that cancels out has no usable direction.
        if (pole_pairs <= 0 || !(std::abs(poles) > 1e-6 * magnet_area)) return 0.0;
        const double ref = std::arg(poles) / kDeg / static_cast<double>(pole_pairs);
        // The last digits of the sum are no turn of the drawing.
        return std::round(ref * 1e9) / 1e9;
    }
    return bar ? std::round(*bar / kDeg * 1e9) / 1e9 : 0.0;
}

}  // namespace winding
