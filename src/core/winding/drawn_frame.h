#pragma once
// Where an imported drawing puts its slots and its rotor's poles. The builders draw slot k
// at (k - 1)·360/Q and a rotor's pole 0 (or bar 1) on +x; a drawing may be turned by any
// angle, its stator apart from its rotor, and its slots count from the first one
// counter-clockwise from +x (drawn_slots.h), so neither holds for it.
#include <cstdint>
#include <vector>

#include "core/infra/json/json.hpp"

namespace winding {

// The directions of slots 1 to Q, degrees counter-clockwise from +x: the marked drawing's
// own when the project has one whose marked slots number Q, else (k - 1)·360/Q. A drawn
// slot's angle lies within half a turn of (k - 1)·360/Q.
class SlotAngles {
public:
    SlotAngles(const Json& all_data, std::int64_t num_slots);
    // Slot k's direction; a number past 1..Q is the slot it stands for, whole turns on.
    double operator()(std::int64_t k) const;
    bool drawn() const { return drawn_; }

private:
    std::int64_t q_;
    double pitch_;
    std::vector<double> deg_;
    bool drawn_ = false;
};

// The direction of the drawn rotor's reference, degrees: the axis of the north pole nearest
// +x of its magnets (the fundamental over `pole_pairs` of their area times their radial
// magnetisation), in (-180/pole_pairs, 180/pole_pairs]; without magnets, the bar nearest
// +x. 0 without a drawing, without either, or when the magnets make no such pole.
double drawn_rotor_reference_deg(const Json& all_data, std::int64_t pole_pairs);

}  // namespace winding
