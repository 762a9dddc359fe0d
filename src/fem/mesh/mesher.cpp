#include "fem/mesh/mesh.hpp"
#include "fem/mesh/pieces.hpp"
#include "fem/mesh/edge_cells.hpp"
#include "fem/mesh/feature_size.hpp"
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
#include <numbers>
#include <utility>
#include <vector>
#include <queue>
#include <unordered_map>
#include <unordered_set>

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

constexpr int kOutside = -2;
// Corners narrower than this are checked for the elements their wedge needs.
constexpr double kWedgeAngle = 0.05;  // rad
// The graded refinement leaves alone what lies within this share of the largest element
// at a band's nodes.
constexpr double kGradingKeep = 0.25;
// Without smart meshing, element sizes are this share of the local feature size (a thin
// gap in a row or two), growing away from it by kFeatureGrowth per unit of distance; sizes
// above kFeatureCap of the drawing are left to the refinement for angle alone. The field's
// size hints (solve/reference_hints.hpp) refine what the growth leaves too coarse.
constexpr double kFeatureShare = 0.8;
constexpr double kFeatureGrowth = 0.8;
constexpr double kFeatureCap = 0.05;
// Without smart meshing, a magnet and the air beside it (a pocket's end, the gap between
// two magnets) have elements at most this share of their diagonal: the flux a small magnet
// gives and the leakage round a pocket's end are set inside them, where the feature sizes of
// their sides alone leave a row or two. Only the materials' kinds choose these regions, so
// models that differ in their circuits or conductivities alone mesh alike.
constexpr double kMagnetRegionShare = 1.0 / 6;
// Without smart meshing, iron has elements of at most this share of the drawing: a thick
// yoke or rotor core, which no feature near it sizes, would otherwise span its thickness in
// one or two elements, too few for the flux density that falls across it and saturates.
constexpr double kIronShare = 0.02;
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
    // Sizes grown from the drawing's local feature sizes (when the regions' own are not used).
    void setFeatures(std::vector<detail::SizeSource> sources, double rate) {
        features_.init(x0_, y0_, x0_ + dx_ * n_, y0_ + dy_ * n_, 512, std::move(sources), rate);
    }
    double at(double x, double y) const {
        const double h = std::min(cells_[static_cast<std::size_t>(cellY(y)) * n_ + cellX(x)], features_.at(x, y));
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
    detail::GrownSizes features_;
    double spotRate_ = 0, spotCell_ = 0;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> spotCells_;
};

using detail::toSegment;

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
    const double straight = std::cos(kCornerTurnDeg * std::numbers::pi / 180);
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

// A region's extent, for its automatic element size.
struct Extent {
    double area = 0, perimeter = 0;
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
};

// The triangulation being meshed, with what the passes learn about its regions.
struct Drawing {
    CDT cdt;
    std::vector<VertexH> vh;  // per input point; null for a point no edge of the mesh keeps
    std::vector<std::vector<int>> compSeeds;  // labels in each region of the drawing
    std::vector<Extent> ext;
    std::vector<double> compSize;
    std::vector<bool> compMeshed;
    double gx0 = std::numeric_limits<double>::infinity(), gy0 = gx0, gx1 = -gx0, gy1 = -gx0;  // bounding box
    double aspect = 0;  // squared sine of the smallest angle

    // The point naming region c in messages: its label's, else its box's middle.
    std::string where(const MeshInput& in, int c) const {
        const Extent& e = ext[static_cast<std::size_t>(c)];
        return compSeeds[static_cast<std::size_t>(c)].empty()
            ? fmtPoint(0.5 * (e.x0 + e.x1), 0.5 * (e.y0 + e.y1))
            : fmtPoint(in.seeds[static_cast<std::size_t>(compSeeds[static_cast<std::size_t>(c)][0])].at.x,
                       in.seeds[static_cast<std::size_t>(compSeeds[static_cast<std::size_t>(c)][0])].at.y);
    }
};

// Each region's extent (area, perimeter, box) and the drawing's box.
void regionExtents(Drawing& d) {
    d.ext.assign(d.compSeeds.size(), Extent{});
    for (auto f = d.cdt.finite_faces_begin(); f != d.cdt.finite_faces_end(); ++f) {
        const int c = f->info();
        for (int i = 0; i < 3; ++i) {
            const Point& p = f->vertex(i)->point();
            d.gx0 = std::min(d.gx0, p.x()), d.gx1 = std::max(d.gx1, p.x());
            d.gy0 = std::min(d.gy0, p.y()), d.gy1 = std::max(d.gy1, p.y());
        }
        if (c < 0) continue;
        Extent& e = d.ext[static_cast<std::size_t>(c)];
        e.area += CGAL::to_double(CGAL::area(f->vertex(0)->point(), f->vertex(1)->point(), f->vertex(2)->point()));
        for (int i = 0; i < 3; ++i) {
            const Point& p = f->vertex(i)->point();
            e.x0 = std::min(e.x0, p.x()), e.x1 = std::max(e.x1, p.x());
            e.y0 = std::min(e.y0, p.y()), e.y1 = std::max(e.y1, p.y());
            if (f->is_constrained(i))
                e.perimeter += std::sqrt(CGAL::to_double(
                    CGAL::squared_distance(f->vertex(f->cw(i))->point(), f->vertex(f->ccw(i))->point())));
        }
    }
}

