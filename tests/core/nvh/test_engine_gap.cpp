// The force analysis on the engine's own gap field: a slotless four-pole surface-magnet
// machine turned through its band over one electrical period. Its stress turns with the
// rotor, so every wave has r = 2k (r periods per turn at k·f_elec) and r a multiple of 2p.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "core/infra/femm/engine_endpoint.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/femm/recording.hpp"
#include "core/modelprep/prepare.hpp"
#include "core/nvh/airgap_sampling.hpp"
#include "core/nvh/force_spectrum.hpp"
#include "support/engine_folder.hpp"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kCore = 20, kMagnet = 23, kBore = 24, kStatorOut = 34;
constexpr double kBr = 1.05 * 4e-7 * kPi * 9e5;  // remanence of the magnet, T
using Rows = std::vector<std::vector<double>>;

double px(double r, double deg) { return r * std::cos(deg * kPi / 180); }
double py(double r, double deg) { return r * std::sin(deg * kPi / 180); }

// size: the mesh size in mm, 0 for the automatic one.
void label(double r, double deg, const char* material, double magdir, int group, double size = 0) {
    femm::mi_addblocklabel(px(r, deg), py(r, deg));
    femm::mi_selectlabel(px(r, deg), py(r, deg));
    femm::mi_setblockprop(material, size > 0 ? 0 : 1, size, "", magdir, group, 0);
    femm::mi_clearselected();
}

const Json kData{{"Inner_Outer", "Inner Rotor"}, {"StatorID", 2 * kBore}, {"RotorOD", 2 * kMagnet},
                 {"StatorOD", 2 * kStatorOut}, {"Corelength", "50"}};

// Magnets of 0.75 pole arc, each cut into 7.5-degree pieces magnetised along their own
// radius (north poles outward at 0 and 180 degrees), on an iron core inside a smooth
// iron stator; model preparation adds the band and the gap-air rings.
void draw_slotless_machine() {
    femm::newdocument(0);
    femm::mi_addmaterial("Air", {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0});
    femm::mi_addmaterial("Iron", {1000, 1000, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0});
    femm::mi_addmaterial("Magnet", {1.05, 1.05, 9e5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0});
    std::vector<double> cuts;
    for (int pole = 0; pole < 4; ++pole)
        for (int j = 0; j <= 9; ++j) cuts.push_back(std::fmod(90.0 * pole - 33.75 + 7.5 * j + 360, 360));
    std::sort(cuts.begin(), cuts.end());
    for (const double r : {kCore, kMagnet})
        for (std::size_t i = 0; i < cuts.size(); ++i) {
            const double a0 = cuts[i], a1 = i + 1 < cuts.size() ? cuts[i + 1] : cuts[0] + 360;
            femm::mi_drawarc(px(r, a0), py(r, a0), px(r, a1), py(r, a1), a1 - a0, r == kCore ? 3.75 : 1);
        }
    for (const double a : cuts) femm::mi_drawline(px(kCore, a), py(kCore, a), px(kMagnet, a), py(kMagnet, a));
    for (const double r : {kBore, kStatorOut}) {
        femm::mi_drawarc(r, 0, -r, 0, 180, r == kBore ? 1 : 5);
        femm::mi_drawarc(-r, 0, r, 0, 180, r == kBore ? 1 : 5);
    }
    const double rm = 0.5 * (kCore + kMagnet);
    for (int pole = 0; pole < 4; ++pole) {
        for (int j = 0; j < 9; ++j) {
            const double c = 90.0 * pole - 30 + 7.5 * j;
            label(rm, c, "Magnet", c + (pole % 2 ? 180 : 0), 21);
        }
        label(rm, 90.0 * pole + 45, "Air", 0, 2);
    }
    label(0.5 * kCore, 10, "Iron", 0, 2, 3);
    label(0.5 * (kBore + kStatorOut), 10, "Iron", 0, 1, 3);
    modelprep::AddBoundaryCondition(kData);
    femm::mi_saveas("slotless.FEM");
}

// Spatial amplitude of order r in one row of stress, as a hand would take it.
double order_amplitude(const std::vector<double>& br, const std::vector<double>& bt, int r) {
    const std::size_t n = br.size();
    std::complex<double> s = 0;
    for (std::size_t i = 0; i < n; ++i)
        s += (br[i] * br[i] - bt[i] * bt[i]) / (2 * nvh::MU0) * std::polar(1.0, -2 * kPi * r * double(i) / double(n));
    return 2 * std::abs(s) / double(n);
}

}  // namespace

