// Cage rotors: the bar slots as the cage builder places them, inside the rotor ring and
// their pitch, then the air gap to the stator.
#include <cmath>
#include <numbers>

#include "core/builders/check/fit.hpp"

namespace builders::check {

namespace {

// Degrees to radians for std::cos; the angles in this check are otherwise kept in degrees.
constexpr double kDeg = std::numbers::pi / 180.0;

// The rules run in dependency order, and the first one broken ends the check with its message.
// Later lines rely on the earlier ones, for instance on a bar count and diameters that are fit to
// divide by.
GeometryProblem cage(const Json& values, bool outer_rotor) {
    return answer([&] {
        const Fields f(values);
        const double bars = f("NumSlots_r"), od = f("RotorOD"), id = f("RotorID");
        // At least 2 bars keep the half pitch at 90 degrees or less. A single bar would give 180,
        // whose tangent is practically 0 and would leave no width for the slot.
        count("NumSlots_r", bars, 2, false);
        positive("RotorOD", od);
        if (outer_rotor) positive("RotorID", id);
        else not_negative("RotorID", id);
        below("RotorID", id, od, " mm", "RotorOD");
        const char* keys[] = {"Hs01_r", "Hs0_r", "Hs1_r", "Hs2_r", "Bs0_r", "Bs1_r", "Bs2_r", "R1_r", "R2_r"};
        for (const char* k : keys) not_negative(k, f(k));
        const double Hs01 = f("Hs01_r"), Hs0 = f("Hs0_r"), Hs1 = f("Hs1_r"), Hs2 = f("Hs2_r");
        const double Bs0 = f("Bs0_r"), Bs1 = f("Bs1_r"), Bs2 = f("Bs2_r");

        // Depths run away from the air-gap surface: inwards on an inner rotor.
        const double dir = outer_rotor ? 1 : -1;
        const double r_gap = 0.5 * (outer_rotor ? id : od);
        const double half = half_pitch_deg(bars);
        // Keeps the bridge inside the rotor radius, so pi D - Hs01 stays positive and the
        // divisions by the circumference hold. An outer rotor adds Hs01 and needs no such limit.
        if (!outer_rotor) below("Hs01_r", Hs01, r_gap, " mm", "RotorOD / 2");
        // The builder turns the opening into an angle on a circumference of pi D + dir Hs01.
        const double circumference = std::numbers::pi * (outer_rotor ? id : od) + dir * Hs01;
        below("Bs0_r", Bs0, circumference / bars, " mm", "the bar pitch at the rotor surface");
        const double th1 = 360 * Bs0 / circumference;
        const double r_top = r_gap + dir * Hs01;
        const double x3 = (r_top + dir * Hs0) * std::cos(0.5 * th1 * kDeg);
        const double x5 = x3 + dir * Hs1, x7 = x5 + dir * Hs2;
        const double r_base = r_top + dir * (Hs0 + Hs1 + Hs2);
        const double rho = std::hypot(x7, 0.5 * Bs2);
        const std::string depth = "Hs01_r + Hs0_r + Hs1_r + Hs2_r";
        if (outer_rotor) {
            const double reach = std::max(rho, r_base);
            if (reach >= 0.5 * od)
                throw Misfit("Hs2_r is " + shown(Hs2) + " mm; the bars then reach radius " +
                             upper_limit(reach) + " mm, beyond the rotor's outer circle RotorOD / 2 (" +
                             shown(0.5 * od) + " mm): " + depth + " must be smaller.");
        } else {
            // An x7 of 0 or less puts the far edge on or past the axis, where rho would grow again
            // and look like clearance. The 0 used instead is refused for every RotorID, since
            // RotorID is not negative here.
            const double reach = std::min(x7 > 0 ? rho : 0.0, r_base);
            if (reach <= 0.5 * id)
                throw Misfit("Hs2_r is " + shown(Hs2) + " mm; the bars then reach radius " + lower_limit(reach) +
                             " mm, inside the shaft circle RotorID / 2 (" + shown(0.5 * id) + " mm): " + depth +
                             " must be smaller.");
        }
        // Bar sides and pitch borders are both straight, so testing the two ends covers the whole
        // side. With 30 bars and x5 = 45 the limit is 2 * 45 * tan(6 degrees), about 9.46 mm.
        below("Bs1_r", Bs1, 2 * half_width_at(x5, half), " mm", "the bar pitch where the bar body begins");
        below("Bs2_r", Bs2, 2 * half_width_at(x7, half), " mm", "the bar pitch at the bar's far end");
        air_gap(f, outer_rotor);
    });
}

}  // namespace

}  // namespace builders::check

namespace builders {

GeometryProblem check_rotor_ir_cage(const Json& values) { return check::cage(values, false); }

GeometryProblem check_rotor_or_cage(const Json& values) { return check::cage(values, true); }

}  // namespace builders
