// Time-harmonic solves through the command interface, against closed forms, and the
// frozen-permeability solves that take an earlier static solution's permeabilities.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "fem/session.hpp"
#include "fem/text/number_text.hpp"

namespace {

using cplx = std::complex<double>;
constexpr double kMu0 = 4e-7 * M_PI;

// A reply's number in C form, whatever the process locale (NaN when it is not one).
double num(const std::string& t) {
    double v = 0;
    return fem::text::parse(t, v) ? v : std::nan("");
}

// "[a+b*I c+d*I ...]" or a real list.
std::vector<cplx> clist(const std::string& reply) {
    std::vector<cplx> out;
    if (reply.size() < 2 || reply.front() != '[') return out;
    std::istringstream in(reply.substr(1, reply.size() - 2));
    std::string tok;
    while (in >> tok) {
        if (tok.size() > 2 && tok.compare(tok.size() - 2, 2, "*I") == 0) {
            tok.resize(tok.size() - 2);
            std::size_t k = tok.size();
            while (--k > 0)
                if (tok[k] == '+' && tok[k - 1] != 'e' && tok[k - 1] != 'E') break;
            out.emplace_back(num(tok.substr(0, k)), num(tok.substr(k + 1)));
        } else {
            out.emplace_back(num(tok), 0);
        }
    }
    return out;
}

std::string run(fem::Session& s, const std::string& cmd) {
    std::string r = s.execute(cmd);
    EXPECT_FALSE(!r.empty() && r[0] == 'e') << cmd << " -> " << r;
    return r;
}

std::string num(double v) {
    std::ostringstream o;
    o.precision(17);
    o << v;
    return o.str();
}

void circle(fem::Session& s, double r, const char* boundary = nullptr) {
    run(s, "mi_addarc(" + num(r) + ",0," + num(-r) + ",0,180,1)");
    run(s, "mi_addarc(" + num(-r) + ",0," + num(r) + ",0,180,1)");
    if (!boundary) return;
    run(s, "mi_clearselected()");
    run(s, "mi_selectarcsegment(0," + num(r) + ")");
    run(s, "mi_selectarcsegment(0," + num(-r) + ")");
    run(s, std::string("mi_setarcsegmentprop(1,\"") + boundary + "\",0,0)");
    run(s, "mi_clearselected()");
}

void label(fem::Session& s, double x, double y, const std::string& props) {
    run(s, "mi_addblocklabel(" + num(x) + "," + num(y) + ")");
    run(s, "mi_clearselected()");
    run(s, "mi_selectlabel(" + num(x) + "," + num(y) + ")");
    run(s, "mi_setblockprop(" + props + ")");
    run(s, "mi_clearselected()");
}

// J0 and J1 of a complex argument by their power series (|z| < 10 here).
void bessel01(cplx z, cplx& j0, cplx& j1) {
    cplx t0 = 1, t1 = z / 2.0, q = -z * z / 4.0;
    j0 = t0;
    j1 = t1;
    for (int k = 1; k < 80; ++k) {
        t0 *= q / double(k * k);
        t1 *= q / double(k * (k + 1));
        j0 += t0;
        j1 += t1;
    }
}

class Harmonic : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("qvl_harm_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        s.set_warning_sink([this](std::string_view w) { warnings.emplace_back(w); });
        run(s, "setcurrentdirectory(\"" + dir.string() + "\")");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    fem::Session s;
    std::filesystem::path dir;
    std::vector<std::string> warnings;
};

}  // namespace

