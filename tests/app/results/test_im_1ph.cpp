/*
 * Feeds hand-written JSON records of a single-phase machine to the row population and compares the
 * texts that end up in the recorded rows. A test builds a fresh Fill, may set a project in its
 * services, calls run with the members its case needs, and then reads rows by section and key. The
 * expectations keep apart outcomes that are easily mixed up: a row that was not written, one
 * written as empty or N/A, and one showing 0.0000.
 */
#include <gtest/gtest.h>

#include <string>

#include "im_rows.hpp"

namespace {

using namespace imtest;
using results::im::_populate_im_1ph_results;

// Rows and services live as long as the object, so a second run would add to what the first one
// wrote. The loops over cases therefore build a new one per case; a check that aux_disc was left
// alone could otherwise trip over an earlier case's row.
struct Fill {
    Rows rows;
    Services services;
    // The body is a list of JSON members without the outer braces. The comma goes in only when the
    // body is not empty, because JSON allows none before the closing brace.
    void run(const std::string& body) {
        _populate_im_1ph_results(parse(R"({"solver": "equivalent-circuit-1ph")" + std::string(body.empty() ? "" : ", ") +
                                       body + "}"),
                                 rows, services);
    }
};

// DriveRowsByDriveType pairs these keys by index with the texts of its cases, so the order here
// and the column order there must change together.
const char* const kDriveRows[] = {"C_run_uF", "C_start_uF", "R_cap", "R_split", "sw_speed_pct"};

}  // namespace

TEST(Im1ph, AnEmptyRecordShowsTheSupplyDefaultsAndNoDrive) {
    Fill f;
    f.run("");
    // One pole pair at 50 Hz gives 60 · 50 / 1 = 3000 rpm.
    const char* supply[][2] = {
        {"f_s", "50.0000"}, {"V_phase", "230.0000"}, {"pole_pairs", "1.0000"}, {"n_sync", "3000.0000"}, {"T_op", "75.0000"}};
    for (const auto& [key, text] : supply) EXPECT_EQ(f.rows.at(S::im_1ph_supply_section, key), text) << key;
    // The drive type is written even though its text is empty, whereas aux_disc below must not be
    // written at all.
    EXPECT_TRUE(f.rows.written(S::im_1ph_drive_section, "drive_type"));
    EXPECT_EQ(f.rows.at(S::im_1ph_drive_section, "drive_type"), "");
    for (const char* key : kDriveRows) EXPECT_EQ(f.rows.at(S::im_1ph_drive_section, key), "N/A") << key;
    EXPECT_FALSE(f.rows.written(S::im_1ph_drive_section, "aux_disc"));
    for (const char* key : {"rated_slip", "rated_speed", "P_in", "eff"})
        EXPECT_EQ(f.rows.at(S::im_1ph_rated_section, key), "0.0000") << key;
    EXPECT_EQ(f.rows.at(S::im_1ph_loss_section, "P_fw"), "0.0000");
    EXPECT_EQ(f.rows.console, (std::vector<std::string>{"  -> 1ph IM sections populated"}));
    EXPECT_TRUE(f.rows.shown.empty());
}

TEST(Im1ph, PolesFromTheProjectAsItIsNow) {
    // Pairs are half the poles, cut to a whole number and at least one: 4.9 and 5 give 2, while 1
    // and -4 give 1. Numbers and numeric texts are both read; an empty or non-numeric text gives
    // one pair.
    const std::pair<Json, const char*> cases[] = {
        {"4.9", "2.0000"}, {"5", "2.0000"}, {4, "2.0000"}, {"1", "1.0000"}, {"-4", "1.0000"}, {"", "1.0000"},
        {"six", "1.0000"}, {"8", "4.0000"}};
    for (const auto& [poles, pairs] : cases) {
        Fill f;
        f.services.project = Json{{"NumPoles", poles}};
        f.run(R"("precompute": {"f_s": 60})");
        EXPECT_EQ(f.rows.at(S::im_1ph_supply_section, "pole_pairs"), pairs) << poles.dump();
    }
}

