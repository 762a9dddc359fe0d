#pragma once
// Editing operations on the drawing that keep it a planar subdivision: a node within
// kEps of a node is that node, a node on an edge splits the edge (the pieces keep its
// properties and selection), new edges are split where they cross or touch existing
// ones, collinear and co-circular overlaps merge, identical edges are not added
// twice, degenerate edges are ignored. Failures throw std::invalid_argument with the
// message for the error reply.
#include "fem/model/document.hpp"

namespace fem::model {

// Throws std::invalid_argument when `extra` more objects would pass doc.object_limit.
void check_room(const Document& doc, std::size_t extra);

// Returns the index of the node at p (existing within kEps, or new).
int add_node(Document& doc, Point p);
// props supplies boundary, hidden, group and selection of the new pieces.
void add_segment(Document& doc, Point a, Point b, const Segment& props = {});
// Arc from a counter-clockwise to b; props supplies maxseg, boundary, hidden, group.
void add_arc(Document& doc, Point a, Point b, double angle_deg, const Arc& props = {});
// Returns the label at p (existing within kEps, or a new one with default properties).
int add_label(Document& doc, Point p);

// Nearest object of a kind (no distance limit, ties to the lowest index); -1 if none.
int nearest_node(const Document& doc, Point p);
int nearest_segment(const Document& doc, Point p);
int nearest_arc(const Document& doc, Point p);
int nearest_label(const Document& doc, Point p);

// Selection flags are set through these functions (they keep a list of the selected
// objects so that clearing and grouping do not scan the whole drawing).
enum class Kind { Node = 0, Segment = 1, Arc = 2, Label = 3 };
void select(Document& doc, Kind kind, int index);
void clear_selection(Document& doc);
void select_group(Document& doc, int group);  // adds to the selection
void set_group(Document& doc, int group);      // on every selected object

// Copies of the selection turned by k*angle about c for k = 1..copies; copies are not
// selected, labels' directions turn with them.
void copy_rotate(Document& doc, Point c, double angle_deg, int copies);
// Turns the selection (and the end nodes of selected edges) about c; coincident nodes
// merge afterwards.
void move_rotate(Document& doc, Point c, double angle_deg);
// Adds mirror images of the selection about the line through a and b.
void mirror(Document& doc, Point a, Point b);
// Replaces the corner at the node nearest p by an arc of radius r tangent to both
// edges. r <= 0 does nothing.
void create_radius(Document& doc, Point p, double r);

}  // namespace fem::model