TEST(EngineGapForces, ASlotlessFourPoleMachinesStressTurnsWithItsRotor) {
    test_support::EngineFolder folder("nvh_gap");
    femm::ScopedRecording rec = femm::ScopedRecording::wrapping_previous();
    femm::openfemm(1);
    const std::shared_ptr<femm::RecordingEndpoint> engine = rec.last();
    draw_slotless_machine();

    // The circle the sampling would use inside the rotor-side gap air: it turns with the rotor.
    const double g = kBore - kMagnet;
    const double rotor_side = kMagnet + g / 3.0 - 0.01;
    Rows band_br, band_bt, point_br, point_bt, rotor_br, rotor_bt;
    for (int k = 0; k <= 24; ++k) {
        femm::mi_modifyboundprop("SlidingBand", 10, 7.5 * k);
        femm::mi_analyze(1);
        femm::mi_loadsolution();
        auto [br, bt] = nvh::sample_airgap_flux(kData, 512);
        band_br.push_back(std::move(br));
        band_bt.push_back(std::move(bt));
        // The first band read of the next sampling fails: the point pass takes it.
        engine->answer_name("mo_getgapb", "error: mo_getgapb: refused by the test", femm::RecordingEndpoint::Times::Once);
        std::tie(br, bt) = nvh::sample_airgap_flux(kData, 512);
        ASSERT_EQ(engine->commands().back().rfind("mo_getpointvalues(", 0), 0u);
        point_br.push_back(std::move(br));
        point_bt.push_back(std::move(bt));
        std::vector<double> rr, rt;
        for (int i = 0; i < 512; ++i) {
            const double phi = 2 * kPi * i / 512;
            const auto [bx, by] = femm::mo_getb(rotor_side * std::cos(phi), rotor_side * std::sin(phi));
            rr.push_back(bx * std::cos(phi) + by * std::sin(phi));
            rt.push_back(bx * std::sin(phi) - by * std::cos(phi));
        }
        rotor_br.push_back(std::move(rr));
        rotor_bt.push_back(std::move(rt));
    }
    femm::closefemm();

    const Json band = nvh::spectrum_from_rows(band_br, band_bt, 1500, 4);
    const Json& top = band["dominant"][0];
    EXPECT_EQ(top["temporal_harmonic"], 2);
    EXPECT_EQ(top["spatial_order"], 4);
    EXPECT_EQ(top["freq_Hz"], 100.0);
    const double a = top["magnitude_Pa"].get<double>();
    const Json& mag = band["magnitude_Pa"];
    for (std::size_t k = 0; k < mag.size(); ++k)
        for (std::size_t r = 0; r < mag[k].size(); ++r)
            if ((k || r) && mag[k][r].get<double>() > 0.05 * a) {
                EXPECT_EQ(r, 2 * k) << "k=" << k << " r=" << r;
                EXPECT_EQ(r % 4, 0u) << "k=" << k << " r=" << r;
            }

    // By hand from one step's field: the order-4 stress wave of a turning field has the
    // same amplitude at every instant, which the 2-D spectrum gives as (k=2, r=4).
    EXPECT_NEAR(order_amplitude(band_br[0], band_bt[0], 4), a, 0.005 * a);
    // The gap field's fundamental against the magnet's own circuit: Br·hm / (hm + μr·g)
    // under the magnet, of which a 0.75 pole-arc block has the fundamental (4/π)·sin(0.75·π/2).
    std::complex<double> b1 = 0;
    for (int i = 0; i < 512; ++i) b1 += band_br[0][std::size_t(i)] * std::polar(1.0, -2 * kPi * 2 * i / 512);
    const double estimate = kBr * 3 / (3 + 1.05 * g) * 4 / kPi * std::sin(0.75 * kPi / 2);
    EXPECT_NEAR(2 * std::abs(b1) / 512, estimate, 0.15 * estimate);

    const Json point = nvh::spectrum_from_rows(point_br, point_bt, 1500, 4);
    EXPECT_EQ(point["dominant"][0]["temporal_harmonic"], 2);
    EXPECT_EQ(point["dominant"][0]["spatial_order"], 4);
    EXPECT_NEAR(point["magnitude_Pa"][2][4].get<double>(), a, 0.02 * a);

    // On the rotor side the same wave stands still: it lands at k = 0.
    const Json rotor = nvh::spectrum_from_rows(rotor_br, rotor_bt, 1500, 4);
    EXPECT_GT(rotor["magnitude_Pa"][0][4].get<double>(), 0.5 * a);
    EXPECT_LT(rotor["magnitude_Pa"][2][4].get<double>(), 0.05 * a);
}