// Solid copper bar (radius a) in its own series circuit inside an A = 0 circle of radius R:
// the internal impedance per length is k J0(ka) / (2 pi a sigma J1(ka)), k = (1 - j)/delta.
TEST_F(Harmonic, SolidBarImpedanceAndLossFollowTheBesselSolution) {
    const double a = 5e-3, R = 50e-3, sigma = 58e6, depth = 0.1, I = 100;
    run(s, "newdocument(0)");
    run(s, "mi_probdef(0,\"millimeters\",\"planar\",1e-08,100,30)");
    run(s, "mi_addmaterial(\"Air\",1,1,0,0,0,0,0,1,0,0,0,0,0)");
    run(s, "mi_addmaterial(\"SolidCu\",1,1,0,0,58,0,0,1,0,0,0,0,0)");
    run(s, "mi_addcircprop(\"Bar\",100,1)");
    run(s, "mi_addboundprop(\"AirBound\",0,0,0,0,0,0,0,0,0,0,0)");
    circle(s, 50, "AirBound");
    circle(s, 5);
    label(s, 0, 0, "\"SolidCu\",0,0.12,\"Bar\",0,0,1");
    label(s, 20, 0, "\"Air\",1,0,\"\",0,0,0");
    run(s, "mi_saveas(\"bar.fem\")");
    for (double ratio : {0.5, 2.0, 5.0}) {
        SCOPED_TRACE(ratio);
        const double delta = a / ratio;
        const double omega = 2 / (kMu0 * sigma * delta * delta), f = omega / (2 * M_PI);
        run(s, "mi_probdef(" + num(f) + ",\"millimeters\",\"planar\",1e-08,100,30)");
        run(s, "mi_analyze(1)");
        run(s, "mi_loadsolution()");
        auto c = clist(run(s, "mo_getcircuitproperties(\"Bar\")"));
        ASSERT_EQ(c.size(), 3u);
        EXPECT_NEAR(c[0].real(), I, 1e-12);
        const cplx k = cplx(1, -1) / delta;
        cplx j0, j1;
        bessel01(k * a, j0, j1);
        const cplx zi = k * j0 / (2 * M_PI * a * sigma * j1);
        const cplx z = c[1] / I;
        EXPECT_NEAR(z.real(), depth * zi.real(), 0.01 * depth * zi.real());
        const double lRef = depth * (zi.imag() / omega + kMu0 / (2 * M_PI) * std::log(R / a));
        EXPECT_NEAR(z.imag() / omega, lRef, 0.01 * lRef);
        // V = j w lambda + resistive drop: the flux linkage gives the reactive part
        EXPECT_NEAR((cplx(0, omega) * c[2]).imag(), z.imag() * I, 1e-9 * std::abs(z) * I);
        run(s, "mo_groupselectblock(0)");
        auto p = clist(run(s, "mo_blockintegral(4)"));
        ASSERT_EQ(p.size(), 1u);
        const double pRef = 0.5 * I * I * depth * zi.real();
        EXPECT_NEAR(p[0].real(), pRef, 0.01 * pRef);
        EXPECT_EQ(p[0].imag(), 0);
        auto tot = clist(run(s, "mo_blockintegral(7)"));
        EXPECT_NEAR(std::abs(tot[0] - I), 0, 1e-6 * I);
        run(s, "mo_close()");
    }
}

namespace {

// Stranded coil at the centre of a nonlinear steel ring, A = 0 outside.
void ringModel(fem::Session& s, double minAngle) {
    run(s, "newdocument(0)");
    run(s, "mi_probdef(0,\"millimeters\",\"planar\",1e-08,50," + num(minAngle) + ")");
    run(s, "mi_addmaterial(\"Air\",1,1,0,0,0,0,0,1,0,0,0,0,0)");
    run(s, "mi_addmaterial(\"Cu\",1,1,0,0,58,0,0,1,3,0,0,0,0)");
    run(s, "mi_addmaterial(\"Steel\",0,0,0,0,2,0,0,1,0,0,0,0,0)");
    for (auto [b, h] : {std::pair{0.5, 100.0}, {1.0, 250.0}, {1.4, 900.0}, {1.7, 5000.0}, {2.0, 40000.0}})
        run(s, "mi_addbhpoint(\"Steel\"," + num(b) + "," + num(h) + ")");
    run(s, "mi_addcircprop(\"Coil\",3000,1)");
    run(s, "mi_addboundprop(\"AirBound\",0,0,0,0,0,0,0,0,0,0,0)");
    circle(s, 40, "AirBound");
    circle(s, 20);
    circle(s, 10);
    circle(s, 4);
    label(s, 0, 0, "\"Cu\",1,0,\"Coil\",0,11,1");
    label(s, 7, 0, "\"Air\",1,0,\"\",0,0,0");
    label(s, 15, 0, "\"Steel\",1,0,\"\",0,1,0");
    label(s, 30, 0, "\"Air\",1,0,\"\",0,0,0");
}

}  // namespace

