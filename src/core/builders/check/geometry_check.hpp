#pragma once
// Whether the numbers of a geometry form describe a machine the builders can draw:
// positive diameters, a bore that holds the rotor with an air gap, slots that fit
// between the air gap and the yoke with a tooth between them, magnets and bars inside
// the rotor's pole. Each check is a pure function of the form's values (the geometry
// page's row keys with their texts, or the project data that carries them) and answers
// with one message naming the first field that does not fit and its limit, or none.
//
// Values are read as the previews read them: a missing key counts as 0, a present one
// must be a decimal number ("Bs0: '2,5' is not a number" otherwise). The rotor checks
// also look at the stator's StatorOD and StatorID when they are present and readable, for
// the air gap; without them the gap is left to the check of the whole model.
#include <optional>
#include <string>

#include "core/infra/json/json.hpp"

namespace builders {

// Least radial air gap between rotor and stator, mm.
inline constexpr double kMinAirGap = 0.1;

using GeometryProblem = std::optional<std::string>;
using GeometryCheck = GeometryProblem (*)(const Json& values);

// Slotted stators: slots open to the bore (inner rotor) or to the outer circle (outer
// rotor); the ceiling-fan stator with its main and auxiliary slots.
GeometryProblem check_stator_ir(const Json& values);
GeometryProblem check_stator_or(const Json& values);
GeometryProblem check_stator_cf(const Json& values);

// Magnet rotors.
GeometryProblem check_rotor_spm(const Json& values);
GeometryProblem check_rotor_flat_ipm(const Json& values);
GeometryProblem check_rotor_vipm(const Json& values);
GeometryProblem check_rotor_spoke(const Json& values);
GeometryProblem check_rotor_or_pm(const Json& values);

// Cage rotors.
GeometryProblem check_rotor_ir_cage(const Json& values);
GeometryProblem check_rotor_or_cage(const Json& values);

// The stack length of every configuration, an imported geometry's too: Corelength, when
// present, a number greater than 0 and at most kLongestStack (the engines set the model's
// depth from it). No motor is a hundred metres long, or across.
inline constexpr double kLongestStack = 1e5;  // mm

GeometryProblem check_stack_length(const Json& values);

// The checks of a configuration (texts compared exactly, as the previews choose their
// builders); null where the configuration has no parametric stator or rotor.
GeometryCheck stator_check_for(const std::string& mot_family, const std::string& inner_outer,
                               const std::string& motor_type);
GeometryCheck rotor_check_for(const std::string& mot_family, const std::string& inner_outer,
                              const std::string& motor_type);

// The whole model of the project data: its stack length, then for the parametric
// configuration under Mot_Family, Inner_Outer and Motor_Type (or their aliases) stator,
// then rotor with the air gap. An imported (custom_dxf) geometry and configurations
// without forms have their stack length checked alone.
GeometryProblem check_model_geometry(const Json& all_data);

}  // namespace builders
