// The band through the command interface: models drawn with mi_* commands, solved with
// mi_analyze, read with mo_gapintegral / mo_getgapb / point values.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "fem/session.hpp"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kMu0 = 4e-7 * kPi;

std::vector<double> list(const std::string& reply) {
    std::vector<double> out;
    if (reply.size() < 2 || reply.front() != '[') return out;
    std::istringstream in(reply.substr(1, reply.size() - 2));
    double v;
    while (in >> v) out.push_back(v);
    return out;
}

std::string num(double v) {
    std::ostringstream o;
    o.precision(17);
    o << v;
    return o.str();
}

std::string at(double r, double deg) {
    return num(r * std::cos(deg * kPi / 180)) + "," + num(r * std::sin(deg * kPi / 180));
}

class EngineBand : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("qvl_band_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        s.set_warning_sink([](std::string_view) {});
        run("setcurrentdirectory(\"" + dir.string() + "\")");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string run(const std::string& cmd) {
        std::string r = s.execute(cmd);
        EXPECT_FALSE(!r.empty() && r[0] == 'e') << cmd << " -> " << r;
        return r;
    }
    // a full circle as two half arcs, optionally with a boundary
    void circle(double r, const std::string& boundary = "") {
        run("mi_addarc(" + num(r) + ",0," + num(-r) + ",0,180,1)");
        run("mi_addarc(" + num(-r) + ",0," + num(r) + ",0,180,1)");
        if (boundary.empty()) return;
        run("mi_clearselected()");
        run("mi_selectarcsegment(0," + num(r) + ")");
        run("mi_selectarcsegment(0," + num(-r) + ")");
        run("mi_setarcsegmentprop(1,\"" + boundary + "\",0,0)");
        run("mi_clearselected()");
    }
    // a circle as n equal arcs starting at start_deg
    void arcs(double r, int n, double start_deg) {
        for (int k = 0; k < n; ++k)
            run("mi_addarc(" + at(r, start_deg + k * 360.0 / n) + "," + at(r, start_deg + (k + 1) * 360.0 / n) + "," +
                num(360.0 / n) + ",1)");
    }
    void label(double x, double y, const std::string& props) {
        run("mi_addblocklabel(" + num(x) + "," + num(y) + ")");
        run("mi_clearselected()");
        run("mi_selectlabel(" + num(x) + "," + num(y) + ")");
        run("mi_setblockprop(" + props + ")");
        run("mi_clearselected()");
    }
    double torque() { return list(run("mo_gapintegral(\"SlidingBand\",0)")).at(0); }
    std::pair<double, double> gapb(double deg) {
        auto v = list(run("mo_getgapb(\"SlidingBand\"," + num(deg) + ")"));
        return {v.at(0), v.at(1)};
    }
    double lambda(const std::string& c) { return list(run("mo_getcircuitproperties(\"" + c + "\")")).at(2); }
    void solve() {
        run("mi_analyze(1)");
        run("mi_loadsolution()");
    }

    // Surface-magnet motor, 4 poles, slotless three-phase winding, linear iron, depth 50 mm.
    // Rotor iron r < 20 (group 2), magnets 20..23 (group 21), band circles 23.5 and 24,
    // winding 24.5..27 (12 coil sectors), stator iron 27..40 with A = 0 outside.
    void pm_motor(double ia, double ib, double ic) {
        run("newdocument(0)");
        run("mi_probdef(0,\"millimeters\",\"planar\",1e-08,50,30)");
        run("mi_addmaterial(\"Air\",1,1,0,0,0,0,0,1,0,0,0,0,0)");
        run("mi_addmaterial(\"Iron\",1000,1000,0,0,0,0,0,1,0,0,0,0,0)");
        run("mi_addmaterial(\"Magnet\",1.05,1.05," + num(1.2 / (kMu0 * 1.05)) + ",0,0,0,0,1,0,0,0,0,0)");
        run("mi_addmaterial(\"Cu\",1,1,0,0,58,0,0,1,0,0,0,0,0)");
        run("mi_addcircprop(\"A\"," + num(ia) + ",1)");
        run("mi_addcircprop(\"B\"," + num(ib) + ",1)");
        run("mi_addcircprop(\"C\"," + num(ic) + ",1)");
        run("mi_addboundprop(\"AirBound\",0,0,0,0,0,0,0,0,0,0,0)");
        run("mi_addboundprop(\"SlidingBand\",0,0,0,0,0,0,0,0,6,0,0)");
        // rotor, then everything drawn so far into group 2
        arcs(20, 4, 45);
        arcs(23, 4, 45);
        for (int k = 0; k < 4; ++k) run("mi_addsegment(" + at(20, 45 + 90 * k) + "," + at(23, 45 + 90 * k) + ")");
        run("mi_clearselected()");
        run("mi_selectgroup(0)");
        run("mi_setgroup(2)");
        run("mi_clearselected()");
        label(5, 0, "\"Iron\",1,0,\"\",0,2,0");
        for (int k = 0; k < 4; ++k) {
            double deg = 90.0 * k, x = 21.5 * std::cos(deg * kPi / 180), y = 21.5 * std::sin(deg * kPi / 180);
            label(x, y, "\"Magnet\",1,0,\"\"," + num(k % 2 ? deg + 180 : deg) + ",21,0");
        }
        // stator: winding sectors and iron, into group 1
        arcs(24.5, 12, 0);
        arcs(27, 12, 0);
        for (int k = 0; k < 12; ++k) run("mi_addsegment(" + at(24.5, 30.0 * k) + "," + at(27, 30.0 * k) + ")");
        circle(40);
        run("mi_clearselected()");
        run("mi_selectgroup(0)");
        run("mi_setgroup(1)");
        run("mi_clearselected()");
        const char* phase[6] = {"A", "C", "B", "A", "C", "B"};
        const int sign[6] = {1, -1, 1, -1, 1, -1};
        for (int k = 0; k < 12; ++k) {
            double deg = 15 + 30.0 * k;
            label(25.75 * std::cos(deg * kPi / 180), 25.75 * std::sin(deg * kPi / 180),
                  std::string("\"Cu\",1,0,\"") + phase[k % 6] + "\",0,11," + std::to_string(20 * sign[k % 6]));
        }
        label(33, 0, "\"Iron\",1,0,\"\",0,1,0");
        run("mi_clearselected()");
        run("mi_selectarcsegment(0,40)");
        run("mi_selectarcsegment(0,-40)");
        run("mi_setarcsegmentprop(1,\"AirBound\",0,1)");
        run("mi_clearselected()");
        // the band, group 0, with gap air on both sides
        circle(23.5, "SlidingBand");
        circle(24, "SlidingBand");
        label(23.49, 0, "\"Air\",1,0,\"\",0,2,0");
        label(24.01, 0, "\"Air\",1,0,\"\",0,1,0");
        label(23.75, 0, "\"<No Mesh>\",1,0,\"\",0,0,0");
        run("mi_saveas(\"pm.fem\")");
    }

    fem::Session s;
    std::filesystem::path dir;
};

}  // namespace