// Frozen permeability: the harmonic solve on the static solution's mesh and secant
// permeabilities gives |V| / (w I) = lambda_static / I and is linear in the current.
TEST_F(Harmonic, FrozenPermeabilityReusesTheStaticMeshAndSecantPermeability) {
    ringModel(s, 20);
    run(s, "mi_saveas(\"rated.fem\")");
    run(s, "mi_analyze(1)");
    run(s, "mi_loadsolution()");
    const double lambda = clist(run(s, "mo_getcircuitproperties(\"Coil\")"))[2].real();
    const std::string count = run(s, "mo_numelements()");
    // deep enough into saturation that the secant and initial permeabilities differ
    auto pv = clist(run(s, "mo_getpointvalues(15,0)"));
    EXPECT_GT(std::abs(pv[2]), 1.3);
    run(s, "mo_close()");

    const std::string ans = (dir / "rated.ans").string();
    run(s, "mi_probdef(0.1,\"millimeters\",\"planar\",1e-08,50,30,0)");
    run(s, "mi_setprevious(\"" + ans + "\",2)");
    run(s, "mi_saveas(\"harm.fem\")");
    {
        std::ifstream f(dir / "harm.fem");
        std::stringstream text;
        text << f.rdbuf();
        EXPECT_NE(text.str().find("rated.ans"), std::string::npos);
    }
    const double omega = 2 * M_PI * 0.1;
    std::vector<cplx> v;
    for (double I : {3000.0, 6000.0}) {
        run(s, "mi_modifycircprop(\"Coil\",1," + num(I) + ")");
        run(s, "mi_analyze(1)");
        run(s, "mi_loadsolution()");
        EXPECT_EQ(run(s, "mo_numelements()"), count);
        auto c = clist(run(s, "mo_getcircuitproperties(\"Coil\")"));
        v.push_back(c[1]);
        run(s, "mo_close()");
    }
    EXPECT_NEAR(std::abs(v[0]) / (omega * 3000), lambda / 3000, 0.01 * lambda / 3000);
    EXPECT_NEAR(std::abs(v[1] - 2.0 * v[0]), 0, 1e-9 * std::abs(v[1]));

    // a missing previous solution is an error reply
    run(s, "mi_setprevious(\"" + (dir / "gone.ans").string() + "\",2)");
    std::string r = s.execute("mi_analyze(1)");
    EXPECT_EQ(r.rfind("e", 0), 0u) << r;
}

// A static solve on the permeabilities of an earlier one (frozen) is linear: with the same
// sources it gives that solution again, and its parts (the magnet's alone, the coil's
// alone) add up to it. The magnet's part differs from the magnet solved on its own, whose
// steel is not saturated by the coil.
TEST_F(Harmonic, StaticFrozenPermeabilitySplitsTheFieldAtTheOperatingPoint) {
    ringModel(s, 20);
    // The air between coil and ring a magnet magnetised along +x.
    run(s, "mi_addmaterial(\"Mag\",1.05,1.05,600000,0,0,0,0,1,0,0,0,0,0)");
    run(s, "mi_selectlabel(7,0)");
    run(s, "mi_setblockprop(\"Mag\",1,0,\"\",0,0,0)");
    run(s, "mi_clearselected()");
    run(s, "mi_saveas(\"loaded.fem\")");
    const auto field = [&] {
        run(s, "mi_analyze(1)");
        run(s, "mi_loadsolution()");
        const auto pv = clist(run(s, "mo_getpointvalues(15,5)"));
        const std::string elements = run(s, "mo_numelements()");
        run(s, "mo_close()");
        return std::tuple{pv[0].real(), pv[1].real(), pv[2].real(), elements};
    };
    const auto [a_load, bx_load, by_load, elements] = field();
    EXPECT_GT(std::hypot(bx_load, by_load), 1.3) << "saturated";
    std::filesystem::copy_file(dir / "loaded.ans", dir / "operating.ans");
    run(s, "mi_modifycircprop(\"Coil\",1,0)");
    const auto [a_alone, bx_alone, by_alone, e_alone] = field();
    run(s, "mi_modifycircprop(\"Coil\",1,3000)");

    run(s, "mi_setprevious(\"" + (dir / "operating.ans").string() + "\",2)");
    run(s, "mi_saveas(\"frozen.fem\")");
    const auto [a_same, bx_same, by_same, e_same] = field();
    EXPECT_EQ(e_same, elements) << "the operating point's mesh";
    EXPECT_NEAR(a_same, a_load, 1e-6 * std::fabs(a_load));
    EXPECT_NEAR(bx_same, bx_load, 1e-5 * std::hypot(bx_load, by_load));
    EXPECT_NEAR(by_same, by_load, 1e-5 * std::hypot(bx_load, by_load));

    run(s, "mi_modifycircprop(\"Coil\",1,0)");
    const auto [a_m, bx_m, by_m, e_m] = field();
    run(s, "mi_modifycircprop(\"Coil\",1,3000)");
    run(s, "mi_modifymaterial(\"Mag\",3,0)");
    const auto [a_i, bx_i, by_i, e_i] = field();
    run(s, "mi_modifycircprop(\"Coil\",1,6000)");
    const auto [a_2i, bx_2i, by_2i, e_2i] = field();
    EXPECT_NEAR(a_m + a_i, a_load, 1e-6 * std::fabs(a_load));
    EXPECT_NEAR(bx_m + bx_i, bx_load, 1e-5 * std::hypot(bx_load, by_load));
    EXPECT_NEAR(by_m + by_i, by_load, 1e-5 * std::hypot(bx_load, by_load));
    EXPECT_NEAR(a_2i, 2 * a_i, 1e-6 * std::fabs(a_i)) << "linear";
    EXPECT_GT(std::fabs(a_m - a_alone), 0.05 * std::fabs(a_alone)) << "frozen, not the magnet's own operating point";
}

