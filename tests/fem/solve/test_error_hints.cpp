// Where a solution's mesh is too coarse: the elements whose flux density differs most from the
// one recovered at their corners, the worst first until they hold the asked share of the
// error; those within reach of an air-gap band last, since sizing them re-cuts its circles
// all round; and nothing for a field that is only rounding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "fem/post/solution.hpp"
#include "fem/solve/error_hints.hpp"

namespace {

using fem::mesh::Vec2;

// A 10 mm square in 40 x 40 cells of two triangles, one block, B_y = by(centroid's x),
// A rising across it.
fem::post::Solution field(const std::function<double(double)>& by) {
    fem::post::Solution s;
    const int n = 40;
    const double h = 10.0 / n;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) s.nodes.push_back({i * h, j * h});
    auto at = [&](int i, int j) { return j * (n + 1) + i; };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            s.tris.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            s.tris.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    s.regions.push_back({});
    s.regions[0].labelled = true;
    s.regions[0].material = "Air";
    s.elemRegion.assign(s.tris.size(), 0);
    for (const auto& p : s.nodes) s.a.push_back(1e-3 * p.x);
    s.prepare();
    for (std::size_t e = 0; e < s.tris.size(); ++e) {
        s.bx.push_back(0);
        s.by.push_back(by(s.centroid[e].x));
        s.hx.push_back(0);
        s.hy.push_back(0);
        s.muX.push_back(1);
        s.muY.push_back(1);
    }
    return s;
}

// Steps of B_y by `first` at x = 3 and by `second` at x = 7.
fem::post::Solution steps(double first, double second) {
    return field([=](double x) { return (x > 3 ? first : 0) + (x > 7 ? second : 0); });
}

double farthest_from(const std::vector<fem::mesh::SizeHint>& hints, double x) {
    double d = 0;
    for (const auto& h : hints) d = std::max(d, std::fabs(h.at.x - x));
    return d;
}

}  // namespace

TEST(ErrorHints, TheWorstElementsAreAskedForAShareOfTheirSize) {
    const auto s = steps(1, 0);
    const auto hints = fem::solve::error_hints(s, 0.4, 0.5);
    ASSERT_FALSE(hints.empty());
    // Only the elements beside the step differ from their recovered corners.
    EXPECT_LE(farthest_from(hints, 3), 0.25 + 1e-9);
    EXPECT_LT(hints.size(), 80u);  // the 80 elements beside it hold the whole error
    const double side = std::sqrt(4 * (0.25 * 0.25 / 2) / std::sqrt(3.0));
    for (const auto& h : hints) EXPECT_NEAR(h.size, 0.5 * side, 1e-12);
    // A larger share asks for more of them.
    EXPECT_GT(fem::solve::error_hints(s, 0.8, 0.5).size(), hints.size());
}

TEST(ErrorHints, NoneForAFieldOfRoundingOrNoField) {
    auto s = steps(1, 0);
    for (auto& a : s.a) a = 1e-3 * (1 + 1e-12 * a);  // a potential held uniform, but for rounding
    EXPECT_TRUE(fem::solve::error_hints(s, 0.4, 0.5).empty());
    EXPECT_TRUE(fem::solve::error_hints(steps(0, 0), 0.4, 0.5).empty());
    EXPECT_TRUE(fem::solve::error_hints(fem::post::Solution{}, 0.4, 0.5).empty());
}

TEST(ErrorHints, ElementsWithinTheBandsReachAreMarkedWhenTheyHoldMostOfTheError) {
    // The band along x = 3, reaching half a millimetre.
    fem::solve::BandReach band;
    band.pieces = {{Vec2{3, 0}, Vec2{3, 5}}, {Vec2{3, 5}, Vec2{3, 10}}};
    band.reach = 0.5;
    const struct {
        double first, second;  // the steps at x = 3 (in the band's reach) and x = 7
        bool band_marked;
    } cases[] = {
        {1, 1, false},    // half the error away from the band: that half is refined alone
        {2, 1, true},     // four fifths beside it: the band too
        {0.5, 1, false},  // a fifth beside it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const auto hints = fem::solve::error_hints(steps(c.first, c.second), 0.4, 0.5, band);
        ASSERT_FALSE(hints.empty());
        const bool near = std::any_of(hints.begin(), hints.end(), [](const auto& h) { return std::fabs(h.at.x - 3) < 0.5; });
        EXPECT_EQ(near, c.band_marked);
        if (!c.band_marked) {
            EXPECT_LE(farthest_from(hints, 7), 0.25 + 1e-9);
        }
    }
    // Without a band the larger step is marked first, whichever side it is.
    const auto plain = fem::solve::error_hints(steps(2, 1), 0.4, 0.5);
    EXPECT_LE(farthest_from(plain, 3), 0.25 + 1e-9);
}
