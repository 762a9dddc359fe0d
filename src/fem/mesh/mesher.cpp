#include "fem/mesh/mesh.hpp"
#include "fem/text/number_text.hpp"

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Delaunay_mesh_face_base_2.h>
#include <CGAL/Delaunay_mesh_vertex_base_2.h>
#include <CGAL/Delaunay_mesher_2.h>
#include <CGAL/Delaunay_mesh_criteria_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <utility>
#include <vector>
#include <queue>
#include <unordered_map>

namespace fem::mesh {

namespace {

using Epick = CGAL::Exact_predicates_inexact_constructions_kernel;

using K = Epick;
using Vb = CGAL::Delaunay_mesh_vertex_base_2<K>;
using FbInfo = CGAL::Triangulation_face_base_with_info_2<int, K, CGAL::Constrained_Delaunay_triangulation_face_base_2<K>>;
using Fb = CGAL::Delaunay_mesh_face_base_2<K, FbInfo>;
using Tds = CGAL::Triangulation_data_structure_2<Vb, Fb>;
using CDT = CGAL::Constrained_Delaunay_triangulation_2<K, Tds, CGAL::Exact_predicates_tag>;
using Point = CDT::Point;
using FaceH = CDT::Face_handle;
using VertexH = CDT::Vertex_handle;

constexpr double kPi = 3.14159265358979323846;
constexpr int kOutside = -2;
// Corners narrower than this are checked for the elements their wedge needs.
constexpr double kWedgeAngle = 0.05;  // rad
// The graded refinement leaves alone what lies within this share of the largest element
// at a band's nodes.
constexpr double kGradingKeep = 0.25;
// A drawn node whose edges turn by more than this (or where three or more meet) is a corner.
constexpr double kCornerTurnDeg = 20;

std::string fmtPoint(double x, double y) { return text::point(x, y); }

// One key for the cell (i, j) of a sparse square grid.
std::uint64_t cellKey(std::int64_t i, std::int64_t j) {
    return (static_cast<std::uint64_t>(i) << 32) ^ (static_cast<std::uint64_t>(j) & 0xffffffffu);
}

// Element size looked up on a uniform grid laid over the drawing: each cell holds the
// smallest size of the regions whose triangles touch it.
class SizeField {
public:
    void init(double x0, double y0, double x1, double y1, int n) {
        n_ = n;
        x0_ = x0;
        y0_ = y0;
        dx_ = std::max((x1 - x0) / n, 1e-300);
        dy_ = std::max((y1 - y0) / n, 1e-300);
        cells_.assign(static_cast<std::size_t>(n) * n, std::numeric_limits<double>::infinity());
        owners_.assign(cells_.size(), -1);
    }
    void cover(double xa, double ya, double xb, double yb, double h, int owner) {
        int i0 = cellX(xa), i1 = cellX(xb), j0 = cellY(ya), j1 = cellY(yb);
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) {
                const std::size_t k = static_cast<std::size_t>(j) * n_ + i;
                if (h < cells_[k]) cells_[k] = h, owners_[k] = owner;
            }
    }
    double at(double x, double y) const {
        const double h = cells_[static_cast<std::size_t>(cellY(y)) * n_ + cellX(x)];
        const double g = graded_.empty() ? h : std::min(h, graded_[gradedCell(x, y)]);
        return spots_.empty() ? g : std::min(g, spotSize(x, y));
    }
    // A size `h` at `at` growing by `rate` per unit of distance up to `reach`, on the side of
    // the line through `at` across `away` (a unit vector) that `away` points into.
    struct Spot {
        Vec2 at, away;
        double h = 0, reach = 0;
    };
    void setSpots(std::vector<Spot> spots, double rate) {
        spots_ = std::move(spots);
        spotRate_ = rate;
        spotCell_ = 0;
        for (const Spot& s : spots_) spotCell_ = std::max(spotCell_, s.reach);
        spotCells_.clear();
        if (!(spotCell_ > 0)) return spots_.clear();
        for (std::size_t i = 0; i < spots_.size(); ++i) spotCells_[spotKey(spots_[i].at.x, spots_[i].at.y)].push_back(i);
    }
    // Sizes that grow from each of `points` (its size `h`) by `rate` per unit of distance:
    // on a finer grid, each cell the least of h + rate * distance over the points, by two
    // chamfer sweeps. Elements then grow from a small feature in rings each at most about
    // 1 + rate times the one inside it, where refinement for angle alone lets them jump.
    // Within `keep` of the points the sizes stay as they are.
    void grade(const std::vector<std::pair<Vec2, double>>& points, double rate, double keep, int n) {
        gn_ = n;
        gdx_ = dx_ * n_ / n;
        gdy_ = dy_ * n_ / n;
        const double inf = std::numeric_limits<double>::infinity();
        graded_.assign(static_cast<std::size_t>(n) * n, inf);
        std::vector<double> dist(graded_.size(), inf);
        for (const auto& [p, h] : points) {
            const std::size_t k = gradedCell(p.x, p.y);
            graded_[k] = std::min(graded_[k], h);
            dist[k] = 0;
        }
        auto sweep = [&](std::vector<double>& g, double rate_of) {
            const double ax = rate_of * gdx_, ay = rate_of * gdy_, ad = rate_of * std::hypot(gdx_, gdy_);
            auto relax = [&](int i, int j, int di, int dj, double w) {
                const int a = i + di, b = j + dj;
                if (a < 0 || b < 0 || a >= n || b >= n) return;
                double& c = g[static_cast<std::size_t>(j) * n + i];
                c = std::min(c, g[static_cast<std::size_t>(b) * n + a] + w);
            };
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i)
                    relax(i, j, -1, 0, ax), relax(i, j, 0, -1, ay), relax(i, j, -1, -1, ad), relax(i, j, 1, -1, ad);
            for (int j = n - 1; j >= 0; --j)
                for (int i = n - 1; i >= 0; --i)
                    relax(i, j, 1, 0, ax), relax(i, j, 0, 1, ay), relax(i, j, 1, 1, ad), relax(i, j, -1, 1, ad);
        };
        sweep(graded_, rate);
        sweep(dist, 1);
        for (std::size_t k = 0; k < graded_.size(); ++k)
            if (dist[k] < keep) graded_[k] = inf;
    }
    // The elements the field asks for (every touched cell filled at its size): a sliver
    // region's tiny size fills whole cells of its neighbours too. The costliest cell's
    // centre and the region whose size it holds come with the total.
    struct Cost {
        double total = 0, worst = 0;
        Vec2 at;
        int owner = -1;
    };
    Cost cost() const {
        Cost c;
        for (std::size_t k = 0; k < cells_.size(); ++k) {
            if (!std::isfinite(cells_[k])) continue;
            const double n = 2.31 * dx_ * dy_ / (cells_[k] * cells_[k]);
            c.total += n;
            if (n > c.worst) {
                c.worst = n;
                c.owner = owners_[k];
                c.at = {x0_ + (static_cast<double>(k % n_) + 0.5) * dx_, y0_ + (static_cast<double>(k / n_) + 0.5) * dy_};
            }
        }
        return c;
    }

private:
    std::uint64_t spotKey(double x, double y, int di = 0, int dj = 0) const {
        return cellKey(static_cast<std::int64_t>(std::floor(x / spotCell_)) + di, static_cast<std::int64_t>(std::floor(y / spotCell_)) + dj);
    }
    double spotSize(double x, double y) const {
        double h = std::numeric_limits<double>::infinity();
        for (int dj = -1; dj <= 1; ++dj)
            for (int di = -1; di <= 1; ++di) {
                const auto it = spotCells_.find(spotKey(x, y, di, dj));
                if (it == spotCells_.end()) continue;
                for (std::size_t i : it->second) {
                    const Spot& s = spots_[i];
                    const double dx = x - s.at.x, dy = y - s.at.y;
                    if (dx * s.away.x + dy * s.away.y < 0) continue;
                    const double d = std::hypot(dx, dy);
                    if (d <= s.reach) h = std::min(h, s.h + spotRate_ * d);
                }
            }
        return h;
    }
    std::size_t gradedCell(double x, double y) const {
        const int i = std::clamp(static_cast<int>((x - x0_) / gdx_), 0, gn_ - 1);
        const int j = std::clamp(static_cast<int>((y - y0_) / gdy_), 0, gn_ - 1);
        return static_cast<std::size_t>(j) * gn_ + i;
    }
    int cellX(double x) const { return std::clamp(static_cast<int>((x - x0_) / dx_), 0, n_ - 1); }
    int cellY(double y) const { return std::clamp(static_cast<int>((y - y0_) / dy_), 0, n_ - 1); }
    int n_ = 1;
    double x0_ = 0, y0_ = 0, dx_ = 1, dy_ = 1;
    std::vector<double> cells_;
    std::vector<int> owners_;  // region whose size each cell holds
    int gn_ = 1;
    double gdx_ = 1, gdy_ = 1;
    std::vector<double> graded_;
    std::vector<Spot> spots_;
    double spotRate_ = 0, spotCell_ = 0;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> spotCells_;
};

