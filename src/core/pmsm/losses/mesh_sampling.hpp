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
// order. An element whose reply is an error, shorter than 7 values or not numeric is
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

// A (Wb/m) and |B| (T) at every centroid from one point query each; 0.0 where it fails.
struct PotentialAndFlux {
    FieldSample A;
    FieldSample B;
};
PotentialAndFlux sample_A_and_B(const ElementList& elements);

// |B| at every centroid; 0.0 where the point query fails. No request for an empty list.
FieldSample _sample_B_mesh(const ElementList& elements);

ElementList _collect_stator_elements();
ElementList _collect_rotor_elements();
FieldSample _sample_stator_B_mesh(const ElementList& stator_elements);

}  // namespace pmsm
