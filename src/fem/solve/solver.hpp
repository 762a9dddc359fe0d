#pragma once
// Newton-Raphson magnetostatic solver. One Solver keeps the matrix pattern and the
// symbolic Cholesky factorisation of the last solve and reuses them when the next problem
// has the same mesh, constraints and coupling node sets (only values changed).
#include <memory>

#include "fem/solve/problem.hpp"

namespace fem::solve {

class Solver {
public:
    Solver();
    ~Solver();
    Solver(const Solver&) = delete;
    Solver& operator=(const Solver&) = delete;

    SolveResult solve(const Problem& problem);

    // How many times the symbolic analysis ran (for tests of the reuse).
    int symbolicAnalyses() const;
    // Whether the last pattern is factorised supernodally (large ones, on a serial OpenBLAS).
    bool supernodal() const;
    // Patterns whose factorisation takes at least this many flops are ordered by minimum
    // degree and factorised supernodally (1e7 unless set; tests move it to take either path
    // on small models). Takes effect from the next new pattern; orderings kept so far are dropped.
    void setSupernodalFrom(double flops);
    // Whether late Newton steps are followed by the local solves on the unknowns that hold
    // the residual (on unless set; tests compare the two).
    void setLocalSolves(bool on);
    // Whether a first Newton step that had to be halved once is followed by the system at
    // the linearisation points of its full length (on unless set; tests compare the two).
    void setHalvedStepPoints(bool on);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace fem::solve
