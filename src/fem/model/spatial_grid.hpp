#pragma once
// Uniform hash grid over a document's nodes, segments and arcs, so that the editing
// functions look only at objects near the place they work on. Candidate lists may
// hold objects that no longer reach a cell (edges only shrink in place); callers test
// the exact geometry anyway. Long edges live in a list that every query visits.
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "fem/model/document.hpp"

namespace fem::model {

struct Box {
    double x0, y0, x1, y1;
};

class SpatialGrid final : public EditCache {
public:
    // The grid of `doc`, built afresh when missing or out of step with the document.
    static SpatialGrid& of(const Document& doc);

    void add_node(const Document& doc, int i);
    void add_segment(const Document& doc, int i);
    void add_arc(const Document& doc, int i);

    // Objects registered in cells that overlap the box (each listed once).
    std::vector<int> nodes_in(const Box& b) const;
    std::vector<int> segments_in(const Box& b);
    std::vector<int> arcs_in(const Box& b);

    // Nearest object of a kind (0 nodes, 1 segments, 2 arcs) to p by `dist`, which must
    // not be smaller than the distance from p to the object's box. Ties go to the lowest
    // index; -1 when there is none.
    int nearest(const Document& doc, int kind, Point p, const std::function<double(int)>& dist);

    // Objects that may be selected (kind 0 nodes, 1 segments, 2 arcs, 3 labels): every
    // selected object is listed, entries may be stale. Kept by the selection functions.
    void note_selected(int kind, int i) { selected_.push_back({kind, i}); }
    std::vector<std::pair<int, int>>& selected() { return selected_; }

    static Box segment_box(const Document& doc, const Segment& s);
    static Box arc_box(const Document& doc, const Arc& a);

private:
    struct Cell {
        std::vector<int> nodes, segments, arcs;
    };
    using Key = std::uint64_t;
    long long ix(double x) const;
    long long iy(double y) const;
    static Key key(long long i, long long j) {
        return (static_cast<Key>(static_cast<std::uint32_t>(i)) << 32) | static_cast<std::uint32_t>(j);
    }
    void build(const Document& doc);
    void insert_edge(int kind, int i, const Box& b);
    template <class F>
    void visit_cells(const Box& b, F f) const;
    const std::vector<int>& list(const Cell& c, int kind) const {
        return kind == 0 ? c.nodes : kind == 1 ? c.segments : c.arcs;
    }
    void note_cell(long long i, long long j);

    double h_ = 1;
    std::unordered_map<Key, Cell> cells_;
    std::vector<int> big_segments_, big_arcs_;
    std::size_t n_nodes_ = 0, n_segments_ = 0, n_arcs_ = 0, built_nodes_ = 0;
    long long lo_i_ = 0, hi_i_ = -1, lo_j_ = 0, hi_j_ = -1;  // occupied cell range
    std::vector<std::pair<int, int>> selected_;

};

}  // namespace fem::model
