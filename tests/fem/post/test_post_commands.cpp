#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fem/session.hpp"
#include "fem/solve/said_once.hpp"

namespace {

constexpr double kMu0 = 4e-7 * M_PI;

std::vector<double> list(const std::string& reply) {
    std::vector<double> out;
    if (reply.size() < 2 || reply.front() != '[') return out;
    std::istringstream in(reply.substr(1, reply.size() - 2));
    double v;
    while (in >> v) out.push_back(v);
    return out;
}

std::string run(fem::Session& s, const std::string& cmd) {
    std::string r = s.execute(cmd);
    EXPECT_FALSE(!r.empty() && r[0] == 'e') << cmd << " -> " << r;
    return r;
}

std::string circle(double r, const char* boundary = nullptr) {
    std::ostringstream o;
    o.precision(17);
    o << "mi_addarc(" << r << ",0," << -r << ",0,180,1)\nmi_addarc(" << -r << ",0," << r << ",0,180,1)\n";
    if (boundary)
        o << "mi_clearselected()\nmi_selectarcsegment(0," << r << ")\nmi_selectarcsegment(0," << -r
          << ")\nmi_setarcsegmentprop(1,\"" << boundary << "\",0,0)\nmi_clearselected()\n";
    return o.str();
}

void script(fem::Session& s, const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) run(s, line);
}

void label(fem::Session& s, double x, double y, const std::string& props) {
    std::ostringstream o;
    o.precision(17);
    o << "mi_addblocklabel(" << x << "," << y << ")";
    run(s, o.str());
    std::ostringstream sel;
    sel.precision(17);
    sel << "mi_selectlabel(" << x << "," << y << ")";
    run(s, "mi_clearselected()");
    run(s, sel.str());
    run(s, "mi_setblockprop(" + props + ")");
    run(s, "mi_clearselected()");
}

std::string num(double v) {
    std::ostringstream o;
    o.precision(17);
    o << v;
    return o.str();
}

class PostCommands : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("qvl_post_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        s.set_warning_sink([this](std::string_view w) { warnings.emplace_back(w); });
        run(s, "setcurrentdirectory(\"" + dir.string() + "\")");
        fem::solve::forget_sayings();  // warnings about a drawing are said once in a process
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Round wire, radius 5 mm, 100 A (1 turn) in air inside an A = 0 circle of 100 mm,
    // depth 50 mm, plus an unlabelled square pocket at x = 40.
    void wireModel(const std::string& circuit = "Coil") {
        run(s, "newdocument(0)");
        run(s, "mi_probdef(0,\"millimeters\",\"planar\",1e-08,50,30)");
        run(s, "mi_addmaterial(\"Air\",1,1,0,0,0,0,0,1,0,0,0,0,0)");
        run(s, "mi_addmaterial(\"Cu\",1,1,0,0,58,0,0,1,3,0,0,0,0)");
        run(s, "mi_addcircprop(\"Coil\",100,1)");
        run(s, "mi_addboundprop(\"AirBound\",0,0,0,0,0,0,0,0,0,0,0)");
        script(s, circle(100, "AirBound") + circle(5));
        script(s, "mi_addsegment(38,-2,42,-2)\nmi_addsegment(42,-2,42,2)\nmi_addsegment(42,2,38,2)\nmi_addsegment(38,2,38,-2)\n");
        label(s, 0, 0, "\"Cu\",0,0.3,\"" + circuit + "\",0,11,1");
        label(s, 60, 0, "\"Air\",0,3,\"\",0,0,0");
        run(s, "mi_saveas(\"wire.fem\")");
    }

    fem::Session s;
    std::filesystem::path dir;
    std::vector<std::string> warnings;
};

}  // namespace

TEST_F(PostCommands, RoundWireThroughCommands) {
    wireModel();
    run(s, "mi_analyze(1)");
    ASSERT_TRUE(std::filesystem::exists(dir / "wire.ans"));
    ASSERT_EQ(warnings.size(), 1u);  // the pocket
    EXPECT_NE(warnings[0].find("no label"), std::string::npos);
    run(s, "mi_loadsolution()");
    // field at the centroid of the element holding (20, 0): mu0 I / (2 pi r), ccw
    auto v = list(run(s, "mo_getpointvalues(20,0)"));
    ASSERT_EQ(v.size(), 9u);
    EXPECT_NEAR(v[2], kMu0 * 100 / (2 * M_PI * 0.02), 0.03 * kMu0 * 100 / (2 * M_PI * 0.02));
    EXPECT_GT(v[2], 0);
    // total current exactly, volume of the wire
    run(s, "mo_groupselectblock(11)");
    auto cur = list(run(s, "mo_blockintegral(7)"));
    ASSERT_EQ(cur.size(), 1u);
    EXPECT_NEAR(cur[0], 100, 1e-9);
    auto vol = list(run(s, "mo_blockintegral(10)"));
    double poly = 0.5 * 360 * 25 * std::sin(2 * M_PI / 360) * 1e-6 * 0.05;
    EXPECT_NEAR(vol[0], poly, 1e-9 * poly);
    run(s, "mo_groupselectblock(11)");  // adds: same set
    EXPECT_EQ(list(run(s, "mo_blockintegral(10)"))[0], vol[0]);
    run(s, "mo_clearblock()");
    EXPECT_EQ(list(run(s, "mo_blockintegral(10)"))[0], 0.0);
    // flux linkage and energy: lambda = d mu0/2pi (ln(R/a) + 1/4) I, W = lambda I / 2
    auto c = list(run(s, "mo_getcircuitproperties(\"Coil\")"));
    ASSERT_EQ(c.size(), 3u);
    double lam = 0.05 * kMu0 / (2 * M_PI) * (std::log(20.0) + 0.25) * 100;
    EXPECT_EQ(c[0], 100);
    EXPECT_EQ(c[1], 0);
    EXPECT_NEAR(c[2], lam, 5e-3 * lam);
    run(s, "mo_groupselectblock(0)");
    run(s, "mo_groupselectblock(11)");
    double w = list(run(s, "mo_blockintegral(2)"))[0];
    EXPECT_NEAR(w, c[2] * 100 / 2, 1e-6 * w);
    run(s, "mo_clearblock()");
    // elements: 1-based nodes, centroid, area, group; the pocket is group 0
    int n = static_cast<int>(list(run(s, "mo_numelements()"))[0]);
    ASSERT_GT(n, 100);
    double pocket = 0;
    for (int k = 1; k <= n; ++k) {
        auto e = list(run(s, "mo_getelement(" + std::to_string(k) + ")"));
        ASSERT_EQ(e.size(), 7u);
        if (e[3] > 38 && e[3] < 42 && e[4] > -2 && e[4] < 2) {
            EXPECT_EQ(e[6], 0);
            pocket += e[5];
        }
    }
    EXPECT_NEAR(pocket, 16, 1e-9 * 16);
    for (const char* bad : {"mo_getelement(0)", "mo_getpointvalues(500,0)", "mo_getcircuitproperties(\"Nope\")",
                            "mo_blockintegral(99)"})
        EXPECT_EQ(s.execute(bad)[0], 'e') << bad;
    run(s, "mo_close()");
    EXPECT_EQ(s.execute("mo_numelements()")[0], 'e');
}

