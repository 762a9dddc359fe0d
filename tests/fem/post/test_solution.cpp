#include <gtest/gtest.h>

#include <cstring>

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
