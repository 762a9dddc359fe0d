// The stator's field at the places the motor's symmetry gives from the solves there are:
// where each turned read lands, how its field is turned and signed, which reads a study's
// own steps make needless, and the loss of one sector standing for the whole stator.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <string>

#include "core/infra/femm/femm.hpp"
#include "core/infra/femm/recording.hpp"
#include "core/pmsm/losses/core_loss.hpp"
#include "core/pmsm/losses/stator_symmetry.hpp"
#include "loss_fixture.hpp"

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

Json three_phase(int slots, int poles) {
    Json table = Json::array();
    for (const char* p : {"Phase A", "Phase B", "Phase C"}) table.push_back(Json{{"Phase", p}});
    return Json{{"NumSlots", slots}, {"NumPoles", poles}, {"WindingTable", table}};
}

std::string point_command(double x, double y) {
    return "mo_getpointvalues(" + femm::format_number(x) + "," + femm::format_number(y) + ")";
}

// 12 slots and 10 poles: the field a ripple period (12°) on is the present one turned by
// 120° and of the other sign, so each solve reads one sector (a third of the stator) at
// its centroids turned back by 0, 120, … 600°, and each read lands a ripple period on.
TEST(StatorSymmetry, EachSolveFillsTheRipplePeriodsOfTheElectricalPeriod) {
    const pmsm::FieldSymmetry sym = pmsm::field_symmetry(three_phase(12, 10), 10);
    ASSERT_EQ(sym.fold, 6);
    ASSERT_EQ(sym.images, 3);
    ASSERT_TRUE(sym.flip);
    // One element in each third of the stator: the sector holds the one at 10°.
    const double r = 40;
    pmsm::ElementList stator;
    for (double a : {10.0, 130.0, 250.0}) stator.push_back({r * std::cos(a * kDeg), r * std::sin(a * kDeg), 2.0});
    femm::ScopedRecording rec([&](femm::RecordingEndpoint& e) {
        // Solve j, turn t: the field read is (1 + t + 10j, 0.5), each reply given once in turn.
        for (int j = 0; j < 2; ++j)
            for (int t = 0; t < 6; ++t) {
                const pmsm::ElementSample& el = stator[0];
                const double c = std::cos(-120.0 * t * kDeg), s = std::sin(-120.0 * t * kDeg);
                e.answer_text(point_command(c * el.cx - s * el.cy, s * el.cx + c * el.cy),
                              "[0 " + femm::format_number(1.0 + t + 10 * j) + " 0.5]", femm::RecordingEndpoint::Times::Once);
            }
    });
    femm::openfemm(1);
    // Two solves within the first ripple period: places 0 and 1 of 12.
    const pmsm::StatorSymmetryReads reads(stator, sym, 12, false);
    ASSERT_EQ(reads.places(), 12);
    ASSERT_EQ(reads.elements().size(), 1u);
    EXPECT_DOUBLE_EQ(reads.elements()[0].area, 6.0);  // weighs as the three
    pmsm::PeriodHistory B = reads.history(5);
    EXPECT_EQ(B.plan.places, 12);
    EXPECT_EQ(B.images, 3);
    EXPECT_DOUBLE_EQ(B.image_shift, 1.0 / 6);
    reads.read(B, 0);
    reads.read(B, 1);
    femm::closefemm();
    ASSERT_EQ(B.x.size(), 12u);
    EXPECT_EQ(B.step_phase, (std::vector<double>{0.0, 1.0 / 12}));
    for (int j = 0; j < 2; ++j)
        for (int t = 0; t < 6; ++t) {
            SCOPED_TRACE(std::to_string(j) + " " + std::to_string(t));
            const std::size_t row = static_cast<std::size_t>(6 * j + t);
            EXPECT_EQ(B.place[row], j + 2 * t);
            // Turned forward by 120t and of the other sign at odd t.
            const double bx = 1.0 + t + 10 * j, by = 0.5, c = std::cos(120.0 * t * kDeg), s = std::sin(120.0 * t * kDeg);
            const double sign = t % 2 ? -1.0 : 1.0;
            EXPECT_NEAR(B.x[row][0], sign * (c * bx - s * by), 1e-12);
            EXPECT_NEAR(B.y[row][0], sign * (s * bx + c * by), 1e-12);
        }
}