// Distance from `p` to the segment p0-p1 and the point of the segment nearest to it.
std::pair<double, Vec2> toSegment(const Vec2& p, const Vec2& p0, const Vec2& p1) {
    const double ux = p1.x - p0.x, uy = p1.y - p0.y, l2 = ux * ux + uy * uy;
    const double t = l2 > 0 ? std::clamp(((p.x - p0.x) * ux + (p.y - p0.y) * uy) / l2, 0.0, 1.0) : 0.0;
    const Vec2 q{p0.x + t * ux, p0.y + t * uy};
    return {std::hypot(p.x - q.x, p.y - q.y), q};
}

// The band's pieces by square cells of a given side, for the pieces near a point.
class PieceGrid {
public:
    PieceGrid(const MeshInput& in, const std::vector<std::array<int, 2>>& pieces, double cell) : in_(in), cell_(cell) {
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            const Vec2 &a = in.points[static_cast<std::size_t>(pieces[k][0])], &b = in.points[static_cast<std::size_t>(pieces[k][1])];
            for (auto j = index(std::min(a.y, b.y)); j <= index(std::max(a.y, b.y)); ++j)
                for (auto i = index(std::min(a.x, b.x)); i <= index(std::max(a.x, b.x)); ++i) cells_[cellKey(i, j)].push_back(pieces[k]);
        }
    }
    // Distance from `p` to the nearest piece within a cell of it, and that piece's point.
    std::pair<double, Vec2> nearest(const Vec2& p) const {
        std::pair<double, Vec2> best{std::numeric_limits<double>::infinity(), {}};
        for (auto j = index(p.y) - 1; j <= index(p.y) + 1; ++j)
            for (auto i = index(p.x) - 1; i <= index(p.x) + 1; ++i) {
                const auto it = cells_.find(cellKey(i, j));
                if (it == cells_.end()) continue;
                for (const auto& e : it->second) {
                    const auto d = toSegment(p, in_.points[static_cast<std::size_t>(e[0])], in_.points[static_cast<std::size_t>(e[1])]);
                    if (d.first < best.first) best = d;
                }
            }
        return best;
    }

