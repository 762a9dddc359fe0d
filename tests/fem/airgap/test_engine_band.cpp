// The band through the command interface: models drawn with mi_* commands, solved with
// mi_analyze, read with mo_gapintegral / mo_getgapb / point values.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "fem/session.hpp"
#include "support/band_spacing.hpp"
#include "support/checkout_paths.hpp"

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

// Harmonic p of a slotless machine between infinitely permeable iron: rotor iron r < rr,
// magnet ring rr..rm (recoil mur) with M_r = mr cos(p theta), M_theta = mt sin(p theta)
// (B = mu0 (mur H + M)), air rm..rs, stator iron beyond. Scalar potential R(r) cos(p theta),
// zero on both iron surfaces: in the magnet a r^p + b r^-p + c r with
// c = (mr + p mt) / (mur (1 - p^2)) (from div M), in the air d r^p + e r^-p; R and B_r
// continuous at rm. Radii in metres.
struct TwoRegion {
    double d = 0, e = 0, p = 0;
    TwoRegion(int pp, double mur, double rr, double rm, double rs, double mr, double mt) : p(pp) {
        const double n = p, c = (mr + n * mt) / (mur * (1 - n * n));
        double m[4][5] = {  // unknowns a, b, d, e
            {std::pow(rr, n), std::pow(rr, -n), 0, 0, -c * rr},
            {0, 0, std::pow(rs, n), std::pow(rs, -n), 0},
            {std::pow(rm, n), std::pow(rm, -n), -std::pow(rm, n), -std::pow(rm, -n), -c * rm},
            // -mur R_m' + mr = -R_air'
            {-mur * n * std::pow(rm, n - 1), mur * n * std::pow(rm, -n - 1), n * std::pow(rm, n - 1),
             -n * std::pow(rm, -n - 1), mur * c - mr},
        };
        for (int i = 0; i < 4; ++i) {  // Gauss-Jordan with partial pivoting
            int piv = i;
            for (int r = i + 1; r < 4; ++r)
                if (std::abs(m[r][i]) > std::abs(m[piv][i])) piv = r;
            std::swap(m[i], m[piv]);
            for (int r = 0; r < 4; ++r) {
                if (r == i) continue;
                double f = m[r][i] / m[i][i];
                for (int col = i; col < 5; ++col) m[r][col] -= f * m[i][col];
            }
        }
        d = m[2][4] / m[2][2];
        e = m[3][4] / m[3][3];
    }
    // amplitudes in the air: B_r = br(r) cos(p theta), B_theta = bt(r) sin(p theta)
    double br(double r) const { return -kMu0 * p * (d * std::pow(r, p - 1) - e * std::pow(r, -p - 1)); }
    double bt(double r) const { return kMu0 * p * (d * std::pow(r, p) + e * std::pow(r, -p)) / r; }
};

