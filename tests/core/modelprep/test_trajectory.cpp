#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/modelprep/dq/trajectory.hpp"
#include "core/modelprep/dq/transforms.hpp"

using modelprep::dq::_compute_dq_inductance;
using modelprep::dq::PhaseSeries;

namespace {

const std::vector<std::string> kPhases = {"Phase A", "Phase B", "Phase C"};
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Phase series of a d-q trajectory at the given electrical angles.
PhaseSeries from_dq(const std::vector<double>& d, const std::vector<double>& q, const std::vector<double>& theta_e) {
    PhaseSeries s;
    for (std::size_t k = 0; k < d.size(); ++k) {
        const auto abc = modelprep::dq::InvClarkePark(d[k], q[k], theta_e[k]);
        for (int p = 0; p < 3; ++p) s[kPhases[p]].push_back(abc[p]);
    }
    return s;
}

std::vector<std::string> keys(const Json& j) {
    std::vector<std::string> out;
    for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
    return out;
}

}  // namespace

TEST(DqTrajectory, OneApparentStepGivesTheRecordInOrder) {
    const PhaseSeries i = {{"Phase A", {10}}, {"Phase B", {-5}}, {"Phase C", {-5}}};
    const PhaseSeries f = {{"Phase A", {0.2}}, {"Phase B", {-0.1}}, {"Phase C", {-0.1}}};
    const Json r = _compute_dq_inductance({0.0}, i, f, kPhases, 8, "Apparent", 0.1);
    EXPECT_EQ(keys(r), (std::vector<std::string>{"type", "Ld_H", "Lq_H", "Ld_avg_H", "Lq_avg_H", "id_A", "iq_A",
                                                 "psid_Wb", "psiq_Wb", "psi_m_Wb"}));
    EXPECT_EQ(r["type"], "Apparent");
    ASSERT_EQ(r["Ld_H"].size(), 1u);
    EXPECT_NEAR(r["Ld_H"][0].get<double>(), 0.01, 1e-15);
    EXPECT_TRUE(r["Lq_H"][0].is_null());
    EXPECT_NEAR(r["Ld_avg_H"].get<double>(), 0.01, 1e-15);
    EXPECT_TRUE(r["Lq_avg_H"].is_null());
    EXPECT_NEAR(r["id_A"][0].get<double>(), 10, 1e-12);
    EXPECT_NEAR(r["iq_A"][0].get<double>(), 0, 1e-12);
    EXPECT_NEAR(r["psid_Wb"][0].get<double>(), 0.2, 1e-12);
    EXPECT_NEAR(r["psiq_Wb"][0].get<double>(), 0, 1e-12);
    EXPECT_EQ(r["psi_m_Wb"].get<double>(), 0.1);
}

