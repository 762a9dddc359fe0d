/*
 * Checks the filler for analytical induction-motor records, from the text form of single values up
 * to whole records. A fill goes through the rated torque, the torque-slip curve, the efficiency
 * map and the diagnostics in that order, and a block that is done shows its section and logs one
 * console line. The tests therefore compare rows, shown sections and console together. Missing or
 * empty blocks are passed over, while a malformed one throws and leaves the earlier rows in place.
 */
#include <gtest/gtest.h>

#include <string>

#include "im_rows.hpp"

namespace {

using namespace imtest;
using results::im::_fmt;
using results::im::_mfmt;
using results::im::_populate_im_results;

// Holds the rows outside the call, so that what was written before a throw can still be inspected.
// Each fill starts from fresh rows, as leftovers would upset the checks on counts and unwritten
// keys.
struct Fill {
    Rows rows;
    Services services;
    void run(const std::string& record) { _populate_im_results(parse(record), rows, services); }
};

// The rows that appear only when the rated block has a main winding current. The switch row has a
// further condition of its own.
const char* const kSinglePhaseRows[] = {"im_rt_I_main", "im_rt_I_aux", "im_rt_T_puls",
                                        "im_rt_P_fwd",  "im_rt_P_bwd", "im_rt_switch"};

}  // namespace

TEST(ImMec, TextForms) {
    // The two forms differ only for booleans. Integers keep their digits and reals get 4 places,
    // so 960 and 960.0 read differently. Rounding works on the stored binary value: 0.00005 is
    // held slightly above the half and goes up to 0.0001, 0.00015 slightly below and goes down to
    // 0.0001, and 0.03125 is an exact tie that goes to the even digit, 0.0312.
    const struct {
        const char* value;
        const char* fmt;
        const char* mfmt;
    } cases[] = {
        {"960", "960", "960"},           {"960.0", "960.0000", "960.0000"}, {"0.0333333", "0.0333", "0.0333"},
        {"0.00005", "0.0001", "0.0001"}, {"0.00015", "0.0001", "0.0001"},   {"0.03125", "0.0312", "0.0312"},
        {"1e-05", "0.0000", "0.0000"},   {"-0.0", "-0.0000", "-0.0000"},   {"true", "True", "Yes"},
        {"false", "False", "No"},        {"null", "None", "None"},          {"\"abc\"", "abc", "abc"},
        {"NaN", "nan", "nan"},           {"[1, 2]", "[1, 2]", "[1, 2]"},    {"{\"a\": 1}", "{'a': 1}", "{'a': 1}"},
        {"100.0", "100.0000", "100.0000"}, {"12", "12", "12"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_fmt(parse(c.value)), c.fmt) << c.value;
        EXPECT_EQ(_mfmt(parse(c.value)), c.mfmt) << c.value;
    }
}

TEST(ImMec, EveryBlockWithItsForms) {
    Fill f;
    f.run(R"({"solver": "MEC", "results": {
        "rated_torque": {"speed_rpm": 960, "slip": 0.0333333, "I_phase_A": null, "I_stator_A": 7, "torque_Nm": 12.5,
                         "efficiency": 1e-05, "P_in_W": true, "switch_engaged": true},
        "ts_curve": {"starting": {"torque_Nm": 12.5}, "breakdown": {"slip": 1e-05}, "full_load": {"efficiency": 12.0}},
        "efficiency_map": {"map_type": "speed-torque", "peak_efficiency": {"efficiency": 93.25, "speed_rpm": 1500}},
        "mec_diagnostics": {"converged": false}},
      "mec_diagnostics": {"converged": true, "iterations": 12, "turns_per_phase": 100.0, "carter_coefficient": 1.0312,
                          "B_airgap_peak_T": [0.8, 0.9]}})");
    // The rated rows use the 4-place form, so an efficiency of 1e-05 reads 0.0000.
    const auto rt = [&](const char* key) { return f.rows.at(S::im_rt_section, key); };
    EXPECT_EQ(rt("im_rt_speed"), "960");
    EXPECT_EQ(rt("im_rt_slip"), "0.0333");
    EXPECT_EQ(rt("im_rt_I_s"), "None");  // the key is there, so no fallback
    EXPECT_EQ(rt("im_rt_torque"), "12.5000");
    EXPECT_EQ(rt("im_rt_eff"), "0.0000");
    EXPECT_EQ(rt("im_rt_P_in"), "True");
    EXPECT_TRUE(f.rows.written(S::im_rt_section, "im_rt_freq"));
    EXPECT_EQ(rt("im_rt_freq"), "");
    // The record says the switch is engaged, but without a main current that is not shown either.
    for (const char* key : kSinglePhaseRows) EXPECT_FALSE(f.rows.written(S::im_rt_section, key)) << key;

    // The curve and map rows keep the value's own text instead of rounding: 12.5 stays 12.5 and
    // 1e-05 stays visible.
    const auto ts = [&](const char* key) { return f.rows.at(S::im_ts_section, key); };
    EXPECT_EQ(ts("im_ts_start_T"), "12.5");
    EXPECT_EQ(ts("im_ts_bd_slip"), "1e-05");
    EXPECT_EQ(ts("im_ts_fl_eff"), "12.0");
    EXPECT_EQ(ts("im_ts_start_I"), "");
    EXPECT_EQ(f.rows.at(S::im_eff_section, "im_eff_map_type"), "speed-torque");
    EXPECT_EQ(f.rows.at(S::im_eff_section, "im_eff_peak_eff"), "93.25");
    EXPECT_EQ(f.rows.at(S::im_eff_section, "im_eff_peak_T"), "");

    // The diagnostics beside "results", not the ones inside it.
    const auto mec = [&](const char* key) { return f.rows.at(S::im_mec_section, key); };
    EXPECT_EQ(mec("mec_conv"), "Yes");
    EXPECT_EQ(mec("mec_iters"), "12");
    EXPECT_EQ(mec("mec_Nph"), "100.0000");
    EXPECT_EQ(mec("mec_kc"), "1.0312");
    EXPECT_EQ(mec("mec_B_gap"), "[0.8, 0.9]");
    // The block gives five keys, yet all 17 rows are written, so a missing key does not leave its
    // row untouched.
    EXPECT_EQ(f.rows.count(S::im_mec_section), 17u);

    EXPECT_EQ(f.rows.shown, (std::vector<ImSection>{S::im_rt_section, S::im_ts_section, S::im_eff_section,
                                                    S::im_mec_section}));
    EXPECT_EQ(f.rows.console, (std::vector<std::string>{"  \u2192 IM Rated Torque section populated",
                                                        "  \u2192 IM T-S Curve section populated",
                                                        "  \u2192 IM Efficiency Map section populated",
                                                        "  \u2192 IM MEC Diagnostics section populated"}));
}