// Elements a thin region asks for: none can be longer than its thickness (about 2 area /
// perimeter), along all its perimeter. That holds for a region left unmeshed too: the
// refinement splits its edges down to its thickness, and its neighbours take the elements.
double thinElements(const Extent& e) {
    if (!(e.perimeter > 0)) return 0;
    return e.area > 0 ? e.perimeter * e.perimeter / (2 * e.area) : std::numeric_limits<double>::infinity();
}

// Regions too thin for the element limit whatever their labels ask, refused before the
// labels are placed: a label in a ring thinner than rounding falls on either side of it.
// A ring between an air-gap band's circles is named as such.
bool refuseThin(const MeshInput& in, const Drawing& d, std::string& error) {
    const int nComp = static_cast<int>(d.ext.size());
    double total = static_cast<double>(in.edges.size()), worst = 0;
    int worstComp = -1;
    for (int c = 0; c < nComp; ++c) {
        const double n = thinElements(d.ext[static_cast<std::size_t>(c)]);
        total += n;
        if (n > worst) worst = n, worstComp = c;
    }
    if (!(total > in.maxElements) || worstComp < 0) return true;
    // a point inside the region, and whether its edges all lie on a band's circles
    std::unordered_set<const void*> band;
    for (int g : in.gradeFrom)
        if (g >= 0 && g < static_cast<int>(d.vh.size()) && d.vh[static_cast<std::size_t>(g)] != VertexH())
            band.insert(&*d.vh[static_cast<std::size_t>(g)]);
    bool onBand = !band.empty();
    Vec2 inside{};
    bool placed = false;
    for (auto f = d.cdt.finite_faces_begin(); f != d.cdt.finite_faces_end(); ++f) {
        if (f->info() != worstComp) continue;
        if (!placed) {
            inside = {(f->vertex(0)->point().x() + f->vertex(1)->point().x() + f->vertex(2)->point().x()) / 3,
                      (f->vertex(0)->point().y() + f->vertex(1)->point().y() + f->vertex(2)->point().y()) / 3};
            placed = true;
        }
        for (int i = 0; i < 3 && onBand; ++i)
            if (f->is_constrained(i) && (!band.count(&*f->vertex(f->cw(i))) || !band.count(&*f->vertex(f->ccw(i)))))
                onBand = false;
    }
    const Extent& e = d.ext[static_cast<std::size_t>(worstComp)];
    const double thickness = 2 * std::max(e.area, 0.0) / e.perimeter;
    const std::string limit = "; the limit is " + text::fixed(in.maxElements, 0) + " elements";
    if (onBand)
        error = "the air-gap band's circles around " + fmtPoint(inside.x, inside.y) +
                " are closer than the mesher can separate (thickness about " + text::general(thickness, 3) +
                " between them): the elements along them would number about " + text::general(total, 3) + limit;
    else
        error = "the mesh would have about " + text::general(total, 3) + " elements, most of them along the region around " +
                fmtPoint(inside.x, inside.y) + " (area " + text::general(e.area, 4) + ", thickness about " +
                text::general(thickness, 3) + "), whose elements can be no longer than its thickness" + limit;
    return false;
}

// The constrained triangulation of the drawing and its regions, each named by the one label
// inside it. Points that no edge keeps (merged into a longer piece) are left out; points on
// no edge at all stay, as drawn.
bool initialMesh(const MeshInput& in, const std::vector<char>& onEdge, Drawing& d, std::string& error) {
    d.vh.assign(in.points.size(), VertexH());
    for (const Vec2& p : in.points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            error = "a node has a non-finite coordinate";
            return false;
        }
    std::vector<char> used(in.points.size(), 0);
    for (const auto& e : in.edges) {
        if (e[0] < 0 || e[1] < 0 || e[0] >= static_cast<int>(used.size()) || e[1] >= static_cast<int>(used.size())) {
            error = "an edge refers to a missing node";
            return false;
        }
        used[static_cast<std::size_t>(e[0])] = used[static_cast<std::size_t>(e[1])] = 1;
    }
    for (std::size_t i = 0; i < in.points.size(); ++i)
        if (used[i] || !onEdge[i]) d.vh[i] = d.cdt.insert(Point(in.points[i].x, in.points[i].y));
    for (const auto& e : in.edges)
        if (d.vh[static_cast<std::size_t>(e[0])] != d.vh[static_cast<std::size_t>(e[1])])
            d.cdt.insert_constraint(d.vh[static_cast<std::size_t>(e[0])], d.vh[static_cast<std::size_t>(e[1])]);
    if (d.cdt.dimension() < 2) {
        error = "the drawing encloses no region";
        return false;
    }
    const int nComp = labelComponents(d.cdt);
    d.compSeeds.assign(static_cast<std::size_t>(nComp), {});
    regionExtents(d);
    if (!refuseThin(in, d, error)) return false;
    for (std::size_t s = 0; s < in.seeds.size(); ++s) {
        SeedPlace sp = locateSeed(d.cdt, in.seeds[s]);
        if (!sp.problem.empty()) {
            error = sp.problem;
            return false;
        }
        d.compSeeds[static_cast<std::size_t>(sp.component)].push_back(static_cast<int>(s));
    }
    for (const auto& seeds : d.compSeeds) {
        if (seeds.size() < 2) continue;
        error = "one region holds several labels:";
        for (int s : seeds) error += " " + fmtPoint(in.seeds[static_cast<std::size_t>(s)].at.x, in.seeds[static_cast<std::size_t>(s)].at.y);
        return false;
    }
    return true;
}

