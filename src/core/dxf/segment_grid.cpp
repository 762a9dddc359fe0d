/*
 * Builds grids that list, cell by cell, the line segments passing within a tolerance, and answers
 * how many segments in a cell may lie close together. Building a grid first collects cell and
 * segment pairs, then sorts them into one list per cell, and last reorders each list by projection
 * across that cell. The searches and counts rely on both orders, so neither list may change
 * afterwards. A second class picks the cell sizes from the segments' own lengths and splits them
 * between two such grids.
 */
#include "core/dxf/segment_grid.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace dxf {

// Segment ids are positions in segs_, so they hold only within this grid.
SegmentGrid::SegmentGrid(const std::vector<PointList>& lines, std::vector<SegmentRef> segs, double tol, Point origin,
                         double cell)
    : lines_(&lines), tol_(tol), x0_(origin.x), y0_(origin.y), cell_(cell), segs_(std::move(segs)) {
    std::vector<std::pair<Cell, std::uint32_t>> entries;
    entries.reserve(3 * segs_.size());
    for (std::size_t s = 0; s < segs_.size(); ++s)
        add(entries, static_cast<std::uint32_t>(s), start(static_cast<std::uint32_t>(s)), end(static_cast<std::uint32_t>(s)));
    // Sorting by cell puts each cell's ids side by side and the cells themselves in ascending
    // order, which find() needs for its binary search.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.first < b.first || (a.first == b.first && a.second < b.second); });
    ids_.reserve(entries.size());
    for (const auto& [c, id] : entries) {
        if (cells_.empty() || !(cells_.back().key == c)) {
            const Point corner{x0_ + static_cast<double>(c.cx) * cell_, y0_ + static_cast<double>(c.cy) * cell_};
            // The normal (0, 1) stays only where every segment listed in the cell has zero length;
            // otherwise the next loop replaces it.
            cells_.push_back({c, ids_.size(), corner, {0.0, 1.0}, 0.0});
        }
        ids_.push_back(id);
    }
    entries = {};

    std::vector<std::pair<double, std::uint32_t>> by_lo;
    // A separate pass, because in_cell() takes the end of a list from the next cell's start, so
    // the cells must all be in place first.
    for (std::size_t c = 0; c < cells_.size(); ++c) {
        CellInfo& info = cells_[c];
        const std::span<const std::uint32_t> ids = in_cell(c);
        double longest = 0.0;
        std::uint32_t along = ids.front();
        for (const std::uint32_t id : ids) {
            const Point a = start(id), b = end(id);
            const double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
            if (length2 > longest) longest = length2, along = id;
        }
        if (longest > 0.0) {
            const Point a = start(along), b = end(along);
            const double length = std::hypot(b.x - a.x, b.y - a.y);
            info.normal = {-(b.y - a.y) / length, (b.x - a.x) / length};
        }
        by_lo.clear();
        for (const std::uint32_t id : ids) {
            const Span s = span(info, id);
            by_lo.push_back({s.lo, id});
            info.widest = std::max(info.widest, s.hi - s.lo);
        }
        std::sort(by_lo.begin(), by_lo.end());
        // by_lo holds copies of the ids, so their old places can be overwritten. Equal projections
        // fall back to id order, which keeps the result repeatable.
        for (std::size_t i = 0; i < by_lo.size(); ++i) ids_[info.first + i] = by_lo[i].second;
    }
}

std::size_t SegmentGrid::find(Cell key) const {
    const auto it =
        std::lower_bound(cells_.begin(), cells_.end(), key, [](const CellInfo& c, const Cell& k) { return c.key < k; });
    // lower_bound gives the first key not below the one sought, which may belong to another cell,
    // hence the equality test.
    return it == cells_.end() || !(it->key == key) ? cells_.size() : static_cast<std::size_t>(it - cells_.begin());
}