class EngineBand : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("qvl_band_" + std::to_string(::getpid()) + "_" +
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
    // A new planar millimetre model with air, iron of mu 1e5, a magnet of remanence br and
    // recoil permeability mur, an A = 0 boundary and the band's format 6.
    void new_slotless_model(double br, double mur) {
        run("newdocument(0)");
        run("mi_probdef(0,\"millimeters\",\"planar\",1e-08,50,30)");
        run("mi_addmaterial(\"Air\",1,1,0,0,0,0,0,1,0,0,0,0,0)");
        run("mi_addmaterial(\"Iron\",100000,100000,0,0,0,0,0,1,0,0,0,0,0)");
        run("mi_addmaterial(\"Magnet\"," + num(mur) + "," + num(mur) + "," + num(br / (kMu0 * mur)) +
            ",0,0,0,0,1,0,0,0,0,0)");
        run("mi_addboundprop(\"AirBound\",0,0,0,0,0,0,0,0,0,0,0)");
        run("mi_addboundprop(\"SlidingBand\",0,0,0,0,0,0,0,0,6,0,0)");
    }
    void arcs(double r, int n, double start_deg) {
        for (int k = 0; k < n; ++k)
            run("mi_addarc(" + at(r, start_deg + k * 360.0 / n) + "," + at(r, start_deg + (k + 1) * 360.0 / n) + "," +
                num(360.0 / n) + ",1)");
    }
    // Iron rotor to rr under a radially magnetised 4-pole ring from rr to rm in 72 segments
    // of 5 degrees (group 21), the poles alternating every 90 degrees.
    void four_pole_ring(double rr, double rm) {
        arcs(rr, 72, 0);
        arcs(rm, 72, 0);
        for (int k = 0; k < 72; ++k) run("mi_addsegment(" + at(rr, 5.0 * k) + "," + at(rm, 5.0 * k) + ")");
        label(5, 0, "\"Iron\",1,0,\"\",0,2,0");
        const double mid = 0.5 * (rr + rm);
        for (int k = 0; k < 72; ++k) {
            const double c = 5.0 * k + 2.5;
            const int pole = static_cast<int>(std::floor((c + 45) / 90)) % 4;
            label(mid * std::cos(c * kPi / 180), mid * std::sin(c * kPi / 180),
                  "\"Magnet\",1,0,\"\"," + num(pole % 2 ? c + 180 : c) + ",21,0");
        }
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
    // cosine and sine amplitudes of harmonic p of the gap's Br, from 144 points
    std::pair<double, double> gap_br_harmonic(int p) {
        const int N = 144;
        double cs = 0, sn = 0;
        for (int i = 0; i < N; ++i) {
            double deg = 360.0 * i / N, b = gapb(deg).first;
            cs += 2.0 / N * b * std::cos(p * deg * kPi / 180);
            sn += 2.0 / N * b * std::sin(p * deg * kPi / 180);
        }
        return {cs, sn};
    }
    double lambda(const std::string& c) { return list(run("mo_getcircuitproperties(\"" + c + "\")")).at(2); }
    void solve() {
        run("mi_analyze(1)");
        run("mi_loadsolution()");
    }

    // Surface-magnet motor, 4 poles, slotless three-phase winding, linear iron, depth 50 mm.
    // Inner rotor: rotor iron r < 20 (group 2), magnets 20..23 (21), band circles 23.5 and 24,
    // winding 24.5..27 (12 coil sectors, 11), stator iron 27..40 (1), A = 0 at r = 40.
    // Outer rotor: stator iron r < 20 (1), winding 20..22.5, band 23 and 23.5, magnets
    // 24..27, rotor iron 27..40 (2). Magnet k sits at 90k degrees, magnetised outward for even k.
    void pm_motor(bool outer, double ia, double ib, double ic, double hc = 1.2 / (kMu0 * 1.05),
                  int gap_air_group = 2) {
        run("newdocument(0)");
        run("mi_probdef(0,\"millimeters\",\"planar\",1e-08,50,30)");
        run("mi_addmaterial(\"Air\",1,1,0,0,0,0,0,1,0,0,0,0,0)");
        run("mi_addmaterial(\"Iron\",1000,1000,0,0,0,0,0,1,0,0,0,0,0)");
        run("mi_addmaterial(\"Magnet\",1.05,1.05," + num(hc) + ",0,0,0,0,1,0,0,0,0,0)");
        run("mi_addmaterial(\"Cu\",1,1,0,0,58,0,0,1,0,0,0,0,0)");
        run("mi_addcircprop(\"A\"," + num(ia) + ",1)");
        run("mi_addcircprop(\"B\"," + num(ib) + ",1)");
        run("mi_addcircprop(\"C\"," + num(ic) + ",1)");
        run("mi_addboundprop(\"AirBound\",0,0,0,0,0,0,0,0,0,0,0)");
        run("mi_addboundprop(\"SlidingBand\",0,0,0,0,0,0,0,0,6,0,0)");
        const double m_in = outer ? 24 : 20, m_out = outer ? 27 : 23;
        const double w_in = outer ? 20 : 24.5, w_out = outer ? 22.5 : 27;
        const double r1 = outer ? 23 : 23.5, r2 = outer ? 23.5 : 24;
        // rotor, then everything drawn so far into group 2
        arcs(m_in, 4, 45);
        arcs(m_out, 4, 45);
        for (int k = 0; k < 4; ++k) run("mi_addsegment(" + at(m_in, 45 + 90 * k) + "," + at(m_out, 45 + 90 * k) + ")");
        if (outer) circle(40);
        run("mi_clearselected()");
        run("mi_selectgroup(0)");
        run("mi_setgroup(2)");
        run("mi_clearselected()");
        label(outer ? 33 : 5, 0, "\"Iron\",1,0,\"\",0,2,0");
        for (int k = 0; k < 4; ++k) {
            double deg = 90.0 * k, rm = 0.5 * (m_in + m_out);
            label(rm * std::cos(deg * kPi / 180), rm * std::sin(deg * kPi / 180),
                  "\"Magnet\",1,0,\"\"," + num(k % 2 ? deg + 180 : deg) + ",21,0");
        }
        // stator: winding sectors and iron, into group 1
        arcs(w_in, 12, 0);
        arcs(w_out, 12, 0);
        for (int k = 0; k < 12; ++k) run("mi_addsegment(" + at(w_in, 30.0 * k) + "," + at(w_out, 30.0 * k) + ")");
        if (!outer) circle(40);
        run("mi_clearselected()");
        run("mi_selectgroup(0)");
        run("mi_setgroup(1)");
        run("mi_clearselected()");
        const char* phase[6] = {"A", "C", "B", "A", "C", "B"};
        const int sign[6] = {1, -1, 1, -1, 1, -1};
        const double rw = 0.5 * (w_in + w_out);
        for (int k = 0; k < 12; ++k) {
            double deg = 15 + 30.0 * k;
            label(rw * std::cos(deg * kPi / 180), rw * std::sin(deg * kPi / 180),
                  std::string("\"Cu\",1,0,\"") + phase[k % 6] + "\",0,11," + std::to_string(20 * sign[k % 6]));
        }
        label(outer ? 5 : 33, 0, "\"Iron\",1,0,\"\",0,1,0");
        run("mi_clearselected()");
        run("mi_selectarcsegment(0,40)");
        run("mi_selectarcsegment(0,-40)");
        run(std::string("mi_setarcsegmentprop(1,\"AirBound\",0,") + (outer ? "2" : "1") + ")");
        run("mi_clearselected()");
        // the band, group 0, with gap air on both sides (both in the stator group for an
        // outer rotor)
        circle(r1, "SlidingBand");
        circle(r2, "SlidingBand");
        label(r1 - 0.01, 0, "\"Air\",1,0,\"\",0," + std::to_string(outer ? 1 : gap_air_group) + ",0");
        label(r2 + 0.01, 0, "\"Air\",1,0,\"\",0,1,0");
        label(0.5 * (r1 + r2), 0, std::string("\"<No Mesh>\",1,0,\"\",0,") + (outer ? "1" : "0") + ",0");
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
    // the band data travel with the solution file: a new session reading it answers alike
    auto [br0, bt0] = gapb(45);
    fem::Session other;
    other.set_warning_sink([](std::string_view) {});
    ASSERT_EQ(other.execute("open(\"" + (dir / "wire.ans").string() + "\")"), "");
    auto v = list(other.execute("mo_getgapb(\"SlidingBand\",45)"));
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0], br0);
    EXPECT_EQ(v[1], bt0);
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
// 0) give the same torque and flux linkages, for an inner rotor (property 10) and an outer
// rotor (property 11); rotor points are answered in the drawn frame.
TEST_F(EngineBand, BandTurnEqualsDrawnTurn) {
    struct Case { bool outer; double theta; };
    for (Case cs : {Case{false, 7.5}, Case{false, 0.37}, Case{true, 7.5}}) {
        const bool outer = cs.outer;
        const double theta = cs.theta, rm = outer ? 25.5 : 21.5;
        SCOPED_TRACE(testing::Message() << (outer ? "outer rotor " : "inner rotor ") << theta);
        pm_motor(outer, 10, -5, -5);
        run("mi_modifyboundprop(\"SlidingBand\"," + std::string(outer ? "11," : "10,") + num(theta) + ")");
        solve();
        const double t_band = torque();
        const double la = lambda("A"), lb = lambda("B"), lc = lambda("C");
        auto pv_band = list(run("mo_getpointvalues(" + at(rm, 10) + ")"));  // in a magnet, drawn frame

        pm_motor(outer, 10, -5, -5);
        run("mi_selectgroup(2)");
        run("mi_selectgroup(21)");
        run("mi_moverotate(0,0," + num(theta) + ")");
        run("mi_clearselected()");
        solve();
        const double t_geo = torque();
        auto pv_geo = list(run("mo_getpointvalues(" + at(rm, 10 + theta) + ")"));

        ASSERT_GT(std::abs(t_geo), 1e-3);
        EXPECT_NEAR(t_band, t_geo, 0.005 * std::abs(t_geo));
        const double lpeak = std::max({std::abs(lambda("A")), std::abs(lambda("B")), std::abs(lambda("C"))});
        EXPECT_NEAR(la, lambda("A"), 0.005 * lpeak);
        EXPECT_NEAR(lb, lambda("B"), 0.005 * lpeak);
        EXPECT_NEAR(lc, lambda("C"), 0.005 * lpeak);
        // components of the turned drawing, turned back by -theta (element values of two
        // different meshes)
        ASSERT_GE(pv_band.size(), 3u);
        ASSERT_GE(pv_geo.size(), 3u);
        const double c = std::cos(theta * kPi / 180), sn = std::sin(theta * kPi / 180);
        double bx = c * pv_geo[1] + sn * pv_geo[2], by = -sn * pv_geo[1] + c * pv_geo[2];
        double bmag = std::hypot(bx, by);
        EXPECT_NEAR(pv_band[1], bx, 0.03 * bmag);
        EXPECT_NEAR(pv_band[2], by, 0.03 * bmag);
    }
}

// The remainder of a double's exact value divided by 360, by whole-number arithmetic: x is
// m 2^e with m an integer; 360 = 8 x 45, and 2^e is a multiple of 8 for e >= 3.
static double exactTurnRemainder(double x) {
    int e = 0;
    const double f = std::frexp(x, &e);
    const auto m = static_cast<unsigned long long>(std::ldexp(f, 53));
    e -= 53;
    EXPECT_GE(e, 3);
    unsigned long long p = 1;
    for (int k = 0; k < e; ++k) p = p * 2 % 45;
    const unsigned long long r45 = m % 45 * p % 45;
    for (unsigned long long y = 0; y < 360; y += 8)
        if (y % 45 == r45) return static_cast<double>(y);
    ADD_FAILURE() << "no remainder";
    return 0;
}

// A band angle counts modulo a turn, exactly: 2e15 turns (7.2e17 degrees, a whole multiple of
// 360 in floating point) are no turn, the next double above it (128 degrees further) is 128
// degrees, and 1e300 degrees is its exact remainder; the torque, the gap field and the flux
// linkage are those of the reduced angle, in the session and read back from the solution file.
TEST_F(EngineBand, BandAnglesCountModuloATurnExactly) {
    const double huge = 1e300, reduced = exactTurnRemainder(huge);
    ASSERT_EQ(exactTurnRemainder(7.2e17), 0.0);
    ASSERT_EQ(exactTurnRemainder(7.2e17 + 128), 128.0);
    struct Case { double angle, same; };
    const Case cases[] = {{7.2e17, 0}, {7.2e17 + 128, 128}, {-(7.2e17 + 128), -128}, {huge, reduced}};
    pm_motor(false, 10, -5, -5);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << " as " << c.same);
        run("mi_modifyboundprop(\"SlidingBand\",10," + num(c.same) + ")");
        solve();
        const double t = torque(), bt = gapb(10).second, la = lambda("A");
        ASSERT_GT(std::abs(t), 1e-3);
        run("mi_modifyboundprop(\"SlidingBand\",10," + num(c.angle) + ")");
        solve();
        EXPECT_NEAR(torque(), t, 1e-9 * std::abs(t));
        EXPECT_NEAR(gapb(10).second, bt, 1e-9 * std::abs(bt));
        EXPECT_NEAR(lambda("A"), la, 1e-9 * std::abs(la));
        fem::Session other;
        other.set_warning_sink([](std::string_view) {});
        ASSERT_EQ(other.execute("open(\"" + (dir / "pm.ans").string() + "\")"), "");
        auto v = list(other.execute("mo_gapintegral(\"SlidingBand\",0)"));
        ASSERT_EQ(v.size(), 1u);
        EXPECT_NEAR(v[0], t, 1e-9 * std::abs(t));
    }
    // the point asked for in the gap counts modulo a turn too
    EXPECT_NEAR(gapb(7.2e17 + 128).first, gapb(128).first, 1e-9 * std::abs(gapb(128).first));
}

