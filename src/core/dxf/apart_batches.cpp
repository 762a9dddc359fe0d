#include "core/dxf/apart_batches.hpp"

#include <algorithm>
#include <functional>
#include <numeric>
#include <queue>
#include <utility>

namespace dxf {

namespace {

// Intervals coloured first-fit in the order they start: a batch takes the next interval
// once its last one has ended, so there are as many batches as intervals overlap at most.
std::vector<std::vector<std::size_t>> by_intervals(const std::vector<std::pair<double, double>>& spans) {
    std::vector<std::size_t> order(spans.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return spans[a].first < spans[b].first; });
    using Last = std::pair<double, std::size_t>;  // where a batch's last interval ends, the batch
    std::priority_queue<Last, std::vector<Last>, std::greater<>> free_at;
    std::vector<std::vector<std::size_t>> out;
    for (const std::size_t i : order) {
        std::size_t batch = out.size();
        if (!free_at.empty() && free_at.top().first < spans[i].first) {
            batch = free_at.top().second;
            free_at.pop();
        } else {
            out.emplace_back();
        }
        out[batch].push_back(i);
        free_at.push({spans[i].second, batch});
    }
    for (auto& b : out) std::sort(b.begin(), b.end());
    return out;
}

}  // namespace

std::vector<std::vector<std::size_t>> apart_batches(const std::vector<Bounds>& boxes) {
    std::vector<std::pair<double, double>> xs(boxes.size()), ys(boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        xs[i] = {boxes[i].minx, boxes[i].maxx};
        ys[i] = {boxes[i].miny, boxes[i].maxy};
    }
    auto along_x = by_intervals(xs);
    if (along_x.size() <= 1) return along_x;
    auto along_y = by_intervals(ys);
    return along_y.size() < along_x.size() ? along_y : along_x;
}

}  // namespace dxf
