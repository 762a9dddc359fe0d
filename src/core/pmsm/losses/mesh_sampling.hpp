#pragma once
// Mesh elements of one group of the loaded solution, and field samples at their centroids.
//
// An element list serves every step of a run: the studies turn the rotor through the
// sliding band and never move the drawing, so the mesh stays. Collection costs one
// request per element of the whole model, sampling one per listed element; both read
// the calling thread's solver connection.
#include <string_view>
#include <vector>

#include "core/pmsm/losses/element_sample.hpp"

namespace pmsm {

// One value per listed element, in list order (|B| in T or A in Wb/m).
using FieldSample = std::vector<double>;
// One sample per step, in step order: rows are steps, columns elements.
using FieldHistory = std::vector<FieldSample>;

// The elements whose group (reply entry 6, cut toward zero) is group_id, in element
// order, with their nodes (entries 0 to 2). An element whose reply is an error, shorter than 7 values or not numeric is
// skipped; a failing element count propagates. Prints the "Found" line.
ElementList _collect_elements_by_group(int group_id, std::string_view label);
// The same list without the line.
ElementList collect_group_elements(int group_id);

// The lists of several groups from one walk over the mesh (one request per element
// instead of one per element and group), in the order of `groups`, each with its
// "Found" line as _collect_elements_by_group prints it.
struct GroupRequest {
    int group_id;
    std::string_view label;
};
std::vector<ElementList> _collect_elements_by_groups(const std::vector<GroupRequest>& groups);

// The iron of an element list: the elements whose relative permeability at the centroid
// is above 1. The iron's groups also hold air (gap layers, pockets, a shaft), which has
// no core loss and no steel's mass. An element whose point cannot be read is left out.
ElementList iron_elements(const ElementList& elements);

// |B| at every centroid; 0.0 where the point query fails. No request for an empty list.
FieldSample _sample_B_mesh(const ElementList& elements);

// (Bx, By) in T at every centroid; 0.0 where the point query fails. Rotor-side points
// answer in the rotor's own frame.
struct FluxSample {
    FieldSample Bx, By;
};
FluxSample sample_B_components(const ElementList& elements);

// The connected pieces of an element list (elements sharing a mesh node are one piece):
// each element's piece index, from 0 in order of first appearance. Elements whose nodes
// are unknown make one piece together.
std::vector<int> connected_pieces(const ElementList& elements);

ElementList _collect_stator_elements();
ElementList _collect_rotor_elements();
FieldSample _sample_stator_B_mesh(const ElementList& stator_elements);

}  // namespace pmsm