// The reported torque acts on the rotor: with the same gap field patterns (rotor field and
// winding field each), an inner and an outer rotor read the same sign, and a rotor field
// lagging the winding field by a quarter period (motoring) reads positive in both.
TEST_F(EngineBand, TorqueSignIsTheRotorsInBothArrangements) {
    // The winding alone (magnets off): the same currents give the same Br pattern in both.
    pm_motor(false, 10, -5, -5, 0);
    solve();
    const double w_in_0 = gapb(0).first, w_in_45 = gapb(45).first;
    pm_motor(true, 10, -5, -5, 0);
    solve();
    const double w_out_0 = gapb(0).first, w_out_45 = gapb(45).first;
    ASSERT_GT(std::abs(w_in_0) + std::abs(w_in_45), 0.01);
    EXPECT_GT(w_in_0 * w_out_0 + w_in_45 * w_out_45, 0) << "winding patterns differ";
    // the rotor field alone peaks outward at 0 degrees in both
    pm_motor(false, 0, 0, 0);
    solve();
    EXPECT_GT(gapb(0).first, 0.2);
    pm_motor(true, 0, 0, 0);
    solve();
    EXPECT_GT(gapb(0).first, 0.2);
    // rotor field axis at 0; put the winding field a quarter period (45 degrees) ahead by
    // turning the rotor by the winding axis minus 45 degrees: find the winding axis first
    const double axis = std::atan2(w_in_45, w_in_0) * 180 / kPi / 2;  // 4 poles: cos(2 psi - 2 axis)
    const double turn = axis - 45;
    pm_motor(false, 10, -5, -5);
    run("mi_modifyboundprop(\"SlidingBand\",10," + num(turn) + ")");
    solve();
    const double t_inner = torque();
    pm_motor(true, 10, -5, -5);
    run("mi_modifyboundprop(\"SlidingBand\",11," + num(turn) + ")");
    solve();
    const double t_outer = torque();
    EXPECT_GT(t_inner, 0.0);
    EXPECT_GT(t_outer, 0.0);
    // and generating (rotor field ahead) reads negative in both
    pm_motor(false, 10, -5, -5);
    run("mi_modifyboundprop(\"SlidingBand\",10," + num(axis + 45) + ")");
    solve();
    EXPECT_LT(torque(), 0.0);
    pm_motor(true, 10, -5, -5);
    run("mi_modifyboundprop(\"SlidingBand\",11," + num(axis + 45) + ")");
    solve();
    EXPECT_LT(torque(), 0.0);
}

