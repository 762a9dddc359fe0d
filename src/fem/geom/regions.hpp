#pragma once
// Closed regions of a drawing: the bounded faces of the planar graph formed by the
// segments and the discretised arcs, with the block labels that lie in each. The
// mesher builds on this; the checks report regions without a label or with several.
#include <string>
#include <vector>

#include "fem/geom/geometry.hpp"
#include "fem/model/document.hpp"

namespace fem::geom {

struct GraphEdge {
    int v0 = 0, v1 = 0;  // vertex indices
    bool arc = false;    // piece of an arc (else a segment)
    int source = 0;      // index of the segment or arc in the document
};

// Vertices: the document's nodes first (same indices), then the arcs' inner
// discretisation points. Edges: one per segment and one per arc piece, duplicates
// (same two vertices) dropped.
struct PlanarGraph {
    std::vector<Point> vertices;
    std::vector<GraphEdge> edges;
};
PlanarGraph build_graph(const model::Document& doc);

struct Region {
    std::vector<int> outer;               // vertex loop, counter-clockwise
    std::vector<std::vector<int>> holes;  // vertex loops of enclosed parts, clockwise
    double area = 0;                      // mm^2, holes taken off
    std::vector<int> labels;              // document label indices inside, ascending
    Point inside;                         // a point strictly inside the region
};

inline constexpr int kLabelOutside = -1;  // in no bounded region
inline constexpr int kLabelOnEdge = -2;   // on a segment or arc

struct RegionMap {
    PlanarGraph graph;
    std::vector<Region> regions;
    std::vector<int> label_region;  // per label: region index, kLabelOutside or kLabelOnEdge
};
RegionMap find_regions(const model::Document& doc);

struct RegionIssue {
    enum class Kind { Unlabelled, SeveralLabels, LabelOnEdge, LabelOutside } kind;
    int region = -1;          // for Unlabelled / SeveralLabels
    std::vector<int> labels;  // labels concerned
    std::string message;      // e.g. "region at (1, 2) holds no label"
};
std::vector<RegionIssue> region_issues(const RegionMap& map, const model::Document& doc);

// Is p strictly inside the closed polygon given by vertex indices?
bool point_in_loop(Point p, const std::vector<int>& loop, const std::vector<Point>& v);
double loop_area(const std::vector<int>& loop, const std::vector<Point>& v);  // signed

}  // namespace fem::geom
