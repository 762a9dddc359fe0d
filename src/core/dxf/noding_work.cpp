/*
 * Cuts each line into chains that keep one quadrant, boxes them, then sweeps the boxes by left
 * edge to total the work of the pairs that touch. Two Fenwick trees over the ranks of y hold the
 * open chains, one keyed by box tops and one by bottoms. A chain queries both trees before it is
 * entered in them, so a touching pair is counted once, by whichever chain comes later in the
 * sweep.
 */
#include "core/dxf/noding_work.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <queue>
#include <utility>

namespace dxf {

namespace {

// GEOS's quadrants of a segment's direction: a chain runs on while they stay the same.
int quadrant(Point a, Point b) {
    // A zero step counts as positive, so a repeated point falls in quadrant 0 and straight down
    // (dx 0, dy -1) in quadrant 3.
    const double dx = b.x - a.x, dy = b.y - a.y;
    return dx >= 0.0 ? (dy >= 0.0 ? 0 : 3) : (dy >= 0.0 ? 1 : 2);
}

struct Chain {
    Bounds box;
    std::size_t segments;
};

// Counts and segment totals over ranks of y.
class RankSums {
public:
    // The trees count from 1, so slot 0 stays unused and below(n) can still take in every rank.
    explicit RankSums(std::size_t n) : count_(n + 1), sum_(n + 1) {}
    void add(std::size_t rank, std::int64_t count, std::int64_t sum) {
        // i & (~i + 1) is the lowest set bit of i: with 8 ranks, rank 4 updates slots 5, 6 and 8.
        for (std::size_t i = rank + 1; i < count_.size(); i += i & (~i + 1)) count_[i] += count, sum_[i] += sum;
    }
    // Totals over the ranks below `rank`.
    std::pair<std::int64_t, std::int64_t> below(std::size_t rank) const {
        std::int64_t c = 0, s = 0;
        for (std::size_t i = rank; i > 0; i -= i & (~i + 1)) c += count_[i], s += sum_[i];
        return {c, s};
    }

private:
    std::vector<std::int64_t> count_, sum_;
};

}  // namespace

std::size_t noding_work(const std::vector<const PointList*>& lines, std::size_t limit) {
    std::vector<Chain> chains;
    for (const PointList* line : lines) {
        const PointList& p = *line;
        for (std::size_t i = 0; i + 1 < p.size();) {
            const int q = quadrant(p[i], p[i + 1]);
            std::size_t j = i + 1;
            while (j + 1 < p.size() && quadrant(p[j], p[j + 1]) == q) ++j;
            Bounds box{p[i].x, p[i].y, p[i].x, p[i].y};
            for (std::size_t k = i + 1; k <= j; ++k)
                box = {std::min(box.minx, p[k].x), std::min(box.miny, p[k].y), std::max(box.maxx, p[k].x),
                       std::max(box.maxy, p[k].y)};
            chains.push_back({box, j - i});
            // The next chain starts at the vertex this one ended on, so neighbouring chains of a
            // line touch and count as a pair.
            i = j;
        }
    }
    std::vector<double> ys;
    ys.reserve(2 * chains.size());
    for (const Chain& c : chains) ys.push_back(c.box.miny), ys.push_back(c.box.maxy);
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    const auto rank = [&](double y) { return static_cast<std::size_t>(std::lower_bound(ys.begin(), ys.end(), y) - ys.begin()); };
    // Must come before the sweep: the queue stores indices into this order.
    std::sort(chains.begin(), chains.end(), [](const Chain& a, const Chain& b) { return a.box.minx < b.box.minx; });

    // Sweeping by x, each chain meets the open ones whose y ranges touch its own: all open
    // ones less those wholly below it (by their top) and those wholly above (by their bottom).
    RankSums tops(ys.size()), bottoms(ys.size());
    using Open = std::pair<double, std::size_t>;  // right end, chain
    std::priority_queue<Open, std::vector<Open>, std::greater<>> open;
    std::size_t work = 0;
    for (std::size_t c = 0; c < chains.size(); ++c) {
        const Chain& ch = chains[c];
        // Strictly less, so a box ending exactly where this one starts still touches it.
        while (!open.empty() && open.top().first < ch.box.minx) {
            const Chain& done = chains[open.top().second];
            const auto m = static_cast<std::int64_t>(done.segments);
            tops.add(rank(done.box.maxy), -1, -m);
            bottoms.add(rank(done.box.miny), -1, -m);
            open.pop();
        }
        // A chain wholly below is in both totals, as its bottom is also under this top, so
        // subtracting leaves just those that touch. The + 1 takes in bottoms equal to this top.
        const auto [below, below_segments] = tops.below(rank(ch.box.miny));
        const auto [not_above, not_above_segments] = bottoms.below(rank(ch.box.maxy) + 1);
        const std::int64_t pairs = not_above - below;
        const std::int64_t segments = not_above_segments - below_segments;
        // A chain of 3 segments meeting open ones of 2 and 5 adds 2 * (1 + 3) + 7 = 15.
        work += static_cast<std::size_t>(pairs) * (1 + ch.segments) + static_cast<std::size_t>(segments);
        if (work > limit) return limit + 1;
        const auto m = static_cast<std::int64_t>(ch.segments);
        tops.add(rank(ch.box.maxy), 1, m);
        bottoms.add(rank(ch.box.miny), 1, m);
        open.push({ch.box.maxx, c});
    }
    return work;
}

}  // namespace dxf
