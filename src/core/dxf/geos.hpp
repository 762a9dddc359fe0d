#pragma once
// Owning handles over GEOS's reentrant C API, for the DXF import and the CAD wizard.
//
// Every thread has a GEOS context of its own, made on first use. A GEOS call that fails
// (a null result, an exception code 2 from a predicate, -1 or 0 from a measure) throws
// GeosError with GEOS's own message. Only this file's source includes geos_c.h: callers
// see the handle type and plain point lists.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

struct GEOSGeom_t;

namespace dxf {

struct Point {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const Point&) const = default;
};

// An ordered sequence of points; a ring repeats its first point at the end.
using PointList = std::vector<Point>;

struct Bounds {
    double minx = 0.0;
    double miny = 0.0;
    double maxx = 0.0;
    double maxy = 0.0;
};

class GeosError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A GEOS call stopped by GeosWorkLimit.
class GeosWorkExceeded : public GeosError {
public:
    using GeosError::GeosError;
};

// While alive, GEOS's interruption checks during this thread's calls are counted; past
// `max_checks` the running call stops and throws GeosWorkExceeded. On any thread, a call
// made while the import is cancelled (import_limits.hpp) stops and throws
// DxfImportCancelled. GEOS 3.11 keeps one interruption flag for the whole process: a call
// on another thread at the very same moment may be stopped too, and fails as usual.
class GeosWorkLimit {
public:
    explicit GeosWorkLimit(std::size_t max_checks);
    ~GeosWorkLimit();
    GeosWorkLimit(const GeosWorkLimit&) = delete;
    GeosWorkLimit& operator=(const GeosWorkLimit&) = delete;
    std::size_t used() const { return used_; }

private:
    friend struct GeosInterrupts;
    std::size_t max_;
    std::size_t used_ = 0;
    GeosWorkLimit* previous_;
};

// One GEOS geometry, owned. Copies are deep; a default-made handle holds nothing.
class Geometry {
public:
    Geometry() = default;
    // Takes ownership; a null pointer throws GeosError with the thread's last GEOS message.
    explicit Geometry(GEOSGeom_t* owned);
    Geometry(const Geometry& other);
    Geometry& operator=(const Geometry& other);
    Geometry(Geometry&& other) noexcept;
    Geometry& operator=(Geometry&& other) noexcept;
    ~Geometry();

    // A polygon of the exterior ring and holes; rings are closed when they are not.
    static Geometry polygon(const PointList& exterior, const std::vector<PointList>& holes = {});
    static Geometry line_string(const PointList& points);
    static Geometry point(Point p);
    // A multi-line-string made of the given line strings (consumed).
    static Geometry multi_line_string(std::vector<Geometry> lines);

    explicit operator bool() const { return g_ != nullptr; }
    GEOSGeom_t* get() const { return g_; }

    std::string type_name() const;
    bool is_empty() const;
    bool is_polygon() const;
    std::size_t num_points() const;

    // Rings of a polygon in stored order, closing point included.
    PointList exterior() const;
    std::vector<PointList> holes() const;
    std::size_t hole_count() const;
    // Coordinates of a point, line string or ring.
    PointList coordinates() const;
    // The members of a collection (a copy each); a single geometry gives itself.
    std::vector<Geometry> parts() const;
    // The points of each line string of a line string or a collection of them, in order.
    std::vector<PointList> line_strings() const;

    double area() const;
    double length() const;
    // The box around every vertex; throws GeosError for an empty geometry.
    Bounds bounds() const;
    Point centroid() const;
    // A point inside the geometry (GEOS point-on-surface).
    Point representative_point() const;
    // The centre of the largest circle inside a polygonal geometry (its pole of
    // inaccessibility: the inside point farthest from every ring, holes included), found to
    // within `tolerance`.
    Point inscribed_centre(double tolerance) const;
    // Strict: a point on the boundary is not contained.
    bool contains(Point p) const;
    bool contains(const Geometry& other) const;
    bool intersects(const Geometry& other) const;
    // No point of `other` lies outside this one.
    bool covers(const Geometry& other) const;
    double distance(Point p) const;
    double distance(const Geometry& other) const;
    bool equals_exact(const Geometry& other, double tolerance = 0.0) const;

    Geometry intersection(const Geometry& other) const;
    Geometry difference(const Geometry& other) const;
    Geometry union_with(const Geometry& other) const;
    Geometry unary_union() const;
    Geometry buffer(double width, int quadrant_segments = 8) const;
    // The exterior ring of a polygon as a line string.
    Geometry exterior_ring() const;
    // A polygon bounded by the exterior ring alone (holes filled).
    Geometry filled() const;
    // Precision reduced to `grid` in the mode that keeps the result valid.
    Geometry with_precision(double grid) const;
    // The faces of closed line work (GEOS polygonize), as polygons in GEOS's order.
    std::vector<Geometry> polygonize() const;
    // The same of this line work and `more` after it, polygonized together.
    std::vector<Geometry> polygonize_with(const Geometry& more) const;

private:
    GEOSGeom_t* g_ = nullptr;
};

}  // namespace dxf
