// Boundary pieces from geometry: a curve drawn in many short pieces is meshed in pieces set
// by how it turns and how close the rest of the drawing comes, however finely it was drawn
// (an arc's maximum segment, or a polyline); an arc beside a thin gap keeps its pieces, and
// so do edges with a boundary condition other than a potential held at zero, the band's
// points, corners and the points where a long side meets a finely drawn curve.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "fem/mesh/mesh.hpp"
#include "fem/post/solution.hpp"
#include "fem/session.hpp"
#include "fem/support/mesh_builder.hpp"
#include "fem/support/script.hpp"

using fem::fixture::InputBuilder;

namespace {

// A 20 mm square of air (group 1) in an air disc of radius 50 mm with A = rim_a0 on its
// rim, at "Medium" (smart meshing off, 20 degrees). Its top-right corner rounded with radius r
// (none for 0), drawn as `how`: "arc" (mi_createradius, one-degree pieces), "fine" (that arc
// in 0.1-degree pieces) or "polyline" (the same quarter circle in 90 drawn segments); the
// other three corners with mi_createradius. Returns the mesh and the rounded corner's centre.
struct Square {
    std::vector<fem::mesh::Vec2> nodes;
    std::size_t elements = 0;
    double area = 0;  // of the square, mm^2
};

Square square_in_disc(double r, const std::string& how, const std::string& rim_a0 = "0") {
    fem::Session s;
    const auto dir = std::filesystem::temp_directory_path() / ("qvl_pieces_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    s.set_current_directory(dir);
    std::ostringstream o;
    o.precision(17);
    o << R"(newdocument(0)
mi_probdef(0,"millimeters","planar",1e-08,10,20)
mi_smartmesh(0)
mi_addmaterial("Air",1,1,0,0,0,0,0,1,0,0,0,0,0)
)";
    o << "mi_addboundprop(\"AirBound\"," << rim_a0 << ",0,0,0,0,0,0,0,0,0,0)\n";
    o << R"(mi_addarc(50,0,-50,0,180,1)
mi_addarc(-50,0,50,0,180,1)
mi_selectarcsegment(0,50)
mi_selectarcsegment(0,-50)
mi_setarcsegmentprop(1,"AirBound",0,0)
mi_clearselected()
)";
    const double c = 10 - r;  // the rounded corner's centre, (c, c)
    if (r > 0 && how == "polyline") {
        o << "mi_addnode(-10,-10)\nmi_addnode(10,-10)\nmi_addnode(-10,10)\n";
        o << "mi_addsegment(-10,-10,10,-10)\nmi_addsegment(-10,10,-10,-10)\n";
        for (int k = 0; k <= 90; ++k) {
            const double t = k * M_PI / 180;
            o << "mi_addnode(" << c + r * std::cos(t) << "," << c + r * std::sin(t) << ")\n";
        }
        o << "mi_addsegment(10,-10," << c + r << "," << c << ")\n";
        o << "mi_addsegment(" << c << "," << c + r << ",-10,10)\n";
        for (int k = 0; k < 90; ++k) {
            const double t0 = k * M_PI / 180, t1 = (k + 1) * M_PI / 180;
            o << "mi_addsegment(" << c + r * std::cos(t0) << "," << c + r * std::sin(t0) << "," << c + r * std::cos(t1)
              << "," << c + r * std::sin(t1) << ")\n";
        }
    } else {
        o << "mi_addnode(-10,-10)\nmi_addnode(10,-10)\nmi_addnode(10,10)\nmi_addnode(-10,10)\n";
        o << "mi_addsegment(-10,-10,10,-10)\nmi_addsegment(10,-10,10,10)\nmi_addsegment(10,10,-10,10)\n"
             "mi_addsegment(-10,10,-10,-10)\n";
        if (r > 0) o << "mi_createradius(10,10," << r << ")\n";
        if (how == "fine") {
            const double m = c + r / std::sqrt(2.0);
            o << "mi_selectarcsegment(" << m << "," << m << ")\nmi_setarcsegmentprop(0.1,\"\",0,1)\nmi_clearselected()\n";
        }
    }
    if (r > 0)
        for (const char* at : {"-10,10", "-10,-10", "10,-10"}) o << "mi_createradius(" << at << "," << r << ")\n";
    o << R"(mi_addblocklabel(0,0)
mi_selectlabel(0,0)
mi_setblockprop("Air",1,0,"",0,1,0)
mi_clearselected()
mi_addblocklabel(30,0)
mi_selectlabel(30,0)
mi_setblockprop("Air",1,0,"",0,0,0)
mi_clearselected()
mi_saveas("square.fem")
mi_analyze(1)
mi_loadsolution()
mo_groupselectblock(1)
)";
    fem_test::run_script(s, o.str());
    Square out;
    const auto& sol = static_cast<const fem::post::Solution&>(s.post());
    out.nodes = sol.nodes;
    out.elements = sol.tris.size();
    std::istringstream a(s.execute("mo_blockintegral(5)").substr(1));
    a >> out.area;
    out.area *= 1e6;
    std::filesystem::remove_all(dir);
    return out;
}