namespace {

struct WireMesh {
    double wire, near, mid, far;  // sizes: the wire, r < 15, 15..60, outside
};

// The wire with a ring of steel from 10 to 20 mm, solved and loaded.
void ringWire(fem::Session& s, const WireMesh& w) {
    run(s, "newdocument(0)");
    run(s, "mi_probdef(0,\"millimeters\",\"planar\",1e-08,50,30)");
    run(s, "mi_addmaterial(\"Air\",1,1,0,0,0,0,0,1,0,0,0,0,0)");
    run(s, "mi_addmaterial(\"Cu\",1,1,0,0,58,0,0,1,3,0,0,0,0)");
    run(s, "mi_addmaterial(\"Steel\",1000,1000,0,0,0,0,0,1,0,0,0,0,0)");
    run(s, "mi_addcircprop(\"Coil\",100,1)");
    run(s, "mi_addboundprop(\"AirBound\",0,0,0,0,0,0,0,0,0,0,0)");
    script(s, circle(200, "AirBound") + circle(60) + circle(20) + circle(15) + circle(10) + circle(5));
    label(s, 0, 0, "\"Cu\",0," + num(w.wire) + ",\"Coil\",0,1,1");
    label(s, 7.5, 0, "\"Air\",0," + num(w.near) + ",\"\",0,0,0");
    label(s, 12.5, 0, "\"Steel\",0," + num(w.near) + ",\"\",0,0,0");
    label(s, 17.5, 0, "\"Steel\",0," + num(w.near) + ",\"\",0,0,0");
    label(s, 40, 0, "\"Air\",0," + num(w.mid) + ",\"\",0,0,0");
    label(s, 100, 0, "\"Air\",0," + num(w.far) + ",\"\",0,0,0");
    run(s, "mi_saveas(\"rings.fem\")");
    run(s, "mi_analyze(1)");
    run(s, "mi_loadsolution()");
}

// Per ring of element centroids around r = 2.5 (wire), 7.5 (air), 15 (steel) and 50 mm
// (air): the elements' relative errors of |B| against the closed form at their centroids.
struct RingErrors {
    double rms = 0, worst = 0;
    double energy = 0;  // sum of |B|^2 dA against the closed form's, minus 1
};

std::array<RingErrors, 4> centroidErrors(fem::Session& s) {
    const double I = 100, a = 5e-3, rings[4] = {2.5, 7.5, 15, 50};
    std::array<RingErrors, 4> out{};
    std::array<double, 4> count{}, got{}, want{};
    run(s, "mo_smooth(\"off\")");  // the elements' own values, as the loss models weight them
    const int n = static_cast<int>(list(run(s, "mo_numelements()"))[0]);
    for (int k = 1; k <= n; ++k) {
        auto e = list(run(s, "mo_getelement(" + std::to_string(k) + ")"));
        const double x = e[3], y = e[4], r = std::hypot(x, y), rm = r * 1e-3;
        int q = 0;
        while (q < 4 && std::fabs(r - rings[q]) > 0.1 * rings[q]) ++q;
        if (q == 4) continue;
        const std::string at = "mo_getpointvalues(" + num(x) + "," + num(y) + ")";
        auto v = list(run(s, at));
        // the element's own B anywhere in it: a point off the centroid answers the same
        const double d = 0.05 * std::sqrt(e[5]);
        auto off = list(run(s, "mo_getpointvalues(" + num(x + d) + "," + num(y - 0.5 * d) + ")"));
        EXPECT_EQ(off[1], v[1]) << at;
        EXPECT_EQ(off[2], v[2]) << at;
        const double mur = r > 10 && r < 20 ? 1000 : 1;
        const double expect = rm < a ? kMu0 * I * rm / (2 * M_PI * a * a) : mur * kMu0 * I / (2 * M_PI * rm);
        const double b = std::hypot(v[1], v[2]), err = b / expect - 1;
        // counter-clockwise for a positive current
        EXPECT_GT(-v[1] * y + v[2] * x, 0) << at;
        out[q].rms += err * err;
        out[q].worst = std::max(out[q].worst, std::fabs(err));
        count[q] += 1;
        got[q] += b * b * e[5];
        want[q] += expect * expect * e[5];
    }
    for (int q = 0; q < 4; ++q) {
        EXPECT_GT(count[q], 100) << rings[q];
        out[q].rms = std::sqrt(out[q].rms / count[q]);
        out[q].energy = got[q] / want[q] - 1;
    }
    return out;
}

}  // namespace

// Round wire a = 5 mm, 100 A, A = 0 at R = 200 mm, a ring of steel (mu_r 1000) from 10 to
// 20 mm, and finer mesh sizes in and around the wire. Read at element centroids, B follows
// mu0 I r / (2 pi a^2) inside and mu_r mu0 I / (2 pi r) outside: the sum of B^2 dA over a
// ring of centroids (what the loss models take) is within 0.5 % of the closed form's. A
// single element's constant B carries a first-order error: a few per cent on the coarser
// mesh, about halved with the sizes.
TEST_F(PostCommands, RoundWireAtElementCentroids) {
    ringWire(s, {0.5, 1, 4, 10});
    const auto coarse = centroidErrors(s);
    ringWire(s, {0.25, 0.5, 2, 8});
    const auto fine = centroidErrors(s);
    for (int q = 0; q < 4; ++q) {
        SCOPED_TRACE(q);
        EXPECT_LT(std::fabs(coarse[q].energy), 5e-3);
        EXPECT_LT(std::fabs(fine[q].energy), 5e-3);
        EXPECT_LT(fine[q].rms, 1e-2);
        EXPECT_LT(fine[q].worst, 2.5e-2);
        EXPECT_LT(1.3 * fine[q].rms, coarse[q].rms);
    }
}

