#pragma once
// Linear complex solve of a time-harmonic problem (UMFPACK, symbolic analysis reused
// while the matrix pattern stays the same).
#include <memory>
#include <string>

#include "fem/solve/problem.hpp"

namespace fem::solve {

class HarmonicSolver {
public:
    HarmonicSolver();
    ~HarmonicSolver();
    HarmonicSolver(const HarmonicSolver&) = delete;
    HarmonicSolver& operator=(const HarmonicSolver&) = delete;

    // False with `error` set when the system is singular or the input inconsistent.
    bool solve(const Problem& p, const HarmonicData& h, HarmonicSolution& out, std::string& error);
    int symbolicAnalyses() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace fem::solve
