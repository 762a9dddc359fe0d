// The face holding each part of stitched line work: the face right below the first edge
// straight above the part's leftmost point, through another part's outside to the face
// holding that part, and through edges of no ring.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "core/dxf/face_nesting.hpp"

using namespace dxf;

namespace {

constexpr int kOutside = -1, kLookThrough = -2;

// A square part of one face: its bottom edge has the part's outside below, its top edge the
// face (its sides are vertical and take no part).
void square(FaceNesting& n, double x, double y, double side, int face, std::size_t face_base = 0) {
    const std::size_t part = n.add_part({x, y});
    const PointList bottom{{x, y}, {x + side, y}}, top{{x, y + side}, {x + side / 2, y + side}, {x + side, y + side}};
    n.add_edge(bottom, std::vector<int>{kOutside}, part, face_base);
    n.add_edge(top, std::vector<int>{face, face}, part, face_base);
}

}  // namespace

TEST(FaceNesting, EachPartIsHeldByTheFaceRightAroundIt) {
    FaceNesting n;
    square(n, 0, 0, 10, 0);     // part 0, face 0
    square(n, 2, 2, 2, 1);      // 1: inside face 0
    square(n, 6, 2, 2, 2);      // 2: beside it
    square(n, 2.5, 2.5, 1, 3);  // 3: inside face 1
    square(n, 20, 0, 1, 4);     // 4: outside all
    square(n, 7, 1, 0.5, 5);    // 5: right below part 2, which it looks up to
    // 6: a part below an edge of no ring of part 7, which starts outside all and is looked
    // through: the face around part 6 is the one beyond it
    square(n, 6.5, 6, 1, 6);
    const std::size_t line = n.add_part({-5, 8});
    n.add_edge(PointList{{-5, 8}, {9, 8}}, std::vector<int>{kLookThrough}, line, 0);
    // 8: inside face 3, its own face numbered after a batch of 10; 9 inside that
    square(n, 3, 3.2, 0.2, 0, 10);
    square(n, 3.05, 3.25, 0.05, 11);

    const std::vector<std::optional<std::size_t>> want = {std::nullopt, 0, 0, 1, std::nullopt, 0, 0, std::nullopt, 3, 10};
    EXPECT_EQ(n.holders(), want);
}