// Mesh nodes on the circle of radius r about (cx, cy).
int on_circle(const std::vector<fem::mesh::Vec2>& nodes, double cx, double cy, double r) {
    int n = 0;
    for (const auto& p : nodes) n += std::fabs(std::hypot(p.x - cx, p.y - cy) - r) < 1e-9 * r;
    return n;
}

// The area a rounded corner takes off the square: the corner outside the quarter circle of
// radius r about (cx, cy), and the segments between that arc and the chords joining the
// mesh nodes on it.
double corner_cut(const std::vector<fem::mesh::Vec2>& nodes, double cx, double cy, double r) {
    std::vector<double> at;  // from the corner's diagonal
    const double ux = cx > 0 ? 1 : -1, uy = cy > 0 ? 1 : -1;
    for (const auto& p : nodes) {
        const double vx = p.x - cx, vy = p.y - cy;
        if (std::fabs(std::hypot(vx, vy) - r) < 1e-9 * r) at.push_back(std::atan2(ux * vy - uy * vx, ux * vx + uy * vy));
    }
    std::sort(at.begin(), at.end());
    double cut = r * r * (1 - M_PI / 4);
    for (std::size_t k = 0; k + 1 < at.size(); ++k) cut += 0.5 * r * r * (at[k + 1] - at[k] - std::sin(at[k + 1] - at[k]));
    return cut;
}

}  // namespace

TEST(BoundaryPieces, AFilletIsCutByItsCurvatureHoweverFinelyItWasDrawn) {
    // The rim held at a value keeps its one-degree pieces, the same in every drawing.
    const std::string rim = "0.001";
    const Square sharp = square_in_disc(0, "", rim);
    EXPECT_NEAR(sharp.area, 400, 1e-9 * 400);
    // Nothing lies within a hundred times a piece's sag of the corners, so the widest pieces
    // the turn and the square's area allow: on r = 0.3 three of 30 degrees; on r = 2 a
    // 30-degree piece would cut off 0.047 mm^2, more than its third of 1/4000 of the 400 mm^2
    // square, so four, of about 22.5 degrees (0.020 mm^2 each).
    for (const auto& [r, nodes] : {std::pair{0.3, 4}, std::pair{2.0, 5}}) {
        std::vector<double> elements;
        for (const char* how : {"arc", "fine", "polyline"}) {
            SCOPED_TRACE(std::string(how) + " " + std::to_string(r));
            const Square s = square_in_disc(r, how, rim);
            const double c = 10 - r;
            EXPECT_EQ(on_circle(s.nodes, c, c, r), nodes);
            // the square less its corners outside the chords
            double cut = 0;
            for (double x : {-c, c})
                for (double y : {-c, c}) cut += corner_cut(s.nodes, x, y, r);
            EXPECT_NEAR(s.area, 400 - cut, 1e-9 * 400);
            EXPECT_LT(cut - 4 * r * r * (1 - M_PI / 4), 4 * 2.5e-4 * 400);
            elements.push_back(static_cast<double>(s.elements));
        }
        // The same mesh whatever the drawing, about what a sharp corner costs, not elements
        // of the drawn pieces' size.
        EXPECT_NEAR(elements[1], elements[0], 0.01 * elements[0]) << r;
        EXPECT_NEAR(elements[2], elements[0], 0.01 * elements[0]) << r;
        EXPECT_LT(elements[0], 1.5 * static_cast<double>(sharp.elements)) << r;
    }
}

