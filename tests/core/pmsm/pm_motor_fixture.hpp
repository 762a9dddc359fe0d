#pragma once
// The 12-slot eight-pole surface-magnet motor of the driver's engine checks, drawn by the
// builders: OD 100, bore 55, rotor 54 on a 20 mm shaft, 3 mm magnets of 0.8 pole arc,
// tooth coils of 20 turns (A, B, C in turn), 50 mm stack, N42 on M-19 steel.
#include "support/pm_motors.hpp"

namespace pmsmtest {

inline test_support::PmMotor tooth_coil_motor() {
    test_support::PmMotor m;
    m.rotor = test_support::PmRotor::Surface;
    m.slot_count = 12;
    m.poles = 8;
    m.stator_od = 100;
    m.stator_id = 55;
    m.slot_depth = 10;
    m.slot_top = 7;
    m.slot_bottom = 10;
    m.rotor_od = 54;
    m.shaft = 20;
    m.magnet_thickness = 3;
    m.mag_reduction = 0;
    m.embrace = 0.8;
    m.winding = test_support::PmWinding::ToothCoils;
    m.turns = 20;
    // Phase A's coil encloses the tooth between slots 1 and 2.
    m.phase_a_axis_deg = 15;
    return m;
}

}  // namespace pmsmtest

namespace pmsmtest {

// A 12-slot ten-pole surface-magnet motor of the same frame: tooth coils by the slot star
// (A+ A− B− B+ C+ C− A− A+ B+ B− C− C+), phase A's axis 12° on.
inline test_support::PmMotor ten_pole_tooth_coil_motor() {
    test_support::PmMotor m = tooth_coil_motor();
    m.poles = 10;
    m.winding = test_support::PmWinding::SlotStar;
    m.phase_a_axis_deg = 12;
    return m;
}

// A 36-slot six-pole flat interior-magnet motor with a full-pitch distributed winding of two
// slots per pole and phase, phase A's axis 35° on.
inline test_support::PmMotor six_pole_interior_motor() {
    test_support::PmMotor m;
    m.rotor = test_support::PmRotor::Interior;
    m.slot_count = 36;
    m.poles = 6;
    m.slot_top = 4;
    m.slot_bottom = 6;
    m.turns = 10;
    m.winding = test_support::PmWinding::FullPitch;
    m.phase_a_axis_deg = 35;
    return m;
}

// 24 slots, 4 poles, surface magnets, a 1.0 mm gap; full-pitch coils of two slots a belt.
inline test_support::PmMotor surface_24_4() {
    test_support::PmMotor m;
    m.rotor = test_support::PmRotor::Surface;
    m.slot_count = 24;
    m.poles = 4;
    m.rotor_od = 100;
    m.phase_a_axis_deg = 52.5;
    return m;
}

}  // namespace pmsmtest