// Frequency 0 is the static solver, and a complex current there is refused.
TEST_F(Harmonic, ZeroFrequencyIsStaticAndRefusesComplexCurrents) {
    ringModel(s, 30);
    run(s, "mi_saveas(\"ring.fem\")");
    run(s, "mi_analyze(1)");
    run(s, "mi_loadsolution()");
    const std::string reply = run(s, "mo_getcircuitproperties(\"Coil\")");
    EXPECT_EQ(reply.find('I'), std::string::npos) << reply;
    run(s, "mi_modifycircprop(\"Coil\",1,(3000+0*I))");
    run(s, "mi_analyze(1)");
    run(s, "mi_loadsolution()");
    EXPECT_EQ(run(s, "mo_getcircuitproperties(\"Coil\")"), reply);
    run(s, "mi_modifycircprop(\"Coil\",1,(3000+5*I))");
    std::string r = s.execute("mi_analyze(1)");
    EXPECT_EQ(r.rfind("e", 0), 0u) << r;
}

// A 28-bar cage whose bars have no circuit (one half "<None>", the other a deleted circuit)
// under a rotating two-pole stator field: the bars carry equal currents that step in phase
// by one bar pitch, summing to zero, and at small slip the loss grows as the frequency squared.
TEST_F(Harmonic, FreeCageBarsUnderARotatingField) {
    run(s, "newdocument(0)");
    run(s, "mi_addmaterial(\"Air\",1,1,0,0,0,0,0,1,0,0,0,0,0)");
    run(s, "mi_addmaterial(\"Core\",1000,1000,0,0,0,0.5,0,0.98,0,0,0,0,0)");
    run(s, "mi_addmaterial(\"Cu\",1,1,0,0,58,0,0,1,3,0,0,0,0)");
    run(s, "mi_addmaterial(\"Al\",1,1,0,0,30,0,0,1,3,0,0,0,0)");
    run(s, "mi_addboundprop(\"AirBound\",0,0,0,0,0,0,0,0,0,0,0)");
    circle(s, 60, "AirBound");
    circle(s, 55);
    circle(s, 40);
    circle(s, 25);
    label(s, 0, 0, "\"Core\",1,0,\"\",0,2,0");
    label(s, 47, 0, "\"Core\",1,0,\"\",0,1,0");
    label(s, 57, 0, "\"Air\",1,0,\"\",0,0,0");
    label(s, 0, 31, "\"Air\",1,0,\"\",0,0,0");
    const double c = -0.5, d = 0.8660254037844387;
    run(s, "mi_addcircprop(\"A\",(100+0*I),1)");
    run(s, "mi_addcircprop(\"B\",(" + num(100 * c) + "+" + num(-100 * d) + "*I),1)");
    run(s, "mi_addcircprop(\"C\",(" + num(100 * c) + "+" + num(100 * d) + "*I),1)");
    const char* coil[6][2] = {{"A", "10"}, {"C", "-10"}, {"B", "10"}, {"A", "-10"}, {"C", "10"}, {"B", "-10"}};
    for (int k = 0; k < 6; ++k) {
        const double x = 35 * std::cos(k * M_PI / 3), y = 35 * std::sin(k * M_PI / 3);
        run(s, "mi_addarc(" + num(x + 3) + "," + num(y) + "," + num(x - 3) + "," + num(y) + ",180,2)");
        run(s, "mi_addarc(" + num(x - 3) + "," + num(y) + "," + num(x + 3) + "," + num(y) + ",180,2)");
        label(s, x, y, std::string("\"Cu\",1,0,\"") + coil[k][0] + "\",0,11," + coil[k][1]);
    }
    for (int k = 0; k < 28; ++k) {
        const double t = 2 * M_PI * k / 28, x = 22 * std::cos(t), y = 22 * std::sin(t);
        run(s, "mi_addarc(" + num(x + 1.5) + "," + num(y) + "," + num(x - 1.5) + "," + num(y) + ",180,5)");
        run(s, "mi_addarc(" + num(x - 1.5) + "," + num(y) + "," + num(x + 1.5) + "," + num(y) + ",180,5)");
        const std::string bar = "Bar_" + std::to_string(k);
        run(s, "mi_addcircprop(\"" + bar + "\",0,1)");
        label(s, x, y, "\"Al\",1,0,\"" + (k % 2 ? bar : std::string("<None>")) + "\",0," + std::to_string(100 + k) + ",1");
    }
    for (int k = 0; k < 28; ++k) run(s, "mi_deletecircuit(\"Bar_" + std::to_string(k) + "\")");
    run(s, "mi_saveas(\"cage.fem\")");

    std::vector<double> loss;
    for (double f : {0.02, 0.04}) {
        SCOPED_TRACE(f);
        run(s, "mi_probdef(" + num(f) + ",\"millimeters\",\"planar\",1e-08,100,30,0)");
        run(s, "mi_analyze(1)");
        run(s, "mi_loadsolution()");
        std::vector<cplx> bars;
        double big = 0;
        cplx sum = 0;
        for (int k = 0; k < 28; ++k) {
            run(s, "mo_groupselectblock(" + std::to_string(100 + k) + ")");
            bars.push_back(clist(run(s, "mo_blockintegral(7)"))[0]);
            run(s, "mo_clearblock()");
            big = std::max(big, std::abs(bars.back()));
            sum += bars.back();
        }
        ASSERT_GT(big, 0);
        EXPECT_LT(std::abs(sum), 1e-6 * big);
        for (int k = 0; k < 28; ++k) {
            EXPECT_NEAR(std::abs(bars[k]), big, 0.05 * big) << k;
            const double step = std::arg(bars[(k + 1) % 28] / bars[k]) * 180 / M_PI;
            EXPECT_NEAR(std::fabs(step), 360.0 / 28, 1.0) << k;
        }
        for (int k = 0; k < 28; ++k) run(s, "mo_groupselectblock(" + std::to_string(100 + k) + ")");
        loss.push_back(clist(run(s, "mo_blockintegral(4)"))[0].real());
        EXPECT_GT(loss.back(), 0);
        run(s, "mo_close()");
    }
    EXPECT_NEAR(loss[1] / loss[0], 4, 0.2);
}