TEST(DqTrajectory, StepCases) {
    // 22.5 mechanical degrees with 8 poles is 90 electrical: phase a's current is then
    // on the q-axis.
    {
        const PhaseSeries i = {{"Phase A", {10}}, {"Phase B", {-5}}, {"Phase C", {-5}}};
        const Json r = _compute_dq_inductance({22.5}, i, i, kPhases, 8);
        EXPECT_NEAR(r["id_A"][0].get<double>(), 0.0, 1e-12);
        EXPECT_NEAR(r["iq_A"][0].get<double>(), -10.0, 1e-12);
        EXPECT_TRUE(r["Ld_H"][0].is_null());
        EXPECT_NEAR(r["Lq_H"][0].get<double>(), 1.0, 1e-12);
        EXPECT_EQ(r["psi_m_Wb"].get<double>(), 0.0);
    }
    // |i_d| of exactly 1e-9 A is not above the threshold; just above it is.
    {
        const PhaseSeries i = {{"Phase A", {1e-9, 2e-9}}, {"Phase B", {-0.5e-9, -1e-9}}, {"Phase C", {0, 0}}};
        const PhaseSeries f = {{"Phase A", {1, 1}}, {"Phase B", {-0.5, -0.5}}, {"Phase C", {0, 0}}};
        const Json r = _compute_dq_inductance({0, 0}, i, f, kPhases, 4);
        EXPECT_TRUE(r["Ld_H"][0].is_null());
        EXPECT_NEAR(r["Ld_H"][1].get<double>(), 5e8, 1.0);
    }
    // An axis carrying a hundredth or less of the step's current amplitude has no secant
    // inductance: its flux over that current would be the solver's noise over nothing.
    {
        const double psi_m = 0.05, Ld = 0.002, Lq = 0.004;
        const std::vector<double> d = {-0.05, -0.099, -0.11, -0.3, -10.0}, q = {10.0, 10.0, 10.0, 10.0, 0.05};
        std::vector<double> psid, psiq, theta(d.size(), 0.0);
        for (std::size_t k = 0; k < d.size(); ++k) {
            psid.push_back(psi_m + Ld * d[k]);
            psiq.push_back(Lq * q[k]);
        }
        const Json r = _compute_dq_inductance(std::vector<double>(d.size(), 0.0), from_dq(d, q, theta),
                                              from_dq(psid, psiq, theta), kPhases, 4, "Apparent", psi_m);
        for (std::size_t k : {0u, 1u}) EXPECT_TRUE(r["Ld_H"][k].is_null()) << k;
        for (std::size_t k : {2u, 3u}) EXPECT_NEAR(r["Ld_H"][k].get<double>(), Ld, 1e-9) << k;
        EXPECT_NEAR(r["Ld_H"][4].get<double>(), Ld, 1e-9);
        for (std::size_t k : {0u, 1u, 2u, 3u}) EXPECT_NEAR(r["Lq_H"][k].get<double>(), Lq, 1e-9) << k;
        EXPECT_TRUE(r["Lq_H"][4].is_null());
    }
    // A NaN input leaves its step undefined and out of the average.
    {
        const PhaseSeries i = {{"Phase A", {10, 10}}, {"Phase B", {-5, -5}}, {"Phase C", {-5, -5}}};
        const PhaseSeries f = {{"Phase A", {0.2, kNaN}}, {"Phase B", {-0.1, -0.1}}, {"Phase C", {-0.1, -0.1}}};
        const Json r = _compute_dq_inductance({0, 0}, i, f, kPhases, 8, "Apparent", 0.1);
        EXPECT_NEAR(r["Ld_H"][0].get<double>(), 0.01, 1e-15);
        EXPECT_TRUE(r["Ld_H"][1].is_null());
        EXPECT_NEAR(r["Ld_avg_H"].get<double>(), 0.01, 1e-15);
    }
    // "incremental" in lower case is the apparent method, its name kept.
    {
        const PhaseSeries i = {{"Phase A", {10}}, {"Phase B", {-5}}, {"Phase C", {-5}}};
        const PhaseSeries f = {{"Phase A", {0.2}}, {"Phase B", {-0.1}}, {"Phase C", {-0.1}}};
        const Json r = _compute_dq_inductance({0}, i, f, kPhases, 8, "incremental");
        EXPECT_EQ(r["type"], "incremental");
        EXPECT_NEAR(r["Ld_H"][0].get<double>(), 0.02, 1e-15);
    }
}

TEST(DqTrajectory, TriplenFluxLeavesTheInductancesAlone) {
    // Ld 5 mH, Lq 8 mH and 0.1 Wb of magnet flux over one electrical period of a
    // four-pole machine, every phase flux carrying 0.01 Wb of third harmonic on top.
    std::vector<double> angles, th, d, q, pd, pq;
    for (int k = 0; k < 18; ++k) {
        angles.push_back(10.0 * k);
        th.push_back(angles.back() * 4 / 2.0);
        d.push_back(-4.0 + 0.5 * k);
        q.push_back(6.0 + 0.25 * k);
        pd.push_back(0.1 + 0.005 * d.back());
        pq.push_back(0.008 * q.back());
    }
    PhaseSeries flux = from_dq(pd, pq, th);
    for (auto& [phase, series] : flux)
        for (std::size_t k = 0; k < series.size(); ++k) series[k] += 0.01 * std::cos(3 * th[k] * M_PI / 180);
    const Json r = _compute_dq_inductance(angles, from_dq(d, q, th), flux, kPhases, 4, "Apparent", 0.1);
    ASSERT_EQ(r["Ld_H"].size(), 18u);
    for (int k = 0; k < 18; ++k) {
        if (d[static_cast<std::size_t>(k)] == 0.0) {
            EXPECT_TRUE(r["Ld_H"][k].is_null()) << k;
        } else {
            EXPECT_NEAR(r["Ld_H"][k].get<double>(), 0.005, 1e-9) << k;
        }
        EXPECT_NEAR(r["Lq_H"][k].get<double>(), 0.008, 1e-9) << k;
    }
}

