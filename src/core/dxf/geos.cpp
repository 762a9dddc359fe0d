/*
 * Wraps GEOS geometries in owning handles and turns the C API's failure codes into exceptions. An
 * operation fetches the thread's context, passes raw pointers to GEOS and sends the result through
 * check, predicate or fail; new geometry ends up owned by a Geometry, and coordinates are copied
 * out into point lists. While GEOS works, its interruption checks reach one process-wide callback
 * that counts them against the thread's current limit and polls for cancellation. That callback
 * can't throw through GEOS, so it leaves a per-thread reason, and fail turns it into the matching
 * exception once the stopped call has returned its failure value.
 */
#include "core/dxf/geos.hpp"

#include <geos_c.h>

#include <cmath>
#include <mutex>
#include <string>
#include <utility>

#include "core/dxf/import_limits.hpp"

#if GEOS_VERSION_MAJOR != 3 || GEOS_VERSION_MINOR != 11
#error "the DXF import is written and tested against GEOS 3.11 (its polygonize order is pinned by the tests)"
#endif

namespace dxf {

// GEOS calls back, on the thread whose call it is, before each of its interruption checks.
struct GeosInterrupts {
    // Work means the thread's limit ran out, Cancel that the import was cancelled; None leaves a
    // failure as an ordinary GEOS error.
    enum class Why { None, Work, Cancel };
    // The innermost live limit of this thread, or null when calls are not counted. Cancellation is
    // polled either way.
    static thread_local GeosWorkLimit* limit;
    static thread_local Why why;
    static GEOSInterruptCallback* previous;

    // Called from both Context and GeosWorkLimit, so the callback is in place whichever a thread
    // makes first. The once flag matters: a second registration would return on_check itself as
    // the previous callback, and on_check would then call itself without end.
    static void install() {
        static std::once_flag once;
        std::call_once(once, [] { previous = GEOS_interruptRegisterCallback(&on_check); });
    }
    // With max_ at 3, checks one to three pass and the fourth raises used_ to 4, which sets Work.
    // Once a reason is set, counting and polling stop, so the first reason found is the one
    // reported.
    static void on_check() {
        if (previous) previous();
        if (why == Why::None) {
            if (limit && ++limit->used_ > limit->max_) why = Why::Work;
            else if (import_cancel_requested()) why = Why::Cancel;
        }
        // Asked again at every check until this thread's call stops: another thread's
        // check may have taken the process-wide request first.
        if (why != Why::None) GEOS_interruptRequest();
    }
    // The reason this thread's last call was stopped, cleared.
    static Why take() { return std::exchange(why, Why::None); }
};

thread_local GeosWorkLimit* GeosInterrupts::limit = nullptr;
thread_local GeosInterrupts::Why GeosInterrupts::why = GeosInterrupts::Why::None;
GEOSInterruptCallback* GeosInterrupts::previous = nullptr;

// Limits nest: the new one remembers the limit it replaces, and checks made while it lives count
// towards it alone, not towards the outer one. They must be destroyed in reverse order of
// creation, on the thread that made them, as local variables are.
GeosWorkLimit::GeosWorkLimit(std::size_t max_checks) : max_(max_checks), previous_(GeosInterrupts::limit) {
    GeosInterrupts::install();
    GeosInterrupts::limit = this;
}

GeosWorkLimit::~GeosWorkLimit() {
    GeosInterrupts::limit = previous_;
    // Drops a reason not yet taken, so that a later failure on this thread isn't reported as
    // exceeded work or a cancellation.
    GeosInterrupts::why = GeosInterrupts::Why::None;
}

namespace {

// The calling thread's context; GEOS reports errors through the handler into `message`.
struct Context {
    GEOSContextHandle_t handle = nullptr;
    std::string message;

