#pragma once
// Numbering of the unknowns shared by the static and the harmonic solver: fixed nodes have
// none, linked nodes (periodic pairs) share their master's, with the link's sign.
#include <cstddef>
#include <vector>

#include "fem/solve/problem.hpp"

namespace fem::solve {

struct DofMap {
    std::vector<int> dofs;            // per node, -1 for a fixed node
    std::vector<double> signs;        // per node, sign of its master's unknown
    std::vector<double> fixedValue;   // per node, prescribed A where fixed
    std::vector<char> isFixed;
    int ndof = 0;
};

DofMap number_dofs(const Problem& p, std::size_t nn);

}  // namespace fem::solve
