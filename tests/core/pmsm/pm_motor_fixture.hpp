#pragma once
// The 12-slot eight-pole surface-magnet motor of the driver's engine checks, drawn by the
// builders: OD 100, bore 55, rotor 54 on a 20 mm shaft, 3 mm magnets of 0.8 pole arc,
// tooth coils of 20 turns (A, B, C in turn), 50 mm stack, N42 on M-19 steel.
#include "support/motor_table_rotors.hpp"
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

// 36 slots, 4 poles, one V a pole under 0.5 mm bridges, a 0.5 mm gap.
inline test_support::PmMotor v_36_4() {
    test_support::PmMotor m;
    m.rotor = test_support::PmRotor::V;
    m.slot_count = 36;
    m.poles = 4;
    m.rotor_od = 101;
    m.slot_top = 4;
    m.slot_bottom = 6;
    m.phase_a_axis_deg = 55;
    builders::VLayer& L = m.v_layer;
    L.MagVAngle = 130;
    L.MagCAngle = 0.65 * 90;
    L.BridgeLength = 0.5;
    L.WebLength = 3;
    L.WebThickness = 2;
    L.MagThickness = 4;
    L.MagSeparation = 1;
    L.MagPost = 2;
    L.MagLength = 0.8 * test_support::motor_table_detail::v_arm_room(m.rotor_od, L);
    return m;
}

// 12 slots, 10 poles, a flat interior magnet a pole in the default frame; tooth coils by
// the slot star.
inline test_support::PmMotor ten_pole_interior_motor() {
    test_support::PmMotor m;
    m.rotor = test_support::PmRotor::Interior;
    m.slot_count = 12;
    m.poles = 10;
    m.winding = test_support::PmWinding::SlotStar;
    m.phase_a_axis_deg = 12;
    return m;
}

}  // namespace pmsmtest
