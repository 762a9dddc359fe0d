/*
 * Checks how a three-phase equivalent-circuit record, together with the project, turns into row
 * texts. The record is assembled from the solver member plus the members of a case, run passes it
 * to the population, and the recorded rows are read back by section and key. The tests move from
 * the defaults of a nearly empty record, through the order in which sources replace one another,
 * to the loss balance.
 */
#include <gtest/gtest.h>

#include <string>

#include "im_rows.hpp"

namespace {

using namespace imtest;
using results::im::_populate_im_3ph_results;

// A bare JSON member without braces; a test that adds more members has to put a comma after it.
constexpr const char* kSolver = R"("solver": "equivalent-circuit-magnetostatic")";

struct Fill {
    Rows rows;
    Services services;
    // Only the outer braces are added here, so the body must already be a valid, comma-separated
    // member list.
    void run(const std::string& body) { _populate_im_3ph_results(parse("{" + body + "}"), rows, services); }
};

}  // namespace

TEST(Im3ph, ARecordOfItsSolverAloneShowsTheDefaults) {
    Fill f;
    f.run(kSolver);
    // These rows have a default worth naming, some of them zero as well. The synchronous speed
    // follows from the others: 60 · 50 / 2 = 1500 rpm.
    const struct {
        ImSection s;
        const char* key;
        const char* text;
    } rows[] = {
        {S::im_3ph_supply_section, "3ph_f_s", "50.0000"},      {S::im_3ph_supply_section, "3ph_V_line", "0.0000"},
        {S::im_3ph_supply_section, "3ph_V_phase", "0.0000"},   {S::im_3ph_supply_section, "3ph_conn", ""},
        {S::im_3ph_supply_section, "3ph_T_op", "75.0000"},     {S::im_3ph_supply_section, "3ph_n_sync", "1500.0000"},
        {S::im_3ph_supply_section, "3ph_p", "2.0000"},         {S::im_3ph_material_section, "3ph_winding_mat", "Copper"},
        {S::im_3ph_material_section, "3ph_stator_mat", ""},    {S::im_3ph_material_section, "3ph_rotor_mat", ""},
        {S::im_3ph_ec_section, "3ph_R2", "1.0000"},
    };
    // Counts the listed rows that were really written, so that the 11 named and the 44 others add
    // up to the 55 without a gap.
    std::size_t named = 0;
    for (const auto& r : rows) {
        EXPECT_EQ(f.rows.at(r.s, r.key), r.text) << r.key;
        named += f.rows.written(r.s, r.key);
    }
    // The other 44 of the 55 rows show zero.
    ASSERT_EQ(f.rows.texts.size(), 55u);
    EXPECT_EQ(named, 11u);
    for (const auto& [where, text] : f.rows.texts) {
        bool listed = false;
        // A row counts as listed only when both section and key agree.
        for (const auto& r : rows) listed |= r.s == where.first && where.second == r.key;
        if (!listed) { EXPECT_EQ(text, "0.0000") << where.second; }
    }
    EXPECT_EQ(f.rows.console, (std::vector<std::string>{"  \u2192 3-phase EC IM sections populated"}));
    EXPECT_TRUE(f.rows.shown.empty());
}

