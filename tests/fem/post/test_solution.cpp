#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "fem/io/ans_file.hpp"
#include "fem/post/solution.hpp"

namespace {

// Two triangles sharing the edge (1,0)-(0,1) of the unit square, in either numbering.
fem::post::Solution square(bool swapped) {
    fem::post::Solution s;
    s.nodes = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    std::array<int, 3> lower{0, 1, 2}, upper{1, 3, 2};
    s.tris = swapped ? std::vector<std::array<int, 3>>{upper, lower} : std::vector<std::array<int, 3>>{lower, upper};
    s.elemRegion = {0, 0};
    s.regions.resize(1);
    s.a = {0, 1, 2, 3};
    s.bx = {swapped ? 2.0 : 1.0, swapped ? 1.0 : 2.0};  // the lower triangle's B is 1
    s.by = s.hx = s.hy = s.muX = s.muY = s.energy = {0, 0};
    s.prepare();
    return s;
}

}  // namespace

TEST(Solution, PointLocationIsDeterministicOnSharedEdgesAndRefusesOutsidePoints) {
    for (bool swapped : {false, true}) {
        auto s = square(swapped);
        EXPECT_EQ(s.locate(0.5, 0.5), 0) << swapped;        // on the shared edge: lowest number
        EXPECT_EQ(s.locate(1.0 / 3, 1.0 / 3), swapped ? 1 : 0);  // the lower triangle's centroid
        EXPECT_EQ(s.locate(0.9, 0.9), swapped ? 0 : 1);
        EXPECT_EQ(s.locate(0, 0), swapped ? 1 : 0);          // a corner of one triangle only
        EXPECT_EQ(s.locate(1.5, 0.5), -1);
        EXPECT_EQ(s.locate(-1e-6, 0.5), -1);
        // A is interpolated linearly: A = x + 2y on both triangles
        int e = s.locate(0.25, 0.5);
        EXPECT_NEAR(s.pointValues(e, 0.25, 0.5)[0], 1.25, 1e-12);
    }
}

TEST(Solution, DamagedSolutionFilesAreRefused) {
    auto s = square(false);
    std::string bytes = fem::io::encode_ans(s);
    fem::post::Solution back;
    fem::io::decode_ans(bytes, back);
    EXPECT_EQ(back.tris, s.tris);
    EXPECT_EQ(back.a, s.a);
    for (std::size_t cut : {std::size_t{0}, std::size_t{5}, bytes.size() / 2, bytes.size() - 1}) {
        fem::post::Solution bad;
        EXPECT_THROW(fem::io::decode_ans(bytes.substr(0, cut), bad), std::runtime_error) << cut;
    }
    std::string wrongNode = bytes;
    // point the first element's first node far outside the node list
    auto pos = wrongNode.find("ELEM");
    ASSERT_NE(pos, std::string::npos);
    int big = 1000;
    std::memcpy(&wrongNode[pos + 4 + 8 + 8], &big, 4);
    fem::post::Solution bad;
    EXPECT_THROW(fem::io::decode_ans(wrongNode, bad), std::runtime_error);
}

namespace {

// A 5 x 5 mm grid of right triangles; columns x < 2 are region 0, the rest region 1.
fem::post::Solution grid(const std::function<std::pair<double, double>(int region, double x, double y, int e)>& b) {
    fem::post::Solution s;
    const int n = 5;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) s.nodes.push_back({double(i), double(j)});
    auto id = [&](int i, int j) { return j * (n + 1) + i; };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            s.tris.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1)});
            s.tris.push_back({id(i, j), id(i + 1, j + 1), id(i, j + 1)});
            s.elemRegion.push_back(i < 2 ? 0 : 1);
            s.elemRegion.push_back(i < 2 ? 0 : 1);
        }
    s.regions.resize(2);
    s.a.assign(s.nodes.size(), 0);
    for (std::size_t e = 0; e < s.tris.size(); ++e) {
        double cx = 0, cy = 0;
        for (int k : s.tris[e]) cx += s.nodes[k].x / 3, cy += s.nodes[k].y / 3;
        auto [bx, by] = b(s.elemRegion[e], cx, cy, int(e));
        s.bx.push_back(bx);
        s.by.push_back(by);
        s.hx.push_back(2 * bx);
        s.hy.push_back(2 * by);
        s.muX.push_back(1);
        s.muY.push_back(1);
        s.energy.push_back(0);
    }
    s.prepare();
    return s;
}

}  // namespace

// Point values recover B from the element values: a linear field in a region comes back
// exactly everywhere in it (corners and borders too), a neighbouring region's field does not
// leak across the border, and where the element values do not follow a plane (here a
// checkerboard) each element answers its own value at its centroid.
TEST(Solution, PointFieldRecoversLinearFieldsPerRegionAndKeepsRoughOnes) {
    auto linear = [](int region, double x, double y, int) {
        return region == 0 ? std::pair{1 + 0.3 * x + 0.2 * y, -0.5 + 0.1 * x} : std::pair{5.0, 0.0};
    };
    auto s = grid(linear);
    for (auto [x, y] : {std::pair{0.5, 1.5}, {1.3, 2.7}, {1.6, 3.5}, {0.0, 3.1}, {1.99, 1.0}, {2.01, 2.5}, {4.5, 0.2}, {3.3, 3.7}}) {
        SCOPED_TRACE(x);
        int e = s.locate(x, y);
        ASSERT_GE(e, 0);
        auto v = s.pointValues(e, x, y);
        auto [bx, by] = linear(x < 2 ? 0 : 1, x, y, e);
        EXPECT_NEAR(v[1], bx, 1e-12);
        EXPECT_NEAR(v[2], by, 1e-12);
        EXPECT_NEAR(v[3], 2 * bx, 1e-12);
    }
    // a region's corner in only one or two elements cannot carry a plane: those elements
    // keep their own value at the centroid
    int corner = s.locate(0.2, 0.1);
    EXPECT_NEAR(s.pointValues(corner, s.centroid[corner].x, s.centroid[corner].y)[1], s.bx[corner], 1e-12);
    auto rough = grid([](int, double, double, int e) { return std::pair{(e / 2) % 2 ? 1.0 : -1.0, 0.3}; });
    for (std::size_t e = 0; e < rough.tris.size(); ++e) {
        auto v = rough.pointValues(int(e), rough.centroid[e].x, rough.centroid[e].y);
        EXPECT_NEAR(v[1], rough.bx[e], 1e-12) << e;
        EXPECT_NEAR(v[2], 0.3, 1e-12) << e;
    }
}
