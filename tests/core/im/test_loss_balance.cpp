// Every loss of the induction motors' power balance, as the graphs, the results pages, the
// workbooks and the reports read it from a run's record.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "core/im/loss_balance.hpp"
#include "core/infra/json/reader.hpp"
#include "support/checkout_paths.hpp"
#include "support/im_sweeps.hpp"

namespace {

using im::Loss;

Json stored_run(const char* name) {
    std::ifstream in(checkout::test_data_dir() / "results" / "im" / name, std::ios::binary);
    return infra::read_json(std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
}

std::vector<double> list(const Json& ts, const char* key) { return ts.at(key).get<std::vector<double>>(); }

// The largest of |P_in − P_out − Σ losses| / max(1 W, |P_in|) over the curve.
double worst_imbalance(const Json& ts, bool single_phase) {
    const std::vector<double> in = list(ts, "P_in_W"), out = list(ts, "P_out_W");
    const std::vector<im::LossSeries> losses = im::curve_losses(ts, single_phase);
    double worst = 0.0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        double sum = 0.0;
        for (const im::LossSeries& s : losses) sum += im::loss_at(s, i).value();
        worst = std::max(worst, std::abs(in[i] - out[i] - sum) / std::max(1.0, std::abs(in[i])));
    }
    return worst;
}

}  // namespace

TEST(ImLossBalance, EveryLossOfARealSweepMakesUpTheInputLessTheOutput) {
    const Json three = test_support::im_3ph_sweep_record();
    const Json one = test_support::im_1ph_sweep_record();
    struct Case {
        const char* what;
        const Json& ts;
        bool single_phase;
        std::vector<Loss> losses;
    };
    const Case cases[] = {
        {"three-phase", three["results"]["ts_curve"], false,
         {Loss::stator_copper, Loss::rotor_copper, Loss::core, Loss::friction_windage}},
        {"single-phase", one["ts_curve"], true,
         {Loss::main_copper, Loss::aux_copper, Loss::rotor_copper, Loss::core, Loss::friction_windage}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<im::LossSeries> losses = im::curve_losses(c.ts, c.single_phase);
        ASSERT_EQ(losses.size(), c.losses.size());
        const std::size_t points = c.ts["slip"].size();
        for (std::size_t k = 0; k < losses.size(); ++k) {
            EXPECT_EQ(losses[k].loss, c.losses[k]) << k;
            EXPECT_EQ(losses[k].watts.size(), points) << k;
        }
        // Standstill and, single-phase, the rotor driven backwards included.
        EXPECT_LT(worst_imbalance(c.ts, c.single_phase), 1e-9);
        // Friction and windage follow the speed: a real share of the balance, none at standstill.
        const std::vector<double>& fw = losses.back().watts;
        EXPECT_GT(*std::max_element(fw.begin(), fw.end()), 20.0);
        EXPECT_EQ(fw[c.single_phase ? 186 : 199], 0.0);
    }

    // The three-phase full-load record holds the same losses as its curve point.
    const Json& rated = three["results"]["rated_torque"];
    double sum = 0.0;
    for (const auto& [loss, watts] : im::point_losses(rated, false)) sum += watts.value();
    EXPECT_NEAR(sum, rated["P_in_W"].get<double>() - rated["P_out_W"].get<double>(), 1e-9 * rated["P_in_W"].get<double>());
}

TEST(ImLossBalance, AnEarlierRunsRecordKeepsWhatItHoldsAndDerivesTheRotorCopper) {
    // A single-phase record without its rotor copper: from the two fields' air-gap powers,
    // and the balance still holds.
    Json ts = test_support::im_1ph_sweep_record()["ts_curve"];
    ts.erase("P_cu_rotor_W");
    EXPECT_LT(worst_imbalance(ts, true), 1e-9);
    // Without the air-gap powers either it is missing, as is the friction of a run that did not
    // record it per point.
    ts.erase("P_backward_W");
    ts.erase("P_fw_W");
    const std::vector<im::LossSeries> bare = im::curve_losses(ts, true);
    EXPECT_TRUE(bare[2].watts.empty());
    EXPECT_TRUE(bare[4].watts.empty());
    EXPECT_FALSE(im::loss_at(bare[4], 0).has_value());

    // The stored runs of an earlier engine: what they hold, their rotor copper derived, and no
    // friction and windage invented.
    const Json run1 = stored_run("im_1ph_real_run.json");
    const Json& ts1 = run1["ts_curve"];
    ASSERT_FALSE(ts1.contains("P_cu_rotor_W"));
    const std::vector<im::LossSeries> l1 = im::curve_losses(ts1, true);
    EXPECT_EQ(l1[0].watts, list(ts1, "P_cu_main_W"));
    ASSERT_EQ(l1[2].watts.size(), ts1["slip"].size());
    const std::size_t i = 26;  // the full-load point: s·P_f + (2 − s)·P_b = 33.35 W
    const double s = ts1["slip"][i].get<double>();
    EXPECT_NEAR(l1[2].watts[i], s * ts1["P_forward_W"][i].get<double>() + (2 - s) * ts1["P_backward_W"][i].get<double>(),
                1e-12);
    EXPECT_NEAR(l1[2].watts[i], 33.351, 0.001);
    EXPECT_TRUE(l1[4].watts.empty());
    const Json run3 = stored_run("im_3ph_real_run.json");
    const std::vector<im::LossSeries> l3 = im::curve_losses(run3["results"]["ts_curve"], false);
    EXPECT_EQ(l3[1].watts, list(run3["results"]["ts_curve"], "P_cu_rotor_W"));
    EXPECT_TRUE(l3[3].watts.empty());
    for (const auto& [loss, watts] : im::point_losses(run3["results"]["rated_torque"], false))
        EXPECT_EQ(watts.has_value(), loss != Loss::friction_windage) << static_cast<int>(loss);

    // Older names: a missing or empty list under the key gives way to them.
    const Json older = Json::parse(R"({"P_cu_stator_W": [], "P_stator_cu_W": [1, 2], "P_rotor_cu_W": [3, null],
                                       "P_core_W": "5", "P_fw_W": [0.5, 0.25]})");
    const std::vector<im::LossSeries> o = im::curve_losses(older, false);
    EXPECT_EQ(o[0].watts, (std::vector<double>{1, 2}));
    EXPECT_EQ(im::loss_at(o[1], 0), 3.0);
    EXPECT_FALSE(im::loss_at(o[1], 1).has_value()) << "an entry that is no number";
    EXPECT_TRUE(o[2].watts.empty()) << "a value that is no list";
    EXPECT_FALSE(im::loss_at(o[3], 2).has_value()) << "past the end";
}