// A solution reopened in a fresh session answers bit for bit as the solving session.
TEST_F(PostCommands, SolutionFileReopensIdentically) {
    wireModel();
    run(s, "mi_analyze(1)");
    run(s, "mi_loadsolution()");
    std::vector<std::string> queries = {"mo_getpointvalues(3,1)", "mo_getpointvalues(20,-7.5)",
                                        "mo_getcircuitproperties(\"Coil\")", "mo_numelements()", "mo_getelement(7)"};
    int n = static_cast<int>(list(s.execute("mo_numelements()"))[0]);
    for (int k = 1; k <= n; k += n / 50) {
        auto e = list(s.execute("mo_getelement(" + std::to_string(k) + ")"));
        std::ostringstream q;
        q.precision(17);
        q << "mo_getpointvalues(" << e[3] << "," << e[4] << ")";
        queries.push_back(q.str());
    }
    std::vector<std::string> first;
    for (const auto& q : queries) first.push_back(run(s, q));
    run(s, "mo_groupselectblock(11)");
    for (int t : {0, 1, 2, 4, 5, 7, 10, 17}) first.push_back(run(s, "mo_blockintegral(" + std::to_string(t) + ")"));

    // The solving session hands its solution over on the first load; loading it again there
    // reads the file, and starts from a fresh state (smoothing on, nothing selected).
    run(s, "mo_smooth(\"off\")");
    for (const char* how : {"open", "load", "reload"}) {
        fem::Session fresh;
        fem::Session& t = std::string(how) == "reload" ? s : fresh;
        run(fresh, "setcurrentdirectory(\"" + dir.string() + "\")");
        if (std::string(how) == "open") {
            run(fresh, "open(\"wire.ans\")");
        } else if (std::string(how) == "load") {
            run(fresh, "open(\"wire.fem\")");
            run(fresh, "mi_loadsolution()");
        } else {
            run(s, "mi_loadsolution()");
        }
        std::vector<std::string> again;
        for (const auto& q : queries) again.push_back(run(t, q));
        run(t, "mo_groupselectblock(11)");
        for (int k : {0, 1, 2, 4, 5, 7, 10, 17}) again.push_back(run(t, "mo_blockintegral(" + std::to_string(k) + ")"));
        EXPECT_EQ(again, first) << how;
    }
}

TEST_F(PostCommands, BadModelsAreErrorRepliesAndTheSessionGoesOn) {
    // an undefined circuit: solves, one warning, no current
    wireModel("Nope");
    run(s, "mi_analyze(1)");
    int circuitWarnings = 0;
    for (const auto& w : warnings) circuitWarnings += w.find("\"Nope\"") != std::string::npos;
    EXPECT_EQ(circuitWarnings, 1);
    run(s, "mi_loadsolution()");
    run(s, "mo_groupselectblock(11)");
    EXPECT_EQ(list(run(s, "mo_blockintegral(7)"))[0], 0);

    // depth 0: error, and the old .ans is gone
    run(s, "mi_probdef(0,\"millimeters\",\"planar\",1e-08,0,30)");
    std::string r = s.execute("mi_analyze(1)");
    EXPECT_EQ(r[0], 'e') << r;
    EXPECT_FALSE(std::filesystem::exists(dir / "wire.ans"));
    run(s, "mi_probdef(0,\"millimeters\",\"planar\",1e-08,50,30)");
    run(s, "mi_analyze(1)");
    EXPECT_TRUE(std::filesystem::exists(dir / "wire.ans"));

    // a nonlinear material with no B-H points
    run(s, "mi_addmaterial(\"Cu\",0,0,0,0,58,0,0,1,0,0,0,0,0)");
    r = s.execute("mi_analyze(1)");
    EXPECT_EQ(r[0], 'e') << r;
    EXPECT_NE(r.find("Cu"), std::string::npos) << r;
    // a missing material, an unnamed model, and no solution file
    run(s, "mi_deletematerial(\"Cu\")");
    r = s.execute("mi_analyze(1)");
    EXPECT_NE(r.find("Cu"), std::string::npos) << r;
    EXPECT_EQ(s.execute("mi_loadsolution()")[0], 'e');
    run(s, "newdocument(0)");
    EXPECT_EQ(s.execute("mi_analyze(1)")[0], 'e');
    // a complex current in a magnetostatic problem
    wireModel();
    run(s, "mi_modifycircprop(\"Coil\",1,(1+2*I))");
    r = s.execute("mi_analyze(1)");
    EXPECT_EQ(r[0], 'e') << r;
    // repaired B-H data solve, with a warning naming the material
    run(s, "mi_modifycircprop(\"Coil\",1,100)");
    run(s, "mi_addmaterial(\"Cu\",0,0,0,0,58,0,0,1,0,0,0,0,0)");
    for (const char* pt : {"0.5,100", "0.5,100", "0.4,200", "1.2,400", "1.5,2000"})
        run(s, std::string("mi_addbhpoint(\"Cu\",") + pt + ")");
    warnings.clear();
    run(s, "mi_analyze(1)");
    bool named = false;
    for (const auto& w : warnings) named |= w.find("\"Cu\"") != std::string::npos;
    EXPECT_TRUE(named);
    // a curve whose H only falls keeps no usable point
    run(s, "mi_clearbhpoints(\"Cu\")");
    for (const char* pt : {"0.5,-100", "1.0,-200"}) run(s, std::string("mi_addbhpoint(\"Cu\",") + pt + ")");
    r = s.execute("mi_analyze(1)");
    EXPECT_NE(r.find("nonlinear material \"Cu\" has no usable B-H points"), std::string::npos) << r;
    // nothing fixes the potential: refused as such
    wireModel();
    run(s, "mi_selectarcsegment(0,100)");
    run(s, "mi_selectarcsegment(0,-100)");
    run(s, "mi_setarcsegmentprop(1,\"\",0,0)");
    r = s.execute("mi_analyze(1)");
    EXPECT_EQ(r, "error: mi_analyze: no boundary fixes the vector potential; add an A = 0 boundary");
}

namespace {

void polygon(fem::Session& s, const std::vector<std::pair<double, double>>& p) {
    for (std::size_t i = 0; i < p.size(); ++i) {
        auto a = p[i], b = p[(i + 1) % p.size()];
        run(s, "mi_addsegment(" + num(a.first) + "," + num(a.second) + "," + num(b.first) + "," + num(b.second) + ")");
    }
}

}  // namespace