TEST(ImMec, SinglePhaseExtrasAndSkippedBlocks) {
    // What counts is that the main current's key is present, not its value: null still brings the
    // extra rows. The switch reads Yes or No by truth value, so 0 gives No, while null leaves its
    // row unwritten.
    const struct {
        const char* what;
        const char* rated;
        const char* switch_row;  // nullptr: untouched
        bool extras;
    } cases[] = {
        {"switch engaged", R"({"I_main_A": 1.5, "I_aux_A": 0.5, "switch_engaged": true})", "Yes", true},
        {"switch open", R"({"I_main_A": null, "switch_engaged": false})", "No", true},
        {"switch as zero", R"({"I_main_A": 1.5, "switch_engaged": 0})", "No", true},
        {"switch unknown", R"({"I_main_A": 1.5, "switch_engaged": null})", nullptr, true},
        {"no main current: none of the six", R"({"I_aux_A": 0.5, "T_pulsating_Nm": 1, "switch_engaged": true})",
         nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fill f;
        f.run(std::string(R"({"results": {"rated_torque": )") + c.rated + "}}");
        for (const char* key : kSinglePhaseRows) {
            // Checked apart below, since an unknown switch stays unwritten even when the other
            // five rows appear.
            if (std::string(key) == "im_rt_switch") continue;
            EXPECT_EQ(f.rows.written(S::im_rt_section, key), c.extras) << key;
        }
        if (c.switch_row) EXPECT_EQ(f.rows.at(S::im_rt_section, "im_rt_switch"), c.switch_row);
        else EXPECT_FALSE(f.rows.written(S::im_rt_section, "im_rt_switch"));
        // The other blocks are missing: their sections stay as the page left them.
        EXPECT_EQ(f.rows.shown, (std::vector<ImSection>{S::im_rt_section}));
        EXPECT_EQ(f.rows.console.size(), 1u);
    }
    // Empty blocks count as missing ones: no row, no section shown, no console line.
    Fill f;
    f.run(R"({"results": {"rated_torque": {}, "ts_curve": {}}})");
    EXPECT_TRUE(f.rows.shown.empty());
    EXPECT_TRUE(f.rows.texts.empty());
    EXPECT_TRUE(f.rows.console.empty());
}

TEST(ImMec, AMalformedBlockStopsWhereItIsRead) {
    // The row counts mark where each fill stopped. With a null breakdown, the two starting rows
    // are already written but the curve section is not yet shown. With a text for the curve, the
    // rated block is complete, 14 rows and its section, before the throw.
    const struct {
        const char* record;
        std::size_t rows;
        std::vector<ImSection> shown;
    } cases[] = {
        {R"({"results": null})", 0, {}},
        {R"({"results": {"rated_torque": 5}})", 0, {}},
        {R"({"results": {"ts_curve": {"starting": {"torque_Nm": 1}, "breakdown": null}}})", 2, {}},
        {R"({"results": {"rated_torque": {"slip": 0.1}, "ts_curve": "yes"}})", 14, {S::im_rt_section}},
        {R"({"results": {"efficiency_map": {"map_type": "x", "peak_efficiency": null}}})", 1, {}},
        {R"({"mec_diagnostics": [1]})", 0, {}},
    };
    for (const auto& c : cases) {
        Fill f;
        EXPECT_THROW(f.run(c.record), std::runtime_error) << c.record;
        EXPECT_EQ(f.rows.texts.size(), c.rows) << c.record;
        EXPECT_EQ(f.rows.shown, c.shown) << c.record;
        // A console line comes only with a finished section, so a half-filled one leaves rows but
        // no message.
        EXPECT_EQ(f.rows.console.size(), c.shown.size()) << c.record;
    }
}
