#pragma once
// The segments of a drawing's line work in grids of cells, for the checks before the union:
// which segments meet or come within a tolerance of one another, and of an end.
//
// Within a cell the segments are sorted by where they lie across the cell's longest one
// (their projections on its normal). Line work that crowds a cell without crossing runs
// side by side there (nested outlines, a hatch), so only the segments whose projections
// come near each other are compared: about each one's neighbours, not the cell squared.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/dxf/geos.hpp"

namespace dxf {

struct SegmentRef {
    std::uint32_t line;
    std::uint32_t k;  // segment from point k to point k + 1
};

struct Cell {
    std::int64_t cx, cy;
    bool operator==(const Cell&) const = default;
    bool operator<(const Cell& o) const { return cx != o.cx ? cx < o.cx : cy < o.cy; }
};

// A grid of cells, each listing the segments (of those given) that pass within tol of it
// (only the cells a segment crosses, not its whole box: a long diagonal line stays cheap).
// The lines must outlive the grid unchanged.
class SegmentGrid {
public:
    SegmentGrid() = default;
    SegmentGrid(const std::vector<PointList>& lines, std::vector<SegmentRef> segs, double tol, Point origin, double cell);

    std::size_t cell_count() const { return cells_.size(); }
    Cell cell(std::size_t c) const { return cells_[c].key; }
    // The segments listed in cell number c, by their projections.
    std::span<const std::uint32_t> in_cell(std::size_t c) const {
        const std::size_t end = c + 1 < cells_.size() ? cells_[c + 1].first : ids_.size();
        return {ids_.data() + cells_[c].first, end - cells_[c].first};
    }
    // The number of the cell `key`, or cell_count() when no segment passes it.
    std::size_t find(Cell key) const;
    std::size_t segment_count() const { return segs_.size(); }
    SegmentRef segment(std::uint32_t id) const { return segs_[id]; }
    Point start(std::uint32_t id) const { return (*lines_)[segs_[id].line][segs_[id].k]; }
    Point end(std::uint32_t id) const { return (*lines_)[segs_[id].line][segs_[id].k + 1]; }

    Cell key_of(Point p) const;

    // Each two segments of cell c whose projections come within `reach` (tol and a
    // rounding margin) of each other: all those within tol of each other among them.
    std::size_t close_pair_count(std::size_t c) const;
    template <class Visit>
    void close_pairs(std::size_t c, Visit&& visit) const;
    // The segments of cell c whose projections come within reach of segment ab's (a point's:
    // a = b): all those within tol of it among them. Returns how many it looked at.
    template <class Visit>
    std::size_t near(std::size_t c, Point a, Point b, Visit&& visit) const;
    // How many segments near() looks at, found without looking.
    std::size_t near_count(std::size_t c, Point a, Point b) const;
    // The same in the cell holding p, if any.
    template <class Visit>
    std::size_t near(Point p, Visit&& visit) const {
        const std::size_t c = find(key_of(p));
        return c == cells_.size() ? 0 : near(c, p, p, visit);
    }

private:
    struct CellInfo {
        Cell key;
        std::size_t first;  // where its list starts in ids_
        Point corner;       // projections are taken from here, so they stay small
        Point normal;       // unit normal of the cell's longest segment
        double widest;      // the longest projection among its segments
    };
    struct Span {
        double lo, hi;
    };
    void add(std::vector<std::pair<Cell, std::uint32_t>>& out, std::uint32_t s, Point a, Point b) const;
    Span span(const CellInfo& c, Point a, Point b) const;
    Span span(const CellInfo& c, std::uint32_t id) const { return span(c, start(id), end(id)); }
    double reach() const { return tol_ + 1e-9 * cell_; }

    const std::vector<PointList>* lines_ = nullptr;
    double tol_ = 0.0;
    double x0_ = 0.0, y0_ = 0.0, cell_ = 1.0;
    std::vector<SegmentRef> segs_;
    std::vector<CellInfo> cells_;
    std::vector<std::uint32_t> ids_;
};

// The line work's segments in two grids whose cells are sized by the segments, not by the
// drawing's extent, so that an entity far from the rest adds a few cells of its own and
// crowds none. Most segments go to cells of about the median segment's length; the few
// more than 8 times longer (a frame, a construction line) to a grid of their own, in cells
// sized by them, so that they neither coarsen the cells of the rest nor enter thousands.
// Each grid's cells grow where its segments' total length would otherwise make more than
// about 7 entries per segment (plus a fixed million); none is smaller than 8 tol, or than
// 2^-40 of the drawing's extent (cell numbers stay exact).
class SegmentIndex {
public:
    SegmentIndex(const std::vector<PointList>& lines, double tol);

    const SegmentGrid& short_grid() const { return short_; }
    const SegmentGrid& long_grid() const { return long_; }

private:
    SegmentGrid short_, long_;
};

template <class Visit>
void SegmentGrid::close_pairs(std::size_t c, Visit&& visit) const {
    const CellInfo& info = cells_[c];
    const double r = reach();
    struct Open {
        double hi;
        std::uint32_t id;
    };
    std::vector<Open> open;
    for (const std::uint32_t id : in_cell(c)) {
        const Span s = span(info, id);
        std::size_t kept = 0;
        for (const Open& o : open)
            if (o.hi + r >= s.lo) open[kept++] = o;
        open.resize(kept);
        for (const Open& o : open)
            if (visit(o.id, id)) return;
        open.push_back({s.hi, id});
    }
}

template <class Visit>
std::size_t SegmentGrid::near(std::size_t c, Point a, Point b, Visit&& visit) const {
    const CellInfo& info = cells_[c];
    const double r = reach();
    const Span target = span(info, a, b);
    const std::span<const std::uint32_t> ids = in_cell(c);
    // The list is sorted by lo; a segment that reaches the target starts at most `widest` before it.
    std::size_t lo = 0, hi = ids.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (span(info, ids[mid]).lo < target.lo - r - info.widest) lo = mid + 1;
        else hi = mid;
    }
    std::size_t looked = 0;
    for (std::size_t i = lo; i < ids.size(); ++i) {
        const Span s = span(info, ids[i]);
        if (s.lo > target.hi + r) break;
        ++looked;
        if (s.hi + r >= target.lo) visit(ids[i]);
    }
    return looked;
}

}  // namespace dxf