// Gapped C-core, linear steel mu_r 1e4, gap 1 mm under poles 60 mm wide, 100 turns: energy
// and flux linkage agree, the inductance is near the magnetic-circuit value and settles as
// every mesh size is halved.
TEST_F(PostCommands, GappedCoreInductanceConvergesAndMatchesEnergy) {
    const double N = 100, I = 2, g = 1, w = 60, depth = 100;
    std::vector<double> L;
    for (double h : {4.0, 2.0, 1.0}) {
        run(s, "newdocument(0)");
        run(s, "mi_probdef(0,\"millimeters\",\"planar\",1e-08," + num(depth) + ",30)");
        run(s, "mi_addmaterial(\"Air\",1,1,0,0,0,0,0,1,0,0,0,0,0)");
        run(s, "mi_addmaterial(\"Iron\",10000,10000,0,0,0,0,0,1,0,0,0,0,0)");
        run(s, "mi_addmaterial(\"Cu\",1,1,0,0,58,0,0,1,3,0,0,0,0)");
        run(s, "mi_addcircprop(\"Coil\"," + num(I) + ",1)");
        run(s, "mi_addboundprop(\"AirBound\",0,0,0,0,0,0,0,0,0,0,0)");
        // C-shaped core: outer 200 x 160, window 80 x 40 on the right, gap in the right leg
        double gy = g / 2;
        polygon(s, {{-100, -80}, {100, -80}, {100, -gy}, {40, -gy}, {40, -20}, {-40, -20}, {-40, 20}, {40, 20},
                    {40, gy}, {100, gy}, {100, 80}, {-100, 80}});
        run(s, "mi_addsegment(40," + num(-gy) + ",40," + num(gy) + ")");  // the gap as a region of its own
        run(s, "mi_addsegment(100," + num(-gy) + ",100," + num(gy) + ")");
        polygon(s, {{-38, -18}, {-20, -18}, {-20, 18}, {-38, 18}});
        polygon(s, {{-118, -18}, {-102, -18}, {-102, 18}, {-118, 18}});
        script(s, circle(400, "AirBound"));
        label(s, 0, 60, "\"Iron\",0," + num(2 * h) + ",\"\",0,1,0");
        label(s, -30, 0, "\"Cu\",0," + num(h) + ",\"Coil\",0,11," + num(N));
        label(s, -110, 0, "\"Cu\",0," + num(h) + ",\"Coil\",0,11," + num(-N));
        label(s, 70, 0, "\"Air\",0," + num(h / 8) + ",\"\",0,0,0");
        label(s, 200, 0, "\"Air\",0," + num(4 * h) + ",\"\",0,0,0");
        run(s, "mi_saveas(\"core.fem\")");
        run(s, "mi_analyze(1)");
        run(s, "mi_loadsolution()");
        double lam = list(run(s, "mo_getcircuitproperties(\"Coil\")"))[2];
        for (int grp : {0, 1, 11}) run(s, "mo_groupselectblock(" + std::to_string(grp) + ")");
        double W = list(run(s, "mo_blockintegral(2)"))[0];
        run(s, "mo_clearblock()");
        EXPECT_NEAR(W, lam * I / 2, 5e-3 * W) << h;
        L.push_back(lam / I);
    }
    // magnetic circuit: the gap under a 60 mm pole (40 mm deep window side leg is 60 wide)
    double lFe = 2 * (140 + 100) * 1e-3;
    double Lref = N * N * 4e-7 * M_PI * (w * 1e-3 * depth * 1e-3) / (g * 1e-3 + lFe / 1e4);
    EXPECT_NEAR(L.back(), Lref, 0.15 * Lref);  // fringing and leakage of a real core
    EXPECT_GE(std::fabs(L[1] - L[0]), 2 * std::fabs(L[2] - L[1])) << L[0] << " " << L[1] << " " << L[2];
}

// Two parallel wires 30 mm apart, 100 A each way: the stress-tensor force on one wire is
// mu0 I^2 / (2 pi D) per metre, repulsive.
TEST_F(PostCommands, StressTensorForceBetweenWires) {
    run(s, "newdocument(0)");
    run(s, "mi_probdef(0,\"millimeters\",\"planar\",1e-08,1000,30)");
    run(s, "mi_addmaterial(\"Air\",1,1,0,0,0,0,0,1,0,0,0,0,0)");
    run(s, "mi_addmaterial(\"Cu\",1,1,0,0,58,0,0,1,3,0,0,0,0)");
    run(s, "mi_addcircprop(\"Loop\",100,1)");
    run(s, "mi_addboundprop(\"AirBound\",0,0,0,0,0,0,0,0,0,0,0)");
    script(s, circle(300, "AirBound"));
    for (double x : {-15.0, 15.0})
        for (double r : {3.0, 6.0}) {
            run(s, "mi_addarc(" + num(x + r) + ",0," + num(x - r) + ",0,180,2)");
            run(s, "mi_addarc(" + num(x - r) + ",0," + num(x + r) + ",0,180,2)");
        }
    label(s, -15, 0, "\"Cu\",0,0.5,\"Loop\",0,11,1");
    label(s, 15, 0, "\"Cu\",0,0.5,\"Loop\",0,12,-1");
    label(s, -15, 4.5, "\"Air\",0,0.5,\"\",0,0,0");
    label(s, 15, 4.5, "\"Air\",0,0.5,\"\",0,0,0");  // the layer the stress tensor is taken over
    label(s, 0, 0, "\"Air\",0,4,\"\",0,0,0");
    run(s, "mi_saveas(\"wires.fem\")");
    run(s, "mi_analyze(1)");
    run(s, "mi_loadsolution()");
    run(s, "mo_groupselectblock(12)");
    double fx = list(run(s, "mo_blockintegral(18)"))[0];
    double fy = list(run(s, "mo_blockintegral(19)"))[0];
    double tz = list(run(s, "mo_blockintegral(22)"))[0];
    double expect = 4e-7 * M_PI * 100 * 100 / (2 * M_PI * 0.03);
    EXPECT_NEAR(fx, expect, 0.02 * expect);
    EXPECT_NEAR(fy, 0, 0.02 * expect);
    EXPECT_NEAR(tz, 0, 0.02 * expect * 0.015);
}