    Context() {
        GeosInterrupts::install();
        handle = GEOS_init_r();
        // GEOS keeps this object's address for its handlers, so the context must stay where it was
        // built; that is why copying is deleted.
        GEOSContext_setErrorMessageHandler_r(handle, &Context::on_error, this);
        GEOSContext_setNoticeMessageHandler_r(handle, &Context::on_notice, this);
    }
    ~Context() { GEOS_finish_r(handle); }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    static void on_error(const char* text, void* self) { static_cast<Context*>(self)->message = text ? text : ""; }
    static void on_notice(const char*, void*) {}
};

Context& context() {
    // Built on the thread's first use and finished when the thread ends.
    thread_local Context ctx;
    return ctx;
}

GEOSContextHandle_t ctx() { return context().handle; }

// Builds the text before clearing the stored message, because GEOS writes a message only when it
// reports an error: left in place, it would be quoted by a later failure that has none of its own.
// Taking the reason clears it too, so each stop is reported once.
[[noreturn]] void fail(const char* what) {
    std::string text = std::string("GEOS ") + what + " failed";
    const std::string& m = context().message;
    if (!m.empty()) text += ": " + m;
    context().message.clear();
    switch (GeosInterrupts::take()) {
        case GeosInterrupts::Why::Cancel:
            throw DxfImportCancelled();
        case GeosInterrupts::Why::Work:
            // GeosWorkExceeded is a GeosError, so a caller that treats the two differently must
            // catch this one first.
            throw GeosWorkExceeded(text);
        case GeosInterrupts::Why::None:
            break;
    }
    throw GeosError(text);
}

GEOSGeometry* check(GEOSGeometry* g, const char* what) {
    if (!g) fail(what);
    return g;
}

// GEOS predicates answer 0 for false, 1 for true and 2 for an exception; testing the raw char as a
// bool would read a failure as true.
bool predicate(char result, const char* what) {
    if (result == 2) fail(what);
    return result == 1;
}

// With close set, the three points (0,0), (1,0), (1,1) become a sequence of four whose index 3
// repeats (0,0). The ends are compared exactly, so a last point that differs from the first by a
// rounding error still gets a closing point after it. An empty list stays empty.
GEOSCoordSequence* make_sequence(const PointList& pts, bool close) {
    const bool add = close && !pts.empty() && !(pts.front() == pts.back());
    const unsigned n = static_cast<unsigned>(pts.size() + (add ? 1 : 0));
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(ctx(), n, 2);
    if (!seq) fail("coordinate sequence");
    for (unsigned i = 0; i < pts.size(); ++i) GEOSCoordSeq_setXY_r(ctx(), seq, i, pts[i].x, pts[i].y);
    if (add) GEOSCoordSeq_setXY_r(ctx(), seq, n - 1, pts.front().x, pts.front().y);
    return seq;
}

// Copies the points out, since the sequence still belongs to its geometry and goes when that is
// destroyed.
PointList sequence_points(const GEOSCoordSequence* seq) {
    if (!seq) fail("coordinates");
    unsigned n = 0;
    if (!GEOSCoordSeq_getSize_r(ctx(), seq, &n)) fail("coordinates");
    PointList out(n);
    for (unsigned i = 0; i < n; ++i)
        if (!GEOSCoordSeq_getXY_r(ctx(), seq, i, &out[i].x, &out[i].y)) fail("coordinates");
    return out;
}

GEOSGeometry* make_ring(const PointList& pts) {
    // The ring takes over the sequence, so it isn't destroyed here.
    return check(GEOSGeom_createLinearRing_r(ctx(), make_sequence(pts, true)), "linear ring");
}

// Throws directly rather than through fail, as GEOS has reported nothing. A multipolygon is
// refused as well, even with a single member.
void require_polygon(const GEOSGeometry* g, const char* what) {
    if (!g || GEOSGeomTypeId_r(ctx(), g) != GEOS_POLYGON) throw GeosError(std::string(what) + " needs a polygon");
}

void need(const GEOSGeometry* a, const GEOSGeometry* b, const char* what) {
    if (!a || !b) throw GeosError(std::string(what) + " of no geometry");
}

Point point_xy(const GEOSGeometry* p, const char* what) {
    // An empty point has no coordinates to read and gives the origin, so the centroid of an empty
    // geometry is {0, 0} and not an error.
    if (GEOSisEmpty_r(ctx(), p) == 1) return {0.0, 0.0};
    Point out;
    if (!GEOSGeomGetX_r(ctx(), p, &out.x) || !GEOSGeomGetY_r(ctx(), p, &out.y)) fail(what);
    return out;
}

}  // namespace

Geometry::Geometry(GEOSGeom_t* owned) : g_(check(owned, "operation")) {}

Geometry::Geometry(const Geometry& other) : g_(other.g_ ? check(GEOSGeom_clone_r(ctx(), other.g_), "copy") : nullptr) {}

Geometry& Geometry::operator=(const Geometry& other) {
    if (this != &other) {
        // The clone is made before anything changes: if it throws, this handle keeps its geometry.
        // After the swap, the old geometry is destroyed along with copy.
        Geometry copy(other);
        std::swap(g_, copy.g_);
    }
    return *this;
}

Geometry::Geometry(Geometry&& other) noexcept : g_(std::exchange(other.g_, nullptr)) {}

Geometry& Geometry::operator=(Geometry&& other) noexcept {
    // Without this test, moving a handle onto itself would destroy the geometry it holds.
    if (this != &other) {
        if (g_) GEOSGeom_destroy_r(ctx(), g_);
        g_ = std::exchange(other.g_, nullptr);
    }
    return *this;
}

Geometry::~Geometry() {
    if (g_) GEOSGeom_destroy_r(ctx(), g_);
}

Geometry Geometry::polygon(const PointList& exterior, const std::vector<PointList>& holes) {
    GEOSGeometry* shell = make_ring(exterior);
    std::vector<GEOSGeometry*> inner;
    // The rings are raw pointers until the polygon adopts them, so a hole that can't be built must
    // free the shell and the holes made before it.
    try {
        for (const auto& h : holes) inner.push_back(make_ring(h));
    } catch (...) {
        GEOSGeom_destroy_r(ctx(), shell);
        for (auto* r : inner) GEOSGeom_destroy_r(ctx(), r);
        throw;
    }
    return Geometry(check(GEOSGeom_createPolygon_r(ctx(), shell, inner.data(), static_cast<unsigned>(inner.size())),
                          "polygon"));
}

Geometry Geometry::line_string(const PointList& points) {
    return Geometry(check(GEOSGeom_createLineString_r(ctx(), make_sequence(points, false)), "line string"));
}

Geometry Geometry::point(Point p) { return Geometry(check(GEOSGeom_createPointFromXY_r(ctx(), p.x, p.y), "point")); }

Geometry Geometry::multi_line_string(std::vector<Geometry> lines) {
    std::vector<GEOSGeometry*> raw;
    raw.reserve(lines.size());
    // Each handle gives up its pointer because the collection takes the members over; a handle
    // that kept it would destroy the line a second time.
    for (auto& l : lines) raw.push_back(std::exchange(l.g_, nullptr));
    GEOSGeometry* out =
        GEOSGeom_createCollection_r(ctx(), GEOS_MULTILINESTRING, raw.data(), static_cast<unsigned>(raw.size()));
    if (!out) {
        for (auto* g : raw) GEOSGeom_destroy_r(ctx(), g);
        fail("multi line string");
    }
    return Geometry(out);
}

std::string Geometry::type_name() const {
    if (!g_) return "none";
    char* t = GEOSGeomType_r(ctx(), g_);
    if (!t) fail("type");
    std::string out(t);
    // GEOS allocates the name, so it goes back through GEOS's own free once copied.
    GEOSFree_r(ctx(), t);
    return out;
}

bool Geometry::is_empty() const { return !g_ || predicate(GEOSisEmpty_r(ctx(), g_), "emptiness test"); }

bool Geometry::is_polygon() const { return g_ && GEOSGeomTypeId_r(ctx(), g_) == GEOS_POLYGON; }

// Counts closing points too: a square without holes gives 5. A handle holding nothing gives 0.
std::size_t Geometry::num_points() const {
    if (!g_) return 0;
    const int n = GEOSGetNumCoordinates_r(ctx(), g_);
    if (n < 0) fail("coordinate count");
    return static_cast<std::size_t>(n);
}

PointList Geometry::exterior() const {
    require_polygon(g_, "exterior");
    const GEOSGeometry* ring = GEOSGetExteriorRing_r(ctx(), g_);
    if (!ring) fail("exterior ring");
    return sequence_points(GEOSGeom_getCoordSeq_r(ctx(), ring));
}

std::size_t Geometry::hole_count() const {
    require_polygon(g_, "holes");
    const int n = GEOSGetNumInteriorRings_r(ctx(), g_);
    if (n < 0) fail("interior rings");
    return static_cast<std::size_t>(n);
}

std::vector<PointList> Geometry::holes() const {
    const std::size_t n = hole_count();
    std::vector<PointList> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const GEOSGeometry* ring = GEOSGetInteriorRingN_r(ctx(), g_, static_cast<int>(i));
        if (!ring) fail("interior ring");
        out.push_back(sequence_points(GEOSGeom_getCoordSeq_r(ctx(), ring)));
    }
    return out;
}