// Each region's extent and automatic element size: with smart meshing a tenth of its
// diagonal, at most twice its mean thickness; without, none but for magnets and the air
// beside them (a share of their diagonal) and iron (a share of the drawing), the local
// feature sizes setting the rest (meshOnce); an explicit size where the label gives one.
void regionSizes(const MeshInput& in, Drawing& d) {
    const std::size_t nComp = d.compSeeds.size();
    // Regions sharing an edge with a magnet.
    std::vector<char> besideMagnet(nComp, 0);
    auto isMagnet = [&](int c) {
        const auto& seeds = d.compSeeds[static_cast<std::size_t>(c)];
        return !seeds.empty() && in.seeds[static_cast<std::size_t>(seeds[0])].magnet;
    };
    for (auto f = d.cdt.finite_faces_begin(); f != d.cdt.finite_faces_end(); ++f)
        for (int i = 0; i < 3; ++i) {
            const FaceH g = f->neighbor(i);
            if (f->info() >= 0 && !d.cdt.is_infinite(g) && g->info() >= 0 && g->info() != f->info() && isMagnet(g->info()))
                besideMagnet[static_cast<std::size_t>(f->info())] = 1;
        }
    d.compSize.assign(nComp, std::numeric_limits<double>::infinity());
    d.compMeshed.assign(nComp, true);
    for (std::size_t c = 0; c < nComp; ++c) {
        const Seed* s = d.compSeeds[c].empty() ? nullptr : &in.seeds[static_cast<std::size_t>(d.compSeeds[c][0])];
        if (s && s->noMesh) {
            d.compMeshed[c] = false;
            continue;
        }
        const Extent& e = d.ext[c];
        const double diag = std::hypot(e.x1 - e.x0, e.y1 - e.y0);
        double h = in.smartMesh ? diag / 10.0 : std::numeric_limits<double>::infinity();
        if (!in.smartMesh && s && !s->iron && (s->magnet || besideMagnet[c])) h = diag * kMagnetRegionShare;
        if (!in.smartMesh && s && s->iron) h = std::min(h, kIronShare * std::max(d.gx1 - d.gx0, d.gy1 - d.gy0));
        if (in.smartMesh && e.perimeter > 0) h = std::min(h, 2.0 * 2.0 * e.area / e.perimeter);
        if (s && !s->automesh && s->meshSize > 0) h = s->meshSize;
        d.compSize[c] = h;
    }
}

// Hopeless sizes are refused here, before the refinement would run for minutes: regions
// whose areas, perimeters and sizes promise too many elements, and two edges meeting at so
// small an angle inside a meshed region that the wedge between them would.
bool refuseHopeless(const MeshInput& in, Drawing& d, std::string& error) {
    const int nComp = static_cast<int>(d.compSeeds.size());
    double total = static_cast<double>(in.edges.size()), worst = 0;
    int worstComp = -1;
    for (int c = 0; c < nComp; ++c) {
        const Extent& e = d.ext[static_cast<std::size_t>(c)];
        if (!(e.area > 0)) continue;
        const double size = d.compSize[static_cast<std::size_t>(c)];
        // an unmeshed region's thin elements lie in its neighbours
        const double n = d.compMeshed[static_cast<std::size_t>(c)] ? std::max(2.31 * e.area / (size * size), thinElements(e))
                                                                   : thinElements(e);
        total += n;
        if (n > worst) worst = n, worstComp = c;
    }
    if (total > in.maxElements) {
        const Extent& e = d.ext[static_cast<std::size_t>(worstComp)];
        error = "the mesh would have about " + text::general(total, 3) + " elements, most of them " +
                (d.compMeshed[static_cast<std::size_t>(worstComp)] ? "in" : "beside the unmeshed") + " region at " +
                d.where(in, worstComp) + " (area " + text::general(e.area, 4) + ", element size " +
                text::general(d.compSize[static_cast<std::size_t>(worstComp)], 4) + ", thickness about " +
                text::general(2 * e.area / std::max(e.perimeter, 1e-300), 3) + "); the limit is " +
                text::fixed(in.maxElements, 0) + " elements";
        return false;
    }
    // The elements between two edges at a tiny angle can be no wider than the gap, which
    // shrinks towards the corner: about 2.5 ln(1/angle) / angle of them, each slow to place.
    CDT& cdt = d.cdt;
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
            const double gap = k + 1 < dirs.size() ? d1.first - d0.first : d1.first + 2 * std::numbers::pi - d0.first;
            if (!(gap < kWedgeAngle)) continue;
            const double mid = d0.first + 0.5 * gap, r = 0.5 * std::min(d0.second, d1.second);
            const Point inside(v->point().x() + r * std::cos(mid), v->point().y() + r * std::sin(mid));
            const FaceH f = cdt.locate(inside);
            if (f == nullptr || cdt.is_infinite(f) || f->info() < 0 || !d.compMeshed[static_cast<std::size_t>(f->info())]) continue;
            const double n = 2.5 * std::log(1 / gap) / gap;
            if (n > in.maxWedgeElements) {
                error = "two edges meet at " + fmtPoint(v->point().x(), v->point().y()) + " at an angle of " +
                        text::general(gap * 180 / std::numbers::pi, 3) + " degrees; the mesh between them would have about " +
                        text::general(n, 3) + " elements; the limit is " + text::fixed(in.maxWedgeElements, 0) +
                        " elements between two edges (join them, or open the angle)";
                return false;
            }
        }
    }
    return true;
}

