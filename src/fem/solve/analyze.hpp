#pragma once
// mi_analyze's work: model document -> mesh (cached per mesh revision) -> magnetostatic
// problem -> solve -> post::Solution. The mesh, the matrix pattern and the symbolic
// factorisation stay in the document's solver_data while the mesh revision and the
// constraint/coupling node sets stay the same.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fem/mesh/mesh.hpp"
#include "fem/model/document.hpp"
#include "fem/post/solution.hpp"
#include "fem/solve/error_hints.hpp"
#include "fem/solve/problem.hpp"

namespace fem::solve {

// What an extension (the air-gap band) sees of one analysis.
struct AnalyzeContext {
    const model::Document& doc;
    const mesh::MeshInput& input;
    const mesh::Mesh& mesh;
    // Per input edge of `input`: the boundary name of the drawn segment or arc it came
    // from ("" for none) and that object (kind 0 segment, 1 arc; index).
    const std::vector<std::string>& edgeBoundary;
    const std::vector<std::pair<int, int>>& edgeOwner;
    Problem& problem;
    std::vector<std::string>& warnings;
    std::shared_ptr<void> state;  // the extension's own, kept from before() to after()
};

// Called before the solve: may add coupling blocks, fixed nodes or links, or throw
// std::runtime_error to fail the analysis with that message. `after` is called with
// the finished solution (may fill Solution::extra).
struct ProblemExtension {
    std::function<void(AnalyzeContext&)> before;
    std::function<void(AnalyzeContext&, const Solution&, post::Solution&)> after;
};
void register_problem_extension(ProblemExtension ext);

struct AnalyzeOutcome {
    std::shared_ptr<post::Solution> solution;  // null on failure
    std::string error;
    std::vector<std::string> warnings;
    int iterations = 0;      // Newton iterations of the solve
    int factorizations = 0;  // numeric factorisations of the Jacobian among them
};

// `previous`: the frozen-permeability solution file of a time-harmonic problem (found by
// the caller; "" when the model names none), read here.
AnalyzeOutcome analyze(model::Document& doc, const std::string& previous = {});

// The drawing solved on the mesh its features size, without the hints of its reference field
// (what those hints are found on); `band`, if given, receives the air-gap band's neighbourhood
// on that mesh.
AnalyzeOutcome analyze_unrefined(model::Document& doc, BandReach* band = nullptr);

// The document's mesher input (drawn edges with arcs split into their pieces).
mesh::MeshInput mesh_input(const model::Document& doc, std::vector<std::pair<int, int>>* edgeOwner = nullptr);

// The solution last written for the document at `path` (fast path of mi_loadsolution),
// valid while the file's modification time is the one recorded. Taking it hands it over
// once: the caller then holds it alone, and a later load reads the file.
void remember_solution(model::Document& doc, const std::string& path, std::shared_ptr<post::Solution> sol);
std::shared_ptr<post::Solution> take_remembered_solution(model::Document& doc, const std::string& path);

// "<stem>.ans" beside the model's name (a final ".fem" in any case removed).
std::string solution_path(const std::string& modelName);

}  // namespace fem::solve
