#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "fem/solve/solver.hpp"
#include "fem/support/mesh_builder.hpp"

using namespace fem;
using fem::solve::kMu0;
using fem::fixture::InputBuilder;

namespace {

// A steel curve with a knee near 1.5 T and saturation above 2 T.
std::vector<std::pair<double, double>> steelPoints() {
    return {{0.2, 40},   {0.5, 80},    {0.8, 120},   {1.0, 160},    {1.2, 250},    {1.35, 420},
            {1.5, 1000}, {1.6, 2500},  {1.7, 6000},  {1.8, 12000},  {1.9, 25000},  {2.0, 50000},
            {2.1, 100000}, {2.2, 200000}};
}

double magnitude(const solve::Solution& s, int e) { return std::hypot(s.bx[e], s.by[e]); }

// The largest difference of two solutions' potentials, relative to the first one's peak
// (which must not be zero).
double potentialDifference(const solve::Solution& ref, const solve::Solution& got) {
    double peak = 0, diff = 0;
    for (std::size_t n = 0; n < ref.a.size(); ++n) {
        peak = std::max(peak, std::abs(ref.a[n]));
        diff = std::max(diff, std::abs(got.a[n] - ref.a[n]));
    }
    EXPECT_GT(peak, 0);
    return peak > 0 ? diff / peak : 0.0;
}

// A problem on `m` with one nonlinear material of the given curve in the region of a seed.
solve::Problem steelProblem(const mesh::Mesh& m, const solve::BHCurve& curve, int steelSeed) {
    solve::Problem p;
    p.mesh = &m;
    solve::Material steel;
    steel.nonlinear = true;
    steel.curve = curve;
    p.materials.push_back(steel);
    p.regions.resize(m.regions.size());
    p.regions[fixture::regionOfSeed(m, steelSeed)].material = 0;
    return p;
}

// A rotor ring inside 20 mm and a stator ring from 20.6 mm, a coil inside 8 mm and A = 0 on
// the 40 mm circle. The gap between the rings is left unmeshed (for couplings across it)
// unless it is given a mesh size.
struct GapRings {
    mesh::Mesh mesh;
    std::vector<int> outer;  // the 40 mm circle's edges
    int coil = 0, rotor = 0, stator = 0;
    std::vector<int> onCircle(double r) const {
        std::vector<int> out;
        for (std::size_t n = 0; n < mesh.nodes.size(); ++n)
            if (std::abs(std::hypot(mesh.nodes[n].x, mesh.nodes[n].y) - r) < 1e-6) out.push_back(static_cast<int>(n));
        return out;
    }
    double angle(int n) const { return std::atan2(mesh.nodes[n].y, mesh.nodes[n].x); }
    // each node of the 30 mm circle's upper half tied to its opposite one by A = -A there
    std::vector<solve::NodeLink> foldedLinks() const {
        std::vector<solve::NodeLink> links;
        const auto mid = onCircle(30);
        for (int i : mid)
            for (int j : mid)
                if (i < j && angle(i) >= 0 && std::abs(std::remainder(angle(j) - angle(i), 2 * M_PI)) > M_PI - 1e-9)
                    links.push_back({j, i, -1});
        return links;
    }
};

GapRings gapRings(double steelSize = 1.5, double gapSize = 0) {
    InputBuilder b;
    GapRings g;
    g.outer = b.circle(0, 0, 40, 3);
    b.circle(0, 0, 30, 3);
    b.circle(0, 0, 20.6, 2);
    b.circle(0, 0, 20, 2);
    b.circle(0, 0, 8, 3);
    g.coil = b.seed(0, 0, 2);
    g.rotor = b.seed(14, 0, steelSize);
    b.seed(20.3, 0, gapSize, gapSize == 0);
    g.stator = b.seed(25, 0, steelSize);
    b.seed(35, 0, 2);
    auto mr = mesh::generate(b.in);
    EXPECT_TRUE(mr.ok) << mr.error;
    g.mesh = std::move(mr.mesh);
    return g;
}

}  // namespace

