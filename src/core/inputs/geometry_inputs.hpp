#pragma once
// The motor geometry page's numbers as the engines' formulas read them: stack length,
// diameters, counts, and the magnet and slot sizes the analytical models take.
//
// Their labels are the page's row captions, which are the keys. A value is refused when it
// is no finite number of its range: no motor is a hundred metres across
// (builders::kLongestStack), so a length beyond that is a slip, and one near the largest
// double would overflow a weight or an inertia. Whether the model can be drawn is the
// geometry check's question (builders::check_model_geometry); these are the numbers the
// formulas take.
#include <initializer_list>
#include <string>
#include <vector>

#include "core/inputs/fields.hpp"

namespace inputs {

namespace geometry {
// Every form of the page has these.
extern const Field corelength, stator_od, stator_id, rotor_od, rotor_id, num_poles, num_slots;
// The cage rotor's bar count.
extern const Field num_rotor_slots;
// The magnet rotors' and slots' sizes, which the analytical solver reads for any
// configuration; a rotor or slot of another type leaves them blank.
extern const Field mag_thickness, mag_reduction, embrace, hs0, hs1, hs2, bs0, bs1, bs2;
}  // namespace geometry

// The refusals of `fields` in `data`, in their order. A key the data lacks altogether keeps
// its reader's default (no geometry page wrote the data); a blank one is refused for the
// fields every configuration's form has and passed over for the magnet and slot sizes.
std::vector<std::string> geometry_refusals(const Json& data, std::initializer_list<const Field*> fields);

// What the permanent-magnet runs' formulas read of the geometry, and the induction-motor
// runs'.
std::vector<std::string> pm_geometry_refusals(const Json& data);
std::vector<std::string> im_geometry_refusals(const Json& data);

}  // namespace inputs