private:
    std::int64_t index(double v) const { return static_cast<std::int64_t>(std::floor(v / cell_)); }
    const MeshInput& in_;
    double cell_;
    std::unordered_map<std::uint64_t, std::vector<std::array<int, 2>>> cells_;
};

// Input points where the drawing turns: three or more edges, or two that turn by more than
// kCornerTurnDeg (an arc's pieces turn less).
std::vector<int> drawnCorners(const MeshInput& in) {
    std::vector<std::vector<int>> next(in.points.size());
    for (const auto& e : in.edges)
        if (e[0] != e[1]) next[static_cast<std::size_t>(e[0])].push_back(e[1]), next[static_cast<std::size_t>(e[1])].push_back(e[0]);
    std::vector<int> out;
    const double straight = std::cos(kCornerTurnDeg * kPi / 180);
    for (std::size_t i = 0; i < next.size(); ++i) {
        auto& n = next[i];
        std::sort(n.begin(), n.end());
        n.erase(std::unique(n.begin(), n.end()), n.end());
        if (n.size() < 2) continue;
        if (n.size() == 2) {
            const Vec2 &p = in.points[i], &a = in.points[static_cast<std::size_t>(n[0])], &b = in.points[static_cast<std::size_t>(n[1])];
            const double ax = p.x - a.x, ay = p.y - a.y, bx = b.x - p.x, by = b.y - p.y;
            const double l = std::hypot(ax, ay) * std::hypot(bx, by);
            if (!(l > 0) || (ax * bx + ay * by) / l > straight) continue;
        }
        out.push_back(static_cast<int>(i));
    }
    return out;
}

// Refinement criteria: the usual smallest-angle test plus an edge-length bound that varies
// over the drawing.
class Criteria : public CGAL::Delaunay_mesh_criteria_2<CDT> {
    using Base = CGAL::Delaunay_mesh_criteria_2<CDT>;

public:
    struct Quality : public std::pair<double, double> {
        Quality() = default;
        Quality(double sine, double size) : std::pair<double, double>(sine, size) {}
        double size() const { return second; }
        double sine() const { return first; }
        bool operator<(const Quality& q) const {
            if (size() > 1) return q.size() > 1 ? size() > q.size() : true;
            if (q.size() > 1) return false;
            return sine() < q.sine();
        }
    };

    Criteria(double aspect, const SizeField* field) : Base(aspect), field_(field) {}

    class Is_bad : public Base::Is_bad {
    public:
        Is_bad(double aspect, const SizeField* field) : Base::Is_bad(aspect, K()), field_(field) {}

        CGAL::Mesh_2::Face_badness operator()(const Quality q) const {
            if (q.size() > 1) return CGAL::Mesh_2::IMPERATIVELY_BAD;
            if (q.sine() < this->B) return CGAL::Mesh_2::BAD;
            return CGAL::Mesh_2::NOT_BAD;
        }

        CGAL::Mesh_2::Face_badness operator()(const FaceH& fh, Quality& q) const {
            const Point& pa = fh->vertex(0)->point();
            const Point& pb = fh->vertex(1)->point();
            const Point& pc = fh->vertex(2)->point();
            double a = CGAL::to_double(CGAL::squared_distance(pb, pc));
            double b = CGAL::to_double(CGAL::squared_distance(pc, pa));
            double c = CGAL::to_double(CGAL::squared_distance(pa, pb));
            double maxSq = std::max({a, b, c});
            double minSq = std::min({a, b, c});
            double cx = (pa.x() + pb.x() + pc.x()) / 3, cy = (pa.y() + pb.y() + pc.y()) / 3;
            double h = field_->at(cx, cy);
            q.second = std::isfinite(h) ? maxSq / (h * h) : 0.0;
            if (q.second > 1) {
                q.first = 1;
                return CGAL::Mesh_2::IMPERATIVELY_BAD;
            }
            // squared sine of the smallest angle = area^2 * 4 / (product of the two longer
            // edges squared... ) computed as in the base criteria
            double area = 2 * CGAL::to_double(CGAL::area(pa, pb, pc));
            double mid = a + b + c - maxSq - minSq;
            q.first = (area * area) / (maxSq * mid);
            return q.sine() < this->B ? CGAL::Mesh_2::BAD : CGAL::Mesh_2::NOT_BAD;
        }

    private:
        const SizeField* field_;
    };

    Is_bad is_bad_object() const { return Is_bad(this->bound(), field_); }

private:
    const SizeField* field_;
};

