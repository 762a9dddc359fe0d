/*
 * Compares the consolidated summary of a three-phase run with a stored text, byte for byte, and
 * checks when it prints and how it copes with failed stages. Two hand-made records supply the
 * input: the stages' results and the precompute. Their numbers are tied to the stored text, so a
 * change to either record may require a new one. The failure case copies the good results and
 * replaces two stages with error entries.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "core/im/summary.hpp"
#include "im_fixture.hpp"
#include "support/engine_folder.hpp"
#include "support/checkout_paths.hpp"

using namespace im;
using im_test::console_of;
using im_test::DebugSwitch;

namespace {

// Made-up but matching stage results. The magnetising current agrees in both forms, 3 / √2 =
// 2.1213, and each f_slip_Hz is s · 50. The current table has 15 entries and the inductance table
// 14, so code that walks both by the longer length would run past the end. The second rotor row
// has a null k_r_eff, and the full-load slip 0.021 lies between two rows of the curve.
Json summary_master() {
    Json I = Json::array(), L = Json::array();
    for (int k = 1; k <= 15; ++k) I.push_back(0.5 * k);
    for (int k = 1; k <= 14; ++k) L.push_back(600.0 - 10.0 * k);
    Json slip = {0.01, 0.02, 0.03, 1.0};
    return Json{
        {"material_weights", {{"stator_iron_kg", 12.5}}},
        {"lm_saturation_map",
         {{"status", "complete"}, {"I_table", I}, {"Ld_table_mH", L}, {"I_m_rated_A_peak", 3.0},
          {"I_m_rated_A_rms", 2.1213203435596424}, {"Lm_rated_mH", 580.25}}},
        {"rotor_params",
         {{"status", "complete"},
          {"table",
           {{{"s", 0.05}, {"f_slip_Hz", 2.5}, {"R_r_mOhm", 960.5}, {"L_lr_uH", 20100.0}, {"k_r_eff", 1.01},
             {"source", "FEA_frozen_mu"}},
            {{"s", 1.0}, {"f_slip_Hz", 50.0}, {"R_r_mOhm", 1500.0}, {"L_lr_uH", 15000.0}, {"k_r_eff", nullptr},
             {"source", "analytical_fallback"}}}}}},
        {"results",
         {{"rated_torque", {{"power_factor", 0.8123}}},
          {"ts_curve",
           {{"slip", slip},
            {"P_in_W", {9000.0, 8500.0, 8000.0, 4000.0}},
            {"P_out_W", {7500.0, 7600.0, 7000.0, 0.0}},
            {"P_cu_stator_W", {300.0, 310.0, 320.0, 2000.0}},
            {"P_cu_rotor_W", {100.0, 150.0, 200.0, 1000.0}},
            {"P_core_W", {210.0, 211.0, 212.0, 400.0}},
            {"starting", {{"torque_Nm", 12.38}, {"current_A", 41.5}}},
            {"breakdown", {{"torque_Nm", 35.248}, {"slip", 0.09}}},
            {"full_load", {{"torque_Nm", 12.0}, {"slip", 0.021}, {"efficiency", 88.7654}}}}}}}};
}

// The coil sides are listed out of slot order on purpose of the data itself: slots 10, 1, 19, 2.
// Their angles are electrical, 2 · 360 / 36 = 20 degrees per slot, so slot 10 stands at 9 · 20 =
// 180.
Json summary_precomp() {
    return Json{{"winding_factor",
                 {{"chosen_phase", "Phase A"},
                  {"coil_side_log", {{10, 1, 180.0}, {1, -1, 0.0}, {19, -1, 360.0}, {2, -1, 20.0}}},
                  {"k_w1", 0.9597950805239389},
                  {"k_skew", 1.0},
                  {"k_ws", 0.9597950805239389}}},
                {"p", 2},
                {"winding", {{"Q_s", 36}}},
                {"rotor_leakage", {{"L_lr_slot", 0.0125}, {"L_lr_diff", 0.0}, {"L_lr_end", 0.00162}}},
                {"L_lr", 0.02118},
                {"P_iron_stator_W", 200.0},
                {"P_iron_rotor_W_rated", 2.5},
                {"f_rotor_rated_Hz", 1.33},
                {"iron_loss_props", {{"k_h", 0.02}, {"k_e", 4e-05}}},
                {"rotor_iron_mass_kg", 5.0}};
}

}  // namespace

TEST(ImSummary, GoldenTextBehindTheDebugSwitch) {
    for (const char* off : {"", "0", "false"}) {
        DebugSwitch s{std::string(off)};
        EXPECT_EQ(console_of([] { _print_consolidated_summary(summary_master(), summary_precomp()); }), "") << off;
    }
    {
        // The inner block ends this switch's life before the next one is made, so the two do not
        // overlap.
        DebugSwitch unset(std::nullopt);
        EXPECT_EQ(console_of([] { _print_consolidated_summary(summary_master(), summary_precomp()); }), "");
    }
    DebugSwitch on(" YES ");
    const std::string text = console_of([] { _print_consolidated_summary(summary_master(), summary_precomp()); });
    const std::string golden =
        test_support::file_bytes(checkout::test_data_dir() / "im" / "summary_golden.txt");
    // Stops the test here when the stored text is empty, ahead of the comparison.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(text, golden);
    EXPECT_NE(text.find("  T_pullout (Nm)                  35.25       33.57     +5.0%\n"), std::string::npos);

    // A failed Stage 4 and a failed material-weight stage: NaN, "n/a" and the short stator line.
    Json failed = summary_master();
    // The failed stage has no curve at all, so each figure drawn from it must print as nan while
    // the reference 12.38 stays in its column.
    failed["results"] = {{"status", "error"}, {"error", "no curve"}};
    failed["material_weights"] = {{"error", "no weights"}};
    const std::string f = console_of([&] { _print_consolidated_summary(failed, summary_precomp()); });
    EXPECT_NE(f.find("  T_start (Nm)                      nan       12.38       n/a\n"), std::string::npos) << f;
    EXPECT_NE(f.find("    P_in       = nan W\n"), std::string::npos);
    // The newline straight after W is part of the match: without the stator's weight nothing may
    // follow the power.
    EXPECT_NE(f.find("  P_iron_stator = 200.0 W\n"), std::string::npos);
}