// A wire inside the band: Bt = mu0 I / (2 pi r_mid) counter-clockwise at every angle, Br = 0,
// and no torque, whatever the band's angle.
TEST_F(EngineBand, WireInsideTheBand) {
    run("newdocument(0)");
    run("mi_probdef(0,\"millimeters\",\"planar\",1e-08,50,30)");
    run("mi_addmaterial(\"Air\",1,1,0,0,0,0,0,1,0,0,0,0,0)");
    run("mi_addmaterial(\"Cu\",1,1,0,0,58,0,0,1,3,0,0,0,0)");
    run("mi_addcircprop(\"Coil\",100,1)");
    run("mi_addboundprop(\"AirBound\",0,0,0,0,0,0,0,0,0,0,0)");
    run("mi_addboundprop(\"SlidingBand\",0,0,0,0,0,0,0,0,6,0,0)");
    circle(5);
    circle(20, "SlidingBand");
    circle(21, "SlidingBand");
    circle(100, "AirBound");
    label(0, 0, "\"Cu\",1,0,\"Coil\",0,2,1");
    label(19.99, 0, "\"Air\",1,0,\"\",0,2,0");
    label(20.5, 0, "\"<No Mesh>\",1,0,\"\",0,0,0");
    label(60, 0, "\"Air\",1,0,\"\",0,1,0");
    run("mi_modifyboundprop(\"SlidingBand\",10,33.3)");
    run("mi_saveas(\"wire.fem\")");
    solve();
    const double bt = kMu0 * 100 / (2 * kPi * 0.0205);
    for (double deg : {0.0, 45.0, 181.0, -400.0}) {
        auto [br, t] = gapb(deg);
        EXPECT_NEAR(br, 0.0, 0.005 * bt) << deg;
        EXPECT_NEAR(t, bt, 0.005 * bt) << deg;
    }
    // what is left is the meshes' own slight lack of symmetry (about 1e-7 of the scale)
    EXPECT_LT(std::abs(torque()), 1e-6 * kMu0 * 100 * 100 * 0.05);
    // the band itself is not meshed: no point answer there
    EXPECT_EQ(s.execute("mo_getpointvalues(20.5,0)")[0], 'e');
}

