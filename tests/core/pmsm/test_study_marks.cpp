// Which step counts resolve the studies' sampled figures, without a solve: the rule against
// waveforms made of the very orders it names, sampled as each study samples them, at every
// count the form allows on the four swept motors; the marks and warnings the records get;
// and the skew merges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <string>
#include <vector>

#include "core/inputs/run_inputs.hpp"
#include "core/pmsm/bemf_study.hpp"
#include "core/pmsm/losses/record_values.hpp"
#include "core/pmsm/skew_combine.hpp"
#include "core/pmsm/study_common.hpp"
#include "core/pmsm/study_marks.hpp"
#include "core/pmsm/study_record_marks.hpp"
#include "core/pmsm/torque_ripple_study.hpp"
#include "pmsm_test_support.hpp"

namespace {

using pmsmtest::captured;
constexpr double kPi = std::numbers::pi;

Json three_phases() {
    return Json::array({Json{{"Phase", "Phase A"}}, Json{{"Phase", "Phase B"}}, Json{{"Phase", "Phase C"}}});
}

struct Motor {
    const char* name;
    int slots, poles;
};
// The swept motors (bench_pmsm_step_counts) and one whose slotting no count reaches.
const Motor kMotors[] = {{"36s4p", 36, 4}, {"48s8p", 48, 8}, {"12s10p", 12, 10}, {"24s4p", 24, 4}};

Json motor_data(const Motor& m) {
    return Json{{"NumSlots", m.slots}, {"NumPoles", m.poles}, {"WindingTable", three_phases()}};
}

// The least count above `steps` the note names, 0 for "no count …".
long long named_count(const std::string& note) {
    const auto semi = note.find("; ");
    if (semi == std::string::npos || note.compare(semi + 2, 3, "no ") == 0) return 0;
    return std::stoll(note.substr(semi + 2));
}

// A torque of the orders the rule names (winding 2m·k, slotting s·k), each a share of the
// mean falling with its rank k as 1/k² (the torque is smooth in the rotor angle: a share
// falling as 1/k would be a sawtooth's), at electrical angle θ.
struct Torque {
    std::vector<std::pair<long long, double>> harmonics;  // order, share
    double at(double theta) const {
        double t = 1.0;
        for (std::size_t i = 0; i < harmonics.size(); ++i)
            t += harmonics[i].second * std::cos(harmonics[i].first * theta + 0.3 + 0.1 * static_cast<double>(i));
        return t;
    }
};

Torque torque_of(const pmsm::StudyOrders& o) {
    Torque t;
    for (long long k = 1; k <= pmsm::kWindingRanks; ++k) t.harmonics.emplace_back(2LL * o.phases * k, 0.08 / (k * k));
    for (long long k = 1; k <= pmsm::kSlotRanks; ++k) t.harmonics.emplace_back(1LL * o.slotting * k, 0.2 / (k * k));
    return t;
}

// The torque-ripple study's samples: N positions over the period, both ends included.
std::vector<double> ripple_samples(const Torque& t, long long steps) {
    std::vector<double> out;
    for (long long i = 0; i < steps; ++i) out.push_back(t.at(2 * kPi * static_cast<double>(i) / static_cast<double>(steps - 1)));
    return out;
}

double true_ripple(const Torque& t) {
    double lo = 1e9, hi = -1e9;
    for (int i = 0; i < 200000; ++i) {
        const double v = t.at(2 * kPi * i / 200000.0);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    return (hi - lo) * 100.0;
}

// A flux linkage of the orders the back-EMF rule names: the fundamental, 3, 5, 7 and the
// slot harmonics k·s ± 1 of its ranks, at the back-EMF study's N + 1 positions.
struct Flux {
    std::vector<std::pair<long long, double>> harmonics;
    double at(double theta) const {
        double psi = 0.0;
        for (std::size_t i = 0; i < harmonics.size(); ++i)
            psi += harmonics[i].second * std::cos(harmonics[i].first * theta + 0.2 * static_cast<double>(i));
        return psi;
    }
};

Flux flux_of(const pmsm::StudyOrders& o) {
    Flux f;
    f.harmonics = {{1, 1.0}, {3, 0.05}, {5, 0.02}, {7, 0.01}};
    for (long long k = 1; k <= pmsm::kThdSlotRanks && o.slotting > 0; ++k)
        f.harmonics.insert(f.harmonics.end(), {{k * o.slotting - 1, 0.004 / k}, {k * o.slotting + 1, 0.003 / k}});
    return f;
}

double emf_thd(const Flux& f) {
    double fundamental = 0, distortion = 0;
    for (const auto& [h, a] : f.harmonics) (h == 1 ? fundamental : distortion) += std::pow(h * a, 2);
    return std::sqrt(distortion / fundamental) * 100.0;
}

// Over every count the form allows up to 400, and the largest: the mean torque is exact
// where the rule says it is resolved and off where it says not (the order it folds adds
// its share); ripple, back-EMF fundamental and THD within their tolerances where
// resolved; and every note names the least count above that resolves the figure.
TEST(StudyMarks, TheRuleAgainstTheOrdersItNamesAtEveryCount) {
    for (const Motor& m : kMotors) {
        SCOPED_TRACE(m.name);
        const Json data = motor_data(m);
        const pmsm::StudyOrders o = pmsm::study_orders(data, m.poles, true);
        ASSERT_EQ(o.slotting, std::lcm(m.slots, m.poles) / (m.poles / 2));
        const Torque t = torque_of(o);
        const double ripple = true_ripple(t);
        const Flux f = flux_of(o);
        const double thd = emf_thd(f);
        const double w = 1.0;  // the electrical radian per second of the samples
        const long long most = inputs::most_study_steps(data, inputs::pm::ripple_steps);
        ASSERT_EQ(most, 6000);
        pmsm::StudyGrid on_load, no_load;
        on_load.on_load = true;
        on_load.most_steps = no_load.most_steps = most;
        std::vector<long long> counts;
        for (long long n = 1; n <= 400; ++n) counts.push_back(n);
        counts.push_back(most);
        for (const long long n : counts) {
            SCOPED_TRACE(n);
            if (n >= 2) {
                const long long places = n - 1;
                const std::vector<double> s = ripple_samples(t, n);
                const Json stats = pmsm::torque_statistics(s, "the torque");
                const double mean = stats["average_Nm"].get<double>();
                const bool mean_ok = pmsm::mean_torque_resolved(o, places);
                EXPECT_EQ(mean_ok, std::fabs(mean - 1.0) < 1e-9) << mean;
                if (pmsm::torque_ripple_resolved(o, places)) {
                    EXPECT_NEAR(stats["ripple_percent"].get<double>(), ripple, 0.1 * ripple);
                }
                const pmsm::StudyMarks marks = pmsm::ripple_marks(o, on_load, n);
                EXPECT_EQ(marks.average.empty(), mean_ok);
                for (const std::string* note : {&marks.average, &marks.ripple, &marks.phase_copper}) {
                    if (note->empty()) continue;
                    EXPECT_EQ(note->rfind("not resolved at " + std::to_string(n) + " steps; ", 0), 0u) << *note;
                    const long long named = named_count(*note);
                    ASSERT_GT(named, n) << *note;
                    const pmsm::StudyMarks there = pmsm::ripple_marks(o, on_load, named);
                    const pmsm::StudyMarks before = pmsm::ripple_marks(o, on_load, named - 1);
                    const auto pick = [&](const pmsm::StudyMarks& x) {
                        return note == &marks.average ? x.average : note == &marks.ripple ? x.ripple : x.phase_copper;
                    };
                    EXPECT_TRUE(pick(there).empty()) << *note;
                    if (named - 1 > n) {
                        EXPECT_FALSE(pick(before).empty()) << *note;
                    }
                }
            }
            if (n > 400) continue;
            // The back-EMF study: N steps, N + 1 positions, a whole period.
            std::vector<double> psi;
            for (long long k = 0; k <= n; ++k) psi.push_back(f.at(2 * kPi * static_cast<double>(k) / static_cast<double>(n)));
            const double step = 360.0 / static_cast<double>(n);  // degrees of an electrical period of 360
            const std::optional<double> e1 = pmsm::back_emf_fundamental_rms(psi, step, w * 180 / kPi);
            // The slot harmonics' flux linkage is small (their share of the back-EMF over
            // their order): beside the fundamental it moves it by well under 1 %.
            if (pmsm::back_emf_fundamental_resolved(o, n)) {
                ASSERT_TRUE(e1);
                EXPECT_NEAR(*e1, 1.0 / std::sqrt(2.0), 0.01 / std::sqrt(2.0));
            } else if (e1) {
                EXPECT_GT(std::fabs(*e1 - 1.0 / std::sqrt(2.0)), 1e-6);
            }
            if (pmsm::shape_resolved(o, n, pmsm::kThdSlotRanks)) {
                const Json metrics = pmsm::back_emf_metrics(psi, step, w * 180 / kPi);
                EXPECT_NEAR(metrics["THD_percent"].get<double>(), thd, 0.05 * thd);
            }
            const pmsm::StudyMarks nl = pmsm::bemf_marks(o, no_load, n);
            EXPECT_EQ(nl.emf_shape.empty(), pmsm::shape_resolved(o, n, pmsm::kThdSlotRanks));
            EXPECT_EQ(nl.emf_rms.empty(), pmsm::back_emf_fundamental_resolved(o, n) && pmsm::shape_resolved(o, n));
            EXPECT_EQ(nl.cogging.empty(), n >= pmsm::kSamplesPerPeriod * o.slotting);
            if (!nl.cogging.empty()) {
                EXPECT_EQ(named_count(nl.cogging), std::max(n + 1, 8LL * o.slotting));
            }
        }
    }
}

// The smallest counts give nothing and say so; a slotting no count reaches says that.
TEST(StudyMarks, TheSmallestCountsAndAnUnreachableSlotting) {
    const Json data = motor_data(kMotors[0]);
    const pmsm::StudyOrders o = pmsm::study_orders(data, 4, true);
    pmsm::StudyGrid on_load, no_load;
    on_load.on_load = true;
    on_load.most_steps = no_load.most_steps = 6000;
    const pmsm::StudyMarks one = pmsm::bemf_marks(o, no_load, 1);
    EXPECT_EQ(one.emf_fundamental, "not resolved at 1 step; 5 steps resolve it");
    EXPECT_EQ(one.emf_rms, "not resolved at 1 step; 39 steps resolve it");
    EXPECT_EQ(one.stator_iron, "not resolved at 1 step; 39 steps resolve it");
    const pmsm::StudyMarks two = pmsm::ripple_marks(o, on_load, 2);
    EXPECT_EQ(two.average, "not resolved at 2 steps; 6 steps resolve it");
    EXPECT_EQ(two.phase_copper, "not resolved at 2 steps; 4 steps resolve it");
    EXPECT_FALSE(two.ripple.empty());
    // 997 slots on 4 poles: the cogging repeats 1994 times an electrical period.
    const Json odd{{"NumSlots", 997}, {"NumPoles", 4}, {"WindingTable", three_phases()}};
    EXPECT_EQ(pmsm::bemf_marks(pmsm::study_orders(odd, 4, false), no_load, 10).cogging,
              "not resolved at 10 steps; no count up to 6000 resolves it");
    // A skewed stack holds fewer steps: the count is looked for up to its limit.
    Json skewed = data;
    skewed["Skew"] = 1;
    skewed["Skew Angle (degrees)"] = 5;
    skewed["Number of Slices"] = 100;
    EXPECT_EQ(inputs::most_study_steps(skewed, inputs::pm::bemf_steps), 117);
}

// 36 slots and 4 poles at the default 10 steps: 9 places take the slotting's 18th
// harmonic for the mean; the record keeps its figures, marks them, puts the mean of the
// d-q flux linkages beside the mean and says so on the console and in its warnings.
TEST(StudyMarks, TheRecordsMarkTheirFiguresAndWarn) {
    Json data = motor_data(kMotors[0]);
    data["Drive_Method"] = "MTPA";
    pmsm::RippleRun run;
    run.NumSteps = 10;
    run.NumPoles = 4;
    run.phases = {"Phase A", "Phase B", "Phase C"};
    const double iq = 10.0, psi_d = 0.1, psi_q = 0.02;
    for (int i = 0; i < 10; ++i) {
        const double a = 20.0 * i, th = a * 2 * kPi / 180.0;
        run.angles.push_back(a);
        run.torques.push_back(1.0 + 0.2 * std::cos(18 * th));
        for (int j = 0; j < 3; ++j) {
            const double phase = th - 2 * kPi * j / 3;
            run.phase_currents[run.phases[j]].push_back(-iq * std::sin(phase));
            run.flux_linkages[run.phases[j]].push_back(psi_d * std::cos(phase) - psi_q * std::sin(phase));
            run.per_phase_copper_loss[run.phases[j]].push_back(1.0);
        }
        run.per_step_copper_loss.push_back(3.0);
    }
    run.sample_flux = [](const Json&, const std::string&) { return pmsm::StudyFlux{}; };
    Json rec;
    const std::string out = captured([&] { rec = pmsm::torque_ripple_record(data, run); });
    const Json& stats = rec["torque_statistics"];
    EXPECT_NEAR(stats["average_Nm"].get<double>(), 1.2, 1e-12);  // the folded figure, kept
    EXPECT_EQ(pmsm::not_resolved_of(stats, "average_Nm"), "not resolved at 10 steps; 11 steps resolve it");
    EXPECT_EQ(pmsm::not_resolved_of(stats, "ripple_percent"), "not resolved at 10 steps; 26 steps resolve it");
    EXPECT_EQ(pmsm::not_resolved_of(stats, "maximum_Nm"), pmsm::not_resolved_of(stats, "ripple_percent"));
    // 1.5·p·(ψd·iq − ψq·id) with id = 0.
    EXPECT_NEAR(stats["average_dq_Nm"].get<double>(), 1.5 * 2 * psi_d * iq, 1e-9);
    EXPECT_EQ(pmsm::average_torque_note(stats),
              "not resolved at 10 steps; 11 steps resolve it; 3.0000 N\u00b7m from the d-q flux linkages");
    ASSERT_TRUE(rec["warnings"].is_array());
    ASSERT_EQ(rec["warnings"].size(), 2u);
    const std::string mean_line =
        "Mean torque not resolved at 10 steps; 11 steps resolve it: its 9 places of the electrical period take the "
        "torque's harmonic 18 (the slotting's of 36 slots and 4 poles) for its mean; the d-q flux linkages give "
        "3.0000 N\u00b7m.";
    EXPECT_EQ(rec["warnings"][0], mean_line);
    EXPECT_NE(out.find("[TorqueRipple] Warning: " + mean_line + "\n"), std::string::npos) << out;
    EXPECT_EQ(rec["warnings"][1].get<std::string>().rfind("Torque ripple, maximum and minimum not resolved", 0), 0u);

    // At 11 steps the mean holds and nothing more is said of it.
    run.NumSteps = 11;
    run.angles.push_back(200);
    run.torques.push_back(run.torques.front());
    Json at11;
    captured([&] { at11 = pmsm::torque_ripple_record(data, run); });
    EXPECT_TRUE(pmsm::not_resolved_of(at11["torque_statistics"], "average_Nm").empty());
    EXPECT_FALSE(at11["torque_statistics"].contains("average_dq_Nm"));
}

// The no-load record: RMS and shape marked on every phase, the fundamental's RMS beside a
// marked RMS, the stator's iron loss in its section and its detail, the cogging on its
// waveform; the rotor's left-out figures keep their own note.
TEST(StudyMarks, TheNoLoadRecordAndTheStatorsIronLoss) {
    const Json data = motor_data(kMotors[0]);
    pmsm::BemfRun run;
    run.NumPoles = 4;
    run.NumSteps = 10;
    run.Total_Angle = 180;
    run.Step_Angle = 18;
    run.RPM = 1500;
    run.phases = {"Phase A"};
    for (int k = 0; k <= 10; ++k) {
        run.angles.push_back(18.0 * k);
        run.torques.push_back(0.0);
        run.flux_linkages["Phase A"].push_back(0.1 * std::cos(2 * kPi * k / 10.0));
    }
    run.sample_flux = [](const Json&, const std::string&) { return pmsm::StudyFlux{}; };
    Json rec;
    const std::string out = captured([&] { rec = pmsm::bemf_record(data, run); });
    const Json& a = rec["back_emf_analysis"]["Phase A"];
    EXPECT_EQ(pmsm::not_resolved_of(a, "RMS_V"), "not resolved at 10 steps; 39 steps resolve it");
    EXPECT_EQ(pmsm::not_resolved_of(a, "THD_percent"), "not resolved at 10 steps; 75 steps resolve it");
    EXPECT_EQ(pmsm::not_resolved_of(a, "Peak_to_Peak_V"), pmsm::not_resolved_of(a, "THD_percent"));
    // 0.1 Wb at 50 Hz electrical: 2π·50·0.1/√2 V.
    EXPECT_NEAR(a["fundamental_RMS_V"].get<double>(), 2 * kPi * 50 * 0.1 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(a["RMS_V"].get<double>(), a["fundamental_RMS_V"].get<double>(), 1e-9);
    EXPECT_EQ(pmsm::not_resolved_of(rec, "torque_Nm"), "not resolved at 10 steps; 144 steps resolve it");
    EXPECT_NE(out.find("[BEMF] Warning: Back-EMF RMS not resolved at 10 steps; 39 steps resolve it: its 10 places of "
                       "the electrical period hold harmonics up to 4, short of harmonic 19 (a slot harmonic of 36 slots "
                       "and 4 poles); Phase A's fundamental is 22.2144 V RMS.\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("[BEMF] Warning: Back-EMF THD, maximum and peak-to-peak not resolved at 10 steps; 75 steps "
                       "resolve it: its 10 places of the electrical period hold harmonics up to 4, short of harmonic 37 "
                       "(a slot harmonic of 36 slots and 4 poles).\n"),
              std::string::npos)
        << out;

    // A stator whose steps miss its slot harmonics, beside a rotor the study left out.
    const std::string rotor = "not resolved at 10 steps; 13 steps resolve it";
    Json core{{"stator_core_loss_W", 5.0},  {"rotor_core_loss_W", nullptr},        {"total_core_loss_W", nullptr},
              {"per_step_stator_loss_W", Json::array({5.0})},                       {"per_step_total_loss_W", Json::array()},
              {"stator_detail", Json{{"total_core_loss_W", 5.0}, {"num_elements", 4}}},
              {"not_resolved", Json{{"rotor_core_loss_W", rotor}, {"total_core_loss_W", rotor}}}};
    Json r{{"core_loss_NL", core}};
    pmsm::StudyGrid g;
    g.most_steps = 6000;
    const std::vector<std::string> lines = pmsm::mark_bemf_record(r, pmsm::study_orders(data, 4, false), g, 10);
    const std::string stator = "not resolved at 10 steps; 39 steps resolve it";
    const Json& c = r["core_loss_NL"];
    EXPECT_EQ(c["stator_core_loss_W"], 5.0);
    EXPECT_EQ(pmsm::not_resolved_of(c, "stator_core_loss_W"), stator);
    EXPECT_EQ(pmsm::not_resolved_of(c, "per_step_stator_loss_W"), stator);
    EXPECT_EQ(pmsm::not_resolved_of(c, "total_core_loss_W"), rotor);  // left out already, for the rotor
    EXPECT_TRUE(c["total_core_loss_W"].is_null());
    EXPECT_EQ(pmsm::not_resolved_of(c["stator_detail"], "total_core_loss_W"), stator);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Stator iron loss " + stator +
                            ": the stator field's 10 places of the electrical period hold harmonics up to 4, short of "
                            "harmonic 19 (a slot harmonic of 36 slots and 4 poles).");
    // Read through the symmetry, 10 steps give the stator 90 places: resolved.
    g.stator_fold = 18;
    Json again{{"core_loss_NL", core}};
    EXPECT_TRUE(pmsm::mark_bemf_record(again, pmsm::study_orders(data, 4, false), g, 10).empty());
    EXPECT_TRUE(pmsm::not_resolved_of(again["core_loss_NL"], "stator_core_loss_W").empty());
}

// The stator's reads take the coarsest of the motor's symmetries that resolves it: of the
// 18 places a solve can give on 36 slots and 4 poles without current, 10 steps take 9 (90
// places), 20 steps 3 (60), 39 steps none beyond their own; 9 steps reach no more than 18
// places whatever they take, so all 18.
TEST(StudyMarks, TheStatorReadsAsFewTurnsAsItsLossNeeds) {
    const Json data = motor_data(kMotors[0]);
    const pmsm::FieldSymmetry motor = pmsm::field_symmetry(data, 4, false);
    ASSERT_EQ(motor.fold, 18);
    ASSERT_EQ(motor.images, 36);  // a slot pitch's turn
    const int order = pmsm::shape_order(pmsm::study_orders(data, 4, false));
    ASSERT_EQ(order, 19);
    for (const auto& [solves, fold] : {std::pair{10, 9}, std::pair{9, 18}, std::pair{39, 1}, std::pair{20, 3}}) {
        SCOPED_TRACE(solves);
        const pmsm::FieldSymmetry s = pmsm::stator_reads_for(motor, solves, order);
        EXPECT_EQ(s.fold, fold);
        // Every k-th ripple period on: k times the motor's turn, its sign k times.
        const int k = motor.fold / fold;
        EXPECT_NEAR(s.span_deg, motor.span_deg * k, 1e-12);
        EXPECT_NEAR(s.turn_deg, std::fmod(motor.turn_deg * k, 360.0), 1e-12);
        EXPECT_EQ(s.flip, motor.flip && k % 2 != 0);
        // The stator repeats round itself after 360° over that turn: 36 slot pitches over k.
        EXPECT_EQ(s.images, k == 18 ? 2 : 36 / k);
    }
}

// A merged stack keeps the slices' figures and their marks: a number some slice marks is
// marked, one a slice left out is left out, and the mean torque of the d-q flux linkages
// adds up over the slices as the torque does.
TEST(StudyMarks, SkewMergesCarryTheMarks) {
    const std::string mean = "not resolved at 10 steps; 11 steps resolve it";
    const std::string stator = "not resolved at 10 steps; 39 steps resolve it";
    auto slice = [&](double dq) {
        Json s;
        s["simulation_parameters"] = Json{{"RPM", 1500}};
        s["angles_degrees"] = Json::array({0.0, 90.0});
        s["phase_currents_A"] = Json{{"Phase A", Json::array({1.0, 1.0})}};
        s["flux_linkages_Wb"] = Json{{"Phase A", Json::array({0.1, 0.1})}};
        s["torque_Nm"] = Json::array({1.0, 1.0});
        s["torque_statistics"] = Json{{"average_Nm", 1.0}, {"average_dq_Nm", dq}, {"not_resolved", {{"average_Nm", mean}}}};
        s["core_loss_L"] = Json{{"stator_core_loss_W", 5.0}, {"total_core_loss_W", 5.0},
                                {"not_resolved", {{"stator_core_loss_W", stator}, {"total_core_loss_W", stator}}}};
        s["warnings"] = Json::array({"Mean torque " + mean + "."});
        return s;
    };
    Json merged;
    captured([&] { merged = pmsm::combine_skewed_CurrentStepping({slice(0.5), slice(0.7)}, ""); });
    EXPECT_EQ(merged["torque_statistics"]["average_Nm"], 2.0);
    EXPECT_EQ(pmsm::not_resolved_of(merged["torque_statistics"], "average_Nm"), mean);
    EXPECT_NEAR(merged["torque_statistics"]["average_dq_Nm"].get<double>(), 1.2, 1e-12);
    EXPECT_EQ(merged["core_loss_L"]["stator_core_loss_W"], 5.0);
    EXPECT_EQ(pmsm::not_resolved_of(merged["core_loss_L"], "stator_core_loss_W"), stator);
    EXPECT_EQ(merged["warnings"], slice(0.5)["warnings"]);
    // One slice without the d-q figure: none for the stack.
    Json other = slice(0.5);
    other["torque_statistics"].erase("average_dq_Nm");
    captured([&] { merged = pmsm::combine_skewed_CurrentStepping({slice(0.5), other}, ""); });
    EXPECT_FALSE(merged["torque_statistics"].contains("average_dq_Nm"));
    // The no-load merge recomputes each phase's metrics from the summed flux linkages and
    // keeps the slices' marks on them and on the cogging.
    auto bemf_slice = [&] {
        Json s;
        s["simulation_parameters"] = Json{{"RPM", 1500}, {"Step_Angle", 90.0}};
        s["angles_degrees"] = Json::array({0.0, 90.0, 180.0});
        s["flux_linkages_Wb"] = Json{{"Phase A", Json::array({0.1, -0.1, 0.1})}};
        s["back_emf_V"] = Json{{"Phase A", Json::array({0.0, 0.0, 0.0})}};
        s["torque_Nm"] = Json::array({0.0, 0.0, 0.0});
        s["back_emf_analysis"] = Json{{"Phase A", {{"RMS_V", 1.0}, {"not_resolved", {{"RMS_V", stator}}}}}};
        s["not_resolved"] = Json{{"torque_Nm", mean}};
        return s;
    };
    Json nl;
    captured([&] { nl = pmsm::combine_skewed_bemf({bemf_slice(), bemf_slice()}, ""); });
    EXPECT_EQ(pmsm::not_resolved_of(nl["back_emf_analysis"]["Phase A"], "RMS_V"), stator);
    EXPECT_EQ(pmsm::not_resolved_of(nl, "torque_Nm"), mean);
    // The rotor's left-out figure stays left out.
    Json left = slice(0.5);
    left["core_loss_L"]["total_core_loss_W"] = nullptr;
    left["core_loss_L"]["not_resolved"]["total_core_loss_W"] = "not resolved at 10 steps; 13 steps resolve it";
    captured([&] { merged = pmsm::combine_skewed_CurrentStepping({left, slice(0.5)}, ""); });
    EXPECT_TRUE(merged["core_loss_L"]["total_core_loss_W"].is_null());
    EXPECT_EQ(merged["core_loss_L"]["stator_core_loss_W"], 5.0);
}

}  // namespace
