// The induction-motor results pages' losses and efficiency at full load, of real sweeps: every
// loss of the balance, adding up to the total, which is the input less the output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/infra/num.hpp"
#include "im_rows.hpp"
#include "support/im_sweeps.hpp"

namespace {

using namespace imtest;

// Reads a shown row back as a number, so the checks run on the displayed text and not on the
// record. Text that does not parse records a failure naming the key and gives 0, which lets the
// remaining rows of the layout still be checked.
double number(const Rows& rows, ImSection s, const std::string& key) {
    const std::optional<double> x = num::parse_real(rows.at(s, key));
    EXPECT_TRUE(x.has_value()) << key << " reads '" << rows.at(s, key) << "'";
    return x.value_or(0.0);
}

}  // namespace

TEST(ImLossRows, EveryLayoutsLossesOfARealSweepMakeUpItsTotal) {
    const Json three = test_support::im_3ph_sweep_record(), one = test_support::im_1ph_sweep_record();
    using Populate = void (*)(const Json&, results::RowSink&, results::ResultsServices&);
    // The record is held by reference, so the sweeps above must outlive the cases; the three-phase
    // one serves two layouts. The loss keys must end with friction and windage, because the check
    // on it below takes the last key.
    struct Case {
        const char* layout;
        Populate populate;
        const Json& record;
        ImSection losses;
        std::vector<std::string> loss_keys;
        std::string total, in, out;
        ImSection rated;
        std::string eff;
    };
    const Case cases[] = {
        {"three-phase", results::im::_populate_im_3ph_results, three, S::im_3ph_loss_section,
         {"3ph_P_cu_s", "3ph_P_cu_r", "3ph_P_core", "3ph_P_fw"}, "3ph_P_loss", "3ph_P_in2", "3ph_P_out2",
         S::im_3ph_rated_section, "3ph_eff"},
        // The curve point nearest 4 % slip, its friction and windage that point's own.
        {"finite-element", results::im::_populate_im_fea_results, three, S::im_fea_loss_section,
         {"fea_P_cu_s", "fea_P_cu_r", "fea_P_core", "fea_P_fw"}, "fea_P_loss", "fea_P_in", "fea_P_out",
         S::im_fea_rated_section, "rated_eff"},
        {"single-phase", results::im::_populate_im_1ph_results, one, S::im_1ph_loss_section,
         {"P_cu_main", "P_cu_aux", "P_cu_rotor", "P_core", "P_fw"}, "P_loss", "P_in2", "P_out2",
         S::im_1ph_rated_section, "eff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        Rows rows;
        Services services;
        c.populate(c.record, rows, services);
        double sum = 0;
        for (const std::string& key : c.loss_keys) sum += number(rows, c.losses, key);
        const double total = number(rows, c.losses, c.total), in = number(rows, c.losses, c.in),
                     out = number(rows, c.losses, c.out);
        // Each row shown to 4 places.
        EXPECT_NEAR(total, in - out, 1.5e-4);
        // Rounding to 4 places puts each row off by up to 5e-5, and the summed rows and the total
        // each bring their own error: four losses allow 2.5e-4, five allow 3e-4.
        EXPECT_NEAR(sum, total, 5e-5 * (c.loss_keys.size() + 1));
        // A zero here could still balance if the total left the same loss out, so this row needs a
        // floor of its own.
        EXPECT_GT(number(rows, c.losses, c.loss_keys.back()), 10.0) << "friction and windage";
        EXPECT_NEAR(number(rows, c.rated, c.eff), 100.0 * out / in, 1e-3);
    }
}