namespace {

// Pieces of the mesher's edges with both ends within 1e-9 of the circle of radius r about
// (cx, cy).
int pieces_on(const fem::mesh::MeshInput& in, const std::vector<std::array<int, 2>>& edges, double r, double cx = 0,
              double cy = 0) {
    int n = 0;
    for (const auto& e : edges) {
        bool on = true;
        for (int p : e)
            on = on && std::fabs(std::hypot(in.points[static_cast<std::size_t>(p)].x - cx, in.points[static_cast<std::size_t>(p)].y - cy) - r) < 1e-9;
        n += on;
    }
    return n;
}

// The fewest pieces of whole degrees a circle of radius r cuts into when each may cut off
// at most its share (by angle) of 1/4000 of `area`.
int pieces_for_area(double r, double area) {
    int k = 1;
    while (k < 360) {
        const double t = (k + 1) * M_PI / 180;
        if (0.5 * r * r * (t - std::sin(t)) > 2.5e-4 * area * t / (2 * M_PI)) break;
        ++k;
    }
    return static_cast<int>(std::ceil(360.0 / k));
}

}  // namespace

// A rim held at zero potential is cut by its curvature like a curve without a condition (no
// other edge must match its pieces): the outer circle of a motor, drawn in degrees, would
// otherwise set elements of its pieces' size through the outer air. One held at another
// value keeps its drawn pieces.
TEST(BoundaryPieces, ARimHeldAtZeroIsCutByItsCurvatureOneHeldAtAValueKeepsItsPieces) {
    const Square zero = square_in_disc(0, "", "0"), held = square_in_disc(0, "", "0.001");
    EXPECT_EQ(on_circle(held.nodes, 0, 0, 50), 360);
    // the pieces that cut off at most 1/4000 of the ring between the rim and the square (a
    // sag of a hundredth of the 36 mm clearance would allow 13.7-degree pieces)
    EXPECT_EQ(on_circle(zero.nodes, 0, 0, 50), pieces_for_area(50, M_PI * 2500 - 400));
    EXPECT_LT(zero.elements, held.elements);
    EXPECT_NEAR(zero.area, 400, 1e-9 * 400);
}

TEST(BoundaryPieces, ACurveKeepsThePiecesAThinGapOrASmallRegionAsks) {
    // A 100 mm square of air with a quarter circle of radius 5 (one-degree pieces) for its
    // top-right corner, and a 1 mm square island 0.3 mm inside the arc's middle or 30 mm
    // away: beside the thin gap no drawn point may lie further from its piece than 3 um (a
    // piece of at most 3.97 degrees); far from it, 30-degree pieces.
    for (double gap : {0.3, 30.0}) {
        SCOPED_TRACE(gap);
        InputBuilder b;
        std::vector<fem::mesh::Vec2> outline{{-50, -50}, {50, -50}};
        for (int k = 0; k <= 90; ++k) outline.push_back({45 + 5 * std::cos(k * M_PI / 180), 45 + 5 * std::sin(k * M_PI / 180)});
        outline.push_back({-50, 50});
        b.polygon(outline);
        const double m = 45 + (5 - gap) / std::sqrt(2.0);  // the island's corner nearest the arc
        b.rectangle(m - 1, m - 1, m, m);
        b.in.smartMesh = false;
        const auto edges = fem::mesh::meshedEdges(b.in);
        const int arc = pieces_on(b.in, edges, 5, 45, 45);
        if (gap < 1) {
            EXPECT_GT(arc, 3);
            // the piece across the arc's middle, nearest the island, no wider than the sag allows
            for (const auto& e : edges) {
                const auto &p = b.in.points[static_cast<std::size_t>(e[0])], &q = b.in.points[static_cast<std::size_t>(e[1])];
                const double a0 = std::atan2(p.y - 45, p.x - 45), a1 = std::atan2(q.y - 45, q.x - 45);
                if (std::fabs(std::hypot(p.x - 45, p.y - 45) - 5) < 1e-9 && std::fabs(std::hypot(q.x - 45, q.y - 45) - 5) < 1e-9 &&
                    std::min(a0, a1) <= M_PI / 4 && std::max(a0, a1) >= M_PI / 4) {
                    EXPECT_LE(std::fabs(a1 - a0), 3.97 * M_PI / 180);
                }
            }
        } else {
            EXPECT_EQ(arc, 3);
        }
    }
    // A circle of radius 20 alone in the square: its pieces may cut off 1/4000 of the disc
    // (about 2-degree pieces); with another circle 0.2 mm outside it, of the thin ring
    // between them (25 mm^2): every drawn piece kept.
    for (double gap : {0.2, 0.0}) {
        SCOPED_TRACE(gap);
        InputBuilder b;
        b.rectangle(-50, -50, 50, 50);
        b.circle(0, 0, 20);
        if (gap > 0) b.circle(0, 0, 20 + gap);
        b.in.smartMesh = false;
        const auto edges = fem::mesh::meshedEdges(b.in);
        EXPECT_EQ(pieces_on(b.in, edges, 20), gap > 0 ? 360 : pieces_for_area(20, M_PI * 400));
    }
}