// The size field of the regions' own sizes; refused when it asks for too many elements (a
// sliver region's tiny size fills whole cells of its neighbours too).
bool regionField(const MeshInput& in, const Drawing& d, SizeField& field, std::string& error) {
    field.init(d.gx0, d.gy0, d.gx1, d.gy1, 256);
    for (auto f = d.cdt.finite_faces_begin(); f != d.cdt.finite_faces_end(); ++f) {
        const int c = f->info();
        if (c < 0 || !d.compMeshed[static_cast<std::size_t>(c)]) continue;
        const Point &a = f->vertex(0)->point(), &b = f->vertex(1)->point(), &q = f->vertex(2)->point();
        field.cover(std::min({a.x(), b.x(), q.x()}), std::min({a.y(), b.y(), q.y()}), std::max({a.x(), b.x(), q.x()}),
                    std::max({a.y(), b.y(), q.y()}), d.compSize[static_cast<std::size_t>(c)], c);
    }
    const SizeField::Cost cost = field.cost();
    if (!(cost.total > in.maxElements)) return true;
    const Extent& e = d.ext[static_cast<std::size_t>(cost.owner)];
    error = "the mesh would have about " + text::general(cost.total, 3) + " elements, most of them around " +
            fmtPoint(cost.at.x, cost.at.y) + ", where the region at " + d.where(in, cost.owner) + " (area " +
            text::general(e.area, 4) + ", element size " + text::general(d.compSize[static_cast<std::size_t>(cost.owner)], 4) +
            ", thickness about " + text::general(2 * e.area / std::max(e.perimeter, 1e-300), 3) +
            ") sets the element size of its neighbours too; the limit is " + text::fixed(in.maxElements, 0) + " elements";
    return false;
}

// Delaunay refinement of the meshed regions to the smallest angle and the field's sizes.
bool refine(const MeshInput& in, Drawing& d, const SizeField& field, bool first, std::string& error) {
    if (first)
        for (auto f = d.cdt.all_faces_begin(); f != d.cdt.all_faces_end(); ++f)
            f->set_in_domain(!d.cdt.is_infinite(f) && f->info() >= 0 && d.compMeshed[static_cast<std::size_t>(f->info())]);
    Mesher mesher(d.cdt, Criteria(d.aspect, &field));
    mesher.init(true);
    while (!mesher.is_refinement_done()) {
        mesher.try_one_step_refine_mesh();
        if (d.cdt.number_of_vertices() > in.maxNodes) {
            error = "mesh refinement did not finish (more than " + std::to_string(in.maxNodes) + " nodes)";
            return false;
        }
    }
    return true;
}

// What the band's grading asks for next.
struct BandGrading {
    enum { Done, Again, Plain, Failed } next = Done;
    std::vector<char> cornersLeft;  // for Again
};

// The mesh graded away from the points of in.gradeFrom (an air-gap band's circles): each has
// the size of its longest edge, which may grow away from it by in.grading per unit of
// distance only, and the mesh is refined once more to that. Refinement for the angle alone
// lets the iron beside the gap jump to elements five times the gap's. The iron's corners
// close beside the band (a tooth tip at a slot opening) hold the field's peaks that the
// gap's torque reads: elements there grow from the corner's own distance to the band, on its
// far side from the band only. `cornersLeft`, one flag per input point, names the corners
// not graded from; empty for none at all.
BandGrading gradeFromBand(const MeshInput& in, Drawing& d, SizeField& field, const std::vector<char>& cornersLeft,
                          std::string& error) {
    BandGrading out;
    CDT& cdt = d.cdt;
    std::vector<std::pair<Vec2, double>> sizes;
    for (int i : in.gradeFrom) {
        if (i < 0 || i >= static_cast<int>(d.vh.size()) || d.vh[static_cast<std::size_t>(i)] == VertexH()) continue;
        const VertexH v = d.vh[static_cast<std::size_t>(i)];
        double longest = 0;
        auto f = cdt.incident_faces(v), done = f;
        if (f == nullptr) continue;
        do {
            if (cdt.is_infinite(f) || !f->is_in_domain()) continue;
            for (int k = 0; k < 3; ++k)
                longest = std::max(longest, CGAL::to_double(CGAL::squared_distance(f->vertex(f->cw(k))->point(),
                                                                                     f->vertex(f->ccw(k))->point())));
        } while (++f != done);
        if (longest > 0) sizes.push_back({{v->point().x(), v->point().y()}, std::sqrt(longest)});
    }
    if (sizes.empty()) return out;
    // Nothing is refined within a quarter of the band's largest element of it: a node there
    // on the gap's far side would split a band piece.
    double keep = 0;
    for (const auto& sz : sizes) keep = std::max(keep, kGradingKeep * sz.second);
    // The band's nodes are its own: a grading that puts a node on one of its pieces (a band
    // finer than the gap rings beside it) is dropped. Its pieces are the input edges between
    // two of its points.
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
    const double largest = keep / kGradingKeep;
    double longestPiece = largest;
    for (const auto& e : bandEdges) {
        const Vec2 &a = in.points[static_cast<std::size_t>(e[0])], &b = in.points[static_cast<std::size_t>(e[1])];
        longestPiece = std::max(longestPiece, std::hypot(b.x - a.x, b.y - a.y));
    }
    const PieceGrid pieces(in, bandEdges, longestPiece);
    std::vector<SizeField::Spot> spots;
    std::vector<int> spotCorner;
    if (cornersLeft.size() == in.points.size()) {
        for (int c : drawnCorners(in)) {
            const auto ci = static_cast<std::size_t>(c);
            if (onBand[ci] || cornersLeft[ci]) continue;
            const Vec2& p = in.points[ci];
            const auto near = pieces.nearest(p);
            const double dist = near.first;
            if (!(dist > 0) || !(dist < largest)) continue;
            spots.push_back({p, {(p.x - near.second.x) / dist, (p.y - near.second.y) / dist}, dist, (largest - dist) / in.grading});
            spotCorner.push_back(c);
        }
        field.setSpots(spots, in.grading);
    }
    if (!refine(in, d, field, false, error)) {
        out.next = BandGrading::Failed;
        return out;
    }
    std::vector<Vec2> onPieces;  // new nodes on the band's pieces
    for (auto v = cdt.finite_vertices_begin(); v != cdt.finite_vertices_end(); ++v) {
        if (before.count(&*v)) continue;
        const Vec2 p{v->point().x(), v->point().y()};
        if (pieces.nearest(p).first <= 1e-9 * longestPiece) onPieces.push_back(p);
    }
    if (onPieces.empty()) return out;
    // Meshed again without the corners whose sizes reached those nodes (once; then without
    // corners), and without the grading when the band's alone split a piece.
    if (spots.empty()) {
        out.next = BandGrading::Plain;
        return out;
    }
    const bool firstTry = std::none_of(cornersLeft.begin(), cornersLeft.end(), [](char c) { return c != 0; });
    out.cornersLeft = cornersLeft;
    bool more = false;
    for (std::size_t k = 0; k < spots.size(); ++k)
        for (const Vec2& p : onPieces)
            if (std::hypot(p.x - spots[k].at.x, p.y - spots[k].at.y) <= spots[k].reach + spots[k].h) {
                out.cornersLeft[static_cast<std::size_t>(spotCorner[k])] = 1;
                more = true;
                break;
            }
    if (!firstTry || !more) out.cornersLeft.clear();
    out.next = BandGrading::Again;
    return out;
}