using Mesher = CGAL::Delaunay_mesher_2<CDT, Criteria>;

// Labels every face with its connected component across unconstrained edges; faces
// reachable from the infinite face get kOutside. Returns the number of components.
int labelComponents(CDT& cdt) {
    for (auto f = cdt.all_faces_begin(); f != cdt.all_faces_end(); ++f) f->info() = -1;
    auto flood = [&](FaceH start, int id) {
        std::queue<FaceH> q;
        start->info() = id;
        q.push(start);
        while (!q.empty()) {
            FaceH f = q.front();
            q.pop();
            for (int i = 0; i < 3; ++i) {
                if (f->is_constrained(i)) continue;
                FaceH n = f->neighbor(i);
                if (n->info() != -1) continue;
                n->info() = id;
                q.push(n);
            }
        }
    };
    flood(cdt.infinite_face(), kOutside);
    int count = 0;
    for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f)
        if (f->info() == -1) flood(f, count++);
    return count;
}

struct SeedPlace {
    int component = kOutside;
    std::string problem;  // non-empty when the seed does not name a region
};

SeedPlace locateSeed(const CDT& cdt, const Seed& s) {
    SeedPlace out;
    CDT::Locate_type lt;
    int li = 0;
    FaceH f = cdt.locate(Point(s.at.x, s.at.y), lt, li);
    std::string where = fmtPoint(s.at.x, s.at.y);
    if (lt == CDT::OUTSIDE_CONVEX_HULL || lt == CDT::OUTSIDE_AFFINE_HULL || f == nullptr) {
        out.problem = "label at " + where + " lies outside every closed region";
        return out;
    }
    if (lt == CDT::EDGE && f->is_constrained(li)) {
        out.problem = "label at " + where + " lies on an edge";
        return out;
    }
    if (lt == CDT::VERTEX) {
        VertexH v = f->vertex(li);
        auto e = cdt.incident_edges(v), done = e;
        if (e != nullptr) do {
                if (cdt.is_constrained(*e)) {
                    out.problem = "label at " + where + " lies on a node";
                    return out;
                }
            } while (++e != done);
    }
    if (cdt.is_infinite(f) || f->info() < 0) {
        out.problem = "label at " + where + " lies outside every closed region";
        return out;
    }
    out.component = f->info();
    return out;
}

double sq(double v) { return v * v; }

MeshResult generateWith(const MeshInput& in, const std::vector<char>& cornersLeft);

}  // namespace

double triangleArea(const Vec2& a, const Vec2& b, const Vec2& c) {
    return 0.5 * ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
}

int arcPieceCount(double angleDeg, double maxSegDeg) {
    if (!(maxSegDeg > 0)) maxSegDeg = angleDeg;
    double q = angleDeg / maxSegDeg;
    double r = std::round(q);
    int n = std::fabs(q - r) <= 1e-9 ? static_cast<int>(r) : static_cast<int>(std::ceil(q));
    return std::clamp(n, 1, 100000);
}

int meshArcPieces(int drawnPieces, double angleDeg, double radius, double extent) {
    const double length = radius * std::fabs(angleDeg) * kPi / 180.0;
    if (!(drawnPieces > 1) || !(length < drawnPieces * kTinyPieceOfExtent * extent)) return drawnPieces;
    const int byLength = static_cast<int>(std::ceil(length / (kPieceOfExtent * extent)));
    const int byAngle = static_cast<int>(std::ceil(std::fabs(angleDeg) / kMaxMergedPieceDeg - 1e-9));
    return std::clamp(std::max(byLength, byAngle), 1, drawnPieces);
}

Vec2 arcCentre(Vec2 p1, Vec2 p2, double angleDeg) {
    double dx = p2.x - p1.x, dy = p2.y - p1.y;
    double a = angleDeg * kPi / 180.0;
    double k = 0.5 / std::tan(a / 2);  // (c/2)·cot(α/2) / c
    // left normal of p1→p2, scaled by the chord
    return {0.5 * (p1.x + p2.x) - dy * k, 0.5 * (p1.y + p2.y) + dx * k};
}

std::vector<Vec2> arcInteriorPoints(Vec2 p1, Vec2 p2, double angleDeg, double maxSegDeg) {
    int n = arcPieceCount(angleDeg, maxSegDeg);
    Vec2 c = arcCentre(p1, p2, angleDeg);
    double r = std::hypot(p1.x - c.x, p1.y - c.y);
    double t0 = std::atan2(p1.y - c.y, p1.x - c.x);
    double step = angleDeg * kPi / 180.0 / n;
    std::vector<Vec2> pts;
    pts.reserve(n > 1 ? n - 1 : 0);
    for (int k = 1; k < n; ++k) {
        double t = t0 + k * step;
        pts.push_back({c.x + r * std::cos(t), c.y + r * std::sin(t)});
    }
    return pts;
}

MeshResult generate(const MeshInput& in) { return generateWith(in, std::vector<char>(in.points.size(), 0)); }

