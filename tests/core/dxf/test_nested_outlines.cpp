// Outlines nested in one another: stitched to exactly the faces, rings and order that one
// union and polygonize of the whole drawing gives, at about the cost of the same outlines
// side by side, and refused in bounded work where joined nesting would make the union's
// cost the square of their number. Timings are measured in bench/dxf_import.cpp.
#include <gtest/gtest.h>
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/dxf/polygons.hpp"
#include "core/dxf/records.hpp"
#include "dxf_test_folder.hpp"
#include "support/peak_memory.hpp"

using namespace dxf;
using dxf_fixture::drawing;
using dxf_fixture::DxfWriter;
using test_support::status_kib;

namespace {

constexpr double kPi = 3.14159265358979323846;

Geometry line(PointList pts) { return Geometry::line_string(pts); }

PointList ngon(double cx, double cy, double r, int n, double turn = 0.0) {
    PointList p;
    for (int k = 0; k < n; ++k) p.push_back(_snap_pt({cx + r * std::cos(turn + 2 * kPi * k / n), cy + r * std::sin(turn + 2 * kPi * k / n)}));
    p.push_back(p.front());
    return p;
}

PointList square(double x, double y, double side) { return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}}; }

// The faces as one GEOS union, precision reduction and polygonize of all the lines give them.
std::vector<Geometry> whole_drawing_faces(const std::vector<Geometry>& lines, double snap_tol) {
    Geometry merged = Geometry::multi_line_string(std::vector<Geometry>(lines)).unary_union();
    try {
        merged = merged.with_precision(snap_tol);
    } catch (const GeosError&) {
    }
    std::vector<std::pair<double, Geometry>> kept;
    for (Geometry& f : merged.polygonize())
        if (const double a = f.area(); a > MIN_AREA) kept.emplace_back(a, std::move(f));
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<Geometry> out;
    for (auto& k : kept) out.push_back(std::move(k.second));
    return out;
}

void expect_as_whole_drawing(const std::vector<Geometry>& lines, double snap_tol = SNAP_TOL) {
    const std::vector<Geometry> want = whole_drawing_faces(lines, snap_tol);
    std::vector<Geometry> got;
    try {
        got = polygons_from_linework(lines, snap_tol);
    } catch (const DxfValidationError& e) {
        EXPECT_TRUE(want.empty()) << e.what();
        return;
    }
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_TRUE(got[i].equals_exact(want[i])) << "face " << i << " of area " << got[i].area() << ", "
                                                  << got[i].hole_count() << " holes, not " << want[i].area() << ", "
                                                  << want[i].hole_count();
    }
}

// Lines of random shapes in random order: nests of polygons, squares sharing a side or a
// corner, chords and bridges between shapes, dangles, edges drawn twice, polylines that
// cross themselves, outlines drawn as several pieces. Ends lie on the snapping grid.
std::vector<Geometry> random_drawing(unsigned seed) {
    std::mt19937 rng(seed);
    const auto u = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    const auto pick = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    std::vector<PointList> lines, shapes;
    const auto add = [&](const PointList& p, bool in_pieces) {
        shapes.push_back(p);
        if (!in_pieces) return lines.push_back(p);
        for (std::size_t k = 0; k + 1 < p.size();) {
            const std::size_t e = std::min(p.size() - 1, k + static_cast<std::size_t>(pick(1, 4)));
            lines.emplace_back(p.begin() + static_cast<std::ptrdiff_t>(k), p.begin() + static_cast<std::ptrdiff_t>(e + 1));
            k = e;
        }
    };
    const auto vertex = [&] {
        const PointList& s = shapes[static_cast<std::size_t>(pick(0, static_cast<int>(shapes.size()) - 1))];
        return s[static_cast<std::size_t>(pick(0, static_cast<int>(s.size()) - 1))];
    };
    for (int n = pick(1, 30); n > 0; --n) {
        const double x = u(-50, 50), y = u(-50, 50);
        switch (pick(0, 8)) {
            case 0:
            case 1:
                for (int k = 0, deep = pick(1, 6); k < deep; ++k) add(ngon(x, y, 20 * (1 - 0.15 * k), pick(3, 24), u(0, 6)), pick(0, 3) == 0);
                break;
            case 2: {
                const double s = u(1, 10);
                add(square(x, y, s), false);
                add(square(x + s, y, s), pick(0, 1) == 0);
                break;
            }
            case 3: {
                const double s = u(1, 5);
                add(square(x, y, s), false);
                add(square(x + s, y + s, s), false);
                break;
            }
            case 4: {
                PointList p;
                for (int k = pick(2, 7); k > 0; --k) p.push_back(_snap_pt({u(-50, 50), u(-50, 50)}));
                lines.push_back(p);
                break;
            }
            case 5:
                if (!shapes.empty()) lines.push_back({vertex(), vertex()});
                break;
            case 6:
                if (!shapes.empty()) {
                    const Point v = vertex();
                    lines.push_back({v, _snap_pt({v.x + u(-5, 5), v.y + u(-5, 5)})});
                }
                break;
            case 7:
                if (!shapes.empty()) {
                    const PointList& s = shapes.back();
                    const std::size_t k = static_cast<std::size_t>(pick(0, static_cast<int>(s.size()) - 2));
                    lines.push_back({s[k], s[k + 1]});
                }
                break;
            default:
                add(ngon(x, y, u(0.5, 10), pick(3, 40), u(0, 6)), pick(0, 2) == 0);
        }
    }
    std::shuffle(lines.begin(), lines.end(), rng);
    std::vector<Geometry> out;
    for (const PointList& l : lines) out.push_back(line(l));
    return out;
}