// The mesh's edges on the drawn edges of `drawn` (the input as given, whatever pieces were
// meshed), found through a grid over them: the nearest to the mesh edge's middle in its
// cell, or in the cells around where it lies on none there (a piece of a merged run lies a
// little off the drawn ones).
void constrainedEdges(const MeshInput& drawn, const Drawing& d, const std::unordered_map<const void*, int>& nodeIndex, Mesh& m) {
    const CDT& cdt = d.cdt;
    const int n = 128;
    const double dx = std::max((d.gx1 - d.gx0) / n, 1e-300), dy = std::max((d.gy1 - d.gy0) / n, 1e-300);
    auto cx = [&](double x) { return std::clamp(static_cast<int>((x - d.gx0) / dx), 0, n - 1); };
    auto cy = [&](double y) { return std::clamp(static_cast<int>((y - d.gy0) / dy), 0, n - 1); };
    std::vector<std::vector<int>> cells(static_cast<std::size_t>(n) * n);
    for (std::size_t e = 0; e < drawn.edges.size(); ++e) {
        const Vec2 &a = drawn.points[static_cast<std::size_t>(drawn.edges[e][0])], &b = drawn.points[static_cast<std::size_t>(drawn.edges[e][1])];
        for (int j = cy(std::min(a.y, b.y)); j <= cy(std::max(a.y, b.y)); ++j)
            for (int i = cx(std::min(a.x, b.x)); i <= cx(std::max(a.x, b.x)); ++i)
                cells[static_cast<std::size_t>(j) * n + i].push_back(static_cast<int>(e));
    }
    const double onIt = 1e-9 * std::max(d.gx1 - d.gx0, d.gy1 - d.gy0);
    std::map<std::pair<int, int>, int> seen;
    for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f) {
        if (!f->is_in_domain()) continue;
        for (int i = 0; i < 3; ++i) {
            if (!f->is_constrained(i)) continue;
            const int a = nodeIndex.at(&*f->vertex(f->ccw(i))), b = nodeIndex.at(&*f->vertex(f->cw(i)));
            const auto key = std::minmax(a, b);
            if (seen.count(key)) continue;
            const Vec2 &pa = m.nodes[static_cast<std::size_t>(a)], &pb = m.nodes[static_cast<std::size_t>(b)];
            const Vec2 mid{(pa.x + pb.x) / 2, (pa.y + pb.y) / 2};
            int best = -1;
            double bestD = std::numeric_limits<double>::infinity();
            auto look = [&](int ci, int cj) {
                if (ci < 0 || cj < 0 || ci >= n || cj >= n) return;
                for (int e : cells[static_cast<std::size_t>(cj) * n + ci]) {
                    const Vec2 &s0 = drawn.points[static_cast<std::size_t>(drawn.edges[static_cast<std::size_t>(e)][0])],
                               &s1 = drawn.points[static_cast<std::size_t>(drawn.edges[static_cast<std::size_t>(e)][1])];
                    if (s0.x == s1.x && s0.y == s1.y) continue;
                    const double dist = toSegment(mid, s0, s1).first;
                    if (dist < bestD || (dist == bestD && e < best)) bestD = dist, best = e;
                }
            };
            const int i0 = cx(mid.x), j0 = cy(mid.y);
            look(i0, j0);
            if (!(bestD <= onIt))
                for (int cj = j0 - 1; cj <= j0 + 1; ++cj)
                    for (int ci = i0 - 1; ci <= i0 + 1; ++ci)
                        if (ci != i0 || cj != j0) look(ci, cj);
            seen[key] = best;
            m.constrainedEdges.push_back({a, b, best});
        }
    }
}