// Rounding down rather than towards zero gives points just left of or below the origin the number
// -1, not 0; the tolerance margin does reach there.
Cell SegmentGrid::key_of(Point p) const {
    return {static_cast<std::int64_t>(std::floor((p.x - x0_) / cell_)),
            static_cast<std::int64_t>(std::floor((p.y - y0_) / cell_))};
}

// Projecting onto a unit normal never lengthens a distance, so segments within tol of each other
// also have projections within tol. Comparing projections may keep too many segments but loses
// none.
SegmentGrid::Span SegmentGrid::span(const CellInfo& c, Point a, Point b) const {
    const double pa = (a.x - c.corner.x) * c.normal.x + (a.y - c.corner.y) * c.normal.y;
    const double pb = (b.x - c.corner.x) * c.normal.x + (b.y - c.corner.y) * c.normal.y;
    return {std::min(pa, pb), std::max(pa, pb)};
}

std::size_t SegmentGrid::close_pair_count(std::size_t c) const {
    const CellInfo& info = cells_[c];
    const double r = reach();
    if (in_cell(c).size() < 2) return 0;
    thread_local std::vector<double> los, his;
    los.clear(), his.clear();
    for (const std::uint32_t id : in_cell(c)) {
        const Span s = span(info, id);
        los.push_back(s.lo);
        his.push_back(s.hi);
    }
    std::sort(his.begin(), his.end());
    const std::size_t m = los.size();
    std::size_t apart = 0;  // pairs of which one ends before the other starts
    // For each start, counts the ends lying more than r before it. As lo <= hi, a segment never
    // counts against itself and a pair counts at most once. With spans 0-1, 5-6 and 5.1-7 and a
    // tiny r, the starts 5 and 5.1 each find one end, so 3 - 2 = 1 pair is close.
    for (const double lo : los)
        apart += static_cast<std::size_t>(std::lower_bound(his.begin(), his.end(), lo - r) - his.begin());
    return m * (m - 1) / 2 - apart;
}

std::size_t SegmentGrid::near_count(std::size_t c, Point a, Point b) const {
    const CellInfo& info = cells_[c];
    const double r = reach();
    const Span target = span(info, a, b);
    const std::span<const std::uint32_t> ids = in_cell(c);
    const auto first_beyond = [&](double x) {
        return std::partition_point(ids.begin(), ids.end(), [&](std::uint32_t id) { return span(info, id).lo < x; });
    };
    // A segment starting before this ends short of the target even at the widest: with target.lo
    // 10, widest 3 and r near 0, one starting at 6 ends by 9. The range must match the one near()
    // walks, including segments it looks at but does not visit.
    const auto from = first_beyond(target.lo - r - info.widest);
    const auto to = std::partition_point(from, ids.end(), [&](std::uint32_t id) { return span(info, id).lo <= target.hi + r; });
    return static_cast<std::size_t>(to - from);
}

// Column by column, the y range the segment covers there (both grown by tol).
void SegmentGrid::add(std::vector<std::pair<Cell, std::uint32_t>>& out, std::uint32_t s, Point a, Point b) const {
    // Left to right order lets the columns run upwards and keeps the slope's divisor positive.
    if (b.x < a.x) std::swap(a, b);
    const std::int64_t cx0 = key_of({a.x - tol_, y0_}).cx, cx1 = key_of({b.x + tol_, y0_}).cx;
    for (std::int64_t cx = cx0; cx <= cx1; ++cx) {
        double left = std::max(a.x, x0_ + static_cast<double>(cx) * cell_ - tol_);
        const double right = std::min(b.x, x0_ + static_cast<double>(cx + 1) * cell_ + tol_);
        // The columns from cx0 to cx1 all meet the segment; a rounding error apart (a
        // vertical segment on a column's edge, tol 0) they still list it.
        if (left > right) left = right;
        // A vertical segment keeps its whole y range in each column it touches; others are cut to
        // the column's share.
        double y_left = a.y, y_right = b.y;
        if (b.x > a.x) {
            const double slope = (b.y - a.y) / (b.x - a.x);
            y_left = a.y + (left - a.x) * slope;
            y_right = a.y + (right - a.x) * slope;
        }
        const std::int64_t cy0 = key_of({x0_, std::min(y_left, y_right) - tol_}).cy;
        const std::int64_t cy1 = key_of({x0_, std::max(y_left, y_right) + tol_}).cy;
        for (std::int64_t cy = cy0; cy <= cy1; ++cy) out.push_back({{cx, cy}, s});
    }
}