// A quarter model with periodic (format 4) or anti-periodic (format 5) radial edges answers
// like the full model of four wires at 30 + k 90 degrees, equal or alternating currents.
TEST_F(PostCommands, PeriodicAndAntiPeriodicQuarterModelsMatchTheFullModel) {
    auto wire = [&](double deg, const std::string& circuit, int turns) {
        double x = 20 * std::cos(deg * M_PI / 180), y = 20 * std::sin(deg * M_PI / 180);
        run(s, "mi_addarc(" + num(x + 3) + "," + num(y) + "," + num(x - 3) + "," + num(y) + ",180,5)");
        run(s, "mi_addarc(" + num(x - 3) + "," + num(y) + "," + num(x + 3) + "," + num(y) + ",180,5)");
        label(s, x, y, "\"Cu\",0,0.5,\"" + circuit + "\",0,11," + std::to_string(turns));
    };
    auto start = [&](const std::string& name) {
        run(s, "newdocument(0)");
        run(s, "mi_probdef(0,\"millimeters\",\"planar\",1e-08,100,30)");
        run(s, "mi_addmaterial(\"Air\",1,1,0,0,0,0,0,1,0,0,0,0,0)");
        run(s, "mi_addmaterial(\"Cu\",1,1,0,0,58,0,0,1,3,0,0,0,0)");
        run(s, "mi_addcircprop(\"C\",50,1)");
        run(s, "mi_addboundprop(\"AirBound\",0,0,0,0,0,0,0,0,0,0,0)");
        run(s, "mi_addboundprop(\"P\",0,0,0,0,0,0,0,0,4,0,0)");
        run(s, "mi_addboundprop(\"N\",0,0,0,0,0,0,0,0,5,0,0)");
        (void)name;
    };
    auto field = [&](const std::string& file) {
        run(s, "mi_saveas(\"" + file + "\")");
        run(s, "mi_analyze(1)");
        run(s, "mi_loadsolution()");
        std::vector<double> out;
        for (auto [r, deg] : {std::pair{35.0, 60.0}, {10.0, 75.0}, {28.0, 15.0}}) {
            double x = r * std::cos(deg * M_PI / 180), y = r * std::sin(deg * M_PI / 180);
            auto v = list(run(s, "mo_getpointvalues(" + num(x) + "," + num(y) + ")"));
            out.push_back(v[1]);
            out.push_back(v[2]);
        }
        out.push_back(list(run(s, "mo_getcircuitproperties(\"C\")"))[2]);
        return out;
    };
    for (bool anti : {false, true}) {
        start("full");
        script(s, circle(60, "AirBound"));
        for (int k = 0; k < 4; ++k) wire(30 + 90 * k, "C", anti && k % 2 ? -1 : 1);
        label(s, 45, 0, "\"Air\",0,1.5,\"\",0,0,0");
        auto full = field("full.fem");
        double lamFull = full.back() / 4;  // one wire of four
        full.pop_back();

        std::vector<double> quarter[2];
        for (int periodic = 0; periodic < 2; ++periodic) {
            start("quarter");
            run(s, "mi_addsegment(0,0,60,0)");
            run(s, "mi_addsegment(0,0,0,60)");
            run(s, "mi_addarc(60,0,0,60,90,1)");
            run(s, "mi_selectarcsegment(42.4,42.4)");
            run(s, "mi_setarcsegmentprop(1,\"AirBound\",0,0)");
            run(s, "mi_clearselected()");
            const std::string name = anti ? "N" : "P";
            if (periodic)  // no command names a segment's boundary: set it on the document
                for (auto& sg : s.document().segments) sg.boundary = name;
            wire(30, "C", 1);
            label(s, 45, 5, "\"Air\",0,1.5,\"\",0,0,0");
            quarter[periodic] = field("quarter.fem");
            double lam = quarter[periodic].back();
            quarter[periodic].pop_back();
            if (periodic)
                EXPECT_NEAR(lam, lamFull, 2e-3 * std::fabs(lamFull)) << anti;
            else
                EXPECT_GT(std::fabs(lam - lamFull), 1e-2 * std::fabs(lamFull)) << anti;
        }
        double scale = 0;
        for (double v : full) scale = std::max(scale, std::fabs(v));
        double offNatural = 0;
        for (std::size_t k = 0; k < full.size(); ++k) {
            EXPECT_NEAR(quarter[1][k], full[k], 0.05 * scale) << anti << " " << k;  // two different meshes
            offNatural = std::max(offNatural, std::fabs(quarter[0][k] - full[k]));
        }
        EXPECT_GT(offNatural, 0.1 * scale) << "the natural boundary must differ, or the check proves nothing";
    }
}

// The air-gap band joins the solve: a wire inside a band ring sees the same field as
// without it, the band reports Bt = mu0 I / (2 pi r_mid) and no torque, and the band data
// survive the solution file.
TEST_F(PostCommands, AirGapBandCouplesTheSidesAndIsStored) {
    wireModel();
    run(s, "mi_addboundprop(\"SlidingBand\",0,0,0,0,0,0,0,0,6,0,0)");
    script(s, circle(20, "SlidingBand") + circle(21, "SlidingBand"));
    label(s, 20.5, 0, "\"<No Mesh>\",1,0,\"\",0,0,0");
    label(s, 10, 3, "\"Air\",0,1,\"\",0,2,0");
    run(s, "mi_modifyboundprop(\"SlidingBand\",10,13.3)");
    run(s, "mi_saveas(\"band.fem\")");
    run(s, "mi_analyze(1)");
    run(s, "mi_loadsolution()");
    const double I = 100, rmid = 20.5e-3;
    auto g = list(run(s, "mo_getgapb(\"SlidingBand\",37)"));
    ASSERT_GE(g.size(), 2u);
    double bt = kMu0 * I / (2 * M_PI * rmid);
    EXPECT_NEAR(g[1], bt, 5e-3 * bt);
    EXPECT_NEAR(g[0], 0, 1e-2 * bt);
    auto t = list(run(s, "mo_gapintegral(\"SlidingBand\",0)"));
    ASSERT_EQ(t.size(), 1u);
    EXPECT_LT(std::fabs(t[0]), 1e-6 * kMu0 * I * I * 0.05);
    // outside the band the field is the wire's: B at r = 40 mm
    auto v = list(run(s, "mo_getpointvalues(0,40)"));
    double b40 = kMu0 * I / (2 * M_PI * 0.04);
    EXPECT_NEAR(-v[1], b40, 0.03 * b40);
    EXPECT_EQ(s.execute("mo_getpointvalues(20.5,0)")[0], 'e');  // inside the band ring
    // the same answers from the file in a fresh session
    std::string g1 = run(s, "mo_getgapb(\"SlidingBand\",37)"), t1 = run(s, "mo_gapintegral(\"SlidingBand\",0)");
    fem::Session fresh;
    run(fresh, "setcurrentdirectory(\"" + dir.string() + "\")");
    run(fresh, "open(\"band.ans\")");
    EXPECT_EQ(run(fresh, "mo_getgapb(\"SlidingBand\",37)"), g1);
    EXPECT_EQ(run(fresh, "mo_gapintegral(\"SlidingBand\",0)"), t1);
}