// The refined triangulation as the mesh: regions (labelled ones first, in label order),
// nodes, elements, the warnings for unlabelled regions, and the mesh edges on drawn edges.
void collect(const MeshInput& drawn, Drawing& d, MeshResult& res) {
    CDT& cdt = d.cdt;
    const int nFinal = labelComponents(cdt);
    std::vector<int> compRegion(static_cast<std::size_t>(nFinal), -1);
    Mesh& m = res.mesh;
    for (std::size_t s = 0; s < drawn.seeds.size(); ++s) {
        SeedPlace sp = locateSeed(cdt, drawn.seeds[s]);
        if (!sp.problem.empty() || sp.component < 0) {
            res.error = "label at " + fmtPoint(drawn.seeds[s].at.x, drawn.seeds[s].at.y) + " was lost in meshing";
            return;
        }
        compRegion[static_cast<std::size_t>(sp.component)] = static_cast<int>(m.regions.size());
        Region r;
        r.seed = static_cast<int>(s);
        r.inside = drawn.seeds[s].at;
        m.regions.push_back(r);
    }
    for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f) {
        const int c = f->info();
        if (c < 0 || compRegion[static_cast<std::size_t>(c)] >= 0 || !f->is_in_domain()) continue;
        compRegion[static_cast<std::size_t>(c)] = static_cast<int>(m.regions.size());
        m.regions.push_back(Region{});
    }
    std::vector<double> bestArea(m.regions.size(), -1);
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
        const std::array<int, 3> t{nodeIndex.at(&*f->vertex(0)), nodeIndex.at(&*f->vertex(1)), nodeIndex.at(&*f->vertex(2))};
        const int reg = compRegion[static_cast<std::size_t>(f->info())];
        m.tris.push_back(t);
        m.elemRegion.push_back(reg);
        const Vec2 &a = m.nodes[static_cast<std::size_t>(t[0])], &b = m.nodes[static_cast<std::size_t>(t[1])],
                   &c = m.nodes[static_cast<std::size_t>(t[2])];
        const double ar = triangleArea(a, b, c);
        Region& region = m.regions[static_cast<std::size_t>(reg)];
        region.area += ar;
        if (region.seed < 0 && ar > bestArea[static_cast<std::size_t>(reg)]) {
            bestArea[static_cast<std::size_t>(reg)] = ar;
            region.inside = {(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3};
        }
        const double l0 = sq(b.x - c.x) + sq(b.y - c.y), l1 = sq(c.x - a.x) + sq(c.y - a.y), l2 = sq(a.x - b.x) + sq(a.y - b.y);
        const double mx = std::max({l0, l1, l2}), mn = std::min({l0, l1, l2}), md = l0 + l1 + l2 - mx - mn;
        minSine2 = std::min(minSine2, 4 * ar * ar / (mx * md));
    }
    m.smallestAngleDeg = m.tris.empty() ? 0 : std::asin(std::sqrt(std::clamp(minSine2, 0.0, 1.0))) * 180 / std::numbers::pi;
    // One warning for all the unlabelled regions, naming the first few: a drawing may hold
    // thousands of them.
    std::vector<const Region*> unlabelled;
    for (const Region& r : m.regions)
        if (r.seed < 0) unlabelled.push_back(&r);
    if (unlabelled.size() == 1)
        res.warnings.push_back("region around " + fmtPoint(unlabelled[0]->inside.x, unlabelled[0]->inside.y) +
                               " has no label; meshed as air in group 0");
    if (unlabelled.size() > 1) {
        constexpr std::size_t kNamed = 3;
        std::string w = std::to_string(unlabelled.size()) + " regions have no label (around";
        for (std::size_t k = 0; k < unlabelled.size() && k < kNamed; ++k)
            w += (k ? ", " : " ") + fmtPoint(unlabelled[k]->inside.x, unlabelled[k]->inside.y);
        if (unlabelled.size() > kNamed) w += " and " + std::to_string(unlabelled.size() - kNamed) + " more";
        res.warnings.push_back(w + "); meshed as air in group 0");
    }

    constrainedEdges(drawn, d, nodeIndex, m);
    res.ok = true;
}

// One meshing of `work` (the drawing `drawn` with its merged pieces). The band's grading
// may ask for another.
MeshResult meshOnce(const MeshInput& drawn, const MeshInput& work, const std::vector<char>& onEdge,
                    const std::vector<detail::SizeSource>& features, const std::vector<char>& cornersLeft,
                    BandGrading& next) {
    MeshResult res;
    Drawing d;
    if (!initialMesh(work, onEdge, d, res.error)) return res;
    regionSizes(work, d);
    if (!refuseHopeless(work, d, res.error)) return res;
    SizeField field;
    if (!regionField(work, d, field, res.error)) return res;
    if (!work.smartMesh) field.setFeatures(features, kFeatureGrowth);
    d.aspect = sq(std::sin(std::clamp(work.minAngleDeg, 0.0, 33.0) * std::numbers::pi / 180.0));
    if (!refine(work, d, field, true, res.error)) return res;
    if (work.grading > 0) {
        next = gradeFromBand(work, d, field, cornersLeft, res.error);
        if (next.next != BandGrading::Done) return res;
    }
    collect(drawn, d, res);
    return res;
}

}  // namespace

