/*
 * Runs the whole pre-computation on a reference motor and on altered copies of its data, then
 * checks the returned record, the refusal texts, the console output and the trip through JSON
 * text. A material library has to be in the work folder before the call, since the winding
 * resistance is worked out with it; one test leaves it out to provoke that failure. Each variation
 * starts from fresh reference data, so changes do not leak between cases. Console checks need the
 * debug switch alive while the call runs, because it decides which summary lines are printed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "core/im/precompute.hpp"
#include "core/infra/json/reader.hpp"
#include "core/infra/json/writer.hpp"
#include "im_fixture.hpp"
#include "support/im_motors.hpp"

using namespace im;
using im_test::error_of;
using im_test::coil;
using im_test::console_of;
using im_test::keys_of;
using im_test::DebugSwitch;
using im_test::quiet_precompute;
using im_test::WorkFolder;

namespace {





}  // namespace

TEST(ImPrecompute, RecordOfTwentyNineEntries) {
    WorkFolder wf;
    wf.ship_library();
    Json d = test_support::im_reference_data();
    const Json rec = quiet_precompute(d);
    // Arrays compare by position, so this fixes the order of the entries as well as their names.
    // Adding, dropping or moving an entry fails here.
    EXPECT_EQ(keys_of(rec), Json::array({"winding", "winding_factor", "rotor_resistance", "stator_leakage",
                                         "rotor_leakage", "lm_analytical", "skin_rated", "N_s", "N_eff", "k_ws",
                                         "R_s", "L_ls", "L_ls_inplane", "L_lr", "Lm", "R_bar", "R_r_ref", "n_s",
                                         "f_s", "p", "m", "N_r", "h_bar", "V_phase", "omega", "a_p", "L_ew",
                                         "Lm_FEMM", "phi_offset_rad"}));
    EXPECT_EQ(keys_of(rec["stator_leakage"]),
              Json::array({"L_ls", "lambda_slot_s", "lambda_tooth_s", "lambda_end_s", "tau_s", "tau_p", "k_cs",
                           "L_endturn", "L_ls_slot", "L_ls_tooth", "L_ls_end", "L_ls_diff", "L_ls_inplane",
                           "sigma_d"}));
    EXPECT_EQ(keys_of(rec["rotor_leakage"]),
              Json::array({"L_lr", "lambda_slot_r", "lambda_end_r", "tau_r", "k_cr", "L_lr_slot", "L_lr_end",
                           "lambda_body", "lambda_trans", "lambda_bridge", "lambda_neck", "L_lr_diff", "sigma_dr",
                           "L_lr_no_diff"}));
    EXPECT_EQ(keys_of(rec["skin_rated"]), Json::array({"k_r", "k_x", "slip_rated"}));

    const Json& sl = rec["stator_leakage"];
    // The parts are added up again from the record, so the comparison allows the few last-place
    // units that another order of additions can cost.
    EXPECT_DOUBLE_EQ(sl["L_ls"].get<double>(), sl["L_ls_inplane"].get<double>() + sl["L_ls_end"].get<double>());
    // The differential part is sigma_d times the magnetising inductance, which ties the stator
    // leakage to the record's Lm. Changing Lm without recomputing the leakage would break this
    // sum.
    EXPECT_DOUBLE_EQ(sl["L_ls_inplane"].get<double>(), sl["L_ls_slot"].get<double>() +
                                                           sl["L_ls_tooth"].get<double>() +
                                                           sl["sigma_d"].get<double>() * rec["Lm"].get<double>());
    const Json& rl = rec["rotor_leakage"];
    EXPECT_DOUBLE_EQ(rl["L_lr"].get<double>(), rl["L_lr_no_diff"].get<double>() + rl["L_lr_diff"].get<double>());
    // These entries repeat a number held in a nested section, so they must match exactly, without
    // a tolerance.
    EXPECT_EQ(rec["L_lr"], rl["L_lr"]);
    EXPECT_EQ(rec["L_ls"], sl["L_ls"]);
    EXPECT_EQ(rec["L_ew"], sl["L_ls_end"]);
    EXPECT_EQ(rec["Lm_FEMM"], rec["Lm"]);
    EXPECT_EQ(rec["R_r_ref"], rec["rotor_resistance"]["R_r_analytical"]);
    // The type needs its own check: JSON comparison treats 2 and 2.0 as equal, but the two are
    // different kinds of number.
    for (const char* k : {"p", "m", "N_r", "a_p", "N_s"}) EXPECT_TRUE(rec[k].is_number_integer()) << k;

    // The reference motor: no warning, a plausible winding, every quantity positive.
    EXPECT_GT(rec["k_ws"].get<double>(), 0.85);
    EXPECT_LE(rec["k_ws"].get<double>(), 1.0);
    // The line voltage is 400 V, and 400 / √3 = 230.94 V per phase.
    EXPECT_NEAR(rec["V_phase"].get<double>(), 230.94, 0.005);
    // A rated speed of 1420 RPM against 1500 RPM synchronous gives (1500 − 1420) / 1500 = 0.0533.
    EXPECT_NEAR(rec["skin_rated"]["slip_rated"].get<double>(), 80.0 / 1500.0, 1e-12);
    for (const char* k : {"R_s", "L_ls", "L_ls_inplane", "L_lr", "Lm", "R_bar", "R_r_ref", "L_ew", "h_bar"}) {
        EXPECT_TRUE(std::isfinite(rec[k].get<double>())) << k;
        EXPECT_GT(rec[k].get<double>(), 0.0) << k;
    }
    Json again = test_support::im_reference_data();
    const std::string out = console_of([&] {
        DebugSwitch off(std::nullopt);
        precompute_all(again);
    });
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
}

TEST(ImPrecompute, RefusalsInTheUsersWords) {
    WorkFolder wf;
    wf.ship_library();
    const std::string empty =
        "[SimulateIM] precompute_all: 'phase_resistance' is empty. Set the winding resistance on the motor data page "
        "(Page1 → Phase Resistance) before running the IM simulation. Do NOT leave it blank.";
    // Null, empty text and a missing key must all give the same message. The text "absent" is only
    // a marker for this loop, which erases the key when it meets it.
    for (const Json& v : {Json(), Json(""), Json("absent")}) {
        Json d = test_support::im_reference_data();
        d.erase("EndRingHeight");  // would fail later: the resistance is checked before any dimension
        if (v == "absent")
            d.erase("phase_resistance");
        else
            d["phase_resistance"] = v;
        EXPECT_EQ(error_of([&] { quiet_precompute(d); }), empty) << v.dump();
    }
    struct Case {
        Json set;
        std::string message;
    };
    // The slip in the speed messages is (1500 − n) / 1500, so 1600 RPM gives −100 / 1500 = −0.0667
    // and standstill gives 1. Both ends of the range are excluded. The text "nan" reads as a
    // number and is refused by the range check, whereas "abc" further down is unreadable and falls
    // back. For the negative resistance the message shows −1.216150 Ω for an entered −1, so the
    // sign is checked after the correction to operating temperature.
    const Case cases[] = {
        {{{"Rated_Speed_RPM", "1500"}},
         "Rated speed 1500.0 RPM is outside valid range (must be > 0 and < n_sync = 1500.0 RPM). slip_rated = 0.0000"},
        {{{"Rated_Speed_RPM", "1600"}},
         "Rated speed 1600.0 RPM is outside valid range (must be > 0 and < n_sync = 1500.0 RPM). slip_rated = -0.0667"},
        {{{"Rated_Speed_RPM", "0"}},
         "Rated speed 0.0 RPM is outside valid range (must be > 0 and < n_sync = 1500.0 RPM). slip_rated = 1.0000"},
        {{{"Rated_Speed_RPM", "nan"}},
         "Rated speed nan RPM is outside valid range (must be > 0 and < n_sync = 1500.0 RPM). slip_rated = nan"},
        {{{"NumPoles", "1"}}, "[SimulateIM] Invalid input 'NumPoles' (number of poles): at least 2 poles are needed."},
        {{{"NumSlots", "0"}},
         "[SimulateIM] Invalid input 'NumSlots' (number of stator slots): at least 1 slot is needed."},
        {{{"NumSlots_r", "0"}},
         "[SimulateIM] Invalid input 'NumSlots_r' (number of rotor slots): at least 1 slot is needed."},
        {{{"phase_resistance", "Phase A: -1"}},
         "[SimulateIM] precompute_all: R_s = -1.216150 Ω ≤ 0. Check phase_resistance field."},
        {{{"EndRingHeight", ""}}, "EndRingHeight and EndRingThickness must be > 0. Set them on the Rotor page."},
    };
    for (const Case& c : cases) {
        Json d = test_support::im_reference_data();
        // The overrides go into a fresh copy, so a case fails for its own field alone.
        for (auto it = c.set.begin(); it != c.set.end(); ++it) d[it.key()] = it.value();
        EXPECT_EQ(error_of([&] { quiet_precompute(d); }), c.message) << c.set.dump();
    }
    // An unreadable rated speed falls back to the operating speed, then to 0.97 n_s.
    Json op = test_support::im_reference_data();
    op["Rated_Speed_RPM"] = "abc";
    op["Operating_Speed_RPM"] = "1455";
    // 1455 RPM gives 45 / 1500 = 0.03. Without an operating speed, 0.97 × 1500 is again 1455 RPM,
    // hence the same slip below.
    EXPECT_NEAR(quiet_precompute(op)["skin_rated"]["slip_rated"].get<double>(), 0.03, 1e-12);
    op.erase("Operating_Speed_RPM");
    EXPECT_NEAR(quiet_precompute(op)["skin_rated"]["slip_rated"].get<double>(), 0.03, 1e-12);
}

TEST(ImPrecompute, ResistanceFailureCarriesItsCause) {
    WorkFolder wf;  // no library at all
    Json d = test_support::im_reference_data();
    // The exception object itself is needed here, not just its text, because the cause is nested
    // inside it.
    try {
        quiet_precompute(d);
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        const std::string what = e.what();
        // Searching backwards from position 0 makes this a prefix test. The text between this
        // prefix and the closing advice is left open.
        EXPECT_EQ(what.rfind("[SimulateIM] precompute_all: Resistance_at_temp failed: material_lib.json not found.", 0), 0u)
            << what;
        EXPECT_NE(what.find(". Check phase_resistance field and material library."), std::string::npos);
        try {
            // This call does nothing when no exception is nested, so the failure after it is
            // reached only then. A cause of another type than runtime_error would escape the
            // handler and fail the test too.
            std::rethrow_if_nested(e);
            FAIL() << "no cause attached";
        } catch (const std::runtime_error&) {
        }
    }
}

TEST(ImPrecompute, SummaryAndWarningsThroughTheFilter) {
    WorkFolder wf;
    wf.ship_library();
    Json d = test_support::im_reference_data();
    // With the switch unset, the headed summary and its input, harmonic and speed lines are held
    // back, while the resistance and inductance results still appear.
    const std::string quiet = console_of([&] {
        DebugSwitch off(std::nullopt);
        precompute_all(d);
    });
    EXPECT_EQ(quiet.find("Analytical Pre-computation Summary"), std::string::npos);
    EXPECT_EQ(quiet.find("  Inputs : "), std::string::npos);
    EXPECT_EQ(quiet.find("  σ_d="), std::string::npos);
    EXPECT_EQ(quiet.find("  n_s="), std::string::npos);
    EXPECT_NE(quiet.find("\n  R_s    = "), std::string::npos);
    EXPECT_NE(quiet.find("[phase_resistance @ T_op=75°C]\n"), std::string::npos) << quiet;
    EXPECT_NE(quiet.find("\n  L_lr breakdown: slot="), std::string::npos);
    EXPECT_NE(quiet.find("\n  Lm     = "), std::string::npos);

    const std::string loud = console_of([&] {
        DebugSwitch on("1");
        precompute_all(d);
    });
    EXPECT_NE(loud.find("[SimulateIM] ---- Analytical Pre-computation Summary ----\n"
                        "  Inputs : NumPoles=4  Q_s=24  Q_r=28  L_core=60.0 mm  T_op=75 °C\n"
                        "  Supply : 400 V  50 Hz  V_phase=230.94 V rms\n"
                        "  Winding: N_s=520  k_ws=0.9659  p=2  a_p=1  m=3\n"),
              std::string::npos)
        << loud;
    // With 24 slots on 2 pole pairs there are 12 slots per pole pair, so the slot harmonics 12 ± 1
    // keep the fundamental's winding factor 0.9659, while the other orders drop to 0.2588.
    EXPECT_NE(loud.find("(top harmonics: [(5, 0.2588), (7, 0.2588), (11, 0.9659), (13, 0.9659), (17, 0.2588), "
                        "(19, 0.2588)])"),
              std::string::npos)
        << loud;
    // The cage has 28 / 2 = 14 bars per pole pair, which gives the orders 14k ± 1. Each weight is
    // 1/ν², for example 1 / 13² = 0.00592 and 1 / 15² = 0.00444.
    EXPECT_NE(loud.find("(top harmonics: [(13.0, 0.00592), (15.0, 0.00444), (27.0, 0.00137), (29.0, 0.00119), "),
              std::string::npos)
        << loud;
    EXPECT_NE(loud.find("  n_s=1500.0 rpm  s_rated=0.0533  k_r="), std::string::npos) << loud;

    // Turns that cancel: no turns per phase and no magnetising inductance.
    Json cancel = test_support::im_reference_data();
    for (Json& row : cancel["WindingTable"])
        if (row["Phase"] == "Phase B") row["Turns"] = "-130";
    for (Json& row : cancel["WindingTable"])
        if (row["Phase"] == "Phase C") row["Turns"] = "0";
    // A winding without turns is reported and not refused: the call has to return, with both
    // warnings printed.
    const std::string warned = console_of([&] {
        DebugSwitch off(std::nullopt);
        precompute_all(cancel);
    });
    EXPECT_NE(warned.find("[SimulateIM] WARNING: N_s <= 0 — check WindingTable\n"), std::string::npos) << warned;
    EXPECT_NE(warned.find("[SimulateIM] WARNING: Lm_analytical <= 0\n"), std::string::npos);

    Json wide = test_support::im_reference_data();
    wide["Bs0"] = "30";  // an opening wider than the slot pitch: no positive effective gap
    const std::string w2 = console_of([&] {
        DebugSwitch off(std::nullopt);
        // Lm is exactly zero here, not negative or NaN. The turns are intact, so the warning about
        // N_s must stay away.
        EXPECT_EQ(precompute_all(wide)["Lm"], 0.0);
    });
    EXPECT_NE(w2.find("[SimulateIM] WARNING: Lm_analytical <= 0\n"), std::string::npos);
    EXPECT_EQ(w2.find("N_s <= 0"), std::string::npos);
}

TEST(ImPrecompute, SectionRoundTripsWithNaN) {
    WorkFolder wf;
    wf.ship_library();
    Json d = test_support::im_reference_data();
    // One two-sided coil pair as single sides: no pitch, so k_p_avg is NaN.
    for (Json& row : d["WindingTable"])
        if (row["Phase"] == "Phase A") row["in slot"] = "0";
    Json rec = quiet_precompute(d);
    // Guards the rest of the test: without a NaN in the record, the round trip would prove nothing
    // about one.
    ASSERT_TRUE(std::isnan(rec["winding_factor"]["k_p_avg"].get<double>()));
    const Json section = precomp_to_flat_dict(rec);
    // Plain equality would fail on any record with a NaN, since NaN differs from itself, so a
    // comparison that accepts matching NaNs is used.
    EXPECT_TRUE(im_test::same_json(section, rec));
    // Standard JSON has no NaN, so the project's writer and reader must agree on a spelling for
    // it.
    const Json back = infra::read_json(infra::write_json(section, 2));
    EXPECT_TRUE(im_test::same_json(back, rec)) << infra::write_json(back, 2);
    // Changing the record afterwards must not reach the section, which therefore has to be a deep
    // enough copy to hold its own values.
    rec["Lm_FEMM"] = 0.123;
    EXPECT_EQ(section["Lm_FEMM"], section["Lm"]);
    EXPECT_EQ(precomp_to_flat_dict(Json::object()), Json::object());
    EXPECT_EQ(precomp_to_flat_dict(Json{{"a", nullptr}}), Json({{"a", nullptr}}));
}
