// The phase voltage an on-load point needs, from its phase currents and flux linkages,
// against the closed form of its d-q point: |(R·i_d − ω·ψ_q, R·i_q + ω·ψ_d)|.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/pmsm/drive_voltage.hpp"
#include "core/pmsm/skew_combine.hpp"

namespace {

constexpr double kPi = std::numbers::pi;

struct Point {
    double i_d, i_q, psi_d, psi_q;
};

// One electrical period in `steps` evenly spaced samples, the last repeating the first, of
// a point fixed in the rotor frame; phase k lags by 120°·k, or leads when `reversed`.
Json onload_record(const Point& p, int steps, bool reversed) {
    Json currents = Json::object(), fluxes = Json::object();
    const char* names[3] = {"Phase A", "Phase B", "Phase C"};
    for (int k = 0; k < 3; ++k) {
        Json i = Json::array(), psi = Json::array();
        const double shift = (reversed ? -1.0 : 1.0) * 2 * kPi * k / 3;
        for (int s = 0; s < steps; ++s) {
            const double th = 2 * kPi * s / (steps - 1) - shift;
            i.push_back(p.i_d * std::cos(th) - p.i_q * std::sin(th));
            psi.push_back(p.psi_d * std::cos(th) - p.psi_q * std::sin(th));
        }
        currents[names[k]] = i;
        fluxes[names[k]] = psi;
    }
    return Json{{"phase_currents_A", currents}, {"flux_linkages_Wb", fluxes}};
}

TEST(DriveVoltage, TheDqPointsVoltageAgainstTheBus) {
    struct Case {
        const char* name;
        Point p;
        double R, cf, rpm;
        bool reversed;
    };
    const Case cases[] = {
        {"motoring, star", {-10, 20, 0.08, 0.06}, 0.5, 1.0, 3000, false},
        {"phases in the other order", {-10, 20, 0.08, 0.06}, 0.5, 1.0, 3000, true},
        {"delta: the winding carries I/√3", {-10, 20, 0.08, 0.06}, 0.5, std::sqrt(3.0), 3000, false},
        {"standstill: the resistive drop alone", {0, 15, 0.1, 0.03}, 0.6, 1.0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pmsm::DriveLimits L;
        L.R_phase = c.R;
        L.conn_factor = c.cf;
        L.pole_pairs = 3;
        L.V_limit = 173.2;
        const Json d = pmsm::drive_voltage_record(onload_record(c.p, 13, c.reversed), c.rpm, L);
        ASSERT_TRUE(d.is_object());
        const double w = c.rpm * 2 * kPi / 60 * 3;
        const double expected =
            std::hypot(c.R * c.p.i_d / c.cf - w * c.p.psi_q, c.R * c.p.i_q / c.cf + w * c.p.psi_d);
        EXPECT_NEAR(d["V_required_V"].get<double>(), expected, 1e-9 * expected);
        EXPECT_EQ(d["exceeds_dc_bus"], expected > 173.2);
        EXPECT_EQ(d["V_limit_V"], 173.2);
        // The power factor of the d-q point: cos of the angle between its voltage and the
        // winding's current.
        const double u_d = c.R * c.p.i_d / c.cf - w * c.p.psi_q, u_q = c.R * c.p.i_q / c.cf + w * c.p.psi_d;
        const double pf = (u_d * c.p.i_d + u_q * c.p.i_q) / (std::hypot(u_d, u_q) * std::hypot(c.p.i_d, c.p.i_q));
        EXPECT_NEAR(d["power_factor"].get<double>(), pf, 1e-9);
    }
    // No current, no power factor.
    {
        pmsm::DriveLimits L;
        L.R_phase = 0.5;
        L.pole_pairs = 3;
        L.V_limit = 173.2;
        const Json d = pmsm::drive_voltage_record(onload_record({0, 0, 0.08, 0.0}, 13, false), 3000, L);
        EXPECT_GT(d["V_required_V"].get<double>(), 0.0);
        EXPECT_FALSE(d.contains("power_factor"));
    }
    // 0.085 Wb turning at 3000 rpm on three pole pairs ask for about 80 V, at 8000 rpm for
    // more than 200 V: beyond the bus.
    pmsm::DriveLimits L;
    L.R_phase = 0.5;
    L.pole_pairs = 3;
    L.V_limit = 173.2;
    EXPECT_TRUE(pmsm::drive_voltage_record(onload_record({0, 15, 0.08, 0.03}, 13, false), 8000, L)["exceeds_dc_bus"]);
    EXPECT_FALSE(pmsm::drive_voltage_record(onload_record({0, 15, 0.08, 0.03}, 13, false), 3000, L)["exceeds_dc_bus"]);

    // Two phases make no space vector of this kind: no record.
    Json two = onload_record({0, 15, 0.08, 0.03}, 13, false);
    two["phase_currents_A"].erase("Phase C");
    two["flux_linkages_Wb"].erase("Phase C");
    EXPECT_TRUE(pmsm::drive_voltage_record(two, 3000, L).is_null());
}

TEST(DriveVoltage, TheLimitOfTheBusAndTheConnection) {
    Json data{{"DC Bus Voltage (V)", "300"}, {"NumPoles", "6"}};
    EXPECT_NEAR(pmsm::drive_limits(data, 0.5).V_limit, 300 / std::sqrt(3.0), 1e-12);
    EXPECT_EQ(pmsm::drive_limits(data, 0.5).pole_pairs, 3);
    EXPECT_EQ(pmsm::drive_limits(data, 0.5).R_phase, 0.5);
    data["Connection"] = "Delta";
    EXPECT_NEAR(pmsm::drive_limits(data, 0.5).V_limit, 300.0, 1e-12);
    EXPECT_NEAR(pmsm::drive_limits(data, 0.5).conn_factor, std::sqrt(3.0), 1e-15);
    // A blank bus is the 300 V the curve and the map take.
    EXPECT_NEAR(pmsm::drive_limits(Json::object(), 0.5).V_limit, 300 / std::sqrt(3.0), 1e-12);
}

// Two skew slices each carry half the stack's flux linkage at the same currents: the whole
// stack's point needs the voltage of the summed flux linkage, against the slices' limits.
TEST(DriveVoltage, SkewSlicesAreOneMachine) {
    const Point whole{-5, 20, 0.08, 0.06};
    pmsm::DriveLimits L;
    L.R_phase = 0.5;
    L.pole_pairs = 3;
    L.V_limit = 173.2;
    Json slice = onload_record({whole.i_d, whole.i_q, whole.psi_d / 2, whole.psi_q / 2}, 13, false);
    slice["simulation_parameters"] = Json{{"RPM", 7000.0}};
    slice["angles_degrees"] = Json::array();
    for (int s = 0; s < 13; ++s) slice["angles_degrees"].push_back(120.0 * s / 12);
    slice["torque_Nm"] = std::vector<double>(13, 1.0);
    slice["drive_voltage"] = pmsm::drive_voltage_record(slice, 7000, L);
    ASSERT_FALSE(slice["drive_voltage"]["exceeds_dc_bus"].get<bool>());
    const Json stack = pmsm::combine_skewed_CurrentStepping({slice, slice}, "temp_TorqueRipple.FEM");
    const double w = 7000 * 2 * kPi / 60 * 3;
    const double expected = std::hypot(0.5 * whole.i_d - w * whole.psi_q, 0.5 * whole.i_q + w * whole.psi_d);
    EXPECT_NEAR(stack["drive_voltage"]["V_required_V"].get<double>(), expected, 1e-9 * expected);
    EXPECT_TRUE(stack["drive_voltage"]["exceeds_dc_bus"].get<bool>());
}

// The voltages as the pages and exports show them, RMS, and the warning set beside the
// on-load figures when the bus cannot give the point.
TEST(DriveVoltage, RequiredVoltageAndItsWarningAsTheExportsWordThem) {
    const Json beyond{{"V_required_V", 212.4}, {"V_limit_V", 173.205}, {"exceeds_dc_bus", true}};
    const auto v = pmsm::phase_voltages_rms(beyond);
    ASSERT_TRUE(v);
    EXPECT_NEAR(v->required, 212.4 / std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(v->available, 173.205 / std::sqrt(2.0), 1e-12);
    EXPECT_TRUE(v->beyond_bus);
    EXPECT_EQ(pmsm::beyond_bus_warning(beyond),
              "The on-load point needs 150.19 V (RMS) per phase, above the 122.47 V the DC bus gives: the drive "
              "cannot supply this point, and the on-load figures are not reachable from this bus.");
    Json within = beyond;
    within["exceeds_dc_bus"] = false;
    EXPECT_EQ(pmsm::beyond_bus_warning(within), "");
    EXPECT_FALSE(pmsm::phase_voltages_rms(Json()));
    EXPECT_FALSE(pmsm::phase_voltages_rms(Json{{"V_limit_V", 173.2}}));
    EXPECT_TRUE(std::isnan(pmsm::phase_voltages_rms(Json{{"V_required_V", 100.0}})->available));
}

}  // namespace