TEST(BHCurve, InterpolatesMonotoneThroughPointsAndExtrapolatesWithMu0) {
    solve::BHCurve c;
    bool repaired = true;
    ASSERT_TRUE(c.build(steelPoints(), &repaired));
    EXPECT_FALSE(repaired);
    for (const auto& [b, h] : steelPoints()) EXPECT_NEAR(c.h(b), h, 1e-9 * h);
    double prev = 0;
    for (double b = 0; b < 2.5; b += 0.001) {
        double h = c.h(b);
        ASSERT_GE(h, prev) << b;
        ASSERT_GE(c.dhdb(b), 0) << b;
        prev = h;
    }
    EXPECT_NEAR(c.b(300000), 2.2 + kMu0 * 100000, 1e-9);
    EXPECT_NEAR(c.b(c.h(1.234)), 1.234, 1e-9);
    // the solver's quick inverse: inside segments, at a knot, at the origin and beyond the end
    for (double b : {0.0, 0.05, 0.5, 1.234, 1.6, 1.95, 2.2, 2.5})
        EXPECT_NEAR(c.bNear(c.h(b)), b, 1e-9) << b;
    // searched from a B above (or, misused, below) it finds the same segment, so the same bits
    for (double b = 0; b < 2.4; b += 0.0137)
        for (double above : {b, b + 0.004, b + 0.3, b + 1.0, 0.5 * b})
            ASSERT_EQ(c.bNear(c.h(b), above), c.bNear(c.h(b))) << b << " from " << above;
    // stored energy is the integral of H dB
    double w = 0, db = 1e-5;
    for (double b = db / 2; b < 1.95; b += db) w += c.h(b) * db;
    EXPECT_NEAR(c.energy(1.95), w, 1e-6 * w);
    // repaired input: decreasing and repeated points are dropped
    solve::BHCurve r;
    ASSERT_TRUE(r.build({{0.5, 100}, {0.5, 100}, {0.4, 200}, {1.0, 300}}, &repaired));
    EXPECT_TRUE(repaired);
    EXPECT_EQ(r.pointsB().size(), 3u);
    solve::BHCurve e;
    EXPECT_FALSE(e.build({}));
    // One straight segment is a straight line up to its end (a magnet's recoil line), and
    // the continuation beyond it has the slope mu0.
    const double br = 1.2, hc = br / (kMu0 * 1.05);
    solve::BHCurve line;
    ASSERT_TRUE(line.build({{br, hc}}));
    for (double b : {0.1, 0.6, 1.1, 1.2 - 1e-9}) {
        EXPECT_NEAR(line.h(b), hc / br * b, 1e-12 * hc) << b;
        EXPECT_NEAR(line.dhdb(b), hc / br, 1e-9 * hc / br) << b;
    }
    EXPECT_NEAR(line.dhdb(1.3), 1 / kMu0, 1e-9 / kMu0);
    EXPECT_NEAR(line.h(1.3), hc + 0.1 / kMu0, 1e-9 * hc);
    // the last point keeps its segment's slope, never above 1/mu0 in dH/dB
    EXPECT_NEAR(c.dhdb(2.2 - 1e-12), 1 / kMu0, 1e-3 / kMu0);
    solve::BHCurve soft;
    ASSERT_TRUE(soft.build({{1.0, 100}, {1.5, 300}}));
    EXPECT_NEAR(soft.dhdb(1.5 - 1e-12), 400, 1e-6);
}

// Round wire of radius 5 mm, 100 A, in air inside an A = 0 circle of 200 mm.
TEST(Solver, RoundWireMatchesAmpereAndFluxLinkage) {
    InputBuilder b;
    // graded by rings: first-order B is constant per element, so the size must follow r
    auto outer = b.circle(0, 0, 200, 1);
    b.circle(0, 0, 60, 1);
    b.circle(0, 0, 15, 1);
    b.circle(0, 0, 5, 1);
    int wire = b.seed(0, 0, 0.12);
    b.seed(10, 0, 0.4);
    b.seed(40, 0, 1.6);
    int air = b.seed(100, 0, 6);
    auto mr = mesh::generate(b.in);
    ASSERT_TRUE(mr.ok) << mr.error;
    const auto& m = mr.mesh;
    const double I = 100, a = 5e-3, R = 200e-3;
    int rw = fixture::regionOfSeed(m, wire);
    solve::Problem p;
    p.mesh = &m;
    p.regions.resize(m.regions.size());
    p.regions[rw].jz = I / (m.regions[rw].area * 1e-6);
    p.fixed = fixture::fixOnEdges(m, outer);
    (void)air;
    solve::Solver s;
    auto r = s.solve(p);
    ASSERT_TRUE(r.ok) << r.error;
    const auto& sol = r.solution;
    for (double rq : {2.5, 10.0, 50.0}) {
        int e = fixture::elementAt(m, rq, 0.0);
        ASSERT_GE(e, 0);
        auto c = fixture::centroid(m, e);
        double rc = std::hypot(c.x, c.y) * 1e-3;
        double expect = rc < a ? kMu0 * I * rc / (2 * M_PI * a * a) : kMu0 * I / (2 * M_PI * rc);
        // the element's own constant B at its centroid: 1 % covers its first-order error on
        // a graded mesh (rings of centroids are checked in the post-processor tests); the
        // integral checks below hold 0.5 %
        EXPECT_NEAR(magnitude(sol, e), expect, 1e-2 * expect) << rq;
        EXPECT_GT(sol.by[e], 0) << "counter-clockwise field for positive current";
    }
    auto aAt = [&](double x) {
        int e = fixture::elementAt(m, x, 0);
        const auto& t = m.tris[e];
        double w[3], tot = mesh::triangleArea(m.nodes[t[0]], m.nodes[t[1]], m.nodes[t[2]]);
        mesh::Vec2 q{x, 0};
        w[0] = mesh::triangleArea(q, m.nodes[t[1]], m.nodes[t[2]]) / tot;
        w[1] = mesh::triangleArea(m.nodes[t[0]], q, m.nodes[t[2]]) / tot;
        w[2] = 1 - w[0] - w[1];
        return w[0] * sol.a[t[0]] + w[1] * sol.a[t[1]] + w[2] * sol.a[t[2]];
    };
    double dA = aAt(10) - aAt(50), dAexp = kMu0 * I / (2 * M_PI) * std::log(5.0);
    EXPECT_NEAR(dA, dAexp, 5e-3 * dAexp);
    auto [ia, area] = fixture::regionIntegralA(m, sol.a, rw);
    double lambdaPerI = ia / area / I;  // per metre of depth, 1 turn
    double expect = kMu0 / (2 * M_PI) * (std::log(R / a) + 0.25);
    EXPECT_NEAR(lambdaPerI, expect, 5e-3 * expect);
    // the linear problem converges in one Newton step
    EXPECT_LE(sol.iterations, 2);
}

