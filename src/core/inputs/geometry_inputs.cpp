/*
 * Holds the range, caption and blank rule of each geometric size as a Field constant, and checks
 * project data against them. Both motor families go through geometry_refusals and differ only in
 * the field list they pass. The messages gather in one Refusals object and come back as plain text
 * lines, while the data itself is left as it was.
 */
#include "core/inputs/geometry_inputs.hpp"

#include "core/builders/check/geometry_check.hpp"
#include "core/modelprep/readers.hpp"

namespace inputs {

namespace {

constexpr Limit positive{0.0, true};
constexpr Limit not_negative{0.0};
constexpr Limit widest{builders::kLongestStack, false, " mm"};
// The winding page's bound on slots; no machine has more poles than slots.
constexpr Limit most_slots{3600};
// A size of another rotor or slot type, left blank by the page.
const Blank other_type = derived("the size is not part of this configuration");

}  // namespace

namespace geometry {
// Earlier versions ran a stack length left blank at 100 mm, as every engine reads it.
const Field corelength{"Corelength", "Corelength", Kind::Real, positive, widest, taken_as(100, "100 mm")};
const Field stator_od{"StatorOD", "StatorOD", Kind::Real, positive, widest};
const Field stator_id{"StatorID", "StatorID", Kind::Real, positive, widest};
const Field rotor_od{"RotorOD", "RotorOD", Kind::Real, positive, widest};
// Zero passes here, unlike the other three diameters, which must be above it.
const Field rotor_id{"RotorID", "RotorID", Kind::Real, not_negative, widest};
const Field num_poles{"NumPoles", "NumPoles", Kind::Count, Limit{1}, most_slots};
const Field num_slots{"NumSlots", "NumSlots", Kind::Count, Limit{1}, most_slots};
const Field num_rotor_slots{"NumSlots_r", "NumSlots_r", Kind::Count, Limit{1}, most_slots};
const Field mag_thickness{"MagThickness", "MagThickness", Kind::Real, not_negative, widest, other_type};
const Field mag_reduction{"MagReduction", "MagReduction", Kind::Real, not_negative, widest, other_type};
// A fraction, so 0.85 passes and 85 is refused; exactly 1 is still accepted, 0 is not.
const Field embrace{"Embrace", "Embrace", Kind::Real, positive, Limit{1.0}, other_type};
const Field hs0{"Hs0", "Hs0", Kind::Real, not_negative, widest, other_type};
const Field hs1{"Hs1", "Hs1", Kind::Real, not_negative, widest, other_type};
const Field hs2{"Hs2", "Hs2", Kind::Real, not_negative, widest, other_type};
const Field bs0{"Bs0", "Bs0", Kind::Real, not_negative, widest, other_type};
const Field bs1{"Bs1", "Bs1", Kind::Real, not_negative, widest, other_type};
const Field bs2{"Bs2", "Bs2", Kind::Real, not_negative, widest, other_type};
}  // namespace geometry

std::vector<std::string> geometry_refusals(const Json& data, std::initializer_list<const Field*> fields) {
    Refusals r(data);
    // The test is for the key alone. A key that is there with a blank value still goes to its
    // field's own blank rule.
    for (const Field* f : fields)
        if (modelprep::find_member(data, f->key)) r(*f);
    return r.list();
}

std::vector<std::string> pm_geometry_refusals(const Json& data) {
    using namespace geometry;
    // The order of this list is the order of the messages. The rotor slot count is left out, as it
    // belongs to the cage rotor.
    return geometry_refusals(data, {&corelength, &stator_od, &stator_id, &rotor_od, &rotor_id, &num_poles, &num_slots,
                                    &mag_thickness, &mag_reduction, &embrace, &hs0, &hs1, &hs2, &bs0, &bs1, &bs2});
}

std::vector<std::string> im_geometry_refusals(const Json& data) {
    using namespace geometry;
    // The rotor slot count takes the place of the three magnet sizes; the slot sizes are common to
    // both lists.
    return geometry_refusals(data, {&corelength, &stator_od, &stator_id, &rotor_od, &rotor_id, &num_poles, &num_slots,
                                    &num_rotor_slots, &hs0, &hs1, &hs2, &bs0, &bs1, &bs2});
}

}  // namespace inputs