// Sessions on separate threads share nothing: the same model solved on four threads at once
// gives the same replies, bit for bit, as one session alone.
TEST_F(PostCommands, ParallelSessionsGiveIdenticalReplies) {
    wireModel();
    run(s, "mi_analyze(1)");
    run(s, "mi_loadsolution()");
    const std::vector<std::string> queries = {"mo_getpointvalues(3,1)", "mo_getpointvalues(20,-7.5)",
                                              "mo_getcircuitproperties(\"Coil\")", "mo_numelements()",
                                              "mo_getelement(100)"};
    std::vector<std::string> alone;
    for (const auto& q : queries) alone.push_back(run(s, q));
    std::vector<std::vector<std::string>> got(4);
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([&, k] {
            auto sub = dir / ("t" + std::to_string(k));
            std::filesystem::create_directories(sub);
            std::filesystem::copy_file(dir / "wire.fem", sub / "wire.fem");
            fem::Session t;
            t.set_warning_sink([](std::string_view) {});
            t.execute("setcurrentdirectory(\"" + sub.string() + "\")");
            t.execute("open(\"wire.fem\")");
            t.execute("mi_analyze(1)");
            t.execute("mi_loadsolution()");
            for (const auto& q : queries) got[k].push_back(t.execute(q));
        });
    for (auto& th : threads) th.join();
    for (int k = 0; k < 4; ++k) EXPECT_EQ(got[k], alone) << k;
}

// A material's own source current density drives its blocks like a circuit current of the
// same total: a 5 mm wire of J = 2 A/mm^2 against the same wire in a one-turn circuit of
// I = J pi a^2, and both at once (the densities add). The reopened solution answers alike.
TEST_F(PostCommands, MaterialSourceCurrentDensityActsLikeACircuitCurrent) {
    const double j = 2, a = 5e-3;
    const double I = j * 1e6 * M_PI * a * a;
    const double poly = 0.5 * 360 * 25 * std::sin(2 * M_PI / 360) * 1e-6;  // the meshed wire, m^2
    struct Case {
        const char* name;
        double jMat, iCirc;
    };
    const Case cases[] = {{"material", j, 0}, {"circuit", 0, I}, {"both", j, I}};
    std::vector<std::vector<double>> got;  // per case: integrals 0, 1 (wire), 2 (all), 4, 7
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(s, "newdocument(0)");
        run(s, "mi_probdef(0,\"millimeters\",\"planar\",1e-08,50,30)");
        run(s, "mi_addmaterial(\"Air\",1,1,0,0,0,0,0,1,0,0,0,0,0)");
        run(s, "mi_addmaterial(\"Cu\",1,1,0," + num(c.jMat) + ",58,0,0,1,3,0,0,0,0)");
        run(s, "mi_addcircprop(\"Coil\"," + num(c.iCirc) + ",1)");
        run(s, "mi_addboundprop(\"AirBound\",0,0,0,0,0,0,0,0,0,0,0)");
        script(s, circle(50, "AirBound") + circle(5));
        label(s, 0, 0, std::string("\"Cu\",0,0.3,\"") + (c.iCirc != 0 ? "Coil" : "") + "\",0,11,1");
        label(s, 30, 0, "\"Air\",0,1,\"\",0,0,0");
        run(s, std::string("mi_saveas(\"") + c.name + ".fem\")");
        run(s, "mi_analyze(1)");
        run(s, "mi_loadsolution()");
        const double total = c.jMat * 1e6 * poly + c.iCirc;
        auto v = list(run(s, "mo_getpointvalues(1,1)"));
        ASSERT_EQ(v.size(), 9u);
        EXPECT_NEAR(v[8], total / poly * 1e-6, 1e-12);
        // at the centroid of the air element nearest (20, 0): mu0 I / (2 pi r), ccw
        const int n = static_cast<int>(list(run(s, "mo_numelements()"))[0]);
        double cx = 0, cy = 0, best = 1e9;
        for (int k = 1; k <= n; ++k) {
            auto e = list(run(s, "mo_getelement(" + std::to_string(k) + ")"));
            const double d = std::hypot(e[3] - 20, e[4]);
            if (d < best) best = d, cx = e[3], cy = e[4];
        }
        auto out = list(run(s, "mo_getpointvalues(" + num(cx) + "," + num(cy) + ")"));
        const double rc = std::hypot(cx, cy) * 1e-3, bc = kMu0 * total / (2 * M_PI * rc);
        EXPECT_NEAR(std::hypot(out[1], out[2]), bc, 0.03 * bc);
        EXPECT_GT(out[1] * -cy + out[2] * cx, 0);
        EXPECT_EQ(out[8], 0);

        std::vector<double> row;
        run(s, "mo_groupselectblock(11)");
        for (int t : {0, 1}) row.push_back(list(run(s, "mo_blockintegral(" + std::to_string(t) + ")"))[0]);
        run(s, "mo_groupselectblock(0)");
        row.push_back(list(run(s, "mo_blockintegral(2)"))[0]);
        run(s, "mo_clearblock()");
        run(s, "mo_groupselectblock(11)");
        for (int t : {4, 7}) row.push_back(list(run(s, "mo_blockintegral(" + std::to_string(t) + ")"))[0]);
        EXPECT_NEAR(row[4], total, 1e-9 * total);
        EXPECT_NEAR(row[3], total * total / (poly * 58e6) * 0.05, 1e-9 * row[3]);
        if (c.iCirc == 0) {
            EXPECT_NEAR(row[4], I, 1e-4 * I);  // polygon against circle
        }
        // static energy of a linear problem: W = 1/2 integral of A J
        EXPECT_NEAR(row[2], row[0] / 2, 1e-6 * row[2]);
        got.push_back(row);

        if (c.iCirc == 0) {
            std::vector<std::string> queries = {"mo_getpointvalues(1,1)", "mo_getpointvalues(20,0)"};
            for (int t : {0, 4, 7}) queries.push_back("mo_blockintegral(" + std::to_string(t) + ")");
            std::vector<std::string> first;
            for (const auto& q : queries) first.push_back(run(s, q));
            fem::Session fresh;
            run(fresh, "setcurrentdirectory(\"" + dir.string() + "\")");
            run(fresh, "open(\"material.ans\")");
            run(fresh, "mo_groupselectblock(11)");
            std::vector<std::string> again;
            for (const auto& q : queries) again.push_back(run(fresh, q));
            EXPECT_EQ(again, first);
        }
        run(s, "mo_close()");
    }
    // the material's density and the circuit of the same current give the same field
    for (int k : {0, 1, 2, 3}) EXPECT_NEAR(got[0][k], got[1][k], 5e-3 * std::fabs(got[1][k])) << k;
    // both at once: twice the current, four times the energy
    EXPECT_NEAR(got[2][2], 4 * got[1][2], 5e-3 * got[2][2]);
}