// Planar toroid: steel ring 40..50 mm, +NI in the disc inside, -NI in an outer annulus.
TEST(Solver, NonlinearToroidFollowsTheCurveIntoSaturation) {
    InputBuilder b;
    auto outer = b.circle(0, 0, 80, 1);
    b.circle(0, 0, 70, 1);
    b.circle(0, 0, 60, 1);
    b.circle(0, 0, 50, 1);
    b.circle(0, 0, 40, 1);
    b.circle(0, 0, 30, 1);
    int coilIn = b.seed(0, 0, 3);
    b.seed(35, 0, 0);
    int ring = b.seed(45, 0, 1.0);
    b.seed(55, 0, 0);
    int coilOut = b.seed(65, 0, 0);
    b.seed(75, 0, 0);
    auto mr = mesh::generate(b.in);
    ASSERT_TRUE(mr.ok) << mr.error;
    const auto& m = mr.mesh;
    struct Case {
        double fill;
        double hMean;  // A/m at the mean radius
    } cases[] = {{1.0, 150}, {1.0, 1500}, {1.0, 40000}, {0.95, 1500}, {0.95, 40000}};
    solve::BHCurve iron;
    ASSERT_TRUE(iron.build(steelPoints()));
    for (const auto& c : cases) {
        solve::Problem p = steelProblem(m, iron.laminated(c.fill), ring);
        int rr = fixture::regionOfSeed(m, ring), ri = fixture::regionOfSeed(m, coilIn), ro = fixture::regionOfSeed(m, coilOut);
        double NI = c.hMean * 2 * M_PI * 45e-3;
        p.regions[ri].jz = NI / (m.regions[ri].area * 1e-6);
        p.regions[ro].jz = -NI / (m.regions[ro].area * 1e-6);
        p.fixed = fixture::fixOnEdges(m, outer);
        solve::Solver s;
        auto r = s.solve(p);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_LE(r.solution.iterations, 12) << c.hMean;
        int checked = 0;
        for (double ang : {0.0, 1.0, 2.5}) {
            int e = fixture::elementAt(m, 45 * std::cos(ang), 45 * std::sin(ang));
            ASSERT_EQ(m.elemRegion[e], rr);
            auto cc = fixture::centroid(m, e);
            double h = NI / (2 * M_PI * std::hypot(cc.x, cc.y) * 1e-3);
            double expect = c.fill * iron.b(h) + (1 - c.fill) * kMu0 * h;
            EXPECT_NEAR(magnitude(r.solution, e), expect, 1e-2 * expect) << c.fill << " " << c.hMean;
            ++checked;
        }
        EXPECT_EQ(checked, 3);
    }
}

