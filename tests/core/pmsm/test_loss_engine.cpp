// The loss models on the engine: a free conductor in a uniform alternating field against
// its closed form and the engine's own eddy solve, and iron sampling over a rotor sweep.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string>

#include "core/infra/femm/femm.hpp"
#include "core/modelprep/prepare.hpp"
#include "core/pmsm/losses/core_loss.hpp"
#include "core/pmsm/losses/magnet_loss.hpp"
#include "core/pmsm/losses/mesh_sampling.hpp"
#include "core/pmsm/losses/steel_coeffs.hpp"
#include "fem/session.hpp"
#include "loss_fixture.hpp"
#include "support/engine_folder.hpp"
#include "support/machine_fixture.hpp"

namespace {

constexpr double kMu0 = 4e-7 * std::numbers::pi;

std::string num(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

void run(fem::Session& s, const std::string& cmd) {
    const std::string r = s.execute(cmd);
    ASSERT_FALSE(!r.empty() && r[0] == 'e') << cmd << " -> " << r;
}

// A strip periodic along y (height h), two opposite current sheets at its ends and a
// free slab of thickness w in the middle (group 21, μr 1, no coercivity, σ in MS/m):
// between the sheets H = I/h along y. Saved as slab.fem in `dir`.
void draw_slab(const std::string& dir, double w_mm, double h_mm, double slab_mesh, double sigma_ms) {
    fem::Session s;
    run(s, "setcurrentdirectory(\"" + dir + "\")");
    run(s, "newdocument(0)");
    run(s, "mi_addmaterial(\"Air\",1,1,0,0,0,0,0,1,0,0,0,0,0)");
    run(s, "mi_addmaterial(\"Cu\",1,1,0,0,58,0,0,1,3,0,0,0,0)");
    run(s, "mi_addmaterial(\"Slab\",1,1,0,0," + num(sigma_ms) + ",0,0,1,0,0,0,0,0)");
    run(s, "mi_addcircprop(\"Sheet\",1,1)");
    run(s, "mi_addboundprop(\"Fix\",0,0,0,0,0,0,0,0,0,0,0)");
    const double a = w_mm / 2;
    const double xs[] = {-a - 5, -a - 3, -a, a, a + 3, a + 5};
    for (int k = 0; k < 5; ++k) {
        run(s, "mi_addboundprop(\"P" + std::to_string(k) + "\",0,0,0,0,0,0,0,0,4,0,0)");
        run(s, "mi_addsegment(" + num(xs[k]) + ",0," + num(xs[k + 1]) + ",0)");
        run(s, "mi_addsegment(" + num(xs[k]) + "," + num(h_mm) + "," + num(xs[k + 1]) + "," + num(h_mm) + ")");
    }
    for (double x : xs) run(s, "mi_addsegment(" + num(x) + ",0," + num(x) + "," + num(h_mm) + ")");
    auto& doc = s.document();  // no command names a segment's boundary
    for (auto& sg : doc.segments) {
        const auto p0 = doc.node_point(sg.n0), p1 = doc.node_point(sg.n1);
        if (p0.y == p1.y) {
            const double mid = (p0.x + p1.x) / 2;
            for (int k = 0; k < 5; ++k)
                if (mid > xs[k] && mid < xs[k + 1]) sg.boundary = "P" + std::to_string(k);
        } else if (p0.x == xs[0]) {
            sg.boundary = "Fix";
        }
    }
    const double y = h_mm / 2;
    auto label = [&](double x, const std::string& props) {
        run(s, "mi_addblocklabel(" + num(x) + "," + num(y) + ")");
        run(s, "mi_selectlabel(" + num(x) + "," + num(y) + ")");
        run(s, "mi_setblockprop(" + props + ")");
        run(s, "mi_clearselected()");
    };
    label(-a - 4, "\"Cu\",1,0,\"Sheet\",0,1,1");
    label(a + 4, "\"Cu\",1,0,\"Sheet\",0,1,-1");
    label(-a - 1.5, "\"Air\",1,0,\"\",0,0,0");
    label(a + 1.5, "\"Air\",1,0,\"\",0,0,0");
    label(0, "\"Slab\",0," + num(slab_mesh) + ",\"\",0,21,0");
    run(s, "mi_saveas(\"slab.fem\")");
}

struct SlabLoss {
    double from_samples;  // the magnet-loss model over magnetostatic steps
    double closed_form;   // σω²B0²·h·w³·L/24 with B0 read beside the slab
    double harmonic;      // the engine's time-harmonic eddy loss in the slab
};

SlabLoss slab_loss(const test_support::EngineFolder& folder, double slab_mesh) {
    const double w = 4e-3, h = 2e-3, depth = 0.1, sigma = 0.667e6, f = 100.0, I0 = 20.0;
    const int N = 41;
    draw_slab(folder.dir().string(), w * 1e3, h * 1e3, slab_mesh, sigma * 1e-6);
    femm::openfemm(1);
    femm::opendocument("slab.fem");
    femm::mi_probdef(0, "millimeters", "planar", 1e-8, depth * 1e3, 30);
    pmsm::ElementList slab;
    pmsm::PeriodHistory A;
    A.plan = pmsm::period_plan(N, 2, 2);  // one electrical period of four poles
    double B0 = 0;
    for (int n = 0; n < N; ++n) {
        femm::mi_setcurrent("Sheet", I0 * std::cos(2 * std::numbers::pi * n / N));
        femm::mi_analyze(1);
        femm::mi_loadsolution();
        if (n == 0) {
            slab = pmsm::_collect_elements_by_group(21, "magnet");
            const auto [bx, by] = femm::mo_getb(-w * 1e3 / 2 - 1.5, h * 1e3 / 2);
            B0 = std::hypot(bx, by);
        }
        A.add_step(n, pmsm::_sample_A_mesh(slab));
    }
    EXPECT_NEAR(B0, kMu0 * I0 / h, 1e-3 * kMu0 * I0 / h);
    const Json coeffs{{"conductivity", sigma}, {"density", 7500.0}, {"axial_segments", 1}, {"radial_segments", 1}};
    // f = 100 Hz: 1500 rpm with 4 poles.
    const Json rec = pmsm::calculate_magnet_eddy_current_loss(slab, A, coeffs, 3000, 4, depth);
    EXPECT_EQ(rec["num_pieces"], 1);

    femm::mi_probdef(f, "millimeters", "planar", 1e-8, depth * 1e3, 30);
    femm::mi_setcurrent("Sheet", I0);
    femm::mi_analyze(1);
    femm::mi_loadsolution();
    femm::mo_groupselectblock(21);
    const double harmonic = femm::mo_blockintegral(4).re;
    femm::closefemm();
    const double omega = 2 * std::numbers::pi * f;
    return {rec["total_magnet_loss_W"].get<double>(), sigma * omega * omega * B0 * B0 * h * w * w * w * depth / 24,
            harmonic};
}

TEST(LossEngine, FreeSlabEddyLossMatchesTheClosedFormAndTheHarmonicSolve) {
    test_support::EngineFolder folder("qvl_slab");
    const SlabLoss coarse = slab_loss(folder, 0.4);
    const SlabLoss fine = slab_loss(folder, 0.1);
    EXPECT_NEAR(fine.from_samples, fine.closed_form, 0.02 * fine.closed_form);
    EXPECT_LT(std::fabs(fine.from_samples - fine.closed_form), std::fabs(coarse.from_samples - coarse.closed_form));
    // w is a fifth of the skin depth, so the free slab's eddy current is the low-frequency one.
    EXPECT_NEAR(fine.harmonic, fine.from_samples, 0.03 * fine.from_samples);
}

TEST(LossEngine, IronSamplesOverARotorSweep) {
    losstest::DebugSwitch debug(false);
    test_support::EngineFolder folder("qvl_ironsweep");
    const modelprep::testing::Machine m;
    const Json data = modelprep::testing::machine_data(m);
    femm::openfemm(1);
    modelprep::testing::draw_machine(m, "temp_wdg.FEM");
    femm::opendocument("temp_wdg.FEM");
    modelprep::AddBoundaryCondition(data);
    for (const char* p : {"Phase A", "Phase B", "Phase C"}) femm::mi_setcurrent(p, 0.0);

    const int steps = 10;  // one electrical period of 180 mechanical degrees
    pmsm::ElementList stator, rotor;
    // No current: the stator sees the electrical period, the rotor its 12 slots pass.
    pmsm::PeriodHistory Bs, Br;
    Bs.plan = pmsm::period_plan(steps, 2, 2);
    Br.plan = pmsm::period_plan(steps, 2, 12);
    for (int k = 0; k < steps; ++k) {
        SCOPED_TRACE(k);
        femm::mi_modifyboundprop("SlidingBand", 10, 18.0 * k);
        femm::mi_analyze(1);
        femm::mi_loadsolution();
        const auto s = pmsm::_collect_elements_by_group(1, "stator");
        const auto r = pmsm::_collect_elements_by_group(2, "rotor");
        const auto mg = pmsm::_collect_elements_by_group(21, "magnet");
        if (k == 0) {
            stator = s;
            rotor = r;
            // The collected areas are the groups' volumes as the engine integrates them.
            for (const auto& [group, list] : {std::pair{1, &s}, std::pair{2, &r}, std::pair{21, &mg}}) {
                double vol = 0;
                for (const auto& e : *list) vol += e.area * 1e-6 * 0.05;
                femm::mo_groupselectblock(group);
                const double engine_vol = femm::mo_blockintegral(10).re;
                femm::mo_clearblock();
                EXPECT_NEAR(vol, engine_vol, 1e-12 * engine_vol) << group;
            }
        }
        ASSERT_EQ(s, stator);
        ASSERT_EQ(r, rotor);
        auto bs = pmsm::sample_B_components(stator), br = pmsm::sample_B_components(rotor);
        Bs.add_step(k, bs.Bx, bs.By);
        Br.add_step(k, br.Bx, br.By);
    }
    ASSERT_GT(stator.size(), 100u);
    ASSERT_GT(rotor.size(), 100u);

    // The rotor sees its magnets' field in its own frame; the stator teeth see it pass.
    auto mean_swing = [](const pmsm::PeriodHistory& h) {
        double sum = 0;
        for (std::size_t j = 0; j < h.x[0].size(); ++j) {
            double lo = 1e9, hi = -1e9;
            for (std::size_t k = 0; k < h.x.size(); ++k) {
                const double b = std::hypot(h.x[k][j], h.y[k][j]);
                lo = std::min(lo, b), hi = std::max(hi, b);
            }
            sum += hi - lo;
        }
        return sum / static_cast<double>(h.x[0].size());
    };
    EXPECT_LT(mean_swing(Br), 0.2 * mean_swing(Bs));

    const Json coeffs = pmsm::m19_fallback_coeffs();
    const Json ps = pmsm::calculate_core_loss_mesh(stator, Bs, coeffs, 1500, 4, 0.05, "Stator NL");
    const Json pr = pmsm::calculate_core_loss_mesh(rotor, Br, coeffs, 1500, 4, 0.05, "Rotor NL");
    EXPECT_GT(ps["total_core_loss_W"].get<double>(), 0.0);
    EXPECT_LT(pr["total_core_loss_W"].get<double>(), 0.25 * ps["total_core_loss_W"].get<double>());
    femm::closefemm();
}

}  // namespace