// One element list serves every band angle, and the gap pattern moves with the rotor.
TEST_F(EngineBand, MeshIsTheSameAtEveryAngleAndTheGapFieldTurnsWithTheRotor) {
    pm_motor(false, 0, 0, 0);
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

// Gap torque against the co-energy derivative of all blocks, the band's included (rotor turned
// by the band, fixed currents), and against the weighted stress tensor over the rotor: iron
// and magnets with the rotor-side gap air left out (the tensor then has air elements around
// the selection), and the whole rotor side with that air (the selection ends at the band, and
// the band stands in for the ring there).
TEST_F(EngineBand, GapTorqueIsTheCoenergyDerivative) {
    auto coenergy = [&](double deg) {
        pm_motor(false, 10, -5, -5, 1.2 / (kMu0 * 1.05), 0);
        run("mi_modifyboundprop(\"SlidingBand\",10," + num(deg) + ")");
        solve();
        for (int g : {0, 1, 2, 11, 21}) run("mo_groupselectblock(" + std::to_string(g) + ")");
        double w = list(run("mo_blockintegral(17)")).at(0);
        run("mo_clearblock()");
        return w;
    };
    for (double deg : {5.0, 20.0, 33.0}) {
        SCOPED_TRACE(deg);
        const double h = 0.25;
        double dw = (coenergy(deg + h) - coenergy(deg - h)) / (2 * h * kPi / 180);
        pm_motor(false, 10, -5, -5, 1.2 / (kMu0 * 1.05), 0);
        run("mi_modifyboundprop(\"SlidingBand\",10," + num(deg) + ")");
        solve();
        double t = torque();
        for (int g : {2, 21}) run("mo_groupselectblock(" + std::to_string(g) + ")");
        double t22 = list(run("mo_blockintegral(22)")).at(0);
        run("mo_clearblock()");
        EXPECT_NEAR(t, dw, 0.01 * std::abs(t));
        EXPECT_NEAR(t, t22, 0.02 * std::abs(t));

        pm_motor(false, 10, -5, -5);  // rotor-side gap air in group 2
        run("mi_modifyboundprop(\"SlidingBand\",10," + num(deg) + ")");
        solve();
        for (int g : {2, 21}) run("mo_groupselectblock(" + std::to_string(g) + ")");
        EXPECT_NEAR(list(run("mo_blockintegral(22)")).at(0), torque(), 0.02 * std::abs(t));
        run("mo_clearblock()");
        // the stator: the same torque the other way round
        for (int g : {1, 11}) run("mo_groupselectblock(" + std::to_string(g) + ")");
        EXPECT_NEAR(list(run("mo_blockintegral(22)")).at(0), -torque(), 0.02 * std::abs(t));
        run("mo_clearblock()");
    }
}

// Cogging of a slotted surface-magnet motor (6 slots, 4 poles, no current) over one slot
// pitch: periodic with 360/lcm(6, 4) = 30 degrees, mean over a period near zero.
TEST_F(EngineBand, CoggingTorqueHasTheSlotPolePeriod) {
    run("newdocument(0)");
    run("mi_probdef(0,\"millimeters\",\"planar\",1e-08,50,25)");
    run("mi_addmaterial(\"Air\",1,1,0,0,0,0,0,1,0,0,0,0,0)");
    run("mi_addmaterial(\"Iron\",1000,1000,0,0,0,0,0,1,0,0,0,0,0)");
    run("mi_addmaterial(\"Magnet\",1.05,1.05," + num(1.2 / (kMu0 * 1.05)) + ",0,0,0,0,1,0,0,0,0,0)");
    run("mi_addboundprop(\"AirBound\",0,0,0,0,0,0,0,0,0,0,0)");
    run("mi_addboundprop(\"SlidingBand\",0,0,0,0,0,0,0,0,6,0,0)");
    arcs(20, 4, 45);
    arcs(23, 4, 45);
    for (int k = 0; k < 4; ++k) run("mi_addsegment(" + at(20, 45 + 90 * k) + "," + at(23, 45 + 90 * k) + ")");
    run("mi_selectgroup(0)");
    run("mi_setgroup(2)");
    run("mi_clearselected()");
    label(5, 0, "\"Iron\",1,0,\"\",0,2,0");
    for (int k = 0; k < 4; ++k) {
        double deg = 90.0 * k;
        label(21.5 * std::cos(deg * kPi / 180), 21.5 * std::sin(deg * kPi / 180),
              "\"Magnet\",1,0,\"\"," + num(k % 2 ? deg + 180 : deg) + ",21,0");
    }
    // six slots 24 degrees wide from the bore (24.5) to 30 mm, centred on 60 k degrees
    for (int k = 0; k < 6; ++k) {
        double a = 60.0 * k - 12, b = 60.0 * k + 12;
        run("mi_addsegment(" + at(24.5, a) + "," + at(30, a) + ")");
        run("mi_addsegment(" + at(24.5, b) + "," + at(30, b) + ")");
        run("mi_addarc(" + at(30, a) + "," + at(30, b) + ",24,1)");
        run("mi_addarc(" + at(24.5, a) + "," + at(24.5, b) + ",24,1)");
        run("mi_addarc(" + at(24.5, b) + "," + at(24.5, b + 36) + ",36,1)");
    }
    circle(40, "AirBound");
    run("mi_selectgroup(0)");
    run("mi_setgroup(1)");
    run("mi_clearselected()");
    for (int k = 0; k < 6; ++k) label(27 * std::cos(60.0 * k * kPi / 180), 27 * std::sin(60.0 * k * kPi / 180), "\"Air\",1,0,\"\",0,1,0");
    label(35, 0, "\"Iron\",1,0,\"\",0,1,0");
    circle(23.5, "SlidingBand");
    circle(24, "SlidingBand");
    label(23.49, 0, "\"Air\",1,0,\"\",0,2,0");
    label(24.01, 0, "\"Air\",1,0,\"\",0,1,0");
    label(23.75, 0, "\"<No Mesh>\",1,0,\"\",0,0,0");
    run("mi_saveas(\"cog.fem\")");

    std::vector<double> t;
    for (int i = 0; i <= 12; ++i) {  // 0..60 degrees in 5 degree steps
        run("mi_modifyboundprop(\"SlidingBand\",10," + num(5.0 * i) + ")");
        solve();
        t.push_back(torque());
    }
    double peak = 0, mean = 0;
    for (int i = 0; i < 6; ++i) {
        peak = std::max(peak, std::abs(t[i]));
        mean += t[i] / 6;
    }
    ASSERT_GT(peak, 1e-3);
    for (int i = 0; i + 6 <= 12; ++i) EXPECT_NEAR(t[i + 6], t[i], 0.03 * peak) << i;
    EXPECT_LT(std::abs(mean), 0.01 * peak);
    // and it is a real ripple, not a constant
    EXPECT_GT(*std::max_element(t.begin(), t.end()) - *std::min_element(t.begin(), t.end()), peak);
}

// Slotless 4-pole machine, radially magnetised ring in 72 segments between iron (mu 1e5):
// the fundamental of Br at mid gap from mo_getgapb against the exact two-region solution.
TEST_F(EngineBand, SlotlessGapFieldMatchesTheTwoRegionSolution) {
    const double br = 1.2, mur = 1.05, rr = 20, rm = 23, rs = 24.5;  // mm
    const int p = 2;
    new_slotless_model(br, mur);
    four_pole_ring(rr, rm);
    circle(rs);
    circle(40, "AirBound");
    label(30, 0, "\"Iron\",1,0,\"\",0,1,0");
    circle(23.5, "SlidingBand");
    circle(24, "SlidingBand");
    label(23.49, 0, "\"Air\",1,0,\"\",0,2,0");
    label(24.01, 0, "\"Air\",1,0,\"\",0,1,0");
    label(23.75, 0, "\"<No Mesh>\",1,0,\"\",0,0,0");
    run("mi_saveas(\"slotless.fem\")");
    solve();

    // the square wave of radial magnetisation has the fundamental (4/pi) (Br/mu0)
    const double br_exact = TwoRegion(p, mur, rr * 1e-3, rm * 1e-3, rs * 1e-3, 4 / kPi * br / kMu0, 0).br(23.75e-3);

    const auto [cs, sn] = gap_br_harmonic(p);
    EXPECT_GT(br_exact, 0.3);
    EXPECT_NEAR(cs, br_exact, 0.01 * br_exact);
    EXPECT_NEAR(sn, 0.0, 0.01 * br_exact);
    // polarity alternates pole to pole
    EXPECT_GT(gapb(0).first, 0);
    EXPECT_LT(gapb(90).first, 0);
    EXPECT_GT(gapb(180).first, 0);
}

// A band of more nodes than a dense preparation takes (8000 on both circles): the slotless
// machine with a thin gap, its band circles drawn in pieces of 0.35 degrees and a mesh beside
// the band that the mesher meets by splitting every piece twice at its middle. Those nodes
// lie on the chords, a little off the even angles, so the circles were uneven and refused by
// that limit; now they are cut evenly on the arcs, and an even band holds rows, not matrices.
TEST_F(EngineBand, BandOfMoreNodesThanADensePreparationTakesSolvesWithEvenCircles) {
    const double br = 1.2, mur = 1.05, rr = 20, rm = 23, r1 = 23.1, r2 = 23.2, rs = 23.3;  // mm
    const int p = 2;
    new_slotless_model(br, mur);
    four_pole_ring(rr, rm);
    circle(rs);
    circle(30, "AirBound");
    label(27, 0, "\"Iron\",1,0,\"\",0,1,0");
    for (double r : {r1, r2}) {
        run("mi_addarc(" + num(r) + ",0," + num(-r) + ",0,180,0.35)");
        run("mi_addarc(" + num(-r) + ",0," + num(r) + ",0,180,0.35)");
        run("mi_clearselected()");
        run("mi_selectarcsegment(0," + num(r) + ")");
        run("mi_selectarcsegment(0," + num(-r) + ")");
        run("mi_setarcsegmentprop(0.35,\"SlidingBand\",0,0)");
        run("mi_clearselected()");
    }
    label(0.5 * (rm + r1), 0, "\"Air\",0,0.065,\"\",0,2,0");
    label(0.5 * (r2 + rs), 0, "\"Air\",0,0.065,\"\",0,1,0");
    label(0.5 * (r1 + r2), 0, "\"<No Mesh>\",1,0,\"\",0,0,0");
    run("mi_saveas(\"thin.fem\")");
    solve();

    // 515 pieces on each half circle, four nodes each
    const fem::airgap::GapPost* gp =
        fem::airgap::gap_post(dynamic_cast<const fem::post::Solution&>(s.post()));
    ASSERT_NE(gp, nullptr);
    const fem::airgap::StoredBand& b = gp->band("SlidingBand");
    EXPECT_EQ(b.inner_nodes.size(), 4u * 1030);
    EXPECT_EQ(b.outer_nodes.size(), 4u * 1030);
    EXPECT_LT(test_support::band_spacing_ratio(dir / "thin.ans"), 1 + 1e-9);

    const double br_exact = TwoRegion(p, mur, rr * 1e-3, rm * 1e-3, rs * 1e-3, 4 / kPi * br / kMu0, 0).br(0.5e-3 * (r1 + r2));
    const auto [cs, sn] = gap_br_harmonic(p);
    EXPECT_GT(br_exact, 0.5);
    EXPECT_NEAR(cs, br_exact, 0.01 * br_exact);
    EXPECT_NEAR(sn, 0.0, 0.01 * br_exact);
}

// Slotless 4-pole machine with a sinusoidally magnetised ring (magnetisation direction -theta,
// so M_r = M cos 2 theta, M_theta = -M sin 2 theta) drawn as 72 segments: the 36 of one pole
// pair with their directions, the other pole pair by copy-rotate (a copy turns the direction
// with it). Smooth iron stator with a thin winding layer at its bore carrying a sinusoidal
// current sheet in 72 sectors (one circuit each). Against the closed form: Br and Bt at mid
// gap with the winding off, and the torque T0 sin(delta) over the load angle delta = 2
// theta_rotor with the rotor turned by the band.
TEST_F(EngineBand, SinusoidalRingMatchesTheTwoRegionFieldAndTorque) {
    const int p = 2, segs = 72;
    const double br = 1.2, mur = 1.05, rr = 20, rm = 23, r1 = 23.3, r2 = 23.6, rw = 24, rs = 24.5;  // mm
    const double depth = 0.05, j1 = 5e6;  // m, A/m^2
    const double w = 360.0 / segs;
    auto build = [&](double current_scale) {
        new_slotless_model(br, mur);
        // one pole pair of segments, into group 21, then its copy half a turn on
        for (int k = 0; k < segs / p; ++k) {
            run("mi_addarc(" + at(rr, k * w) + "," + at(rr, (k + 1) * w) + "," + num(w) + ",1)");
            run("mi_addarc(" + at(rm, k * w) + "," + at(rm, (k + 1) * w) + "," + num(w) + ",1)");
            run("mi_addsegment(" + at(rr, k * w) + "," + at(rm, k * w) + ")");
        }
        run("mi_addsegment(" + at(rr, 180) + "," + at(rm, 180) + ")");
        for (int k = 0; k < segs / p; ++k) {
            const double c = (k + 0.5) * w;
            run("mi_addblocklabel(" + at(0.5 * (rr + rm), c) + ")");
            run("mi_clearselected()");
            run("mi_selectlabel(" + at(0.5 * (rr + rm), c) + ")");
            run("mi_setblockprop(\"Magnet\",1,0,\"\"," + num((1 - p) * c) + ",0,0)");
            run("mi_clearselected()");
        }
        run("mi_selectgroup(0)");
        run("mi_setgroup(21)");
        run("mi_clearselected()");
        run("mi_selectgroup(21)");
        run("mi_copyrotate(0,0,180,1)");
        run("mi_clearselected()");
        label(5, 0, "\"Iron\",1,0,\"\",0,2,0");
        // winding layer rw..rs: sector k carries J_k = -j1 sin(p theta_k)
        const double area = kPi * (rs * rs - rw * rw) * 1e-6 / segs;
        for (int k = 0; k < segs; ++k) {
            const double c = (k + 0.5) * w;
            const std::string name = "S" + std::to_string(k);
            run("mi_addcircprop(\"" + name + "\"," + num(-current_scale * j1 * std::sin(p * c * kPi / 180) * area) + ",1)");
            run("mi_addarc(" + at(rw, k * w) + "," + at(rw, (k + 1) * w) + "," + num(w) + ",1)");
            run("mi_addarc(" + at(rs, k * w) + "," + at(rs, (k + 1) * w) + "," + num(w) + ",1)");
            run("mi_addsegment(" + at(rw, k * w) + "," + at(rs, k * w) + ")");
            const double x = 0.5 * (rw + rs) * std::cos(c * kPi / 180), y = 0.5 * (rw + rs) * std::sin(c * kPi / 180);
            label(x, y, "\"Air\",1,0,\"" + name + "\",0,1,1");
        }
        circle(40, "AirBound");
        label(30, 0, "\"Iron\",1,0,\"\",0,1,0");
        circle(r1, "SlidingBand");
        circle(r2, "SlidingBand");
        label(0.5 * (rm + r1), 0, "\"Air\",1,0,\"\",0,2,0");
        label(0.5 * (r2 + rw), 0, "\"Air\",1,0,\"\",0,1,0");
        label(0.5 * (r1 + r2), 0, "\"<No Mesh>\",1,0,\"\",0,0,0");
        run("mi_saveas(\"halbach.fem\")");
    };

    // Harmonic p of the segmented magnetisation (each segment magnetised uniformly along
    // its centre's direction): slightly below M = Br/mu0.
    double mr = 0, mt = 0;
    const int per = 400;
    for (int k = 0; k < segs; ++k) {
        const double alpha = (1 - p) * (k + 0.5) * w * kPi / 180;
        for (int q = 0; q < per; ++q) {
            const double th = (k + (q + 0.5) / per) * w * kPi / 180, dth = w * kPi / 180 / per;
            mr += br / kMu0 * std::cos(alpha - th) * std::cos(p * th) * dth / kPi;
            mt += br / kMu0 * std::sin(alpha - th) * std::sin(p * th) * dth / kPi;
        }
    }
    ASSERT_NEAR(mr, br / kMu0, 0.01 * br / kMu0);
    ASSERT_NEAR(mt, -br / kMu0, 0.01 * br / kMu0);
    const TwoRegion ex(p, mur, rr * 1e-3, rm * 1e-3, rs * 1e-3, mr, mt);

    // gap field, winding off
    build(0);
    solve();
    const double rmid = 0.5 * (r1 + r2) * 1e-3;
    const int N = 144;
    double brc = 0, brs = 0, btc = 0, bts = 0;
    for (int i = 0; i < N; ++i) {
        const double deg = 360.0 * i / N, c = std::cos(p * deg * kPi / 180), sn = std::sin(p * deg * kPi / 180);
        auto [bri, bti] = gapb(deg);
        brc += 2.0 / N * bri * c;
        brs += 2.0 / N * bri * sn;
        btc += 2.0 / N * bti * c;
        bts += 2.0 / N * bti * sn;
    }
    const double br_exact = ex.br(rmid), bt_exact = ex.bt(rmid);
    ASSERT_GT(br_exact, 0.5);
    EXPECT_NEAR(brc, br_exact, 0.01 * br_exact);
    // Bt is small at mid gap (the two sides' parts nearly cancel), so the mesh's error
    // shows more in it relative to its size
    EXPECT_NEAR(bts, bt_exact, 0.02 * std::abs(bt_exact));
    EXPECT_NEAR(brs, 0.0, 0.01 * br_exact);
    EXPECT_NEAR(btc, 0.0, 0.01 * br_exact);
    // sinusoidal: the next harmonics a smooth ring could carry (3p, 5p) are absent
    for (int h : {3 * p, 5 * p}) {
        double a = 0;
        for (int i = 0; i < N; ++i) a += 2.0 / N * gapb(360.0 * i / N).first * std::cos(h * 2 * kPi * i / N);
        EXPECT_LT(std::abs(a), 0.01 * br_exact) << h;
    }
    const double t_idle = torque();

    // Torque on the rotor turned by theta: -depth * integral of r B_r J over the layer, with
    // the rotor's own field (linear media, so the mutual co-energy gives it exactly):
    // B_r = br(r) cos(p (phi - theta)), J = -j1' sin(p phi), j1' the fundamental of the
    // stepped sheet. T = T0 sin(p theta), T0 = pi depth j1' int r^2 br(r) dr.
    const double j1_eff = j1 * std::sin(p * w * kPi / 360) / (p * w * kPi / 360);
    double ir = 0;
    const int nr = 200;
    for (int i = 0; i < nr; ++i) {
        const double r = (rw + (i + 0.5) * (rs - rw) / nr) * 1e-3;
        ir += r * r * ex.br(r) * (rs - rw) * 1e-3 / nr;
    }
    const double t0 = kPi * depth * j1_eff * ir;
    ASSERT_GT(t0, 0.05);
    EXPECT_LT(std::abs(t_idle), 2e-3 * t0);  // no cogging without slots
    build(1);
    for (double delta : {0.0, 30.0, 90.0, 150.0, 180.0, -60.0}) {
        SCOPED_TRACE(delta);
        run("mi_modifyboundprop(\"SlidingBand\",10," + num(delta / p) + ")");
        solve();
        EXPECT_NEAR(torque(), t0 * std::sin(delta * kPi / 180), 0.01 * t0);
    }
}

// The benchmark motor (36 slots, 6 interior magnets, nonlinear steels, 10 A in phase A):
// turned by 7.5 degrees through the band, and drawn turned (rotor groups turned with
// mi_moverotate, remeshed, band at 0), the torque and the phase flux linkages agree within
// 0.5 %.
TEST_F(EngineBand, BenchmarkMotorTurnedByTheBandEqualsTheTurnedDrawing) {
    auto load = [&] {
        std::ifstream in(checkout::source_dir().string() + "/bench/models/ipm_36s6p_band.txt");
        ASSERT_TRUE(in) << "bench/models/ipm_36s6p_band.txt";
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) run(line);
    };
    const char* phases[] = {"Phase A", "Phase B", "Phase C"};
    load();
    run("mi_modifyboundprop(\"SlidingBand\",10,7.5)");
    solve();
    const double t_band = torque();
    const int elements_band = static_cast<int>(list(run("mo_numelements()")).at(0));
    std::vector<double> l_band;
    for (const char* ph : phases) l_band.push_back(lambda(ph));

    load();
    run("mi_selectgroup(2)");
    run("mi_selectgroup(21)");
    run("mi_moverotate(0,0,7.5)");
    run("mi_clearselected()");
    solve();
    const double t_geo = torque();
    ASSERT_GT(std::abs(t_geo), 1.0);
    EXPECT_NEAR(t_band, t_geo, 0.005 * std::abs(t_geo));
    double lpeak = 0;
    for (const char* ph : phases) lpeak = std::max(lpeak, std::abs(lambda(ph)));
    ASSERT_GT(lpeak, 0.05);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(l_band[k], lambda(phases[k]), 0.005 * lpeak) << phases[k];
    // a remeshed drawing, not the same mesh turned
    EXPECT_NE(static_cast<int>(list(run("mo_numelements()")).at(0)), elements_band);
}

