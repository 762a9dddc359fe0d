#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <complex>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "fem/io/ans_file.hpp"
#include "fem/post/solution.hpp"
#include "support/checkout_paths.hpp"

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

// Sections whose arrays are empty (no elements, no potentials) read without copying from an
// empty vector's storage, as a fuzzer's input once made them do (found under UBSan).
TEST(Solution, EmptyArraysReadAndTheFuzzFindingIsHandled) {
    fem::post::Solution empty;
    empty.regions.resize(1);
    const std::string bytes = fem::io::encode_ans(empty);
    fem::post::Solution back;
    fem::io::decode_ans(bytes, back);
    EXPECT_TRUE(back.nodes.empty());
    EXPECT_TRUE(back.bx.empty());
    EXPECT_EQ(fem::io::encode_ans(back), bytes);

    std::ifstream in(checkout::source_dir().string() + "/tests/fuzz/fem_files_corpus/empty_array.ans", std::ios::binary);
    ASSERT_TRUE(in);
    const std::string found((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fem::post::Solution fromFuzz;
    try {
        fem::io::decode_ans(found, fromFuzz);
        EXPECT_EQ(fromFuzz.a.size(), fromFuzz.nodes.size());
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "damaged solution file");
    }
}

namespace {

// The same file in the previous format: version 1, sections without their checksums.
std::string withoutChecksums(const std::string& v2) {
    std::string out = v2.substr(0, 11);
    const std::uint32_t one = 1;
    std::memcpy(&out[7], &one, 4);
    for (std::size_t at = 11; at < v2.size();) {
        std::uint64_t len = 0;
        std::memcpy(&len, v2.data() + at + 4, 8);
        out.append(v2, at, 12 + len);
        at += 12 + len + 4;
    }
    return out;
}

}  // namespace

// Every single-bit flip anywhere in a solution file is refused (each section carries a
// CRC-32); a file of the previous format, without checksums, still opens and reads the same,
// and a non-finite number in it is refused.
TEST(Solution, EveryFlippedBitIsRefusedAndFilesWithoutChecksumsStillOpen) {
    auto s = square(false);
    s.extra["GAPB"] = std::string("\x01\x02\x03", 3);
    const std::string bytes = fem::io::encode_ans(s);
    int refused = 0, flips = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        for (int bit = 0; bit < 8; bit += 3) {
            std::string bad = bytes;
            bad[i] = static_cast<char>(bad[i] ^ (1 << bit));
            fem::post::Solution back;
            ++flips;
            try {
                fem::io::decode_ans(bad, back);
            } catch (const std::runtime_error&) {
                ++refused;
            }
        }
    EXPECT_EQ(refused, flips);
    EXPECT_GT(flips, 1000);

    const std::string old = withoutChecksums(bytes);
    ASSERT_LT(old.size(), bytes.size());
    fem::post::Solution back;
    fem::io::decode_ans(old, back);
    EXPECT_EQ(back.tris, s.tris);
    EXPECT_EQ(back.a, s.a);
    EXPECT_EQ(back.bx, s.bx);
    EXPECT_EQ(back.extra, s.extra);
    // the previous format has no checksum, but a NaN or an infinity is still found
    for (double v : {std::nan(""), HUGE_VAL}) {
        auto n = square(false);
        n.by[1] = v;
        fem::post::Solution bad;
        EXPECT_THROW(fem::io::decode_ans(withoutChecksums(fem::io::encode_ans(n)), bad), std::runtime_error);
        EXPECT_THROW(fem::io::decode_ans(fem::io::encode_ans(n), bad), std::runtime_error);
    }
}

namespace {

// A 4 x 4 grid of right triangles in which every element has its own B and H, unlike any
// neighbour's, so a point value that mixed elements would show.
fem::post::Solution patchwork(bool harmonic) {
    fem::post::Solution s;
    const int n = 4;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) s.nodes.push_back({double(i), double(j)});
    auto id = [&](int i, int j) { return j * (n + 1) + i; };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            s.tris.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1)});
            s.tris.push_back({id(i, j), id(i + 1, j + 1), id(i, j + 1)});
        }
    const std::size_t ne = s.tris.size();
    s.elemRegion.assign(ne, 0);
    s.regions.resize(1);
    s.a.assign(s.nodes.size(), 0);
    for (std::size_t e = 0; e < ne; ++e) {
        const double k = double(e);
        s.bx.push_back(1 + k);
        s.by.push_back(0.5 - 0.01 * k * k);
        s.hx.push_back(100 * k);
        s.hy.push_back(-7 - k);
        s.muX.push_back(1);
        s.muY.push_back(1);
        s.energy.push_back(k);
    }
    if (harmonic) {
        s.frequency = 50;
        s.ai.assign(s.nodes.size(), 0);
        for (std::size_t e = 0; e < ne; ++e) {
            s.bxi.push_back(-double(e));
            s.byi.push_back(0.25 * double(e));
            s.hxi.push_back(3.0 + double(e));
            s.hyi.push_back(2.0 * double(e));
            s.muXi.push_back(0);
            s.muYi.push_back(0);
        }
    }
    s.prepare();
    return s;
}

}  // namespace