TEST(DqTrajectory, IncrementalAlongTheRun) {
    const std::vector<double> angles = {0, 5, 10, 15, 20};
    std::vector<double> th, d, q, pd, pq;
    for (double a : angles) {
        th.push_back(a * 8 / 2.0);
        d.push_back(-2.0 * (a / 5.0 + 1));  // rises by the same step
        q.push_back(5.0 + a / 5.0);
        pd.push_back(0.05 + 0.003 * d.back());
        pq.push_back(0.007 * q.back());
    }
    const Json r = _compute_dq_inductance(angles, from_dq(d, q, th), from_dq(pd, pq, th), kPhases, 8, "Incremental");
    ASSERT_EQ(r["Ld_H"].size(), 5u);
    for (int k = 0; k < 5; ++k) {
        EXPECT_NEAR(r["Ld_H"][k].get<double>(), 0.003, 1e-12) << k;  // both ends included
        EXPECT_NEAR(r["Lq_H"][k].get<double>(), 0.007, 1e-12) << k;
    }
    EXPECT_NEAR(r["Ld_avg_H"].get<double>(), 0.003, 1e-12);

    // A fixed operating point has no slope anywhere.
    const std::vector<double> c5(5, 5.0), c1(5, 0.1);
    const Json flat = _compute_dq_inductance(angles, from_dq(c5, c5, th), from_dq(c1, c1, th), kPhases, 8,
                                             "Incremental");
    for (int k = 0; k < 5; ++k) {
        EXPECT_TRUE(flat["Ld_H"][k].is_null());
        EXPECT_TRUE(flat["Lq_H"][k].is_null());
    }
    EXPECT_TRUE(flat["Ld_avg_H"].is_null());
    EXPECT_TRUE(flat["Lq_avg_H"].is_null());

    const PhaseSeries one = {{"Phase A", {1}}, {"Phase B", {1}}, {"Phase C", {1}}};
    EXPECT_THROW(_compute_dq_inductance({0}, one, one, kPhases, 8, "Incremental"), std::invalid_argument);
}

TEST(DqTrajectory, FailureRecordsAndRaisedFailures) {
    const PhaseSeries one = {{"Phase A", {1}}, {"Phase B", {1}}, {"Phase C", {1}}};
    const Json two = _compute_dq_inductance({}, {}, {}, {"A", "B"}, 8, "Incremental");
    EXPECT_EQ(two, Json::parse(R"({"error": "d/q inductance requires a 3-phase winding", "type": "Incremental"})"));
    EXPECT_EQ(keys(two), (std::vector<std::string>{"error", "type"}));
    EXPECT_EQ(_compute_dq_inductance({}, one, one, kPhases, 8)["error"], "no time-stepping data");

    PhaseSeries missing = one;
    missing.erase("Phase C");
    EXPECT_THROW(_compute_dq_inductance({0}, missing, one, kPhases, 8), std::out_of_range);
    EXPECT_THROW(_compute_dq_inductance({0, 1}, one, one, kPhases, 8), std::out_of_range);
}

