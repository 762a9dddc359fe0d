#pragma once
// Reading one DXF drawing into snapped line work: every LINE, ARC, CIRCLE, LWPOLYLINE,
// POLYLINE and SPLINE of the model space becomes a point list (arcs, bulges and splines
// flattened within ARC_SAG), its points snapped to the SNAP_TOL grid so that the ends
// of neighbouring entities meet exactly.
//
// Drawings are outside input. Before dxflib reads a file, its group-code pairs are
// checked (dxf_scan.hpp), and the points it flattens to are counted: a file that cannot
// be read, a broken one and one that flattens to more than MAX_DRAWING_POINTS points are
// refused with DxfValidationError. Coordinates are taken as stored, in millimetres; the
// drawing's unit setting is only reported (DxfReadInfo).
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/dxf/geos.hpp"
#include "core/dxf/spline.hpp"

namespace dxf {

inline constexpr double SNAP_TOL = 1e-05;            // mm, node snapping grid
inline constexpr double ARC_SAG = 0.05;              // mm, largest chord sagitta
inline constexpr std::size_t MAX_DRAWING_POINTS = 5'000'000;
inline constexpr std::size_t MAX_DRAWING_BYTES = 256u << 20;
inline constexpr double MAX_COORDINATE = 1e9;        // mm; beyond it a drawing counts as broken

struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// The model-space entities the import reads, as dxflib gives them. Coordinates of arcs,
// circles and 2-D polylines are in the entity's object coordinate system (extrusion).
struct LineEntity {
    Vec3 start, end;
};
struct ArcEntity {
    Vec3 centre;
    double radius = 0.0;
    double start_deg = 0.0, end_deg = 0.0;
    Vec3 extrusion{0.0, 0.0, 1.0};
};
struct CircleEntity {
    Vec3 centre;
    double radius = 0.0;
    Vec3 extrusion{0.0, 0.0, 1.0};
};
struct PolylineVertex {
    double x = 0.0, y = 0.0, z = 0.0;
    double bulge = 0.0;
};
struct PolylineEntity {
    bool lightweight = true;          // LWPOLYLINE, else POLYLINE
    std::vector<PolylineVertex> vertices;
    bool closed = false;
    bool three_d = false;              // a 3-D polyline: world coordinates, no bulges
    double elevation = 0.0;
    Vec3 extrusion{0.0, 0.0, 1.0};
};
struct SplineEntity {
    Nurbs curve;
    std::size_t fit_points = 0;
};
using DxfEntity = std::variant<LineEntity, ArcEntity, CircleEntity, PolylineEntity, SplineEntity>;

// "LINE", "ARC", "CIRCLE", "LWPOLYLINE", "POLYLINE" or "SPLINE".
const char* entity_type(const DxfEntity& e);

// What the reader learnt beside the geometry.
struct DxfReadInfo {
    std::optional<int> insunits;  // $INSUNITS of the header (1 inches, 4 millimetres, ...)
};

// value rounded to the tol grid, ties to even; unchanged for tol <= 0.
double _snap(double value, double tol = SNAP_TOL);
Point _snap_pt(Point pt, double tol = SNAP_TOL);

// (radius, angle in degrees in [0, 360)); (0, 0) gives (0, 0).
std::pair<double, double> cart2polar(double x, double y);
Point polar2cart(double r, double deg);

// The arc of centre (cx, cy) and radius r counter-clockwise from a0_deg to a1_deg (a full
// turn when a1 <= a0 is raised by 360; past one turn, only the part that the angles show
// modulo 360), its chords within `sag`; r <= 0 gives the centre.
PointList _arc_points(double cx, double cy, double r, double a0_deg, double a1_deg, double sag = ARC_SAG);

// The point list of one entity (none or one list), in world x and y; the snapping grid
// decides which polyline bulges are too flat to be told from their chords.
std::vector<PointList> _entity_to_polyline(const DxfEntity& e, PointBudget* budget = nullptr, double snap_tol = SNAP_TOL);

// The model-space entities of a file in stored order; `info` (when given) gets the units.
std::vector<DxfEntity> read_dxf_entities(const std::string& path, DxfReadInfo* info = nullptr);

// The drawing's line strings in stored order, at least one.
std::vector<Geometry> load_dxf_linework(const std::string& path, double snap_tol = SNAP_TOL,
                                        DxfReadInfo* info = nullptr);

}  // namespace dxf