// Deep in saturation round-off keeps the residual from falling much below 1e-13 of the
// forces; a precision set near that floor is still met (by the update), with no warning.
TEST(Solver, StopsAtThePrecisionWhereRoundOffLimitsTheResidual) {
    InputBuilder b;
    auto outer = b.circle(0, 0, 80, 2);
    b.circle(0, 0, 50, 2);
    b.circle(0, 0, 40, 2);
    b.circle(0, 0, 30, 2);
    int coil = b.seed(0, 0, 3);
    b.seed(35, 0, 2);
    int ring = b.seed(45, 0, 1.0);
    b.seed(65, 0, 5);
    auto mr = mesh::generate(b.in);
    ASSERT_TRUE(mr.ok) << mr.error;
    const auto& m = mr.mesh;
    solve::Problem p;
    p.mesh = &m;
    solve::Material steel;
    steel.nonlinear = true;
    ASSERT_TRUE(steel.curve.build(steelPoints()));
    p.materials.push_back(steel);
    p.regions.resize(m.regions.size());
    p.regions[fixture::regionOfSeed(m, ring)].material = 0;
    const int rc = fixture::regionOfSeed(m, coil);
    p.regions[rc].jz = 40000 * 2 * M_PI * 45e-3 / (m.regions[rc].area * 1e-6);
    p.fixed = fixture::fixOnEdges(m, outer);
    for (double precision : {1e-8, 3e-13}) {
        p.precision = precision;
        solve::Solver s;
        auto r = s.solve(p);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_TRUE(r.warnings.empty()) << precision << ": " << (r.warnings.empty() ? "" : r.warnings[0]);
        EXPECT_LE(r.solution.iterations, 15) << precision;
        EXPECT_LE(r.solution.residual, 1e3 * precision) << precision;
    }
}

// Slab circuit: ideal-iron faces top and bottom (natural boundary), yoke, magnet of length
// lm and gap g stacked along y; A = 0 on the left side and one floating value on the right.
TEST(Solver, MagnetInYokeGivesTheMagneticCircuitGapField) {
    const double W = 20, lm = 4, g = 1, yoke = 5, Br = 1.2, muRec = 1.05;
    const double Hc = Br / (kMu0 * muRec);
    struct Case {
        bool nonlinear;
        double dir;
        double sign;
    } cases[] = {{false, 90, 1}, {false, 270, -1}, {true, 90, 1}, {true, -90, -1}};
    std::vector<double> gap;
    InputBuilder b;
    double ys[] = {0, yoke, yoke + lm, yoke + lm + g, 2 * yoke + lm + g};
    std::vector<int> left, right;
    for (int k = 0; k < 4; ++k) {
        int n0 = b.node(0, ys[k]), n1 = b.node(W, ys[k]), n2 = b.node(W, ys[k + 1]), n3 = b.node(0, ys[k + 1]);
        if (k == 0) b.edge(n0, n1);
        right.push_back(b.edge(n1, n2));
        b.edge(n2, n3);
        left.push_back(b.edge(n3, n0));
    }
    int seeds[4];
    for (int k = 0; k < 4; ++k) seeds[k] = b.seed(W / 2, (ys[k] + ys[k + 1]) / 2, 1.0);
    auto mr = mesh::generate(b.in);
    ASSERT_TRUE(mr.ok) << mr.error;
    const auto& m = mr.mesh;
    auto rightNodes = fixture::fixOnEdges(m, right);
    for (const auto& c : cases) {
        solve::Problem p;
        p.mesh = &m;
        solve::Material iron;
        iron.muX = iron.muY = 1e4;
        solve::Material magnet;
        magnet.hc = Hc;
        if (c.nonlinear) {
            magnet.nonlinear = true;
            magnet.curve.build({{Br, Hc}});
        } else {
            magnet.muX = magnet.muY = muRec;
        }
        p.materials = {iron, magnet};
        p.regions.resize(m.regions.size());
        p.regions[fixture::regionOfSeed(m, seeds[0])].material = 0;
        p.regions[fixture::regionOfSeed(m, seeds[3])].material = 0;
        auto& mag = p.regions[fixture::regionOfSeed(m, seeds[1])];
        mag.material = 1;
        mag.magDirDeg = c.dir;
        p.fixed = fixture::fixOnEdges(m, left);
        for (std::size_t k = 1; k < rightNodes.size(); ++k) p.links.push_back({rightNodes[k].node, rightNodes[0].node, 1});
        solve::Solver s;
        auto r = s.solve(p);
        ASSERT_TRUE(r.ok) << r.error;
        int e = fixture::elementAt(m, W / 2, yoke + lm + g / 2);
        double expect = Br * lm / (lm + muRec * (g + 2 * yoke / 1e4));
        EXPECT_NEAR(r.solution.by[e], c.sign * expect, 1e-2 * expect) << c.dir;
        EXPECT_NEAR(r.solution.bx[e], 0, 1e-6);
        gap.push_back(r.solution.by[e]);
    }
    // the magnet given as its straight recoil line is the linear magnet
    ASSERT_EQ(gap.size(), 4u);
    EXPECT_NEAR(gap[2], gap[0], 1e-6 * std::abs(gap[0]));
    EXPECT_NEAR(gap[3], gap[1], 1e-6 * std::abs(gap[1]));
}