// A study's steps spread over the electrical period: a turn that lands on another step's
// place is not read (6 steps on 36 slots and 6 poles: none; 4 steps: turns 0, 1, 2, 4, 5 of
// each, filling the 12 places of lcm(4, 6)).
TEST(StatorSymmetry, AStudysStepsReadOnlyThePlacesNoStepFills) {
    const pmsm::FieldSymmetry sym = pmsm::field_symmetry(three_phase(36, 6), 6);
    ASSERT_EQ(sym.fold, 6);
    ASSERT_EQ(sym.images, 18);
    femm::ScopedRecording rec([](femm::RecordingEndpoint& e) { e.answer_name("mo_getpointvalues", "[0 1 0]"); });
    femm::openfemm(1);
    const pmsm::ElementList stator{{40, 1, 1}};
    for (const auto& [steps, rows, places] : {std::tuple{6, 6, 6}, std::tuple{4, 20, 12}}) {
        SCOPED_TRACE(steps);
        const pmsm::StatorSymmetryReads reads(stator, sym, steps);
        EXPECT_EQ(reads.places(), places);
        pmsm::PeriodHistory B = reads.history(3);
        for (int k = 0; k < steps; ++k) reads.read(B, k);
        EXPECT_EQ(static_cast<int>(B.x.size()), rows);
        EXPECT_EQ(std::set<int>(B.place.begin(), B.place.end()).size(), static_cast<std::size_t>(places));
        // A study's closing step (the first position again) is read as the first.
        const std::size_t first = static_cast<std::size_t>(rows / steps);
        reads.read(B, steps);
        EXPECT_EQ(std::vector<int>(B.place.end() - static_cast<long>(first), B.place.end()),
                  std::vector<int>(B.place.begin(), B.place.begin() + static_cast<long>(first)));
    }
    femm::closefemm();
}

// A sector of elements standing for copies of itself round the machine, each a fixed share
// of the period later, loses as the whole: the same total and, instant by instant, the
// same loss as the elements and their copies sampled one by one.
TEST(StatorSymmetry, ASectorLosesAsTheWholeStatorAtEveryInstant) {
    losstest::DebugSwitch debug(false);
    const Json coeffs = {{"kh", 0.02}, {"kc", 0.0001}, {"n", 1.8}, {"density", 7600.0}, {"lam_fill_factor", 0.95}};
    constexpr int kPlaces = 24, kImages = 3;
    const double shift = 1.0 / 6;
    // Two elements of the sector, their waveforms apart; copy j of element e runs its
    // waveform j·shift later.
    auto field = [](std::size_t e, double phi) {
        const double b = 1.2 * std::cos(phi + e) + 0.3 * std::cos(5 * phi - 0.4 * e);
        return std::pair{b, 0.2 * std::sin(7 * phi + e)};
    };
    const pmsm::ElementList sector{{1, 0, 3 * 10.0}, {2, 0, 3 * 4.0}}, whole{{1, 0, 10}, {2, 0, 4}, {1, 1, 10},
                                                                           {2, 1, 4},  {1, 2, 10}, {2, 2, 4}};
    pmsm::PeriodHistory S, W;
    S.plan = W.plan = pmsm::period_plan(kPlaces, 4, 4);
    S.images = kImages;
    S.image_shift = shift;
    for (int k = 0; k < kPlaces; ++k) {
        const double phi = 2 * std::numbers::pi * k / kPlaces;
        pmsm::FieldSample sx, sy, wx, wy;
        for (std::size_t e = 0; e < 2; ++e) {
            sx.push_back(field(e, phi).first);
            sy.push_back(field(e, phi).second);
        }
        for (int j = 0; j < kImages; ++j)
            for (std::size_t e = 0; e < 2; ++e) {
                const auto [bx, by] = field(e, phi - 2 * std::numbers::pi * j * shift);
                wx.push_back(bx);
                wy.push_back(by);
            }
        S.add_step(k, sx, sy);
        W.add_step(k, wx, wy);
    }
    const Json s = pmsm::calculate_core_loss_mesh(sector, S, coeffs, 1500, 8, 0.05, "Stator");
    const Json w = pmsm::calculate_core_loss_mesh(whole, W, coeffs, 1500, 8, 0.05, "Stator");
    ASSERT_GT(w["total_core_loss_W"].get<double>(), 0.0);
    EXPECT_NEAR(s["total_core_loss_W"].get<double>(), w["total_core_loss_W"].get<double>(),
                1e-12 * w["total_core_loss_W"].get<double>());
    EXPECT_NEAR(s["mass_kg"].get<double>(), w["mass_kg"].get<double>(), 1e-15);
    ASSERT_EQ(s["per_step_loss_W"].size(), static_cast<std::size_t>(kPlaces));
    for (int k = 0; k < kPlaces; ++k)
        EXPECT_NEAR(s["per_step_loss_W"][k].get<double>(), w["per_step_loss_W"][k].get<double>(),
                    1e-12 * w["total_core_loss_W"].get<double>())
            << k;
}

}  // namespace