double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

}  // namespace

TEST(NestedOutlines, StitchedAsOneUnionOfTheWholeDrawing) {
    const struct {
        const char* name;
        std::vector<Geometry> lines;
    } cases[] = {
        // a circle in a square in a circle, each its own group
        {"three deep", {line(ngon(0, 0, 10, 40)), line(square(-5, -5, 10)), line(ngon(0, 0, 3, 24))}},
        // a hole joined to its face by a cut edge: one group, two parts
        {"bridged hole", {line(square(0, 0, 10)), line(ngon(5, 5, 2, 16)), line({{0, 5}, {3, 5}})}},
        // holes of two groups in one face, listed before and after it
        {"holes in order", {line(ngon(2, 2, 1, 12)), line(square(0, 0, 10)), line(ngon(7, 7, 1, 12)), line(ngon(7, 2, 1, 12))}},
        // three equal squares of four lines each, their lines interleaved
        {"interleaved",
         [] {
             std::vector<Geometry> l;
             for (int side = 0; side < 4; ++side)
                 for (const double x : {4.0, 0.0, 2.0}) {
                     const PointList s = square(x, 0, 1);
                     l.push_back(line({s[side], s[side + 1]}));
                 }
             return l;
         }()},
        // two squares touching at a corner inside a third
        {"figure eight", {line(square(-10, -10, 30)), line(square(0, 0, 4)), line(square(4, 4, 4))}},
        // a line across a ring, and a dangle into the hole
        {"crossed ring", {line(ngon(0, 0, 10, 32)), line(ngon(0, 0, 5, 32)), line({{-12, 1}, {12, 1}}), line({{0, -5}, {0, -2}})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_as_whole_drawing(c.lines);
        expect_as_whole_drawing(c.lines, 0.0);
    }
    for (unsigned seed = 0; seed < 300; ++seed) {
        SCOPED_TRACE(seed);
        const std::vector<Geometry> lines = random_drawing(seed);
        expect_as_whole_drawing(lines, seed % 5 == 0 ? 0.0 : SNAP_TOL);
        if (HasFailure()) break;
    }
}

// Circles 0.5 mm apart, as many as 20, 200 and 2,000 (about 700, 13,000 and 420,000
// points), nested about one centre and side by side in a row. Each size stitches to its
// faces; the time per point stays within three times that of the size ten times smaller
// (over a floor that keeps a size of a few milliseconds from failing on noise), the nest
// costs about the row, and the peak memory is a few hundred bytes a point.
TEST(NestedOutlines, NestedAndSideBySideCostAlikeAtTenAndAHundredTimesTheCircles) {
    dxf_test::DrawingFolder dir;
    const auto radius = [](int k) { return 0.5 * (k + 1); };
    const int sizes[] = {20, 200, 2000};
    double seconds[2][3] = {}, points[2][3] = {};
    double peak_per_point = 0;
    for (const bool nested : {true, false})
        for (int s = 0; s < 3; ++s) {
            const int n = sizes[s];
            SCOPED_TRACE((nested ? "nested " : "side by side ") + std::to_string(n));
            const std::string path = dir.write("circles.dxf", drawing([&](DxfWriter& w) {
                double x = 0;
                for (int k = 0; k < n; ++k) {
                    if (!nested) x += radius(k) + 1;
                    w.circle(x, 0, radius(k));
                    if (!nested) x += radius(k);
                }
            }));
            malloc_trim(0);
            std::ofstream("/proc/self/clear_refs") << "5";
            const long before = status_kib("VmRSS:");
            const double start = thread_seconds();
            const std::vector<Geometry> faces = load_dxf_polygons(path);
            seconds[nested][s] = thread_seconds() - start;
            const double grown = 1024.0 * static_cast<double>(status_kib("VmHWM:") - before);
            ASSERT_EQ(faces.size(), static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) {
                points[nested][s] += static_cast<double>(faces[i].exterior().size());
                // largest first: the outermost ring, or the row's largest circle
                const int k = n - 1 - i;
                const double r = radius(k), inner = nested && k > 0 ? radius(k - 1) : 0.0;
                // chords within 0.05 mm of the circle, each ring losing at most 2 pi r 0.05
                EXPECT_LE(faces[i].area(), kPi * (r * r - inner * inner) + 2 * kPi * inner * 0.05) << i;
                EXPECT_GE(faces[i].area(), kPi * (r * r - inner * inner) - 2 * kPi * r * 0.05) << i;
                EXPECT_EQ(faces[i].hole_count(), nested && k > 0 ? 1u : 0u) << i;
                if (HasFailure()) break;
            }
            if (s == 2) peak_per_point = std::max(peak_per_point, grown / points[nested][s]);
        }
    constexpr double kFloor = 0.02;  // s
    for (const bool nested : {true, false})
        for (int s = 1; s < 3; ++s) {
            SCOPED_TRACE((nested ? "nested " : "side by side ") + std::to_string(sizes[s]));
            EXPECT_LE(seconds[nested][s] / points[nested][s],
                      3 * std::max(seconds[nested][s - 1], kFloor) / points[nested][s - 1])
                << seconds[nested][s] << " s against " << seconds[nested][s - 1] << " s";
        }
    EXPECT_LE(seconds[true][2], 3 * std::max(seconds[false][2], kFloor))
        << seconds[true][2] << " s nested against " << seconds[false][2] << " s side by side";
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LE(peak_per_point, 2048.0);  // bytes
#endif
}

// Nested circles joined by one line across them are one group, which GEOS can only node as
// a whole: 1,300 of them are refused before GEOS starts, naming the drawing's size, while
// the same circles alone are read.
TEST(NestedOutlines, NestedCirclesJoinedByALineAreRefusedBeforeTheUnion) {
    dxf_test::DrawingFolder dir;
    const auto circles = [](bool joined) {
        return drawing([&](DxfWriter& w) {
            for (int k = 1; k <= 1300; ++k) w.circle(0, 0, 0.5 * k);
            if (joined) w.line(0.2, 0.1, 700, 0.1);
        });
    };
    EXPECT_EQ(load_dxf_polygons(dir.write("alone.dxf", circles(false))).size(), 1300u);
    const std::string path = dir.write("joined.dxf", circles(true));
    std::size_t points = 0;
    for (const Geometry& l : load_dxf_linework(path)) points += l.num_points();
    try {
        load_dxf_polygons(path);
        ADD_FAILURE() << "read";
    } catch (const DxfValidationError& e) {
        EXPECT_EQ(std::string(e.what()), "Geometry too complex to stitch: its 1301 curves of " + std::to_string(points) +
                                             " points nest or run so close together while joined to one another that "
                                             "joining them takes more than 500000000 steps. Check that the drawing "
                                             "holds the machine's outlines only.");
    }
}