TEST(Solver, ReusesTheSymbolicFactorisationWhenOnlyValuesChange) {
    InputBuilder b;
    auto outer = b.circle(0, 0, 50, 2);
    b.circle(0, 0, 5, 2);
    int wire = b.seed(0, 0, 1);
    b.seed(20, 0);
    auto mr = mesh::generate(b.in);
    ASSERT_TRUE(mr.ok);
    solve::Problem p;
    p.mesh = &mr.mesh;
    p.regions.resize(mr.mesh.regions.size());
    p.fixed = fixture::fixOnEdges(mr.mesh, outer);
    int rw = fixture::regionOfSeed(mr.mesh, wire);
    solve::Solver s;
    p.regions[rw].jz = 1e6;
    auto r1 = s.solve(p);
    p.regions[rw].jz = 2e6;
    auto r2 = s.solve(p);
    ASSERT_TRUE(r1.ok && r2.ok) << r1.error;
    EXPECT_EQ(s.symbolicAnalyses(), 1);
    for (std::size_t n = 0; n < r1.solution.a.size(); n += 37) EXPECT_NEAR(r2.solution.a[n], 2 * r1.solution.a[n], 1e-12);
    // history-free: a fresh solver gives the same bits as the reused one
    solve::Solver fresh;
    auto r3 = fresh.solve(p);
    EXPECT_EQ(r3.solution.a, r2.solution.a);
    // the same elements on moved nodes (a mesh made again can keep its elements): the kept
    // pattern's solve follows the nodes
    for (auto& q : mr.mesh.nodes) {
        q.x *= 1.5;
        q.y *= 1.5;
    }
    auto moved = s.solve(p);
    solve::Solver other;
    auto movedFresh = other.solve(p);
    ASSERT_TRUE(moved.ok && movedFresh.ok) << moved.error;
    EXPECT_EQ(s.symbolicAnalyses(), 1);
    EXPECT_EQ(moved.solution.a, movedFresh.solution.a);
    EXPECT_NE(moved.solution.a, r2.solution.a);
    // no fixed node at all: singular system, reported
    p.fixed.clear();
    auto bad = s.solve(p);
    EXPECT_FALSE(bad.ok);
    EXPECT_FALSE(bad.error.empty());
}

// A factorisation large enough to be supernodal (the nonlinear ring on a fine mesh, about
// 40,000 unknowns): B follows the curve, and the bits are the same whatever ran before on the
// solver (another pattern, then this one again) and with four solves at once.
TEST(Solver, LargeFactorisationsFollowTheCurveAndGiveTheSameBitsEverywhere) {
    std::vector<int> outer;
    auto ringMesh = [&](double size) {
        InputBuilder b;
        outer = b.circle(0, 0, 80, 2);
        b.circle(0, 0, 50, 2);
        b.circle(0, 0, 40, 2);
        b.circle(0, 0, 30, 2);
        b.seed(0, 0, 3 * size);
        b.seed(35, 0, size);
        b.seed(45, 0, size);
        b.seed(65, 0, 3 * size);
        auto mr = mesh::generate(b.in);
        EXPECT_TRUE(mr.ok) << mr.error;
        return mr.mesh;
    };
    const mesh::Mesh fine = ringMesh(0.45), coarse = ringMesh(2);
    solve::BHCurve iron;
    ASSERT_TRUE(iron.build(steelPoints()));
    const double NI = 1500 * 2 * M_PI * 45e-3;
    auto problem = [&](const mesh::Mesh& m) {
        solve::Problem p = steelProblem(m, iron, 2);
        const int rc = fixture::regionOfSeed(m, 0);
        p.regions[rc].jz = NI / (m.regions[rc].area * 1e-6);
        p.fixed = fixture::fixOnEdges(m, outer);
        return p;
    };
    const solve::Problem p = problem(fine), q = problem(coarse);
    solve::Solver s;
    const auto alone = s.solve(p);
    ASSERT_TRUE(alone.ok) << alone.error;
    EXPECT_TRUE(s.supernodal()) << "a serial OpenBLAS (libopenblas0-serial) is the system's BLAS";
    EXPECT_GT(alone.solution.factorizations, 1);
    for (double ang : {0.0, 2.0}) {
        const int e = fixture::elementAt(fine, 45 * std::cos(ang), 45 * std::sin(ang));
        const auto c = fixture::centroid(fine, e);
        const double expect = iron.b(NI / (2 * M_PI * std::hypot(c.x, c.y) * 1e-3));
        EXPECT_NEAR(magnitude(alone.solution, e), expect, 1e-2 * expect) << ang;
    }
    ASSERT_TRUE(s.solve(q).ok);
    EXPECT_EQ(s.solve(p).solution.a, alone.solution.a);
    std::vector<solve::SolveResult> got(4);
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([&, k] {
            solve::Solver t;
            got[k] = t.solve(p);
        });
    for (auto& t : threads) t.join();
    for (int k = 0; k < 4; ++k) EXPECT_EQ(got[k].solution.a, alone.solution.a) << k << ": " << got[k].error;
}