// Point values come from B recovered at the nodes per block material: on the automatic mesh
// a round wire (a = 5 mm, 100 A, A = 0 at 200 mm) reads within 1 % of the closed form
// inside and outside the conductor, where the elements' own B is a few per cent off. At an
// iron-air boundary each side keeps its own field; mo_smooth("off") gives the element's own.
TEST_F(PostCommands, SmoothedPointValuesFollowTheClosedFormAndKeepMaterialJumps) {
    run(s, "newdocument(0)");
    run(s, "mi_probdef(0,\"millimeters\",\"planar\",1e-08,50,30)");
    run(s, "mi_addmaterial(\"Air\",1,1,0,0,0,0,0,1,0,0,0,0,0)");
    run(s, "mi_addmaterial(\"Cu\",1,1,0,0,58,0,0,1,3,0,0,0,0)");
    run(s, "mi_addcircprop(\"Coil\",100,1)");
    run(s, "mi_addboundprop(\"AirBound\",0,0,0,0,0,0,0,0,0,0,0)");
    script(s, circle(200, "AirBound") + circle(5));
    label(s, 0, 0, "\"Cu\",1,0,\"Coil\",0,1,1");
    label(s, 100, 0, "\"Air\",1,0,\"\",0,0,0");
    run(s, "mi_saveas(\"auto.fem\")");
    run(s, "mi_analyze(1)");
    run(s, "mi_loadsolution()");
    const double I = 100, a = 5e-3;
    auto closed = [&](double rmm) {
        const double r = rmm * 1e-3;
        return r < a ? kMu0 * I * r / (2 * M_PI * a * a) : kMu0 * I / (2 * M_PI * r);
    };
    auto bAt = [&](double x, double y) {
        auto v = list(run(s, "mo_getpointvalues(" + num(x) + "," + num(y) + ")"));
        return std::hypot(v.at(1), v.at(2));
    };
    // on the axis, as the field is usually probed; around each circle the smoothed values are
    // several times closer than the elements' own (this mesh is coarse: 5-10 mm at r = 35)
    int points = 0;
    for (double r : {2.5, 20.0, 35.0}) {
        EXPECT_NEAR(bAt(r, 0), closed(r), 0.01 * closed(r)) << r;
        double smooth = 0, own = 0;
        for (double deg = 3; deg < 360; deg += 24) {
            const double x = r * std::cos(deg * M_PI / 180), y = r * std::sin(deg * M_PI / 180);
            smooth += std::pow(bAt(x, y) / closed(r) - 1, 2);
            run(s, "mo_smooth(\"off\")");
            own += std::pow(bAt(x, y) / closed(r) - 1, 2);
            run(s, "mo_smooth(\"on\")");
            ++points;
        }
        EXPECT_LT(std::sqrt(smooth / 15), 0.03) << r;
        EXPECT_LT(smooth, 0.1 * own) << r;
    }
    EXPECT_EQ(points, 45);
    // a bad flag is an error and leaves the smoothing as it was
    const double before = bAt(20, 1);
    EXPECT_EQ(s.execute("mo_smooth(\"maybe\")").rfind("error:", 0), 0u);
    EXPECT_EQ(bAt(20, 1), before);
    run(s, "mo_smooth(\"off\")");
    EXPECT_NE(bAt(20, 1), before);

    // steel (mu_r 1000) from 10 to 20 mm: just inside the steel the steel's field, just
    // outside it the air's, a thousand times smaller
    ringWire(s, {0.5, 1, 4, 10});
    const double eps = 0.02;
    for (double deg : {10.0, 100.0, 250.0}) {
        const double c = std::cos(deg * M_PI / 180), sn = std::sin(deg * M_PI / 180);
        const double steel = bAt((10 + eps) * c, (10 + eps) * sn), air = bAt((10 - eps) * c, (10 - eps) * sn);
        EXPECT_NEAR(steel, 1000 * closed(10 + eps), 0.02 * 1000 * closed(10));
        EXPECT_NEAR(air, closed(10 - eps), 0.02 * closed(10));
    }
}