PointList Geometry::coordinates() const {
    if (!g_) throw GeosError("coordinates of no geometry");
    // Comes before the type test, so an empty geometry of any type, a polygon included, gives an
    // empty list instead of an error.
    if (GEOSisEmpty_r(ctx(), g_) == 1) return {};
    const int type = GEOSGeomTypeId_r(ctx(), g_);
    if (type != GEOS_POINT && type != GEOS_LINESTRING && type != GEOS_LINEARRING)
        throw GeosError("coordinates need a point, line string or ring");
    return sequence_points(GEOSGeom_getCoordSeq_r(ctx(), g_));
}

// Members belong to the collection, so they are cloned and outlive it. One level is opened: a
// collection inside a collection comes back as a single part.
std::vector<Geometry> Geometry::parts() const {
    std::vector<Geometry> out;
    if (!g_) return out;
    const int n = GEOSGetNumGeometries_r(ctx(), g_);
    if (n < 0) fail("parts");
    for (int i = 0; i < n; ++i) {
        const GEOSGeometry* part = GEOSGetGeometryN_r(ctx(), g_, i);
        if (!part) fail("part");
        out.emplace_back(GEOSGeom_clone_r(ctx(), part));
    }
    return out;
}

// Other types give an empty list rather than an error, and that includes a linear ring. Within a
// collection, members that aren't plain line strings are skipped, nested multi line strings among
// them.
std::vector<PointList> Geometry::line_strings() const {
    std::vector<PointList> out;
    if (!g_) return out;
    const int type = GEOSGeomTypeId_r(ctx(), g_);
    if (type == GEOS_LINESTRING) {
        out.push_back(coordinates());
        return out;
    }
    if (type != GEOS_MULTILINESTRING && type != GEOS_GEOMETRYCOLLECTION) return out;
    const int n = GEOSGetNumGeometries_r(ctx(), g_);
    if (n < 0) fail("parts");
    for (int i = 0; i < n; ++i) {
        const GEOSGeometry* part = GEOSGetGeometryN_r(ctx(), g_, i);
        if (!part) fail("part");
        if (GEOSGeomTypeId_r(ctx(), part) != GEOS_LINESTRING) continue;
        // An empty line string keeps its place as an empty list.
        out.push_back(GEOSisEmpty_r(ctx(), part) == 1 ? PointList{} : sequence_points(GEOSGeom_getCoordSeq_r(ctx(), part)));
    }
    return out;
}