// A rotor and a stator ring joined across an unmeshed gap by pair couplings between the two
// circles' nodes within a reach of the turned angle (the way a band couples them), optionally
// with the nodes of a circle folded onto their opposite ones (A = -A there, as a periodic
// model folds its sides). The order taken for large factorisations (minimum degree, on a
// solver told that every factorisation is large, whose conjugate gradients precondition in
// single precision) gives the nested-dissection solution within round-off, and a pattern's
// result does not depend on the pattern solved before it.
TEST(Solver, MinimumDegreeOrderingGivesTheSameSolutionWithCouplingsAndFoldedNodes) {
    const GapRings rings = gapRings();
    const mesh::Mesh& m = rings.mesh;
    const auto in = rings.onCircle(20), out = rings.onCircle(20.6);
    ASSERT_GT(in.size(), 100u);
    ASSERT_GT(out.size(), 100u);
    auto angle = [&](int n) { return rings.angle(n); };
    solve::BHCurve iron;
    ASSERT_TRUE(iron.build(steelPoints()));
    auto problem = [&](double turnDeg, bool folded) {
        solve::Problem p = steelProblem(m, iron, rings.rotor);
        p.regions[fixture::regionOfSeed(m, rings.coil)].jz = 2e7;
        p.fixed = fixture::fixOnEdges(m, rings.outer);
        const double reach = 5 * M_PI / 180, turn = turnDeg * M_PI / 180;
        for (int i : in)
            for (int j : out) {
                const double d = std::remainder(angle(j) - angle(i) - turn, 2 * M_PI);
                if (std::abs(d) >= reach) continue;
                const double k = (1 - std::abs(d) / reach) / kMu0;
                p.couplings.push_back({{i, j}, {k, -k, -k, k}, {}});
            }
        if (folded) p.links = rings.foldedLinks();
        return p;
    };
    for (bool folded : {false, true}) {
        SCOPED_TRACE(folded ? "folded" : "couplings only");
        const solve::Problem p = problem(0, folded), q = problem(7, folded);
        ASSERT_EQ(p.links.size() > 20, folded) << "antipodal nodes on the 30 mm circle";
        solve::Solver dissected, minDegree, fresh;
        dissected.setSupernodalFrom(std::numeric_limits<double>::infinity());
        minDegree.setSupernodalFrom(0);
        fresh.setSupernodalFrom(0);
        const auto want = dissected.solve(p);
        ASSERT_TRUE(want.ok) << want.error;
        EXPECT_FALSE(dissected.supernodal());
        ASSERT_TRUE(minDegree.solve(q).ok);
        const auto got = minDegree.solve(p);
        ASSERT_TRUE(got.ok) << got.error;
        EXPECT_TRUE(minDegree.supernodal());
        EXPECT_EQ(minDegree.symbolicAnalyses(), 2);
        EXPECT_LT(potentialDifference(want.solution, got.solution), 1e-9);
        // the last systems are solved by conjugate gradients, preconditioned with the factor's
        // single-precision copy on this path: same Newton iterations as the double one
        EXPECT_LT(got.solution.factorizations, got.solution.iterations);
        EXPECT_EQ(got.solution.iterations, want.solution.iterations);
        if (folded) {
            for (const auto& l : p.links) EXPECT_EQ(got.solution.a[l.slave], -got.solution.a[l.master]);
        }
        EXPECT_EQ(fresh.solve(p).solution.a, got.solution.a);
    }
    // One solver through factors of other sizes in turn (the folded patterns have fewer
    // unknowns), each taking over the last one's memory where it is large enough: the bits of
    // a solver that solved nothing before.
    solve::Solver turns;
    turns.setSupernodalFrom(0);
    for (const auto& [turnDeg, folded] : {std::pair{0.0, false}, {0.0, true}, {7.0, false}, {7.0, true}, {0.0, false}}) {
        SCOPED_TRACE(testing::Message() << turnDeg << (folded ? " folded" : ""));
        const solve::Problem p = problem(turnDeg, folded);
        solve::Solver fresh;
        fresh.setSupernodalFrom(0);
        const auto want = fresh.solve(p);
        ASSERT_TRUE(want.ok) << want.error;
        EXPECT_EQ(turns.solve(p).solution.a, want.solution.a);
    }
    EXPECT_TRUE(turns.supernodal());
}