double featureGrowth() { return kFeatureGrowth; }

std::vector<std::array<Vec2, 2>> bandPieces(const MeshInput& in) {
    std::vector<char> onBand(in.points.size(), 0);
    for (int g : in.gradeFrom)
        if (g >= 0 && g < static_cast<int>(onBand.size())) onBand[static_cast<std::size_t>(g)] = 1;
    std::vector<std::array<Vec2, 2>> out;
    for (const auto& e : in.edges)
        if (onBand[static_cast<std::size_t>(e[0])] && onBand[static_cast<std::size_t>(e[1])])
            out.push_back({in.points[static_cast<std::size_t>(e[0])], in.points[static_cast<std::size_t>(e[1])]});
    return out;
}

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

Vec2 arcCentre(Vec2 p1, Vec2 p2, double angleDeg) {
    double dx = p2.x - p1.x, dy = p2.y - p1.y;
    double a = angleDeg * std::numbers::pi / 180.0;
    double k = 0.5 / std::tan(a / 2);  // (c/2)·cot(α/2) / c
    // left normal of p1→p2, scaled by the chord
    return {0.5 * (p1.x + p2.x) - dy * k, 0.5 * (p1.y + p2.y) + dx * k};
}

std::vector<Vec2> arcInteriorPoints(Vec2 p1, Vec2 p2, double angleDeg, double maxSegDeg) {
    int n = arcPieceCount(angleDeg, maxSegDeg);
    Vec2 c = arcCentre(p1, p2, angleDeg);
    double r = std::hypot(p1.x - c.x, p1.y - c.y);
    double t0 = std::atan2(p1.y - c.y, p1.x - c.x);
    double step = angleDeg * std::numbers::pi / 180.0 / n;
    std::vector<Vec2> pts;
    pts.reserve(n > 1 ? n - 1 : 0);
    for (int k = 1; k < n; ++k) {
        double t = t0 + k * step;
        pts.push_back({c.x + r * std::cos(t), c.y + r * std::sin(t)});
    }
    return pts;
}