double Geometry::area() const {
    double a = 0.0;
    if (!g_ || !GEOSArea_r(ctx(), g_, &a)) fail("area");
    return a;
}

// For a polygon this is the whole perimeter, hole rings included.
double Geometry::length() const {
    double l = 0.0;
    if (!g_ || !GEOSLength_r(ctx(), g_, &l)) fail("length");
    return l;
}

Bounds Geometry::bounds() const {
    Bounds b;
    if (!g_ || GEOSisEmpty_r(ctx(), g_) == 1) throw GeosError("an empty geometry has no bounds");
    if (!GEOSGeom_getXMin_r(ctx(), g_, &b.minx) || !GEOSGeom_getYMin_r(ctx(), g_, &b.miny) ||
        !GEOSGeom_getXMax_r(ctx(), g_, &b.maxx) || !GEOSGeom_getYMax_r(ctx(), g_, &b.maxy))
        fail("bounds");
    return b;
}

Point Geometry::centroid() const {
    if (!g_) throw GeosError("centroid of no geometry");
    Geometry c(GEOSGetCentroid_r(ctx(), g_));
    return point_xy(c.g_, "centroid");
}

Point Geometry::representative_point() const {
    if (!g_) throw GeosError("representative point of no geometry");
    Geometry c(GEOSPointOnSurface_r(ctx(), g_));
    return point_xy(c.g_, "representative point");
}

Point Geometry::inscribed_centre(double tolerance) const {
    if (!g_) throw GeosError("inscribed circle of no geometry");
    // A line from the centre to the nearest boundary point.
    const Geometry radius(GEOSMaximumInscribedCircle_r(ctx(), g_, tolerance));
    const PointList ends = radius.coordinates();
    if (ends.empty()) fail("inscribed circle");
    return ends.front();
}

bool Geometry::contains(Point p) const { return contains(Geometry::point(p)); }