TEST(Im3ph, FallbacksBetweenSectionsAndKeys) {
    struct Case {
        const char* what;
        std::string body;
        std::string project;
        // Section, key and expected text; a case names only the rows its fallback touches.
        std::vector<std::tuple<ImSection, const char*, const char*>> expect;
    };
    // A null present in the record is not the same as a missing key: f_s becomes 0, not 50, and
    // takes the synchronous speed and the reactance with it despite the 150 mH. A zero p or an
    // empty map does give way to the next source; p = 3 then yields 60 · 50 / 3 = 1000 rpm. The
    // recorded breakdown speed 1180 wins over the 1500 · (1 − 0.2) = 1200 of the slip. A true in
    // the efficiency list counts as 1, and 900 − 950 W is held at zero.
    const Case cases[] = {
        {"a null frequency is no 50 Hz",
         R"("precomputed": {"f_s": null}, "lm_saturation_map": {"Lm_rated_mH": 150})",
         "{}",
         {{S::im_3ph_supply_section, "3ph_f_s", "0.0000"},
          {S::im_3ph_supply_section, "3ph_n_sync", "0.0000"},
          {S::im_3ph_mag_section, "3ph_Xm_rated", "0.0000"}}},
        {"a zero circuit p takes precomputed",
         R"("precomputed": {"p": 3}, "equivalent_circuit": {"p": 0})",
         "{}",
         {{S::im_3ph_supply_section, "3ph_p", "3.0000"}, {S::im_3ph_supply_section, "3ph_n_sync", "1000.0000"}}},
        {"pole pairs cut toward zero", R"("equivalent_circuit": {"p": 2.9})", "{}",
         {{S::im_3ph_supply_section, "3ph_p", "2.0000"}}},
        {"an empty top-level circuit takes the one in results",
         R"("equivalent_circuit": {}, "results": {"equivalent_circuit": {"p": 3, "Rs_ohm": 0.7, "Lm_H": 0.2,
            "N_s": 96.7, "goodness_of_fit": {"R2": 0.98}}})",
         "{}",
         {{S::im_3ph_supply_section, "3ph_p", "3.0000"},
          {S::im_3ph_ec_section, "3ph_Rs", "0.7000"},
          {S::im_3ph_ec_section, "3ph_N_s", "96.0000"},
          {S::im_3ph_ec_section, "3ph_Lm", "200.0000"},
          {S::im_3ph_ec_section, "3ph_R2", "0.9800"}}},
        {"a failed weight stage takes the names from the project",
         R"("material_weights": {"error": "materialweightIM: missing/zero required inputs: StatorOD"})",
         R"({"StatorSteel": "", "StatorMaterial": "M-27", "RotorBar": "Copper", "Connection": "Delta",
             "Winding_Temp": "95"})",
         {{S::im_3ph_material_section, "3ph_winding_mat", "Copper"},
          {S::im_3ph_material_section, "3ph_stator_mat", "M-27"},
          {S::im_3ph_material_section, "3ph_rotor_mat", "Copper"},
          {S::im_3ph_material_section, "3ph_cage_wt", "0.0000"},
          {S::im_3ph_supply_section, "3ph_conn", "Delta"},
          {S::im_3ph_supply_section, "3ph_T_op", "95.0000"}}},
        {"breakdown speed from the slip only when the speed is zero",
         R"("results": {"ts_curve": {"breakdown": {"speed_rpm": 1180, "slip": 0.2}, "efficiency": [true, 0.5]}})",
         "{}",
         {{S::im_3ph_ts_section, "3ph_ts_bd_speed", "1180.0000"}, {S::im_3ph_ts_section, "3ph_ts_max_eff", "1.0000"}}},
        {"a null breakdown slip leaves the speed zero",
         R"("results": {"ts_curve": {"breakdown": {"speed_rpm": 0, "slip": null}, "starting": {"I_phase_A": 21}}})",
         "{}",
         {{S::im_3ph_ts_section, "3ph_ts_bd_speed", "0.0000"}, {S::im_3ph_ts_section, "3ph_ts_start_I", "21.0000"}}},
        {"input below output: no negative losses",
         R"("results": {"rated_torque": {"P_in_W": 900, "P_out_W": "950"}})", "{}",
         {{S::im_3ph_loss_section, "3ph_P_loss", "0.0000"}, {S::im_3ph_rated_section, "3ph_P_out", "950.0000"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fill f;
        // The project has to be in place before run, since names, connection and temperature may
        // be taken from it.
        f.services.project = parse(c.project);
        f.run(std::string(kSolver) + ", " + c.body);
        for (const auto& [s, key, text] : c.expect) EXPECT_EQ(f.rows.at(s, key), text) << key;
    }
}

TEST(Im3ph, FrictionAndWindageIsTheRunsOwn) {
    // The figure the run took off its shaft output, so the total (input less output) holds
    // it; a record without one shows zero.
    const std::pair<const char*, const char*> cases[] = {
        {R"(, "P_fw_W": 12.5)", "12.5000"}, {"", "0.0000"}, {R"(, "P_fw_W": null)", "0.0000"}};
    for (const auto& [entry, text] : cases) {
        Fill f;
        f.run(std::string(kSolver) + R"(, "results": {"rated_torque": {"P_in_W": 1000, "P_out_W": 867.5)" + entry +
              "}}");
        EXPECT_EQ(f.rows.at(S::im_3ph_loss_section, "3ph_P_fw"), text) << entry;
        // 1000 − 867.5 = 132.5 W whatever the friction entry says: the total comes from input and
        // output alone, and P_fw is neither added nor taken off.
        EXPECT_EQ(f.rows.at(S::im_3ph_loss_section, "3ph_P_loss"), "132.5000");
    }
}