// A pole pitch of the 4-pole surface-magnet motor (90 degrees, anti-periodic sides and an
// anti-periodic band) against the whole motor, both turned 7.5 degrees by the band: four
// times its torque and flux linkages, the same gap field inside the pitch, and the field of
// the next pitch with the opposite sign.
TEST_F(EngineBand, PolePitchModelWithAntiperiodicBandMatchesTheWholeMotor) {
    pm_motor(false, 10, -5, -5);
    run("mi_modifyboundprop(\"SlidingBand\",10,7.5)");
    solve();
    const double t_full = torque();
    const double l_full[3] = {lambda("A"), lambda("B"), lambda("C")};
    std::vector<std::pair<double, double>> b_full;
    for (double deg = 5; deg < 90; deg += 10) b_full.push_back(gapb(deg));

    run("newdocument(0)");
    run("mi_probdef(0,\"millimeters\",\"planar\",1e-08,50,30)");
    run("mi_addmaterial(\"Air\",1,1,0,0,0,0,0,1,0,0,0,0,0)");
    run("mi_addmaterial(\"Iron\",1000,1000,0,0,0,0,0,1,0,0,0,0,0)");
    run("mi_addmaterial(\"Magnet\",1.05,1.05," + num(1.2 / (kMu0 * 1.05)) + ",0,0,0,0,1,0,0,0,0,0)");
    run("mi_addmaterial(\"Cu\",1,1,0,0,58,0,0,1,0,0,0,0,0)");
    run("mi_addcircprop(\"A\",10,1)");
    run("mi_addcircprop(\"B\",-5,1)");
    run("mi_addcircprop(\"C\",-5,1)");
    run("mi_addboundprop(\"AirBound\",0,0,0,0,0,0,0,0,0,0,0)");
    run("mi_addboundprop(\"SlidingBand\",0,0,0,0,0,0,0,0,7,0,0)");
    // arcs over the pitch, split where the magnets (45) and the coil sectors (30, 60) meet
    struct Ring { double r; int pieces; const char* boundary; };
    for (Ring rg : {Ring{20, 2, ""}, Ring{23, 2, ""}, Ring{23.5, 1, "SlidingBand"}, Ring{24, 1, "SlidingBand"},
                    Ring{24.5, 3, ""}, Ring{27, 3, ""}, Ring{40, 1, "AirBound"}}) {
        const double step = 90.0 / rg.pieces;
        for (int k = 0; k < rg.pieces; ++k) {
            run("mi_addarc(" + at(rg.r, k * step) + "," + at(rg.r, (k + 1) * step) + "," + num(step) + ",1)");
            if (!*rg.boundary) continue;
            run("mi_clearselected()");
            run("mi_selectarcsegment(" + at(rg.r, (k + 0.5) * step) + ")");
            run(std::string("mi_setarcsegmentprop(1,\"") + rg.boundary + "\",0,0)");
            run("mi_clearselected()");
        }
    }
    run("mi_addsegment(" + at(20, 45) + "," + at(23, 45) + ")");
    for (double deg : {30.0, 60.0}) run("mi_addsegment(" + at(24.5, deg) + "," + at(27, deg) + ")");
    // the two sides, piece by piece, each pair its own anti-periodic boundary (the band's
    // own ring 23.5..24 has no mesh between its ends)
    const double radii[] = {0, 20, 23, 23.5, 24, 24.5, 27, 40};
    for (int k = 0; k + 1 < 8; ++k) {
        if (radii[k] != 23.5) run("mi_addboundprop(\"Side" + std::to_string(k) + "\",0,0,0,0,0,0,0,0,5,0,0)");
        for (double deg : {0.0, 90.0})
            run("mi_addsegment(" + (k == 0 ? std::string("0,0") : at(radii[k], deg)) + "," + at(radii[k + 1], deg) + ")");
    }
    // no command names a segment's boundary: set it on the document
    for (auto& sg : s.document().segments) {
        const auto &p0 = s.document().nodes[sg.n0], &p1 = s.document().nodes[sg.n1];
        const double rm = 0.5 * (std::hypot(p0.x, p0.y) + std::hypot(p1.x, p1.y));
        const bool side = (std::abs(p0.y) < 1e-9 && std::abs(p1.y) < 1e-9) || (std::abs(p0.x) < 1e-9 && std::abs(p1.x) < 1e-9);
        if (!side) continue;
        for (int k = 0; k + 1 < 8; ++k)
            if (rm > radii[k] && rm < radii[k + 1] && radii[k] != 23.5) sg.boundary = "Side" + std::to_string(k);
    }
    auto polar_label = [&](double r, double deg, const std::string& props) {
        label(r * std::cos(deg * kPi / 180), r * std::sin(deg * kPi / 180), props);
    };
    polar_label(10, 45, "\"Iron\",1,0,\"\",0,2,0");
    polar_label(21.5, 22.5, "\"Magnet\",1,0,\"\",0,21,0");
    polar_label(21.5, 67.5, "\"Magnet\",1,0,\"\",270,21,0");
    polar_label(23.25, 45, "\"Air\",1,0,\"\",0,2,0");
    polar_label(23.75, 45, "\"<No Mesh>\",1,0,\"\",0,0,0");
    polar_label(24.25, 45, "\"Air\",1,0,\"\",0,1,0");
    polar_label(25.75, 15, "\"Cu\",1,0,\"A\",0,11,20");
    polar_label(25.75, 45, "\"Cu\",1,0,\"C\",0,11,-20");
    polar_label(25.75, 75, "\"Cu\",1,0,\"B\",0,11,20");
    polar_label(33, 45, "\"Iron\",1,0,\"\",0,1,0");
    run("mi_modifyboundprop(\"SlidingBand\",10,7.5)");
    run("mi_saveas(\"pitch.fem\")");
    solve();

    ASSERT_GT(std::abs(t_full), 1e-3);
    EXPECT_NEAR(4 * torque(), t_full, 0.01 * std::abs(t_full));
    const double lpeak = std::max({std::abs(l_full[0]), std::abs(l_full[1]), std::abs(l_full[2])});
    const char* names[] = {"A", "B", "C"};
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(4 * lambda(names[k]), l_full[k], 0.01 * lpeak) << names[k];
    double bpeak = 0;
    for (auto [br, bt] : b_full) bpeak = std::max(bpeak, std::hypot(br, bt));
    for (std::size_t i = 0; i < b_full.size(); ++i) {
        const double deg = 5 + 10.0 * i;
        auto [br, bt] = gapb(deg);
        EXPECT_NEAR(br, b_full[i].first, 0.02 * bpeak) << deg;
        EXPECT_NEAR(bt, b_full[i].second, 0.02 * bpeak) << deg;
        auto [br2, bt2] = gapb(deg + 90);
        EXPECT_NEAR(br2, -br, 1e-9 * bpeak) << deg;
        EXPECT_NEAR(bt2, -bt, 1e-9 * bpeak) << deg;
    }
}
