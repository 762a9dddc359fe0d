#pragma once
// Which face holds each connected part of a drawing's stitched line work, found in one
// sweep from left to right over all edges: the face around a part is the one right below
// the first edge straight above the part's leftmost point. Parts do not touch one
// another, so every edge is labelled with what lies right below it: a face of its own
// part, or that part's outside, which is whatever holds that part. Time n log n in the
// number of segments however the parts nest.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/dxf/geos.hpp"

namespace dxf {

class FaceNesting {
public:
    // A part, by a vertex of least x; parts are numbered in the order they are added.
    std::size_t add_part(Point leftmost);
    // An edge of part `part`: segment k has face below[k] + face_base right below it, the
    // part's outside where below[k] is -1, and is looked through where it is -2.
    void add_edge(std::span<const Point> points, std::span<const int> below, std::size_t part, std::size_t face_base);
    // For each part, the face holding it, or nothing for a part that no face holds.
    std::vector<std::optional<std::size_t>> holders() const;

private:
    std::vector<Point> leftmost_;
    std::vector<Point> points_;
    std::vector<std::uint32_t> segments_;  // segment s runs from points_[s] to points_[s + 1]
    std::vector<std::int64_t> below_;      // per point: a face, or -1 - part
};

}  // namespace dxf