bool Geometry::contains(const Geometry& other) const {
    if (!g_ || !other.g_) throw GeosError("containment test of no geometry");
    return predicate(GEOSContains_r(ctx(), g_, other.g_), "containment test");
}

bool Geometry::intersects(const Geometry& other) const {
    if (!g_ || !other.g_) throw GeosError("intersection test of no geometry");
    return predicate(GEOSIntersects_r(ctx(), g_, other.g_), "intersection test");
}

// Unlike contains, this accepts geometry lying wholly on the boundary: an edge of a square is
// covered by the square but not contained in it.
bool Geometry::covers(const Geometry& other) const {
    if (!g_ || !other.g_) throw GeosError("cover test of no geometry");
    return predicate(GEOSCovers_r(ctx(), g_, other.g_), "cover test");
}

double Geometry::distance(Point p) const { return distance(Geometry::point(p)); }

double Geometry::distance(const Geometry& other) const {
    double d = 0.0;
    if (!g_ || !other.g_ || !GEOSDistance_r(ctx(), g_, other.g_, &d)) fail("distance");
    return d;
}

// Two handles holding nothing are equal; one against a geometry is not. Vertices are compared in
// stored order, so the same ring started at another corner counts as different.
bool Geometry::equals_exact(const Geometry& other, double tolerance) const {
    if (!g_ || !other.g_) return !g_ && !other.g_;
    return predicate(GEOSEqualsExact_r(ctx(), g_, other.g_, tolerance), "exact comparison");
}

Geometry Geometry::intersection(const Geometry& other) const {
    need(g_, other.g_, "intersection");
    // The result's type depends on the input: two squares sharing an edge meet in a line, and
    // disjoint ones give an empty geometry, not a null handle. A null from GEOS throws in the
    // constructor.
    return Geometry(GEOSIntersection_r(ctx(), g_, other.g_));
}

Geometry Geometry::difference(const Geometry& other) const {
    need(g_, other.g_, "difference");
    return Geometry(GEOSDifference_r(ctx(), g_, other.g_));
}

Geometry Geometry::union_with(const Geometry& other) const {
    need(g_, other.g_, "union");
    return Geometry(GEOSUnion_r(ctx(), g_, other.g_));
}

// On line work this also splits lines where they cross and merges overlapping stretches, which is
// the form polygonize needs.
Geometry Geometry::unary_union() const {
    need(g_, g_, "union");
    return Geometry(GEOSUnaryUnion_r(ctx(), g_));
}

Geometry Geometry::buffer(double width, int quadrant_segments) const {
    need(g_, g_, "buffer");
    // quadrant_segments is the number of pieces per quarter circle: at 8, a point's buffer has 32
    // sides. A negative width shrinks a polygon, possibly to nothing.
    return Geometry(GEOSBuffer_r(ctx(), g_, width, quadrant_segments));
}

Geometry Geometry::exterior_ring() const {
    require_polygon(g_, "exterior ring");
    const GEOSGeometry* ring = GEOSGetExteriorRing_r(ctx(), g_);
    if (!ring) fail("exterior ring");
    // Rebuilt as a line string because GEOS stores the ring as a linear ring, a type
    // line_strings() passes over.
    return Geometry::line_string(sequence_points(GEOSGeom_getCoordSeq_r(ctx(), ring)));
}

Geometry Geometry::filled() const { return Geometry::polygon(exterior()); }

Geometry Geometry::with_precision(double grid) const {
    need(g_, g_, "precision reduction");
    return Geometry(GEOSGeom_setPrecision_r(ctx(), g_, grid, 0));
}

// Lines must meet at shared end points: two that cross mid-segment aren't split here. Pieces that
// bound no face are left out of the result.
std::vector<Geometry> Geometry::polygonize() const {
    need(g_, g_, "polygonize");
    const GEOSGeometry* in[] = {g_};
    // GEOS only reads the input array and this geometry stays owned here. The faces come back as
    // one collection, which parts() clones before it is destroyed.
    Geometry faces(GEOSPolygonize_r(ctx(), in, 1));
    return faces.parts();
}

std::vector<Geometry> Geometry::polygonize_with(const Geometry& more) const {
    need(g_, more.g_, "polygonize");
    const GEOSGeometry* in[] = {g_, more.g_};
    Geometry faces(GEOSPolygonize_r(ctx(), in, 2));
    return faces.parts();
}

}  // namespace dxf