// A free copper slab (thickness t) between two opposite current sheets, drawn as a strip
// that is periodic along y (a 1-D problem): H0 = I/h on both faces, and the loss per face
// area is (H0^2/(sigma delta)) (sinh x - sin x)/(cosh x + cos x), x = t/delta.
TEST_F(Harmonic, FreeSlabInAUniformFieldMatchesTheClosedForm) {
    const double t = 4e-3, h = 2e-3, depth = 0.1, sigma = 58e6, I = 10, H0 = I / h;
    run(s, "newdocument(0)");
    run(s, "mi_addmaterial(\"Air\",1,1,0,0,0,0,0,1,0,0,0,0,0)");
    run(s, "mi_addmaterial(\"Cu\",1,1,0,0,58,0,0,1,3,0,0,0,0)");
    run(s, "mi_addmaterial(\"Slab\",1,1,0,0,58,0,0,1,0,0,0,0,0)");
    run(s, "mi_addcircprop(\"Sheet\",10,1)");
    run(s, "mi_addboundprop(\"Fix\",0,0,0,0,0,0,0,0,0,0,0)");
    const double xs[] = {-7, -5, -2, 2, 5, 7};
    for (int k = 0; k < 5; ++k) {
        run(s, "mi_addboundprop(\"P" + std::to_string(k) + "\",0,0,0,0,0,0,0,0,4,0,0)");
        run(s, "mi_addsegment(" + num(xs[k]) + ",0," + num(xs[k + 1]) + ",0)");
        run(s, "mi_addsegment(" + num(xs[k]) + ",2," + num(xs[k + 1]) + ",2)");
    }
    for (double x : xs) run(s, "mi_addsegment(" + num(x) + ",0," + num(x) + ",2)");
    auto& doc = s.document();  // no command names a segment's boundary
    for (auto& sg : doc.segments) {
        auto p0 = doc.node_point(sg.n0), p1 = doc.node_point(sg.n1);
        if (p0.y == p1.y) {
            double mid = (p0.x + p1.x) / 2;
            for (int k = 0; k < 5; ++k)
                if (mid > xs[k] && mid < xs[k + 1]) sg.boundary = "P" + std::to_string(k);
        } else if (p0.x == -7) {
            sg.boundary = "Fix";
        }
    }
    label(s, -6, 1, "\"Cu\",1,0,\"Sheet\",0,1,1");
    label(s, 6, 1, "\"Cu\",1,0,\"Sheet\",0,1,-1");
    label(s, -3.5, 1, "\"Air\",1,0,\"\",0,0,0");
    label(s, 3.5, 1, "\"Air\",1,0,\"\",0,0,0");
    label(s, 0, 1, "\"Slab\",0,0.1,\"\",0,21,0");
    run(s, "mi_saveas(\"slab.fem\")");
    for (double xi : {0.5, 2.0, 4.0}) {
        SCOPED_TRACE(xi);
        const double delta = t / xi, f = 1 / (M_PI * kMu0 * sigma * delta * delta);
        run(s, "mi_probdef(" + num(f) + ",\"millimeters\",\"planar\",1e-08,100,30)");
        run(s, "mi_analyze(1)");
        run(s, "mi_loadsolution()");
        // the applied field in the air next to the slab
        auto pv = clist(run(s, "mo_getpointvalues(-3.5,1)"));
        EXPECT_NEAR(std::abs(pv[2]), kMu0 * H0, 1e-3 * kMu0 * H0);
        run(s, "mo_groupselectblock(21)");
        const double p = clist(run(s, "mo_blockintegral(4)"))[0].real();
        const double ref = H0 * H0 / (sigma * delta) * (std::sinh(xi) - std::sin(xi)) / (std::cosh(xi) + std::cos(xi)) * h * depth;
        EXPECT_NEAR(p, ref, 0.01 * ref);
        EXPECT_NEAR(std::abs(clist(run(s, "mo_blockintegral(7)"))[0]), 0, 1e-9 * H0 * t);
        // the solution file answers a fresh session exactly as the solving one
        const std::string point = run(s, "mo_getpointvalues(0.3,1.1)"), loss = run(s, "mo_blockintegral(4)");
        fem::Session fresh;
        run(fresh, "setcurrentdirectory(\"" + dir.string() + "\")");
        run(fresh, "open(\"slab.ans\")");
        EXPECT_EQ(run(fresh, "mo_getpointvalues(0.3,1.1)"), point);
        run(fresh, "mo_groupselectblock(21)");
        EXPECT_EQ(run(fresh, "mo_blockintegral(4)"), loss);
        run(s, "mo_close()");
    }
}