namespace {

// `cornersLeft`, one flag per input point: the corners beside a band not graded from; empty
// for none at all.
MeshResult generateWith(const MeshInput& in, const std::vector<char>& cornersLeft) {
    MeshResult res;
    CDT cdt;
    std::vector<VertexH> vh(in.points.size());
    for (std::size_t i = 0; i < in.points.size(); ++i) {
        const Vec2& p = in.points[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            res.error = "a node has a non-finite coordinate";
            return res;
        }
        vh[i] = cdt.insert(Point(p.x, p.y));
    }
    for (const auto& e : in.edges) {
        if (e[0] < 0 || e[1] < 0 || e[0] >= static_cast<int>(vh.size()) || e[1] >= static_cast<int>(vh.size())) {
            res.error = "an edge refers to a missing node";
            return res;
        }
        if (vh[e[0]] != vh[e[1]]) cdt.insert_constraint(vh[e[0]], vh[e[1]]);
    }
    if (cdt.dimension() < 2) {
        res.error = "the drawing encloses no region";
        return res;
    }

    // Regions of the drawing as drawn, and the label that names each.
    const int nComp = labelComponents(cdt);
    std::vector<std::vector<int>> compSeeds(nComp);
    std::vector<int> seedComp(in.seeds.size(), kOutside);
    for (std::size_t s = 0; s < in.seeds.size(); ++s) {
        SeedPlace sp = locateSeed(cdt, in.seeds[s]);
        if (!sp.problem.empty()) {
            res.error = sp.problem;
            return res;
        }
        seedComp[s] = sp.component;
        compSeeds[sp.component].push_back(static_cast<int>(s));
    }
    for (int c = 0; c < nComp; ++c) {
        if (compSeeds[c].size() < 2) continue;
        std::string msg = "one region holds several labels:";
        for (int s : compSeeds[c]) msg += " " + fmtPoint(in.seeds[s].at.x, in.seeds[s].at.y);
        res.error = msg;
        return res;
    }

    // Region extents for the automatic size, and the size field.
    struct Extent {
        double area = 0, perimeter = 0;
        double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    };
    std::vector<Extent> ext(nComp);
    double gx0 = std::numeric_limits<double>::infinity(), gy0 = gx0, gx1 = -gx0, gy1 = -gx0;
    for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f) {
        int c = f->info();
        for (int i = 0; i < 3; ++i) {
            const Point& p = f->vertex(i)->point();
            gx0 = std::min(gx0, p.x());
            gx1 = std::max(gx1, p.x());
            gy0 = std::min(gy0, p.y());
            gy1 = std::max(gy1, p.y());
        }
        if (c < 0) continue;
        Extent& e = ext[c];
        e.area += CGAL::to_double(CGAL::area(f->vertex(0)->point(), f->vertex(1)->point(), f->vertex(2)->point()));
        for (int i = 0; i < 3; ++i) {
            const Point& p = f->vertex(i)->point();
            e.x0 = std::min(e.x0, p.x());
            e.x1 = std::max(e.x1, p.x());
            e.y0 = std::min(e.y0, p.y());
            e.y1 = std::max(e.y1, p.y());
            if (f->is_constrained(i))
                e.perimeter += std::sqrt(CGAL::to_double(
                    CGAL::squared_distance(f->vertex(f->cw(i))->point(), f->vertex(f->ccw(i))->point())));
        }
    }
    std::vector<double> compSize(nComp, std::numeric_limits<double>::infinity());
    std::vector<bool> compMeshed(nComp, true);
    for (int c = 0; c < nComp; ++c) {
        const Seed* s = compSeeds[c].empty() ? nullptr : &in.seeds[compSeeds[c][0]];
        if (s && s->noMesh) {
            compMeshed[c] = false;
            continue;
        }
        const Extent& e = ext[c];
        double diag = std::hypot(e.x1 - e.x0, e.y1 - e.y0);
        double h = diag / 10.0;
        if (in.smartMesh && e.perimeter > 0) h = std::min(h, 2.0 * 2.0 * e.area / e.perimeter);
        if (s && !s->automesh && s->meshSize > 0) h = s->meshSize;
        compSize[c] = h;
    }
    // Hopeless sizes are refused here, before the refinement would run for minutes.
    {
        double total = static_cast<double>(in.edges.size()), worst = 0;
        int worstComp = -1;
        for (int c = 0; c < nComp; ++c) {
            if (!compMeshed[c] || !(ext[c].area > 0)) continue;
            const Extent& e = ext[c];
            const double n = std::max(2.31 * e.area / (compSize[c] * compSize[c]), e.perimeter * e.perimeter / (2 * e.area));
            total += n;
            if (n > worst) worst = n, worstComp = c;
        }
        if (total > in.maxElements) {
            const Extent& e = ext[worstComp];
            std::string where = compSeeds[worstComp].empty()
                ? fmtPoint(0.5 * (e.x0 + e.x1), 0.5 * (e.y0 + e.y1))
                : fmtPoint(in.seeds[compSeeds[worstComp][0]].at.x, in.seeds[compSeeds[worstComp][0]].at.y);
            res.error = "the mesh would have about " + text::general(total, 3) + " elements, most of them in the region at " +
                        where + " (area " + text::general(e.area, 4) + ", element size " + text::general(compSize[worstComp], 4) +
                        ", thickness about " + text::general(2 * e.area / std::max(e.perimeter, 1e-300), 3) +
                        "); the limit is " + text::fixed(in.maxElements, 0) + " elements";
            return res;
        }
    }
    // Two edges meeting at a tiny angle inside a meshed region (dangling segments, say): the
    // elements between them can be no wider than the gap, which shrinks towards the corner,
    // so the refinement places about 2.5 ln(1/angle) / angle of them (each slow to place).
    for (auto v = cdt.finite_vertices_begin(); v != cdt.finite_vertices_end(); ++v) {
        std::vector<std::pair<double, double>> dirs;  // direction and length of each constrained edge
        auto e = cdt.incident_edges(v), done = e;
        if (e == nullptr) continue;
        do {
            if (cdt.is_infinite(*e) || !cdt.is_constrained(*e)) continue;
            const FaceH f = e->first;
            const int i = e->second;
            VertexH w = f->vertex(f->cw(i));
            if (w == VertexH(v)) w = f->vertex(f->ccw(i));
            const double dx = w->point().x() - v->point().x(), dy = w->point().y() - v->point().y();
            dirs.emplace_back(std::atan2(dy, dx), std::hypot(dx, dy));
        } while (++e != done);
        if (dirs.size() < 2) continue;
        std::sort(dirs.begin(), dirs.end());
        for (std::size_t k = 0; k < dirs.size(); ++k) {
            const auto& d0 = dirs[k];
            const auto& d1 = dirs[(k + 1) % dirs.size()];
            const double gap = k + 1 < dirs.size() ? d1.first - d0.first : d1.first + 2 * kPi - d0.first;
            if (!(gap < kWedgeAngle)) continue;
            const double mid = d0.first + 0.5 * gap, r = 0.5 * std::min(d0.second, d1.second);
            const Point inside(v->point().x() + r * std::cos(mid), v->point().y() + r * std::sin(mid));
            const FaceH f = cdt.locate(inside);
            if (f == nullptr || cdt.is_infinite(f) || f->info() < 0 || !compMeshed[f->info()]) continue;
            const double n = 2.5 * std::log(1 / gap) / gap;
            if (n > in.maxWedgeElements) {
                res.error = "two edges meet at " + fmtPoint(v->point().x(), v->point().y()) + " at an angle of " +
                            text::general(gap * 180 / kPi, 3) + " degrees; the mesh between them would have about " +
                            text::general(n, 3) + " elements; the limit is " + text::fixed(in.maxWedgeElements, 0) +
                            " elements between two edges (join them, or open the angle)";
                return res;
            }
        }
    }
    SizeField field;
    field.init(gx0, gy0, gx1, gy1, 256);
    for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f) {
        int c = f->info();
        if (c < 0 || !compMeshed[c]) continue;
        const Point &a = f->vertex(0)->point(), &b = f->vertex(1)->point(), &d = f->vertex(2)->point();
        field.cover(std::min({a.x(), b.x(), d.x()}), std::min({a.y(), b.y(), d.y()}),
                    std::max({a.x(), b.x(), d.x()}), std::max({a.y(), b.y(), d.y()}), compSize[c], c);
    }
    if (const SizeField::Cost cost = field.cost(); cost.total > in.maxElements) {
        const Extent& e = ext[cost.owner];
        const std::string region = compSeeds[cost.owner].empty()
            ? fmtPoint(0.5 * (e.x0 + e.x1), 0.5 * (e.y0 + e.y1))
            : fmtPoint(in.seeds[compSeeds[cost.owner][0]].at.x, in.seeds[compSeeds[cost.owner][0]].at.y);
        res.error = "the mesh would have about " + text::general(cost.total, 3) + " elements, most of them around " +
                    fmtPoint(cost.at.x, cost.at.y) + ", where the region at " + region + " (area " +
                    text::general(e.area, 4) + ", element size " + text::general(compSize[cost.owner], 4) +
                    ", thickness about " + text::general(2 * e.area / std::max(e.perimeter, 1e-300), 3) +
                    ") sets the element size of its neighbours too; the limit is " + text::fixed(in.maxElements, 0) +
                    " elements";
        return res;
    }

    // Refinement, on the meshed regions only.
    for (auto f = cdt.all_faces_begin(); f != cdt.all_faces_end(); ++f)
        f->set_in_domain(!cdt.is_infinite(f) && f->info() >= 0 && compMeshed[f->info()]);
    double angle = std::clamp(in.minAngleDeg, 0.0, 33.0);
    double aspect = sq(std::sin(angle * kPi / 180.0));
    Mesher mesher(cdt, Criteria(aspect, &field));
    mesher.init(true);
    auto refine = [&](Mesher& m) {
        while (!m.is_refinement_done()) {
            m.try_one_step_refine_mesh();
            if (cdt.number_of_vertices() > in.maxNodes) {
                res.error = "mesh refinement did not finish (more than " + std::to_string(in.maxNodes) + " nodes)";
                return false;
            }
        }
        return true;
    };
    if (!refine(mesher)) return res;
    // Then graded away from the points of in.gradeFrom (an air-gap band's circles): each
    // has the size of its longest edge, which may grow away from it by in.grading per unit
    // of distance only, and the mesh is refined once more to that. Refinement for the
    // angle alone lets the iron beside the gap jump to elements five times the gap's.
    if (in.grading > 0) {
        std::vector<std::pair<Vec2, double>> sizes;
        for (int i : in.gradeFrom) {
            if (i < 0 || i >= static_cast<int>(vh.size())) continue;
            const VertexH v = vh[static_cast<std::size_t>(i)];
            double longest = 0;
            auto f = cdt.incident_faces(v), done = f;
            if (f == nullptr) continue;
            do {
                if (cdt.is_infinite(f) || !f->is_in_domain()) continue;
                for (int k = 0; k < 3; ++k)
                    longest = std::max(longest, CGAL::to_double(CGAL::squared_distance(
                                                    f->vertex(f->cw(k))->point(), f->vertex(f->ccw(k))->point())));
            } while (++f != done);
            if (longest > 0) sizes.push_back({{v->point().x(), v->point().y()}, std::sqrt(longest)});
        }
        // Nothing is refined within a quarter of the band's largest element of it: a node
        // there on the gap's far side would split a band piece.
        double keep = 0;
        for (const auto& sz : sizes) keep = std::max(keep, kGradingKeep * sz.second);
        if (!sizes.empty()) {
            // The band's nodes are its own: a grading that puts a node on one of its
            // pieces (a band finer than the gap rings beside it) is dropped, the plain
            // mesh kept (below). Its pieces are the input edges between two of its points.
            std::vector<char> onBand(in.points.size(), 0);
            for (int i : in.gradeFrom)
                if (i >= 0 && i < static_cast<int>(onBand.size())) onBand[static_cast<std::size_t>(i)] = 1;
            std::vector<std::array<int, 2>> bandEdges;
            for (const auto& e : in.edges)
                if (onBand[static_cast<std::size_t>(e[0])] && onBand[static_cast<std::size_t>(e[1])]) bandEdges.push_back(e);
            std::unordered_map<const void*, char> before;
            before.reserve(cdt.number_of_vertices() * 2);
            for (auto v = cdt.finite_vertices_begin(); v != cdt.finite_vertices_end(); ++v) before.emplace(&*v, 1);
            field.grade(sizes, in.grading, keep, 1024);
            // The iron's corners close beside the band (a tooth tip at a slot opening) hold
            // the field's peaks that the gap's torque reads: elements there grow from the
            // corner's own distance to the band, on its far side from the band only, so
            // that the rings beside the band keep their elements.
            const double largest = keep / kGradingKeep;
            double longestPiece = largest;
            for (const auto& e : bandEdges)
                longestPiece = std::max(longestPiece, std::hypot(in.points[static_cast<std::size_t>(e[1])].x - in.points[static_cast<std::size_t>(e[0])].x,
                                                                 in.points[static_cast<std::size_t>(e[1])].y - in.points[static_cast<std::size_t>(e[0])].y));
            const PieceGrid pieces(in, bandEdges, longestPiece);
            std::vector<SizeField::Spot> spots;
            std::vector<int> spotCorner;
            if (cornersLeft.size() == in.points.size()) {
                for (int c : drawnCorners(in)) {
                    const auto ci = static_cast<std::size_t>(c);
                    if (onBand[ci] || cornersLeft[ci]) continue;
                    const Vec2& p = in.points[ci];
                    const auto near = pieces.nearest(p);
                    const double d = near.first;
                    if (!(d > 0) || !(d < largest)) continue;
                    spots.push_back({p, {(p.x - near.second.x) / d, (p.y - near.second.y) / d}, d, (largest - d) / in.grading});
                    spotCorner.push_back(c);
                }
                field.setSpots(spots, in.grading);
            }
            Mesher graded(cdt, Criteria(aspect, &field));
            graded.init(true);
            if (!refine(graded)) return res;
            std::vector<Vec2> onPieces;  // new nodes on the band's pieces
            for (auto v = cdt.finite_vertices_begin(); v != cdt.finite_vertices_end(); ++v) {
                if (before.count(&*v)) continue;
                const Vec2 p{v->point().x(), v->point().y()};
                if (pieces.nearest(p).first <= 1e-9 * longestPiece) onPieces.push_back(p);
            }
            if (!onPieces.empty()) {
                // Meshed again without the corners whose sizes reached those nodes (once; then
                // without corners), and without the grading when the band's alone split a piece.
                if (spots.empty()) {
                    MeshInput plain = in;
                    plain.grading = 0;
                    return generate(plain);
                }
                const bool first = std::none_of(cornersLeft.begin(), cornersLeft.end(), [](char c) { return c != 0; });
                std::vector<char> left = cornersLeft;
                bool more = false;
                for (std::size_t k = 0; k < spots.size(); ++k)
                    for (const Vec2& p : onPieces)
                        if (std::hypot(p.x - spots[k].at.x, p.y - spots[k].at.y) <= spots[k].reach + spots[k].h) {
                            left[static_cast<std::size_t>(spotCorner[k])] = 1;
                            more = true;
                            break;
                        }
                if (!first || !more) left.clear();
                return generateWith(in, left);
            }
        }
    }

    // Regions of the refined triangulation; labelled ones first, in label order.
    const int nFinal = labelComponents(cdt);
    std::vector<int> compRegion(nFinal, -1);
    Mesh& m = res.mesh;
    for (std::size_t s = 0; s < in.seeds.size(); ++s) {
        SeedPlace sp = locateSeed(cdt, in.seeds[s]);
        if (!sp.problem.empty() || sp.component < 0) {
            res.error = "label at " + fmtPoint(in.seeds[s].at.x, in.seeds[s].at.y) + " was lost in meshing";
            return res;
        }
        compRegion[sp.component] = static_cast<int>(m.regions.size());
        Region r;
        r.seed = static_cast<int>(s);
        r.inside = in.seeds[s].at;
        m.regions.push_back(r);
    }
    std::vector<double> bestArea;
    for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f) {
        int c = f->info();
        if (c < 0 || compRegion[c] >= 0 || !f->is_in_domain()) continue;
        compRegion[c] = static_cast<int>(m.regions.size());
        m.regions.push_back(Region{});
    }
    bestArea.assign(m.regions.size(), -1);

    std::unordered_map<const void*, int> nodeIndex;
    nodeIndex.reserve(cdt.number_of_vertices() * 2);
    for (auto v = cdt.finite_vertices_begin(); v != cdt.finite_vertices_end(); ++v) {
        auto f = cdt.incident_faces(v), done = f;
        bool used = false;
        do {
            if (!cdt.is_infinite(f) && f->is_in_domain()) used = true;
        } while (!used && ++f != done);
        if (!used) continue;
        nodeIndex.emplace(&*v, static_cast<int>(m.nodes.size()));
        m.nodes.push_back({v->point().x(), v->point().y()});
    }
    double minSine2 = 1;
    for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f) {
        if (!f->is_in_domain()) continue;
        std::array<int, 3> t{nodeIndex.at(&*f->vertex(0)), nodeIndex.at(&*f->vertex(1)), nodeIndex.at(&*f->vertex(2))};
        int reg = compRegion[f->info()];
        m.tris.push_back(t);
        m.elemRegion.push_back(reg);
        const Vec2 &a = m.nodes[t[0]], &b = m.nodes[t[1]], &c = m.nodes[t[2]];
        double ar = triangleArea(a, b, c);
        m.regions[reg].area += ar;
        if (m.regions[reg].seed < 0 && ar > bestArea[reg]) {
            bestArea[reg] = ar;
            m.regions[reg].inside = {(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3};
        }
        double l0 = sq(b.x - c.x) + sq(b.y - c.y), l1 = sq(c.x - a.x) + sq(c.y - a.y), l2 = sq(a.x - b.x) + sq(a.y - b.y);
        double mx = std::max({l0, l1, l2}), mn = std::min({l0, l1, l2}), md = l0 + l1 + l2 - mx - mn;
        minSine2 = std::min(minSine2, 4 * ar * ar / (mx * md));
    }
    m.smallestAngleDeg = m.tris.empty() ? 0 : std::asin(std::sqrt(std::clamp(minSine2, 0.0, 1.0))) * 180 / kPi;
    for (const Region& r : m.regions)
        if (r.seed < 0)
            res.warnings.push_back("region around " + fmtPoint(r.inside.x, r.inside.y) +
                                   " has no label; meshed as air in group 0");

    // Mesh edges on constrained input edges, found through a grid over the input edges.
    {
        const int n = 128;
        double dx = std::max((gx1 - gx0) / n, 1e-300), dy = std::max((gy1 - gy0) / n, 1e-300);
        auto cx = [&](double x) { return std::clamp(static_cast<int>((x - gx0) / dx), 0, n - 1); };
        auto cy = [&](double y) { return std::clamp(static_cast<int>((y - gy0) / dy), 0, n - 1); };
        std::vector<std::vector<int>> cells(static_cast<std::size_t>(n) * n);
        for (std::size_t e = 0; e < in.edges.size(); ++e) {
            const Vec2 &a = in.points[in.edges[e][0]], &b = in.points[in.edges[e][1]];
            for (int j = cy(std::min(a.y, b.y)); j <= cy(std::max(a.y, b.y)); ++j)
                for (int i = cx(std::min(a.x, b.x)); i <= cx(std::max(a.x, b.x)); ++i)
                    cells[static_cast<std::size_t>(j) * n + i].push_back(static_cast<int>(e));
        }
        std::map<std::pair<int, int>, int> seen;
        for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f) {
            if (!f->is_in_domain()) continue;
            for (int i = 0; i < 3; ++i) {
                if (!f->is_constrained(i)) continue;
                int a = nodeIndex.at(&*f->vertex(f->ccw(i))), b = nodeIndex.at(&*f->vertex(f->cw(i)));
                auto key = std::minmax(a, b);
                if (seen.count(key)) continue;
                const Vec2 &pa = m.nodes[a], &pb = m.nodes[b];
                Vec2 mid{(pa.x + pb.x) / 2, (pa.y + pb.y) / 2};
                int best = -1;
                double bestD = std::numeric_limits<double>::infinity();
                for (int e : cells[static_cast<std::size_t>(cy(mid.y)) * n + cx(mid.x)]) {
                    const Vec2 &s0 = in.points[in.edges[e][0]], &s1 = in.points[in.edges[e][1]];
                    if (s0.x == s1.x && s0.y == s1.y) continue;
                    const double d = toSegment(mid, s0, s1).first;
                    if (d < bestD) {
                        bestD = d;
                        best = e;
                    }
                }
                seen[key] = best;
                m.constrainedEdges.push_back({a, b, best});
            }
        }
    }
    res.ok = true;
    return res;
}

}  // namespace

}  // namespace fem::mesh
