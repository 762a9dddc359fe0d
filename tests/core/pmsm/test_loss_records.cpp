// The loss records as the results file holds them: key order and integer and real kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>

#include "core/infra/json/writer.hpp"
#include "core/pmsm/losses/core_loss.hpp"
#include "core/pmsm/losses/magnet_loss.hpp"
#include "loss_fixture.hpp"
#include "support/checkout_paths.hpp"

namespace {

TEST(LossRecords, WrittenAsTheGoldenFiles) {
    losstest::DebugSwitch debug(false);
    const Json steel = {{"kh", 0.02}, {"kc", 0.0001}, {"n", 1.8}, {"density", 7600.0}, {"lam_fill_factor", 0.95}};
    const pmsm::ElementList iron{{0, 0, 10}, {1, 0, 20}, {3, 0, 5}};
    // Each step carries two rows with one value per element, so the three entries line up with the
    // three elements of `iron`.
    pmsm::PeriodHistory b;
    b.plan = pmsm::period_plan(3, 4, 4);
    b.add_step(0, {0.5, 1.25, 1.5}, {0.0, 0.1, 0.0});
    b.add_step(1, {1.0, 0.5, 0.25}, {0.2, 0.0, 0.0});
    b.add_step(2, {0.75, 1.5, 1.0}, {0.0, 0.0, 0.3});
    // A history with no steps, handed to both calculators so that the records they give without
    // field data are held to the file as well.
    pmsm::PeriodHistory none;
    const Json stator = pmsm::calculate_core_loss_mesh(iron, b, steel, 1500, 8, 0.05, "Stator NL");
    const Json rotor = pmsm::calculate_core_loss_mesh(iron, none, steel, 1500, 8, 0.05, "Rotor NL");

    // Both elements list node 3, which makes them one magnet piece. The mean potential is then
    // weighted 250 to 750 by area.
    pmsm::ElementList magnets{{0, 0, 250, {1, 2, 3}}, {1, 0, 750, {3, 4, 5}}};
    pmsm::PeriodHistory a;
    a.plan = pmsm::period_plan(8, 4, 4);
    for (int n = 0; n < 8; ++n) {
        const double th = 2 * std::numbers::pi * n / 8;
        a.add_step(n, {1e-3 * std::cos(th), -1e-3 * std::cos(th) + 2e-4 * std::sin(2 * th)});
    }
    // `coercivity` and the segment counts are integers while their neighbours are reals. Changing
    // a literal's kind here can change the text compared below.
    const Json mc{{"conductivity", 667000.0}, {"coercivity", 1007000}, {"rel_permeability", 1.0277},
                  {"density", 7500.0}, {"axial_segments", 2}, {"radial_segments", 1}, {"name", "N42"}};
    const Json magnet = pmsm::calculate_magnet_eddy_current_loss(magnets, a, mc, 1500, 8, 0.05);
    const Json zero_magnet = pmsm::calculate_magnet_eddy_current_loss(magnets, none, mc, 1500, 8, 0.05);
    const std::vector<double> angles{0.0, 15.0, 30.0, 45.0};

    const Json all{{"core_loss", stator},
                   {"core_loss_zero", rotor},
                   {"combined_core_loss", pmsm::calculate_combined_core_loss(stator, rotor, angles)},
                   {"magnet_loss", magnet},
                   {"magnet_loss_zero", zero_magnet},
                   {"combined_losses_with_magnets",
                    pmsm::calculate_combined_losses_with_magnets(stator, rotor, magnet, angles)}};
    // The comparison is on the whole text, so key order, indentation and number formatting all
    // count, not just the values.
    const std::string text = infra::write_json(all, 4);
    // With the variable set, the file is rewritten before the comparison runs. The temporary
    // stream closes at the end of the statement, so the text is on disk by then, and binary mode
    // keeps line endings untranslated.
    if (std::getenv("QVL_WRITE_GOLDEN"))
        std::ofstream(checkout::test_data_dir().string() + "/pmsm/loss_records.json", std::ios::binary) << text;
    EXPECT_EQ(text, losstest::golden("loss_records.json"));
}

}  // namespace