// Laminated steel: no eddy current along z; its sheets give the complex permeability
// fill mu tanh(kd/2)/(kd/2) + (1 - fill), so a stranded coil around it sees a resistive part
// that vanishes with the conductivity.
TEST_F(Harmonic, LaminatedSteelTakesTheSheetPermeability) {
    const double f = 400, omega = 2 * M_PI * f, mu = 1000, d = 0.5e-3, fill = 0.97;
    std::vector<cplx> z;
    for (double sigma : {2.0, 0.0}) {
        SCOPED_TRACE(sigma);
        ringModel(s, 30);
        run(s, "mi_addmaterial(\"Steel\",1000,1000,0,0," + num(sigma) + ",0.5,0,0.97,0,0,0,0,0)");
        run(s, "mi_saveas(\"lam.fem\")");
        run(s, "mi_probdef(" + num(f) + ",\"millimeters\",\"planar\",1e-08,50,30)");
        run(s, "mi_analyze(1)");
        run(s, "mi_loadsolution()");
        auto pv = clist(run(s, "mo_getpointvalues(15,0)"));
        ASSERT_EQ(pv.size(), 9u);
        cplx ref = 1.0 + fill * (mu - 1);
        if (sigma > 0) {
            const double delta = std::sqrt(2 / (omega * kMu0 * mu * sigma * 1e6));
            const cplx x = cplx(1, 1) / delta * (d / 2);
            ref = fill * mu * std::tanh(x) / x + (1 - fill);
        }
        EXPECT_NEAR(std::abs(pv[5] - ref), 0, 1e-9 * std::abs(ref));
        EXPECT_EQ(pv[8], cplx(0));  // no current in the steel
        auto c = clist(run(s, "mo_getcircuitproperties(\"Coil\")"));
        z.push_back(c[1] / c[0]);
        run(s, "mo_close()");
    }
    EXPECT_GT(z[0].real(), 1e-3 * z[0].imag());
    EXPECT_LT(std::fabs(z[1].real()), 1e-12 * z[1].imag());
    EXPECT_LT(z[0].imag(), z[1].imag());
}