// Couplings given as single entries solve to the same bits as the blocks they stand for
// ({i, j} with {0, v; v, 0}, {i} with {v}), on a rotor and a stator ring joined the way a band
// joins them, with entries on a fixed node and between two nodes folded onto one unknown.
TEST(Solver, CouplingEntriesGiveTheBitsOfTheBlocksTheyStandFor) {
    const GapRings rings = gapRings();
    const mesh::Mesh& m = rings.mesh;
    const auto in = rings.onCircle(20), out = rings.onCircle(20.6), mid = rings.onCircle(30), rim = rings.onCircle(40);
    ASSERT_FALSE(rim.empty());
    auto angle = [&](int n) { return rings.angle(n); };
    solve::BHCurve iron;
    ASSERT_TRUE(iron.build(steelPoints()));
    solve::Problem p = steelProblem(m, iron, rings.rotor);
    p.regions[fixture::regionOfSeed(m, rings.coil)].jz = 2e7;
    p.fixed = fixture::fixOnEdges(m, rings.outer);
    for (auto& f : p.fixed) f.value = 1e-4 * std::cos(angle(f.node));
    p.links = rings.foldedLinks();
    ASSERT_GT(p.links.size(), 20u);
    std::vector<solve::CouplingEntry> entries;
    const double reach = 5 * M_PI / 180;
    for (int i : in) {
        entries.push_back({i, i, 0.5 / kMu0});
        for (int j : out) {
            const double d = std::abs(std::remainder(angle(j) - angle(i), 2 * M_PI));
            if (d < reach) entries.push_back({i, j, -(1 - d / reach) / (8 * kMu0)});
        }
    }
    for (int j : out) entries.push_back({j, j, 0.5 / kMu0});
    entries.push_back({mid[0], rim[0], -0.01 / kMu0});  // one node fixed
    entries.push_back({rim[1], mid[1], -0.01 / kMu0});
    entries.push_back({p.links[0].slave, p.links[0].master, -0.05 / kMu0});  // one unknown
    solve::Problem asBlocks = p;
    for (const auto& e : entries)
        asBlocks.couplings.push_back(e.i == e.j ? solve::CouplingBlock{{e.i}, {e.v}, {}}
                                                : solve::CouplingBlock{{e.i, e.j}, {0.0, e.v, e.v, 0.0}, {}});
    p.couplingEntries = entries;
    solve::Solver s;
    const auto want = solve::Solver().solve(asBlocks);
    const auto got = s.solve(p);
    ASSERT_TRUE(want.ok && got.ok) << want.error << got.error;
    EXPECT_GT(got.solution.iterations, 3);  // into the curve's knee
    EXPECT_EQ(got.solution.a, want.solution.a);
    // the entries do couple: without them the answer differs
    solve::Problem none = p;
    none.couplingEntries.clear();
    EXPECT_NE(s.solve(none).solution.a, got.solution.a);
    EXPECT_EQ(s.solve(p).solution.a, got.solution.a);
}