SegmentIndex::SegmentIndex(const std::vector<PointList>& lines, double tol) {
    std::vector<SegmentRef> all;
    std::vector<double> extent, manhattan;
    double minx = INFINITY, miny = INFINITY, maxx = -INFINITY, maxy = -INFINITY;
    for (std::size_t i = 0; i < lines.size(); ++i)
        for (std::size_t k = 0; k + 1 < lines[i].size(); ++k) {
            const Point a = lines[i][k], b = lines[i][k + 1];
            all.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(k)});
            const double dx = std::fabs(b.x - a.x), dy = std::fabs(b.y - a.y);
            extent.push_back(std::max(dx, dy));
            manhattan.push_back(dx + dy);
            minx = std::min({minx, a.x, b.x}), miny = std::min({miny, a.y, b.y});
            maxx = std::max({maxx, a.x, b.x}), maxy = std::max({maxy, a.y, b.y});
        }
    // Both grids then stay empty and find no cell for any key.
    if (all.empty()) return;
    const Point origin{minx, miny};
    // The 1e-9 keeps the cell size above zero when the segments are all single points and tol is
    // 0.
    const double least = std::max({8.0 * tol, std::ldexp(std::max(maxx - minx, maxy - miny), -40), 1e-9});
    // A segment enters at most 2.25 (|dx| + |dy|) / cell + 6 cells when cell >= 8 tol.
    const auto cell_for = [&](std::vector<double> ext, double length, std::size_t n) {
        const auto mid = ext.begin() + static_cast<std::ptrdiff_t>(ext.size() / 2);
        std::nth_element(ext.begin(), mid, ext.end());
        return std::max({least, *mid, 2.25 * length / (static_cast<double>(n) + 1048576.0)});
    };
    double cell = cell_for(extent, 0.0, 0);
    std::vector<char> is_long(all.size());
    // A larger cell turns some long segments into short ones, which adds to the length and may
    // call for a larger cell again, so this repeats until the size suffices. With a million
    // segments and a short length of 4,000,000, needed is 9,000,000 / 2,048,576, about 4.4; a cell
    // of 1 grows to that, and the limit for long ones rises from 8 to about 35.
    for (int round = 0; round < 64; ++round) {
        double length = 0.0;
        for (std::size_t s = 0; s < all.size(); ++s) {
            is_long[s] = extent[s] > 8.0 * cell;
            if (!is_long[s]) length += manhattan[s];
        }
        const double needed = 2.25 * length / (static_cast<double>(all.size()) + 1048576.0);
        if (needed <= cell) break;
        cell = needed;
    }
    std::vector<SegmentRef> short_segs, long_segs;
    std::vector<double> long_extent;
    double long_length = 0.0;
    for (std::size_t s = 0; s < all.size(); ++s)
        if (is_long[s]) {
            long_segs.push_back(all[s]);
            long_extent.push_back(extent[s]);
            long_length += manhattan[s];
        } else {
            short_segs.push_back(all[s]);
        }
    short_ = SegmentGrid(lines, std::move(short_segs), tol, origin, cell);
    if (!long_segs.empty()) {
        // Worked out before long_segs is moved from, since it needs the count.
        const double long_cell = cell_for(long_extent, long_length, long_segs.size());
        long_ = SegmentGrid(lines, std::move(long_segs), tol, origin, long_cell);
    }
}

}  // namespace dxf