// A material's source current density is a zero-phase phasor added to whatever else the
// block carries: alone in a non-conducting wire, in a free conductor (whose induced current
// nets to zero) and in a solid conductor of a one-turn circuit. J set by mi_modifymaterial.
TEST_F(Harmonic, MaterialSourceCurrentDensityIsARealPhasor) {
    const double j = 2, poly = 0.5 * 360 * 25 * std::sin(2 * M_PI / 360) * 1e-6, src = j * 1e6 * poly;
    struct Case {
        const char* name;
        double cduct, iCirc;
    };
    for (const Case& c : {Case{"stranded", 0, 0}, Case{"free", 58, 0}, Case{"solid", 58, 100}}) {
        SCOPED_TRACE(c.name);
        run(s, "newdocument(0)");
        run(s, "mi_probdef(50,\"millimeters\",\"planar\",1e-08,50,30)");
        run(s, "mi_addmaterial(\"Air\",1,1,0,0,0,0,0,1,0,0,0,0,0)");
        run(s, "mi_addmaterial(\"Wire\",1,1,0,0," + num(c.cduct) + ",0,0,1,0,0,0,0,0)");
        run(s, "mi_modifymaterial(\"Wire\",4," + num(j) + ")");
        run(s, "mi_addcircprop(\"Coil\"," + num(c.iCirc) + ",1)");
        run(s, "mi_addboundprop(\"AirBound\",0,0,0,0,0,0,0,0,0,0,0)");
        circle(s, 100, "AirBound");
        circle(s, 5);
        label(s, 0, 0, std::string("\"Wire\",0,0.3,\"") + (c.iCirc != 0 ? "Coil" : "") + "\",0,11,1");
        label(s, 30, 0, "\"Air\",0,1,\"\",0,0,0");
        run(s, std::string("mi_saveas(\"") + c.name + ".fem\")");
        run(s, "mi_analyze(1)");
        run(s, "mi_loadsolution()");
        run(s, "mo_groupselectblock(11)");
        auto tot = clist(run(s, "mo_blockintegral(7)"));
        ASSERT_EQ(tot.size(), 1u);
        EXPECT_NEAR(std::abs(tot[0] - (src + c.iCirc)), 0, 1e-6 * (src + c.iCirc));
        if (c.cduct == 0) {
            auto v = clist(run(s, "mo_getpointvalues(1,1)"));
            ASSERT_EQ(v.size(), 9u);
            EXPECT_NEAR(std::abs(v[8] - j), 0, 1e-12);
            // at the centroid of the air element nearest (20, 0): mu0 I / (2 pi r), in phase
            const int n = static_cast<int>(clist(run(s, "mo_numelements()"))[0].real());
            double cx = 0, cy = 0, best = 1e9;
            for (int k = 1; k <= n; ++k) {
                auto e = clist(run(s, "mo_getelement(" + std::to_string(k) + ")"));
                const double d = std::hypot(e[3].real() - 20, e[4].real());
                if (d < best) best = d, cx = e[3].real(), cy = e[4].real();
            }
            auto out = clist(run(s, "mo_getpointvalues(" + num(cx) + "," + num(cy) + ")"));
            const double bc = kMu0 * src / (2 * M_PI * std::hypot(cx, cy) * 1e-3);
            EXPECT_NEAR(std::hypot(out[1].real(), out[2].real()), bc, 0.03 * bc);
            EXPECT_NEAR(std::hypot(std::abs(out[1].imag()), std::abs(out[2].imag())), 0, 1e-9 * bc);
        }
        run(s, "mo_close()");
    }
}