// A core whose leg narrows to a 3 mm neck: the neck goes through the knee while the rest
// stays below it, and the local solves there save global iterations, to the same answer.
// Where the steel saturates evenly (a rotor and a stator ring driven by a coil) there is
// nothing local, and the solve is the one without them, bit for bit.
TEST(Solver, LocalSolvesAtASaturatedNeckSaveIterationsAndChangeNothingElsewhere) {
    solve::BHCurve iron;
    ASSERT_TRUE(iron.build(steelPoints()));
    auto compare = [](const solve::Problem& p, bool local) {
        solve::Solver with, without;
        without.setLocalSolves(false);
        const auto r1 = with.solve(p), r0 = without.solve(p);
        ASSERT_TRUE(r1.ok) << r1.error;
        ASSERT_TRUE(r0.ok) << r0.error;
        if (!local) {
            EXPECT_EQ(r1.solution.a, r0.solution.a);
            return;
        }
        EXPECT_LE(r1.solution.iterations + 1, r0.solution.iterations);
        EXPECT_LE(r1.solution.factorizations, r0.solution.factorizations);
        EXPECT_LT(potentialDifference(r0.solution, r1.solution), 1e-7);
    };
    {
        InputBuilder b;
        auto outer = b.circle(0, 0, 80, 3);
        b.polygon({{-30, -30}, {30, -30}, {30, 30}, {-30, 30}});
        b.polygon({{-15, -15}, {15, -15}, {15, -2}, {27, -2}, {27, 2}, {15, 2}, {15, 15}, {-15, 15}});
        b.rectangle(-14, -10, -6, 10);
        b.rectangle(-40, -10, -32, 10);
        const int core = b.seed(0, -22, 1);
        b.seed(5, 0, 1);
        const int in = b.seed(-10, 0, 1), out = b.seed(-36, 0, 1);
        b.seed(50, 0, 4);
        auto mr = mesh::generate(b.in);
        ASSERT_TRUE(mr.ok) << mr.error;
        const mesh::Mesh& m = mr.mesh;
        for (double ni : {300.0, 1000.0}) {
            SCOPED_TRACE(ni);
            solve::Problem p = steelProblem(m, iron, core);
            p.regions[fixture::regionOfSeed(m, in)].jz = ni / 160e-6;
            p.regions[fixture::regionOfSeed(m, out)].jz = -ni / 160e-6;
            p.fixed = fixture::fixOnEdges(m, outer);
            compare(p, true);
        }
    }
    const GapRings rings = gapRings(1.0, 0.5);
    const mesh::Mesh& m = rings.mesh;
    solve::Problem p = steelProblem(m, iron, rings.rotor);
    p.regions[fixture::regionOfSeed(m, rings.stator)].material = 0;
    p.regions[fixture::regionOfSeed(m, rings.coil)].jz = 5e6;
    p.fixed = fixture::fixOnEdges(m, rings.outer);
    compare(p, false);
}

// A first Newton step that had to be halved once, where its full length raised the energy
// only a little (a magnet's field with a coil's on top: the steel just past the knee in
// places), goes on from the linearisation points of its full length and saves an iteration;
// where the first step ran far past the curves (halved once with the energy up by far more,
// or cut further) the solve is the one without that, bit for bit.
TEST(Solver, AFirstStepHalvedOnceGoesOnFromItsFullLengthsPointsWhereItOvershotLittle) {
    solve::BHCurve iron;
    ASSERT_TRUE(iron.build(steelPoints()));
    const GapRings rings = gapRings(1.5, 0.5);
    const mesh::Mesh& m = rings.mesh;
    // a magnet disc of coercivity hc inside the rings that also carries the coil's current jz
    auto problem = [&](double hc, double jz) {
        solve::Problem p = steelProblem(m, iron, rings.rotor);
        p.regions[fixture::regionOfSeed(m, rings.stator)].material = 0;
        solve::Material magnet;
        magnet.muX = magnet.muY = 1.05;
        magnet.hc = hc;
        p.materials.push_back(magnet);
        auto& disc = p.regions[fixture::regionOfSeed(m, rings.coil)];
        disc.material = hc > 0 ? 1 : -1;
        disc.jz = jz;
        p.fixed = fixture::fixOnEdges(m, rings.outer);
        return p;
    };
    const struct {
        double hc, jz;
        bool saves;  // else the same solve
    } cases[] = {
        {9e5, 1.6e5, true},   // the full step's energy 0.1 of its slope above the start
        {9e5, 1.8e5, true},   // 0.44
        {9e5, 2e5, false},    // halved once, 0.9
        {6e5, 1.8e5, false},  // halved once, 1.04
        {0, 2e5, false},      // halved once, 115
        {9e5, 7e5, false},    // cut to an eighth
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "hc " << c.hc << ", jz " << c.jz);
        const solve::Problem p = problem(c.hc, c.jz);
        solve::Solver with, without;
        without.setHalvedStepPoints(false);
        const auto r1 = with.solve(p), r0 = without.solve(p);
        ASSERT_TRUE(r1.ok) << r1.error;
        ASSERT_TRUE(r0.ok) << r0.error;
        if (!c.saves) {
            EXPECT_EQ(r1.solution.iterations, r0.solution.iterations);
            EXPECT_EQ(r1.solution.a, r0.solution.a);
            continue;
        }
        EXPECT_LE(r1.solution.iterations + 1, r0.solution.iterations);
        EXPECT_LE(r1.solution.factorizations, r0.solution.factorizations);
        EXPECT_LT(potentialDifference(r0.solution, r1.solution), 1e-7);
    }
}