TEST(DqTrajectory, AveragesOverThePeriodsDistinctSteps) {
    // A saliency ripple at six times the electrical frequency, L = 2 mH ± 0.5 mH, sampled
    // at 13 steps over one electrical period, the 13th repeating the first: the mean over
    // the twelve distinct steps is the 2 mH the ripple averages to; counting the repeated
    // end would pull it to its crest.
    const double psi_m = 0.05, L0 = 0.002, dL = 0.0005;
    std::vector<double> theta, d, q, psid, psiq, angles;
    for (int k = 0; k <= 12; ++k) {
        const double e = 30.0 * k;  // electrical degrees
        const double L = L0 + dL * std::cos(6 * e * std::acos(-1.0) / 180);
        theta.push_back(e);
        angles.push_back(e / 2);  // 4 poles: mechanical = electrical / 2
        d.push_back(-4.0);
        q.push_back(8.0);
        psid.push_back(psi_m + L * -4.0);
        psiq.push_back(L * 8.0);
    }
    const Json r = _compute_dq_inductance(angles, from_dq(d, q, theta), from_dq(psid, psiq, theta), kPhases, 4,
                                          "Apparent", psi_m);
    ASSERT_EQ(r["Ld_H"].size(), 13u);
    EXPECT_NEAR(r["Ld_H"][12].get<double>(), L0 + dL, 1e-12);
    EXPECT_NEAR(r["Ld_avg_H"].get<double>(), L0, 1e-12);
    EXPECT_NEAR(r["Lq_avg_H"].get<double>(), L0, 1e-12);
}

// The magnets' flux of each step's operating point, on both axes, comes off before the
// quotient: a magnet flux that falls along the run and leans onto q leaves Ld 5 mH and Lq
// 8 mH, where one flux for the whole run would not.
TEST(DqTrajectory, ApparentTakesEachStepsOwnMagnetFlux) {
    std::vector<double> angles, th, d, q, pd, pq;
    modelprep::dq::MagnetFluxSteps m;
    for (int k = 0; k < 4; ++k) {
        angles.push_back(15.0 * k);
        th.push_back(angles.back() * 4 / 2.0);
        d.push_back(-3.0);
        q.push_back(8.0);
        m.d.push_back(0.10 - 0.01 * k);
        m.q.push_back(-0.004 * k);
        pd.push_back(m.d.back() + 0.005 * d.back());
        pq.push_back(m.q.back() + 0.008 * q.back());
    }
    const Json r = _compute_dq_inductance(angles, from_dq(d, q, th), from_dq(pd, pq, th), kPhases, 4, "Apparent", 0.1, &m);
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(r["Ld_H"][k].get<double>(), 0.005, 1e-12) << k;
        EXPECT_NEAR(r["Lq_H"][k].get<double>(), 0.008, 1e-12) << k;
        EXPECT_NEAR(r["psi_m_q_Wb"][k].get<double>(), -0.004 * k, 1e-15) << k;
    }
    EXPECT_NEAR(r["psi_m_Wb"].get<double>(), 0.09, 1e-12);  // over the distinct steps 0 to 2
    EXPECT_EQ(r["psi_m_d_Wb"].size(), 4u);

    // One flux for the run: the quotient carries the magnets' change.
    const Json one = _compute_dq_inductance(angles, from_dq(d, q, th), from_dq(pd, pq, th), kPhases, 4, "Apparent", 0.1);
    EXPECT_NEAR(one["Ld_H"][3].get<double>(), 0.005 + 0.03 / 3.0, 1e-12);
    EXPECT_FALSE(one.contains("psi_m_d_Wb"));

    // The incremental method takes no magnet flux; a flux list short of the steps is refused.
    const Json inc = _compute_dq_inductance(angles, from_dq(d, q, th), from_dq(pd, pq, th), kPhases, 4, "Incremental", 0, &m);
    EXPECT_FALSE(inc.contains("psi_m_d_Wb"));
    m.q.pop_back();
    EXPECT_THROW(_compute_dq_inductance(angles, from_dq(d, q, th), from_dq(pd, pq, th), kPhases, 4, "Apparent", 0, &m),
                 std::out_of_range);
}