// Models whose mesh would be hopelessly large are refused before any refinement, with the
// limit named: a tiny mesh size, an arc cut into a billion pieces, a sliver region (its
// elements could be no larger than its thickness), two dangling segments about 0.006 degrees
// apart (the elements between them no wider than the gap), and copies that would cross each
// other hundreds of thousands of times.
// Models the engine cannot solve are refused naming what stands in the way, not what that
// leads to further on: an air-gap band whose circles are too close (drawn closer than nodes
// are told apart they are one circle, whose ring label then lies in the air beside it), and a
// frequency whose induced currents drown the field's own terms (or overflow). Each model
// solves with ordinary values.
TEST_F(PostCommands, RefusalsNameTheirRealCause) {
    // a solid copper bar (series circuit) inside the band's inner circle at 20 mm
    auto model = [&](double gap, double frequency) {
        run(s, "newdocument(0)");
        run(s, "mi_probdef(" + num(frequency) + ",\"millimeters\",\"planar\",1e-08,50,30)");
        run(s, "mi_addmaterial(\"Air\",1,1,0,0,0,0,0,1,0,0,0,0,0)");
        run(s, "mi_addmaterial(\"Cu\",1,1,0,0,58,0,0,1,0,0,0,0,0)");
        run(s, "mi_addcircprop(\"Coil\",100,1)");
        run(s, "mi_addboundprop(\"AirBound\",0,0,0,0,0,0,0,0,0,0,0)");
        run(s, "mi_addboundprop(\"SlidingBand\",0,0,0,0,0,0,0,0,6,0,0)");
        script(s, circle(5) + circle(20, "SlidingBand") + circle(20 + gap, "SlidingBand") + circle(100, "AirBound"));
        label(s, 0, 0, "\"Cu\",1,0,\"Coil\",0,2,1");
        label(s, 10, 0, "\"Air\",1,0,\"\",0,2,0");
        label(s, 20 + gap / 2, 0, "\"<No Mesh>\",1,0,\"\",0,0,0");
        label(s, 60, 0, "\"Air\",1,0,\"\",0,1,0");
        run(s, "mi_saveas(\"cause.fem\")");
    };
    struct Case {
        double gap, frequency;
        const char* says;     // "" : solves
        const char* notSays;  // the cause named before
    } cases[] = {
        {0.5, 0, "", ""},
        {0.5, 50, "", ""},
        {1e-12, 0, "are closer than the mesher can separate", "several labels"},
        {1e-5, 0, "are closer than the mesher can separate", "refinement did not finish"},
        {0.5, 1e300, "the frequency 1e+300 Hz is beyond what the solver resolves", "singular"},
        {0.5, 1e308, "the frequency 1e+308 Hz is beyond what the solver resolves", "singular"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "gap " << c.gap << ", " << c.frequency << " Hz");
        model(c.gap, c.frequency);
        const std::string r = s.execute("mi_analyze(1)");
        if (!*c.says) {
            EXPECT_EQ(r, "");
            continue;
        }
        EXPECT_EQ(r.rfind("error:", 0), 0u) << r;
        EXPECT_NE(r.find(c.says), std::string::npos) << r;
        EXPECT_EQ(r.find(c.notSays), std::string::npos) << r;
    }
    // the skin depth named is the conductor's (sqrt(2 / (omega mu0 sigma))), not an overflow's zero
    model(0.5, 1e300);
    const std::string r = s.execute("mi_analyze(1)");
    EXPECT_NE(r.find("material \"Cu\""), std::string::npos) << r;
    EXPECT_NE(r.find("(about 6.61e-149 mm)"), std::string::npos) << r;
}

// A drawing's unlabelled regions are warned of in one line naming the first few, once in a
// process however often it is solved, in this session or another.
TEST_F(PostCommands, UnlabelledRegionsAreWarnedOfOnceInOneLine) {
    run(s, "newdocument(0)");
    run(s, "mi_probdef(0,\"millimeters\",\"planar\",1e-08,50,30)");
    run(s, "mi_addmaterial(\"Air\",1,1,0,0,0,0,0,1,0,0,0,0,0)");
    run(s, "mi_addboundprop(\"AirBound\",0,0,0,0,0,0,0,0,0,0,0)");
    script(s, circle(100, "AirBound"));
    for (int k = 0; k < 5; ++k) {
        const double x = -50 + 20 * k;
        script(s, "mi_addsegment(" + num(x) + ",-2," + num(x + 4) + ",-2)\nmi_addsegment(" + num(x + 4) + ",-2," + num(x + 4) +
                      ",2)\nmi_addsegment(" + num(x + 4) + ",2," + num(x) + ",2)\nmi_addsegment(" + num(x) + ",2," + num(x) + ",-2)\n");
    }
    label(s, 0, 50, "\"Air\",1,0,\"\",0,0,0");
    run(s, "mi_saveas(\"pockets.fem\")");
    run(s, "mi_analyze(1)");
    run(s, "mi_analyze(1)");
    fem::Session other;  // meshes the drawing anew
    std::vector<std::string> elsewhere;
    other.set_warning_sink([&](std::string_view w) { elsewhere.emplace_back(w); });
    ASSERT_EQ(other.execute("open(\"" + (dir / "pockets.fem").string() + "\")"), "");
    ASSERT_EQ(other.execute("mi_analyze(1)"), "");
    EXPECT_TRUE(elsewhere.empty()) << elsewhere.front();
    ASSERT_EQ(warnings.size(), 1u) << warnings.back();
    EXPECT_NE(warnings[0].find("5 regions have no label (around ("), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find(" and 2 more); meshed as air in group 0"), std::string::npos) << warnings[0];
}

TEST_F(PostCommands, HopelessModelsAreRefusedUpFrontNamingTheLimit) {
    struct Case {
        const char* what;
        std::string setup;   // after the 100 mm square with an A = 0 boundary
        std::string command;
        const char* says;
    };
    const std::string square = "mi_addsegment(0,0,100,0)\nmi_addsegment(100,0,100,100)\nmi_addsegment(100,100,0,100)\n"
                               "mi_addsegment(0,100,0,0)\n";
    const Case cases[] = {
        {"mesh size", "", "mi_analyze(1)", "the limit is 2000000 elements"},
        {"arc pieces", "mi_addarc(20,50,80,50,180,1e-9)\n", "mi_analyze(1)", "the limit is 100000 pieces per arc"},
        {"sliver", "mi_addsegment(10,50,90,50.00001)\nmi_addsegment(90,50.00001,10,50.00002)\nmi_addsegment(10,50.00002,10,50)\n",
         "mi_analyze(1)", "thickness about"},
        {"dangling", "mi_addsegment(20,50,80,50)\nmi_addsegment(20,50,80,50.006)\n", "mi_analyze(1)",
         "the limit is 100000 elements between two edges"},
        {"copies", "mi_addsegment(9,1,11,1)\nmi_addsegment(11,1,11,3)\nmi_addsegment(11,3,9,3)\nmi_addsegment(9,3,9,1)\n",
         "mi_copyrotate(10,2,0.1,3599)", "the copies would cross each other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        run(s, "newdocument(0)");
        run(s, "mi_probdef(0,\"millimeters\",\"planar\",1e-08,50,30)");
        run(s, "mi_addmaterial(\"Air\",1,1,0,0,0,0,0,1,0,0,0,0,0)");
        run(s, "mi_addboundprop(\"A0\",0,0,0,0,0,0,0,0,0,0,0)");
        script(s, square + c.setup);
        const bool fine = std::string(c.what) == "mesh size";
        label(s, 50, 95, std::string("\"Air\",") + (fine ? "0,1e-4" : "1,0") + ",\"\",0,0,0");
        run(s, "mi_saveas(\"hopeless.fem\")");
        if (std::string(c.what) == "copies") run(s, "mi_selectgroup(0)");
        const std::string r = s.execute(c.command);
        EXPECT_EQ(r.rfind("error:", 0), 0u) << r;
        EXPECT_NE(r.find(c.says), std::string::npos) << r;
    }
    // the session goes on
    wireModel();
    run(s, "mi_analyze(1)");
}
