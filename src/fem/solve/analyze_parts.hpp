#pragma once
// The parts of mi_analyze's work, shared by its files: the mesh and solver state kept with
// the document (analyze_cache.cpp), how the drawing is meshed (mesh_plan.cpp), the static
// problem and its solution (static_solve.cpp) and the time-harmonic one
// (harmonic_assembly.cpp); analyze.cpp runs them in order.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fem/mesh/mesh.hpp"
#include "fem/model/document.hpp"
#include "fem/post/solution.hpp"
#include "fem/solve/analyze.hpp"
#include "fem/solve/harmonic.hpp"
#include "fem/solve/hint_store.hpp"
#include "fem/solve/reference_hints.hpp"
#include "fem/solve/solver.hpp"

namespace fem::solve::detail {

// Mesh and solver state kept with the document between solves.
struct Cache : model::Attachment {
    std::uint64_t revision = ~0ull;
    mesh::MeshInput input;
    std::vector<std::pair<int, int>> edge_owner;
    mesh::MeshResult mesh;
    Solver solver;
    HarmonicSolver harmonic_solver;
    std::string pair_key;
    std::string settings_key;  // smallest angle and smart meshing the mesh was made with
    Hints hints;  // the size hints the mesh was made with (none: null)
    // the frozen-permeability solution last read, and the hints its mesh was made with
    Hints prev_hints;
    std::string prev_path;
    std::filesystem::file_time_type prev_time;
    std::shared_ptr<post::Solution> prev;
    std::string last_path;
    std::filesystem::file_time_type last_time;
    std::shared_ptr<post::Solution> last;
};

// The document's cache, made when it has none.
std::shared_ptr<Cache> cache_of(model::Document& doc);

// The frozen-permeability solution a model names, on its own mesh (kept on
// the document while the file is unchanged); "" or why it cannot be used.
std::string read_previous(Cache& cache, const std::string& previous, std::shared_ptr<post::Solution>& prev);

// The previous solution's relative permeability (secant for nonlinear materials) of each
// element of `m` that `wanted` names: its own element's where the mesh is the one that
// solution was made on, else the one at the element's centroid, with a warning; -1 where
// the previous mesh does not reach (`fate` says what they take then).
std::vector<double> previous_mu(const post::Solution& prev, const mesh::Mesh& m, bool same_geometry,
                                const std::function<bool(std::size_t)>& wanted, const char* fate,
                                std::vector<std::string>& warnings);

// The element's material when it is nonlinear, else null.
const Material* nonlinear_of(const Problem& p, const mesh::Mesh& m, std::size_t e);

// "MFPR" section: fingerprint, then f64 smallest angle and u8 smart meshing used.
inline constexpr const char* kFingerprintTag = "MFPR";
// The size hints a mesh was made with, so that a solve on this solution's permeabilities (a
// frozen-permeability harmonic solve of the same drawing) meshes alike.
inline constexpr const char* kHintsTag = "MHNT";

// The two drawn edges of a periodic (format 4) or anti-periodic (format 5) boundary.
struct PeriodicPair {
    std::string name;
    bool anti = false;
    std::pair<int, int> a, b;  // (kind, index) of the drawn segment or arc
    bool reversed = false;     // b runs the other way round
};

// Pairs every periodic boundary's two edges; the orientation is the one under which the
// ends correspond by a turn about the origin or by a shift.
std::vector<PeriodicPair> periodic_pairs(const model::Document& doc);

// Mesh nodes along a drawn edge with their parameters, in order.
std::vector<std::pair<double, int>> nodes_along(const model::Document& doc, const mesh::Mesh& m,
                                                const std::vector<std::pair<int, int>>& owner, std::pair<int, int> obj);

// The document's mesher input with the given extra cuts of drawn edges (kind, index) at
// parameters in (0, 1).
mesh::MeshInput mesh_input_split(const model::Document& doc, std::vector<std::pair<int, int>>* edgeOwner,
                                 const std::map<std::pair<int, int>, std::vector<double>>& splits);

std::string encode_fingerprint(const std::string& fp, double min_angle, bool smart);

// What is refused before any meshing: a problem the engine does not solve, a label of an
// undefined material, arcs cut into hopelessly many pieces. "" or why.
std::string refuse_before_meshing(const model::Document& doc);

// How the drawing is meshed: its geometry's fingerprint, the smallest angle and smart meshing
// (a frozen-permeability solve of the same drawing takes the previous solution's), and the
// size hints.
struct MeshPlan {
    std::string fp;
    double min_angle = 0;
    bool smart = false;
    bool same_geometry = false;  // the previous solution's drawing is this one
    std::string settings_key;
    std::string pair_key;
    Hints hints;
    ReferenceHints reference;
};

// Without smart meshing, a static drawing is meshed with the hints of its reference field
// (when `refine`); a frozen-permeability solve, with those of the solution it reads.
MeshPlan plan_mesh(const model::Document& doc, const Cache& cache, const post::Solution* prev, bool refine,
                  const std::vector<PeriodicPair>& pairs);

// The cache's mesh made anew when the drawing, its periodic pairs, the settings or the hints
// changed since it was made; "" or what failed. A drawing whose hinted mesh cannot be made is
// meshed without its hints (`plan.hints` cleared, `hinted` told).
std::string ensure_mesh(const model::Document& doc, Cache& cache, const std::vector<PeriodicPair>& pairs, MeshPlan& plan,
                       bool* hinted, std::vector<std::string>& warnings);

// The blocks of each circuit, in region order.
std::map<const model::Circuit*, std::vector<int>> circuit_blocks(const std::vector<const model::Circuit*>& regCircuit);

// What a static and a time-harmonic solution hold alike: units, the mesh and the drawn
// outline, each region's label.
std::shared_ptr<post::Solution> new_solution(const model::Document& doc, const Problem& p, const mesh::Mesh& m,
                                            const mesh::MeshInput& in, const std::vector<const model::Circuit*>& regCircuit);

// Each extension before the solve, keeping its state; "" or what one threw.
std::string extensions_before(AnalyzeContext& ctx, std::vector<std::shared_ptr<void>>& states);

// Each extension with the finished solution; "" or what one threw.
std::string extensions_after(AnalyzeContext& ctx, const std::vector<std::shared_ptr<void>>& states, const Solution& s,
                            post::Solution& sol);

// The problem's materials, one for each material the labels use (`matIndex`: name ->
// index); "" or why one cannot be used.
std::string problem_materials(const model::Document& doc, Problem& p, std::map<std::string, int>& matIndex,
                             std::vector<std::string>& warnings);

// Each region's material, magnetisation and current density: the material's own source, and
// its circuit's current (`regCircuit`, `weight`: each block's share of it). Series circuits
// put turns x I through every block; parallel circuits share I among their blocks in
// proportion to conductance (area x sigma, or area when no block conducts). "" or why.
std::string problem_regions(const model::Document& doc, const mesh::Mesh& m, const std::map<std::string, int>& matIndex,
                           bool harmonic, Problem& p, std::vector<const model::Circuit*>& regCircuit,
                           std::map<int, double>& weight, std::vector<std::string>& warnings);

// The boundaries of the drawn edges: fixed potentials, and the links of periodic and
// anti-periodic pairs (`edgeBoundary`: each input edge's boundary name). "" or why.
std::string problem_boundaries(const model::Document& doc, const Cache& cache, const std::vector<PeriodicPair>& pairs,
                              Problem& p, std::vector<std::string>& edgeBoundary);

// The static solution: the solver's field on the mesh, and each circuit's flux linkage (sum
// over its blocks of weight x (depth / A_b) x integral of A).
std::shared_ptr<post::Solution> store_static(const model::Document& doc, const Problem& p, const mesh::Mesh& m,
                                            const mesh::MeshInput& in, const Solution& s,
                                            const std::vector<const model::Circuit*>& regCircuit,
                                            const std::map<int, double>& weight);

// The time-harmonic solve of the problem set up; "" or why it failed.
std::string analyze_harmonic(model::Document& doc, Problem& p, const mesh::Mesh& m, const post::Solution* prev,
                            bool same_geometry, const std::vector<const model::Circuit*>& regCircuit,
                            const std::map<int, double>& weight, const std::vector<std::shared_ptr<void>>& states,
                            AnalyzeContext& ctx, AnalyzeOutcome& out);

}  // namespace fem::solve::detail
