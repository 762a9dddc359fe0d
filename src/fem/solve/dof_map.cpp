/*
 * Maps mesh nodes to equation numbers in three steps: mark the fixed nodes, follow each link to
 * its final master, then number the masters in order of first appearance. Fixed nodes and links
 * with indices outside the mesh are ignored.
 */
#include "fem/solve/dof_map.hpp"

#include <numeric>

namespace fem::solve {

DofMap number_dofs(const Problem& p, std::size_t nn) {
    DofMap d;
    d.dofs.assign(nn, 0);
    d.signs.assign(nn, 1.0);
    d.fixedValue.assign(nn, 0.0);
    d.isFixed.assign(nn, 0);
    for (const auto& f : p.fixed) {
        if (f.node < 0 || static_cast<std::size_t>(f.node) >= nn) continue;
        d.isFixed[f.node] = 1;
        d.fixedValue[f.node] = f.value;
    }
    std::vector<int> master(nn);
    std::iota(master.begin(), master.end(), 0);
    for (const auto& l : p.links) {
        if (l.slave < 0 || l.master < 0 || static_cast<std::size_t>(l.slave) >= nn || static_cast<std::size_t>(l.master) >= nn)
            continue;
        // A later link of the same slave replaces an earlier one.
        master[l.slave] = l.master;
        d.signs[l.slave] = l.sign;
    }
    // resolve chains of links (corner nodes on two periodic pairs)
    for (std::size_t n = 0; n < nn; ++n) {
        // Signs multiply along the chain: 5 to 3 with -1 and 3 to 1 with -1 leave 5 on 1 with +1.
        // The step limit ends the walk if links form a loop.
        int m = master[n];
        double s = d.signs[n];
        for (int guard = 0; guard < 8 && master[m] != m; ++guard) {
            s *= d.signs[m];
            m = master[m];
        }
        master[n] = m;
        d.signs[n] = s;
    }
    std::vector<int> dofOfMaster(nn, -1);
    for (std::size_t n = 0; n < nn; ++n) {
        int m = master[n];
        // Either end being fixed removes the unknown.
        if (d.isFixed[m] || d.isFixed[n]) {
            d.dofs[n] = -1;
            continue;
        }
        if (dofOfMaster[m] < 0) dofOfMaster[m] = d.ndof++;
        d.dofs[n] = dofOfMaster[m];
    }
    return d;
}

}  // namespace fem::solve