TEST(Im1ph, DriveRowsByDriveType) {
    struct Case {
        const char* drive;
        const char* rows[5];  // C_run_uF, C_start_uF, R_cap, R_split, sw_speed_pct
    };
    // The drive type decides which rows apply; the others show N/A. Blanks around the name are
    // ignored for the match but kept in the drive_type row, and the match is case-sensitive, so
    // "split phase" selects nothing. Capacitances are shown in µF: 4e-06 F becomes 4.0000.
    const Case cases[] = {
        {"PSC", {"4.0000", "N/A", "0.5000", "N/A", "N/A"}},
        {"Capacitor Start", {"N/A", "60.0000", "0.5000", "N/A", "75.0000"}},
        {"Capacitor Start Capacitor Run", {"4.0000", "60.0000", "0.5000", "N/A", "75.0000"}},
        {" Split Phase ", {"N/A", "N/A", "N/A", "6.5000", "75.0000"}},
        {"split phase", {"N/A", "N/A", "N/A", "N/A", "N/A"}},
        {"CSCR", {"N/A", "N/A", "N/A", "N/A", "N/A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drive);
        Fill f;
        // The parameters are the same for every case, so an N/A can only come from the drive type,
        // not from a missing value.
        f.run(std::string(R"("precompute": {"sw_speed": 75.0}, "drive_type": ")") + c.drive +
              R"(", "drive_params": {"C_run_F": 4e-06, "C_start_F": 6e-05, "R_split": 6.5, "R_cap": 0.5})");
        EXPECT_EQ(f.rows.at(S::im_1ph_drive_section, "drive_type"), c.drive);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(f.rows.at(S::im_1ph_drive_section, kDriveRows[i]), c.rows[i]) << kDriveRows[i];
    }
    // A capacitance that is not positive shows zero.
    for (const char* c_run : {"0", "-1e-06", "null"}) {
        // The row still applies to a PSC drive, hence 0.0000 and not N/A, even for null.
        Fill f;
        f.run(std::string(R"("drive_type": "PSC", "drive_params": {"C_run_F": )") + c_run + "}");
        EXPECT_EQ(f.rows.at(S::im_1ph_drive_section, "C_run_uF"), "0.0000") << c_run;
    }
}

TEST(Im1ph, FullLoadPointAndItsPowers) {
    Fill f;
    // The curve lists differ in length on purpose of the checks below: they are read at the index
    // of the chosen slip, and a list too short or empty there must give zero instead of failing.
    f.run(R"("Lm_FEMM": 0.25, "Xm_main": 62.5, "Lm_main_analytical": 0.3, "magnetostatic_Lm_map": {"I_rated_peak": 0.9},
        "precompute": {"Lls_main": {"X_slot": 1.5, "X_diff": 2.25, "X_end": 0.5}, "Lls_aux": null},
        "ts_curve": {"slip": [0.125, 0.375, 0.5], "P_in_W": [300, 250], "P_out_W": [240], "P_cu_main_W": [],
                     "aux_disconnected": [0, 1],
                     "full_load": {"slip": 0.25, "speed_rpm": 1350, "torque_Nm": 1.2, "efficiency": 80,
                                   "I_main_A": 1.1, "I_aux_A": 0.7, "I_line_A": 1.6, "power_factor": 0.95,
                                   "P_fw_W": 3},
                     "starting": {"torque_Nm": 0.8, "current_A": 4}, "breakdown": {"torque_Nm": 2.5, "slip": 0.4}})");
    // Inductances arrive in henries and are shown in millihenries: 0.25 becomes 250.
    EXPECT_EQ(f.rows.at(S::im_1ph_sat_section, "Lm_femm"), "250.0000");
    EXPECT_EQ(f.rows.at(S::im_1ph_sat_section, "Lm_anal"), "300.0000");
    EXPECT_EQ(f.rows.at(S::im_1ph_sat_section, "Xm_sat2"), "62.5000");
    EXPECT_EQ(f.rows.at(S::im_1ph_ec_section, "Xm_sat"), "62.5000");
    EXPECT_EQ(f.rows.at(S::im_1ph_sat_section, "Im_rated"), "0.9000");
    EXPECT_EQ(f.rows.at(S::im_1ph_ec_section, "X1m_diff"), "2.2500");
    EXPECT_EQ(f.rows.at(S::im_1ph_ec_section, "X1a_slot"), "0.0000");
    // Slips 0.125 and 0.375 lie equally far from 0.25: the first is taken.
    EXPECT_EQ(f.rows.at(S::im_1ph_rated_section, "P_in"), "300.0000");
    EXPECT_EQ(f.rows.at(S::im_1ph_rated_section, "P_out"), "240.0000");
    EXPECT_EQ(f.rows.at(S::im_1ph_loss_section, "P_cu_main"), "0.0000");
    // 300 W in less 240 W out is 60 W; adding friction again would show 63.
    EXPECT_EQ(f.rows.at(S::im_1ph_loss_section, "P_loss"), "60.0000") << "the run's output took the 3 W off";
    EXPECT_EQ(f.rows.at(S::im_1ph_loss_section, "P_fw"), "3.0000");
    // The rated slip is the full-load point's own 0.25, not the 0.125 of the curve point that
    // supplied the powers.
    EXPECT_EQ(f.rows.at(S::im_1ph_rated_section, "rated_slip"), "0.2500");
    EXPECT_EQ(f.rows.at(S::im_1ph_rated_section, "I_line"), "1.6000");
    // The full-load point has no flag here, so the list's entry at the chosen index 0 counts;
    // index 1 would give Yes.
    EXPECT_EQ(f.rows.at(S::im_1ph_drive_section, "aux_disc"), "No");
    EXPECT_EQ(f.rows.at(S::im_ts_section, "im_ts_bd_slip"), "0.4000");
    EXPECT_EQ(f.rows.at(S::im_ts_section, "im_ts_fl_eff"), "80.0000");
}

TEST(Im1ph, WhichCurveAndWhichAuxiliaryFlag) {
    // A flag in the full-load point goes before the list's, and with neither the row stays
    // unwritten. In the torque_slip_curve case the second point, slip 0.04, is taken, so the text
    // "y" counts as true and P_in is 2. In the NaN case 0.2 is the only slip left to choose,
    // however far it lies from 0.
    const struct {
        const char* what;
        const char* body;
        const char* aux_disc;  // nullptr: the row is left alone
        const char* P_in;
    } cases[] = {
        {"flag of the full-load point true", R"("ts_curve": {"full_load": {"aux_disconnected": true}})", "Yes", "0.0000"},
        {"flag of the full-load point false", R"("ts_curve": {"full_load": {"aux_disconnected": false}})", "No", "0.0000"},
        {"no flag there: the list's", R"("ts_curve": {"slip": [0.03], "aux_disconnected": [0], "P_in_W": [5]})", "No",
         "5.0000"},
        {"no flag anywhere", R"("ts_curve": {"slip": [0.03], "P_in_W": [5]})", nullptr, "5.0000"},
        {"an empty ts_curve takes torque_slip_curve",
         R"("ts_curve": {}, "torque_slip_curve": {"slip": [0.1, 0.04], "P_in_W": [1, 2], "aux_disconnected": [0, "y"]})",
         "Yes", "2.0000"},
        {"a null ts_curve too", R"("ts_curve": null, "torque_slip_curve": {"slip": [0.04], "P_in_W": [7]})", nullptr,
         "7.0000"},
        {"a NaN slip takes no part", R"("ts_curve": {"slip": [NaN, 0.2], "P_in_W": [1, 2], "full_load": {"slip": 0.0}})",
         nullptr, "2.0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fill f;
        f.run(c.body);
        if (c.aux_disc) EXPECT_EQ(f.rows.at(S::im_1ph_drive_section, "aux_disc"), c.aux_disc);
        else EXPECT_FALSE(f.rows.written(S::im_1ph_drive_section, "aux_disc"));
        EXPECT_EQ(f.rows.at(S::im_1ph_rated_section, "P_in"), c.P_in);
    }
}
