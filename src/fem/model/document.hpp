#pragma once
// The pre-processor document: the drawing (nodes, segments, arcs, block labels) plus
// everything a solve needs (materials, boundary and circuit properties, problem
// definition, previous-solution link). Plain data; the editing rules that keep the
// drawing a planar subdivision live in model/edit.hpp.
//
// Objects are referred to by their index in the vectors below. Indices are stable
// except where an edit says otherwise (mi_createradius removes its corner node; a
// move that merges nodes removes the merged ones).
#include <complex>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fem::model {

// Coincidence tolerance in mm for nodes, labels and identical edges.
inline constexpr double kEps = 1e-7;

struct Point {
    double x = 0;
    double y = 0;
};

struct Node {
    double x = 0;
    double y = 0;
    int group = 0;
    bool selected = false;
    Point p() const { return {x, y}; }
};

struct Segment {
    int n0 = 0;  // node indices
    int n1 = 0;
    std::string boundary;  // "" = none (natural boundary)
    bool hidden = false;   // hidden in the post-processor
    int group = 0;
    bool selected = false;
};

// Arc from node n0 counter-clockwise to node n1 about its centre, spanning
// angle_deg (0 < angle < 360). The centre follows from the ends and the angle
// (see geom/arc.hpp).
struct Arc {
    int n0 = 0;
    int n1 = 0;
    double angle_deg = 0;
    double maxseg_deg = 1;  // largest discretisation span in degrees
    std::string boundary;   // "" = none
    bool hidden = false;
    int group = 0;
    bool selected = false;
};

inline constexpr const char* kNoMesh = "<No Mesh>";

struct BlockLabel {
    double x = 0;
    double y = 0;
    std::string material;  // by name, need not exist; "<No Mesh>" = region not meshed
    bool automesh = true;
    double meshsize = 0;   // mm, used when automesh is false
    std::string circuit;   // "" = no circuit (also for "None"/"<None>" as sent); kept verbatim otherwise
    double magdir = 0;     // degrees CCW from +x, unreduced
    int group = 0;
    int turns = 0;         // signed
    bool selected = false;
    Point p() const { return {x, y}; }
    bool no_mesh() const { return material == kNoMesh; }
};

struct BHPoint {
    double b = 0;  // T
    double h = 0;  // A/m
};

// The 14 values of mi_addmaterial, in that order, units as sent (no conversion).
// mu_x == mu_y == 0 means nonlinear (the B-H list defines it, origin implicit).
struct Material {
    std::string name;
    double mu_x = 1;
    double mu_y = 1;
    double h_c = 0;       // A/m
    double j = 0;         // A/mm^2
    double cduct = 0;     // MS/m
    double lam_d = 0;     // mm
    double phi_hmax = 0;  // degrees
    double lam_fill = 1;  // fraction
    int lam_type = 0;     // 0 laminated/solid steel, 3 magnet wire ("winding" kind)
    double phi_hx = 0;
    double phi_hy = 0;
    int nstr = 0;
    double wire_d = 0;    // mm
    std::vector<BHPoint> bh;  // in the order added, without the implicit origin
    bool nonlinear() const { return mu_x == 0 && mu_y == 0; }
};

// The 12 fields of mi_addboundprop. format 0 = prescribed A (A0 + A1 x + A2 y ...),
// 6 = periodic air-gap (sliding band) whose sides are turned by the two angles.
struct BoundaryProp {
    std::string name;
    double a0 = 0, a1 = 0, a2 = 0, phi = 0;
    double mu = 0, sig = 0, c0 = 0, c1 = 0;
    int format = 0;
    double inner_angle = 0;  // degrees, absolute, unreduced
    double outer_angle = 0;
};

struct Circuit {
    std::string name;                 // case and blanks significant
    std::complex<double> current{0};  // A; complex phasor in harmonic problems
    int type = 1;                     // 1 = series, 0 = parallel
};

struct ProblemDef {
    double frequency = 0;  // Hz; 0 = magnetostatic
    std::string units = "millimeters";
    std::string type = "planar";
    double precision = 1e-8;
    double depth = 1;      // mm
    double minangle = 30;  // degrees
    int acsolver = 0;
    bool smartmesh = true;
    std::string previous;  // previous-solution file name, exactly as given ("" = none)
    int previous_type = 0; // 2 = frozen permeability
};

// Opaque per-document data owned by other engine parts (for example a mesh cache).
struct Attachment {
    virtual ~Attachment() = default;
};

// Acceleration data of the editing functions (model/edit.cpp). A copy of a document
// starts without it; it is rebuilt on demand.
struct EditCache {
    virtual ~EditCache() = default;
};
class EditCacheSlot {
public:
    EditCacheSlot() = default;
    EditCacheSlot(const EditCacheSlot&) {}
    EditCacheSlot& operator=(const EditCacheSlot&) {
        ptr.reset();
        return *this;
    }
    EditCacheSlot(EditCacheSlot&&) noexcept = default;
    EditCacheSlot& operator=(EditCacheSlot&&) noexcept = default;
    std::unique_ptr<EditCache> ptr;
};

struct Document {
    std::string name;  // file path once opened or saved; "" for an unsaved new document

    std::vector<Node> nodes;
    std::vector<Segment> segments;
    std::vector<Arc> arcs;
    std::vector<BlockLabel> labels;

    std::vector<Material> materials;       // in definition order, unique names
    std::vector<BoundaryProp> boundaries;  // unique names
    std::vector<Circuit> circuits;         // unique names
    ProblemDef problem;

    // Bumped by every edit that can change the mesh (geometry, label positions and
    // mesh settings, smallest angle, smart meshing). Not by materials, circuits,
    // boundary values, band angles, frequency or depth.
    std::uint64_t mesh_revision = 0;

    // Edits that would grow the drawing beyond this many objects (nodes, edges and
    // labels together) are refused, so a runaway script cannot exhaust memory.
    std::size_t object_limit = 2'000'000;
    std::size_t object_count() const { return nodes.size() + segments.size() + arcs.size() + labels.size(); }

    // Slot for the solver side (mesh and factorisation caches, last solution).
    std::shared_ptr<Attachment> solver_data;

    Material* find_material(const std::string& n);
    const Material* find_material(const std::string& n) const;
    BoundaryProp* find_boundary(const std::string& n);
    const BoundaryProp* find_boundary(const std::string& n) const;
    Circuit* find_circuit(const std::string& n);
    const Circuit* find_circuit(const std::string& n) const;

    // Spatial index of nodes and edges kept by the editing functions. Code that moves
    // nodes or edges in place (rather than through model/edit.hpp) must reset it.
    mutable EditCacheSlot edit_cache;

    Point node_point(int i) const { return nodes[static_cast<std::size_t>(i)].p(); }
};

}  // namespace fem::model