TEST_F(EngineBand, BrokenBandsFailAtAnalyzeNamingTheBoundary) {
    auto model = [&](const char* outer_name) {
        run("newdocument(0)");
        run("mi_probdef(0,\"millimeters\",\"planar\",1e-08,50,30)");
        run("mi_addmaterial(\"Air\",1,1,0,0,0,0,0,1,0,0,0,0,0)");
        run("mi_addboundprop(\"AirBound\",0,0,0,0,0,0,0,0,0,0,0)");
        run("mi_addboundprop(\"SlidingBand\",0,0,0,0,0,0,0,0,6,0,0)");
        run("mi_addboundprop(\"OtherBand\",0,0,0,0,0,0,0,0,6,0,0)");
        circle(20, "SlidingBand");
        circle(21, outer_name);
        circle(50, "AirBound");
        label(10, 0, "\"Air\",1,0,\"\",0,2,0");
        label(20.5, 0, "\"<No Mesh>\",1,0,\"\",0,0,0");
        label(30, 0, "\"Air\",1,0,\"\",0,1,0");
        run("mi_saveas(\"broken.fem\")");
    };
    for (const char* outer : {"", "OtherBand"}) {
        SCOPED_TRACE(*outer ? "circles of two names" : "outer circle missing");
        model(outer);
        std::string r = s.execute("mi_analyze(1)");
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(r[0], 'e') << r;
        EXPECT_NE(r.find("\"SlidingBand\""), std::string::npos) << r;
        // the session carries on
        EXPECT_EQ(s.execute("mi_modifyboundprop(\"SlidingBand\",10,1)"), "");
    }
}

// Turning the rotor through the band angle and turning the rotor's drawing (remeshed, band at
// 0) give the same torque and flux linkages; rotor points are answered in the drawn frame.
TEST_F(EngineBand, BandTurnEqualsDrawnTurn) {
    const double theta = 7.5;
    pm_motor(10, -5, -5);
    run("mi_modifyboundprop(\"SlidingBand\",10," + num(theta) + ")");
    solve();
    const double t_band = torque();
    const double la = lambda("A"), lb = lambda("B"), lc = lambda("C");
    // a point in a magnet, drawn frame
    auto pv_band = list(run("mo_getpointvalues(" + at(21.5, 10) + ")"));

    pm_motor(10, -5, -5);
    run("mi_selectgroup(2)");
    run("mi_selectgroup(21)");
    run("mi_moverotate(0,0," + num(theta) + ")");
    run("mi_clearselected()");
    solve();
    const double t_geo = torque();
    auto pv_geo = list(run("mo_getpointvalues(" + at(21.5, 10 + theta) + ")"));

    ASSERT_GT(std::abs(t_geo), 1e-3);
    EXPECT_NEAR(t_band, t_geo, 0.005 * std::abs(t_geo));
    const double lpeak = std::max({std::abs(lambda("A")), std::abs(lambda("B")), std::abs(lambda("C"))});
    EXPECT_NEAR(la, lambda("A"), 0.005 * lpeak);
    EXPECT_NEAR(lb, lambda("B"), 0.005 * lpeak);
    EXPECT_NEAR(lc, lambda("C"), 0.005 * lpeak);
    // components of the turned drawing, turned back by -theta
    ASSERT_GE(pv_band.size(), 3u);
    ASSERT_GE(pv_geo.size(), 3u);
    const double c = std::cos(theta * kPi / 180), sn = std::sin(theta * kPi / 180);
    double bx = c * pv_geo[1] + sn * pv_geo[2], by = -sn * pv_geo[1] + c * pv_geo[2];
    double bmag = std::hypot(bx, by);
    // element values of two different meshes
    EXPECT_NEAR(pv_band[1], bx, 0.03 * bmag);
    EXPECT_NEAR(pv_band[2], by, 0.03 * bmag);
}

// One element list serves every band angle, and the gap pattern moves with the rotor.
TEST_F(EngineBand, MeshIsTheSameAtEveryAngleAndTheGapFieldTurnsWithTheRotor) {
    pm_motor(0, 0, 0);
    std::vector<std::string> first;
    int count = 0;
    std::vector<double> br0;
    for (double deg : {0.0, 13.3, 400.0}) {
        SCOPED_TRACE(deg);
        run("mi_modifyboundprop(\"SlidingBand\",10," + num(deg) + ")");
        solve();
        int n = static_cast<int>(list(run("mo_numelements()")).at(0));
        if (first.empty()) {
            count = n;
            for (int k = 1; k <= n; ++k) first.push_back(run("mo_getelement(" + std::to_string(k) + ")"));
        } else {
            ASSERT_EQ(n, count);
            int diff = 0;
            for (int k = 1; k <= n; ++k) diff += run("mo_getelement(" + std::to_string(k) + ")") != first[k - 1];
            EXPECT_EQ(diff, 0);
        }
        // Br at the stator angle psi equals Br at psi - deg when unturned
        std::vector<double> br;
        for (int i = 0; i < 36; ++i) br.push_back(gapb(i * 10.0 + deg).first);
        if (br0.empty()) {
            br0 = br;
            double peak = 0;
            for (double v : br0) peak = std::max(peak, std::abs(v));
            EXPECT_GT(peak, 0.3);  // a real magnet field
            // polarity alternates pole to pole (90 degrees)
            EXPECT_LT(gapb(0).first * gapb(90).first, 0);
        } else {
            for (int i = 0; i < 36; ++i) EXPECT_NEAR(br[i], br0[i], 0.01 + 0.02 * std::abs(br0[i])) << i;
        }
    }
}