namespace {

// The drawing's own regions, its drawn edges triangulated once: each region's area, and
// whether it is plain (neither iron nor magnet; none known where a label is misplaced or a
// region holds several).
struct DrawnRegions {
    DrawnRegions() = default;
    DrawnRegions(const DrawnRegions&) = delete;  // the handles in `d` point into its own triangulation
    Drawing d;
    bool ok = false;
    std::vector<double> area;
    std::vector<char> plain;
};

void drawnRegions(const MeshInput& in, DrawnRegions& r) {
    std::string error;
    MeshInput bare = in;
    bare.seeds.clear();
    r.ok = initialMesh(bare, std::vector<char>(in.points.size(), 1), r.d, error);
    if (!r.ok) return;
    const std::size_t nComp = r.d.compSeeds.size();
    r.area.assign(nComp, 0.0);
    for (auto f = r.d.cdt.finite_faces_begin(); f != r.d.cdt.finite_faces_end(); ++f)
        if (f->info() >= 0)
            r.area[static_cast<std::size_t>(f->info())] += CGAL::to_double(CGAL::area(f->vertex(0)->point(), f->vertex(1)->point(), f->vertex(2)->point()));
    std::vector<int> labels(nComp, 0);
    std::vector<char> plain(nComp, 0);
    for (const Seed& s : in.seeds) {
        const SeedPlace sp = locateSeed(r.d.cdt, s);
        if (!sp.problem.empty() || ++labels[static_cast<std::size_t>(sp.component)] > 1) return;
        plain[static_cast<std::size_t>(sp.component)] = !s.iron && !s.magnet;
    }
    r.plain = std::move(plain);
}

// For each drawn edge, the area of the smaller region beside it (infinite where the
// triangulation splits it, or for an edge of the outer face alone).
std::vector<double> sideAreas(const MeshInput& in, const DrawnRegions& r) {
    std::vector<double> out(in.edges.size(), std::numeric_limits<double>::infinity());
    if (!r.ok) return out;
    const Drawing& d = r.d;
    for (std::size_t e = 0; e < in.edges.size(); ++e) {
        FaceH f;
        int i = 0;
        const VertexH a = d.vh[static_cast<std::size_t>(in.edges[e][0])], b = d.vh[static_cast<std::size_t>(in.edges[e][1])];
        if (a == b || !d.cdt.is_edge(a, b, f, i)) continue;
        for (const FaceH g : {f, f->neighbor(i)})
            if (!d.cdt.is_infinite(g) && g->info() >= 0) out[e] = std::min(out[e], r.area[static_cast<std::size_t>(g->info())]);
    }
    return out;
}

// The local feature sizes of the drawing's meshed edges (those of `boundary`). The band's
// circles are lines drawn in the gap's air, not a boundary of the field: the gap is what the
// rotor and stator see across them. None for a drawing the mesher refuses.
std::vector<detail::SizeSource> featureSources(const MeshInput& in, const Boundary& boundary, const DrawnRegions& r) {
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    for (const Vec2& p : in.points) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    const double extent = std::max(x1 - x0, y1 - y0);
    if (!std::isfinite(extent)) return {};
    for (const auto& e : in.edges)
        if (e[0] < 0 || e[1] < 0 || e[0] >= static_cast<int>(in.points.size()) || e[1] >= static_cast<int>(in.points.size())) return {};
    std::vector<char> onBand(in.points.size(), 0);
    for (int g : in.gradeFrom)
        if (g >= 0 && g < static_cast<int>(onBand.size())) onBand[static_cast<std::size_t>(g)] = 1;
    // An edge between two regions that are neither iron nor magnet (a coil beside its slot's
    // air, two coils, a bar and its slot's neck) is no feature of the field: the elements
    // need not resolve the strip between it and the wall beyond.
    FaceH hint;
    auto plainAt = [&](double x, double y) {
        const FaceH f = r.d.cdt.locate(Point(x, y), hint);
        if (f == FaceH() || r.d.cdt.is_infinite(f) || f->info() < 0) return false;
        hint = f;
        return r.plain[static_cast<std::size_t>(f->info())] != 0;
    };
    std::vector<std::array<int, 2>> edges;
    std::vector<int> feature;
    for (std::size_t e = 0; e < boundary.edges.size(); ++e) {
        const auto& g = boundary.edges[e];
        if (onBand[static_cast<std::size_t>(g[0])] && onBand[static_cast<std::size_t>(g[1])]) continue;
        if (!r.plain.empty()) {
            // the regions a thousandth of the edge's length to either side of its middle
            const Vec2 &a = in.points[static_cast<std::size_t>(g[0])], &b = in.points[static_cast<std::size_t>(g[1])];
            const double mx = 0.5 * (a.x + b.x), my = 0.5 * (a.y + b.y), nx = (a.y - b.y) * 1e-3, ny = (b.x - a.x) * 1e-3;
            if (plainAt(mx + nx, my + ny) && plainAt(mx - nx, my - ny)) continue;
        }
        edges.push_back(g);
        feature.push_back(boundary.feature[e]);
    }
    auto sizes = detail::featureSizes(in.points, edges, feature, boundary.ends, kFeatureShare, kFeatureCap * extent);
    if (!in.sizeHints.empty()) {
        // A hint beside an air-gap band asks no finer pieces of its circles than the floor
        // (grown to the hint's distance): a circle split finer and unevenly is cut evenly all
        // round, and couples far along the gap.
        std::vector<Vec2> bandPoints;
        for (const auto& [a, b] : bandPieces(in)) bandPoints.push_back({0.5 * (a.x + b.x), 0.5 * (a.y + b.y)});
        const double least = bandPoints.empty() ? 0 : in.hintFloorAtBand;
        for (const SizeHint& h : in.sizeHints) {
            if (!(h.size > 0) || !std::isfinite(h.size)) continue;
            double size = h.size;
            if (least > 0) {
                double d = std::numeric_limits<double>::infinity();
                for (const Vec2& p : bandPoints) d = std::min(d, std::hypot(p.x - h.at.x, p.y - h.at.y));
                size = std::max(size, least - kFeatureGrowth * d);
            }
            sizes.push_back({h.at, size});
        }
    }
    return sizes;
}

}  // namespace

std::vector<std::array<int, 2>> meshedEdges(const MeshInput& in) {
    if (in.smartMesh) return boundaryPieces(in, {}).edges;
    DrawnRegions regions;
    drawnRegions(in, regions);
    return boundaryPieces(in, sideAreas(in, regions)).edges;
}

// The passes: the boundary's pieces (boundaryPieces) and, without smart meshing, their local
// feature sizes; then per meshing (meshOnce) the initial mesh and its regions, the refusal of
// hopeless meshes, refinement to the sizes, the band's grading (which may mesh again without
// some corners, or without grading), and the mesh collected.
MeshResult generate(const MeshInput& in) {
    MeshInput work = in;
    // Without smart meshing, the drawing's own regions set the boundary pieces and the sizes.
    DrawnRegions regions;
    if (!in.smartMesh) drawnRegions(in, regions);
    const Boundary boundary = boundaryPieces(in, in.smartMesh ? std::vector<double>() : sideAreas(in, regions));
    work.edges = boundary.edges;
    // Points on some drawn edge: those the merged pieces drop are not meshed.
    std::vector<char> onEdge(in.points.size(), 0);
    for (const auto& e : in.edges)
        for (int p : e)
            if (p >= 0 && p < static_cast<int>(onEdge.size())) onEdge[static_cast<std::size_t>(p)] = 1;
    // Without smart meshing, sizes from the local feature size (the same for every meshing).
    const std::vector<detail::SizeSource> features = in.smartMesh ? std::vector<detail::SizeSource>() : featureSources(in, boundary, regions);
    std::vector<char> cornersLeft(in.points.size(), 0);
    for (;;) {
        BandGrading next;
        MeshResult res = meshOnce(in, work, onEdge, features, cornersLeft, next);
        if (next.next == BandGrading::Again) {
            cornersLeft = std::move(next.cornersLeft);
        } else if (next.next == BandGrading::Plain) {
            work.grading = 0;
        } else {
            return res;
        }
    }
}

}  // namespace fem::mesh
