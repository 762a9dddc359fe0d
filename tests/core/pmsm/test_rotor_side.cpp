// The rotor side's sampling for its losses: the places of its field's first period a
// study's steps give, the extra positions it takes for the rest, the step count that
// resolves it, and the records of losses it cannot resolve.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "core/infra/json/writer.hpp"
#include "core/pmsm/losses/core_loss.hpp"
#include "core/pmsm/losses/magnet_loss.hpp"
#include "core/pmsm/losses/period_history.hpp"
#include "loss_fixture.hpp"

namespace {

struct Case {
    const char* what;
    int steps, pole_pairs, order, slots, sampled;
    bool extras;
    int budget;
    int places;           // the grid's
    int extra;            // positions to solve
    bool resolved;
    int resolving_steps;  // 0: none
};

// The orders are the studies': the slot count without current, gcd(Q, 6p) with balanced
// three-phase currents, gcd(Q, p) with any other.
const Case kCases[] = {
    // Every step but the first lies in a later slot pitch.
    {"24 slots, 4 poles, no load, 12 steps", 12, 2, 24, 24, 13, true, 96, 12, 11, true, 144},
    {"the same at 144 steps: twelve of them in the first pitch", 144, 2, 24, 24, 145, true, 96, 12, 0, true, 144},
    {"36 slots, 4 poles, on load, 6 ripple steps", 5, 2, 12, 36, 6, true, 96, 36, 35, true, 216},
    {"12 slots, 10 poles, no load, 10 steps", 10, 5, 12, 12, 11, true, 96, 12, 11, true, 144},
    // The field's period is the electrical one: the steps give a sixth of its places.
    {"an imported waveform on 24 slots, 4 poles, 24 ripple steps", 24, 2, 2, 24, 25, false, 96, 144, 120, false, 144},
    // A period of a whole turn the steps of one electrical period never span.
    {"97 slots, 4 poles, on load", 24, 2, 1, 97, 25, true, 96, 1164, 1157, false, 0},
    // A map point of 3 sweep steps may take 3 extra positions.
    {"a map point of 12 slots, 4 poles, 3 steps", 3, 2, 12, 12, 3, true, 3, 12, 11, false, 72},
};

TEST(RotorSampling, TheFirstPeriodAtTwelvePlacesASlotPitch) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const pmsm::RotorSampling r =
            pmsm::rotor_sampling(c.steps, c.pole_pairs, c.order, c.slots, c.sampled, c.extras, c.budget);
        EXPECT_EQ(r.needed, c.places);
        EXPECT_EQ(r.needed - r.have, c.extra);
        EXPECT_EQ(r.resolved, c.resolved);
        EXPECT_EQ(r.resolving_steps, c.resolving_steps);
        if (!r.resolved) {
            EXPECT_TRUE(r.extra.empty());
            continue;
        }
        ASSERT_TRUE(r.plan.first_period);
        ASSERT_EQ(r.plan.places, c.places);
        EXPECT_EQ(r.extra.size(), static_cast<std::size_t>(c.extra));
        // The steps the series takes and the extra positions are the grid's places once
        // each, every one at its own rotor angle in the field's first period.
        std::vector<int> seen(static_cast<std::size_t>(c.places), 0);
        const double period = 360.0 / c.order, step = 360.0 / (c.pole_pairs * c.steps);
        for (int k = 0; k < c.sampled; ++k) {
            const int q = r.plan.place(k);
            if (q < 0) continue;
            ++seen.at(static_cast<std::size_t>(q));
            EXPECT_NEAR(r.plan.angle(q), k * step, 1e-9) << k;
        }
        for (const int q : r.extra) {
            ++seen.at(static_cast<std::size_t>(q));
            EXPECT_GE(r.plan.angle(q), 0.0);
            EXPECT_LT(r.plan.angle(q), period);
        }
        EXPECT_EQ(seen, std::vector<int>(static_cast<std::size_t>(c.places), 1));
        // Each step's share of the period, folded, for its per-step figure.
        for (int k = 0; k < c.sampled; ++k) {
            const double turns = k * step / period;
            EXPECT_NEAR(r.plan.phase(k), turns - std::floor(turns + 1e-12), 1e-9) << k;
        }
    }
}

// The motors the engine checks take: 24 slots and 4 poles, 36 and 4, 12 and 10. Every
// back-EMF and ripple step count from 6 to 48 resolves their rotor side within the
// budget, on the same grid whatever the count; no map sweep of 2 to 10 steps does, and
// each says so.
TEST(RotorSampling, EveryStudyStepCountResolvesAndEveryMapSweepIsMarked) {
    for (const auto& [slots, pole_pairs] : {std::pair{24, 2}, std::pair{36, 2}, std::pair{12, 5}}) {
        SCOPED_TRACE(std::to_string(slots) + " slots, " + std::to_string(2 * pole_pairs) + " poles");
        const int loaded = std::gcd(slots, 6 * pole_pairs);
        for (int n = 6; n <= 48; ++n) {
            SCOPED_TRACE(n);
            const pmsm::RotorSampling no_load = pmsm::rotor_sampling(n, pole_pairs, slots, slots, n + 1, true);
            const pmsm::RotorSampling ripple = pmsm::rotor_sampling(n - 1, pole_pairs, loaded, slots, n, true);
            for (const pmsm::RotorSampling* r : {&no_load, &ripple}) {
                EXPECT_TRUE(r->resolved);
                EXPECT_EQ(r->plan.places, 12 * slots / r->plan.order);
                EXPECT_LE(r->extra.size(), static_cast<std::size_t>(pmsm::kExtraPositionBudget));
            }
        }
        for (int n = 2; n <= 10; ++n) {
            const pmsm::RotorSampling map = pmsm::rotor_sampling(n, pole_pairs, loaded, slots, n, false);
            EXPECT_FALSE(map.resolved) << n;
            EXPECT_EQ(pmsm::not_resolved_note(map, 0, "rotor sweep steps", 10),
                      "not resolved at " + std::to_string(n) + " rotor sweep steps; no count up to 10 resolves it");
        }
    }
}