TEST(BoundaryPieces, KeptPointsStay) {
    // A circle of radius 5 in one-degree pieces alone in a 100 mm square: cut into the pieces
    // its disc's area allows, unless something keeps its points.
    for (const char* what : {"free", "boundary", "band"}) {
        SCOPED_TRACE(what);
        InputBuilder b;
        b.rectangle(-50, -50, 50, 50);
        const std::size_t first = b.in.edges.size(), firstPoint = b.in.points.size();
        b.circle(0, 0, 5);
        b.in.smartMesh = false;
        if (std::string(what) == "boundary") {
            b.in.keepPieces.assign(b.in.edges.size(), 0);
            for (std::size_t e = first; e < b.in.edges.size(); ++e) b.in.keepPieces[e] = 1;
        }
        if (std::string(what) == "band")
            for (std::size_t p = firstPoint; p < b.in.points.size(); ++p) b.in.gradeFrom.push_back(static_cast<int>(p));
        const auto edges = fem::mesh::meshedEdges(b.in);
        EXPECT_EQ(pieces_on(b.in, edges, 5), std::string(what) == "free" ? pieces_for_area(5, M_PI * 25) : 360);
    }
    // A square whose sides are drawn in ten pieces each: one piece a side, corners kept.
    {
        InputBuilder b;
        std::vector<fem::mesh::Vec2> pts;
        for (int side = 0; side < 4; ++side)
            for (int k = 0; k < 10; ++k) {
                const double t = -5 + k;
                pts.push_back(side == 0 ? fem::mesh::Vec2{t, -5} : side == 1 ? fem::mesh::Vec2{5, t}
                                          : side == 2 ? fem::mesh::Vec2{-t, 5} : fem::mesh::Vec2{-5, -t});
            }
        b.polygon(pts);
        b.in.smartMesh = false;
        const auto edges = fem::mesh::meshedEdges(b.in);
        ASSERT_EQ(edges.size(), 4u);
        for (const auto& e : edges)
            for (int p : e) EXPECT_DOUBLE_EQ(std::fabs(b.in.points[static_cast<std::size_t>(p)].x), 5);
    }
    // A 10 mm side meeting, tangent to it, a quarter circle of radius 1 drawn in 0.01 mm
    // pieces: the tangent point stays, where a long piece meets a short one.
    {
        InputBuilder b;
        std::vector<fem::mesh::Vec2> pts{{-10, 0}};
        for (int k = 0; k <= 157; ++k) {
            const double t = -M_PI / 2 + k * (M_PI / 2) / 157;
            pts.push_back({std::cos(t), 1 + std::sin(t)});
        }
        pts.push_back({-10, 1});
        b.polygon(pts);
        b.in.smartMesh = false;
        const auto edges = fem::mesh::meshedEdges(b.in);
        bool tangent = false;
        for (const auto& e : edges)
            for (int p : e) tangent = tangent || std::hypot(b.in.points[static_cast<std::size_t>(p)].x, b.in.points[static_cast<std::size_t>(p)].y) < 1e-12;
        EXPECT_TRUE(tangent);
    }
}

TEST(BoundaryPieces, SmartMeshingKeepsTheDrawnPiecesButAFilletsMicrons) {
    // In a 100 mm square with smart meshing: a circle of radius 5 in one-degree pieces (87 um)
    // keeps them; one of radius 0.3 (5 um, under a ten-thousandth of the drawing) is cut into
    // pieces of at most a thousandth (0.1 mm) and 30 degrees: ceil(0.3 * 2 pi / 0.1) = 19.
    for (double r : {5.0, 0.3}) {
        SCOPED_TRACE(r);
        InputBuilder b;
        b.rectangle(-50, -50, 50, 50);
        b.circle(0, 0, r);
        const auto edges = fem::mesh::meshedEdges(b.in);
        EXPECT_EQ(pieces_on(b.in, edges, r), r > 1 ? 360 : 19);
    }
}