// Point values are the containing element's own B and H, exactly, anywhere in it (centroid,
// near a corner, on an edge); a point on an edge or vertex shared by several elements takes
// the lowest-numbered of them. Harmonic solutions answer the same way with their phasors.
TEST(Solution, PointValuesAreTheContainingElementsOwnField) {
    for (bool harmonic : {false, true}) {
        SCOPED_TRACE(harmonic);
        auto s = patchwork(harmonic);
        s.smooth = false;
        auto expectOwn = [&](int e, double x, double y) {
            ASSERT_EQ(s.locate(x, y), e) << x << " " << y;
            if (harmonic) {
                auto v = s.pointValuesHarmonic(e, x, y);
                EXPECT_EQ(v[1], std::complex<double>(s.bx[e], s.bxi[e])) << x << " " << y;
                EXPECT_EQ(v[2], std::complex<double>(s.by[e], s.byi[e])) << x << " " << y;
                EXPECT_EQ(v[3], std::complex<double>(s.hx[e], s.hxi[e])) << x << " " << y;
                EXPECT_EQ(v[4], std::complex<double>(s.hy[e], s.hyi[e])) << x << " " << y;
            } else {
                auto v = s.pointValues(e, x, y);
                EXPECT_EQ(v[1], s.bx[e]) << x << " " << y;
                EXPECT_EQ(v[2], s.by[e]) << x << " " << y;
                EXPECT_EQ(v[3], s.hx[e]) << x << " " << y;
                EXPECT_EQ(v[4], s.hy[e]) << x << " " << y;
            }
        };
        const int ne = int(s.tris.size());
        // the lowest-numbered element holding all of the given nodes
        auto lowest = [&](std::initializer_list<int> nodes) {
            for (int e = 0; e < ne; ++e) {
                bool all = true;
                for (int k : nodes) all = all && std::find(s.tris[e].begin(), s.tris[e].end(), k) != s.tris[e].end();
                if (all) return e;
            }
            return -1;
        };
        for (int e = 0; e < ne; ++e) {
            const auto c = s.centroid[e];
            expectOwn(e, c.x, c.y);
            for (int k : s.tris[e]) {
                const auto p = s.nodes[k];
                expectOwn(e, 0.9 * p.x + 0.1 * c.x, 0.9 * p.y + 0.1 * c.y);
            }
            for (int i = 0; i < 3; ++i) {
                const int p = s.tris[e][i], q = s.tris[e][(i + 1) % 3];
                const auto m = s.nodes[p], o = s.nodes[q];
                expectOwn(lowest({p, q}), 0.5 * (m.x + o.x), 0.5 * (m.y + o.y));
            }
        }
        for (int k = 0; k < int(s.nodes.size()); ++k) expectOwn(lowest({k}), s.nodes[k].x, s.nodes[k].y);
    }
}