TEST(RotorSampling, WithoutASlotCountTheStepsFoldAsTheyFall) {
    const pmsm::RotorSampling r = pmsm::rotor_sampling(12, 2, 2, 0, 13, true);
    EXPECT_TRUE(r.resolved);
    EXPECT_FALSE(r.plan.first_period);
    EXPECT_EQ(r.plan.places, 12);
    EXPECT_TRUE(r.extra.empty());
    for (int k = 0; k <= 12; ++k) EXPECT_EQ(r.plan.place(k), k % 12);
}

TEST(RotorSampling, TheNoteNamesTheStepCountAsTheFormCountsIt) {
    const pmsm::RotorSampling waveform = pmsm::rotor_sampling(24, 2, 2, 24, 25, false);
    EXPECT_EQ(pmsm::not_resolved_note(waveform, 1), "not resolved at 25 steps; 145 steps resolve it");
    EXPECT_EQ(pmsm::not_resolved_reason(waveform, "cannot be solved"),
              "the rotor-side field repeats every 180.00\u00b0 and needs 144 places of it; the steps give 24 and the "
              "120 more positions cannot be solved");
    EXPECT_EQ(pmsm::not_resolved_note(pmsm::rotor_sampling(24, 2, 1, 97, 25, true), 0),
              "not resolved at 24 steps; no step count resolves it");
    EXPECT_EQ(pmsm::not_resolved_note(pmsm::rotor_sampling(3, 2, 12, 12, 3, true, 3), 0, "rotor sweep steps", 10),
              "not resolved at 3 rotor sweep steps; no count up to 10 resolves it");
}

// A rotor whose samples are marked not resolved: its figure and every total holding it are
// null with the note, never a number; the stator's stand; the JSON text keeps the nulls.
TEST(RotorSideRecords, AnUnresolvedLossIsNullWithItsNote) {
    losstest::DebugSwitch debug(false);
    const Json steel = {{"kh", 0.02}, {"kc", 0.0001}, {"n", 1.8}, {"density", 7600.0}, {"lam_fill_factor", 0.95}};
    const pmsm::ElementList elements{{0, 0, 10}, {1, 0, 20}};
    auto history = [&](const std::string& note) {
        pmsm::PeriodHistory h;
        h.plan = pmsm::period_plan(12, 2, 2);
        for (int k = 0; k < 12; ++k) {
            const double c = std::cos(2 * M_PI * k / 12);
            h.add_step(k, {c, 0.5 * c}, {0.0, 0.1});
        }
        h.not_resolved = note;
        return h;
    };
    const std::string note = "not resolved at 12 steps; 144 steps resolve it";
    Json stator, rotor, combined;
    pmsmtest::captured([&] {
        stator = pmsm::calculate_core_loss_mesh(elements, history(""), steel, 1500, 4, 0.05, "Stator NL");
        rotor = pmsm::calculate_core_loss_mesh(elements, history(note), steel, 1500, 4, 0.05, "Rotor NL");
        combined = pmsm::calculate_combined_core_loss(stator, rotor, std::vector<double>(12, 0.0));
    });
    ASSERT_GT(stator["total_core_loss_W"].get<double>(), 0.0);
    EXPECT_TRUE(rotor["total_core_loss_W"].is_null());
    EXPECT_EQ(rotor["not_resolved"], (Json{{"total_core_loss_W", note}}));
    EXPECT_EQ(rotor["mass_kg"], stator["mass_kg"]);
    EXPECT_EQ(rotor["per_step_loss_W"], Json::array());
    EXPECT_EQ(combined["stator_core_loss_W"], stator["total_core_loss_W"]);
    EXPECT_TRUE(combined["rotor_core_loss_W"].is_null());
    EXPECT_TRUE(combined["total_core_loss_W"].is_null());
    EXPECT_EQ(combined["per_step_stator_loss_W"].size(), 12u);
    EXPECT_EQ(combined["per_step_rotor_loss_W"], Json::array());
    EXPECT_EQ(combined["per_step_total_loss_W"], Json::array());
    EXPECT_EQ(combined["not_resolved"], (Json{{"rotor_core_loss_W", note}, {"total_core_loss_W", note}}));
    const std::string text = infra::write_json(combined, 2);
    EXPECT_NE(text.find("\"rotor_core_loss_W\": null"), std::string::npos) << text;

    const Json coeffs{{"conductivity", 6.7e5}, {"density", 7500.0}};
    Json magnet;
    pmsmtest::captured([&] {
        pmsm::PeriodHistory a = history(note);
        a.y.clear();
        magnet = pmsm::calculate_magnet_eddy_current_loss(elements, a, coeffs, 1500, 4, 0.05);
    });
    EXPECT_TRUE(magnet["total_magnet_loss_W"].is_null());
    EXPECT_EQ(magnet["not_resolved"], (Json{{"total_magnet_loss_W", note}}));
    EXPECT_NEAR(magnet["magnet_mass_kg"].get<double>(), 30e-6 * 0.05 * 7500, 1e-12);
    EXPECT_EQ(magnet["per_harmonic_loss_W"], Json::object());
    EXPECT_EQ(magnet["per_step_loss_W"], Json::array());
}

}  // namespace
