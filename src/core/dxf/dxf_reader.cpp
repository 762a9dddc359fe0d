/*
 * Reads a DXF drawing and flattens its curves into snapped line strings in world x and y.
 * load_dxf_linework calls read_dxf_entities, which loads the bytes, has scan_dxf pre-scan them and
 * feeds the resulting stream to dxflib. The Collector pairs dxflib's callbacks with the scan's
 * records through one cursor, so both must list the entities in the same order.
 * _entity_to_polyline then makes points of each entity under one PointBudget for the whole
 * drawing. Unusable input ends in a DxfValidationError that names the path, while a cancel passes
 * through as itself.
 */
#include "core/dxf/dxf_reader.hpp"

#include <numbers>
#include <dl_creationadapter.h>
#include <dl_dxf.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "core/dxf/dxf_scan.hpp"
#include "core/dxf/import_limits.hpp"
#include "core/dxf/records.hpp"
#include "core/infra/text_form.hpp"

namespace dxf {

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

// Every VERTEX flag 16 point is a spline frame point, not on the curve.
constexpr int kVertexFrame = 16;
// Bits of a polyline's flags. The Collector drops meshes and polyfaces, since their vertices form
// no single path.
constexpr int kPolylineClosed = 1;
constexpr int kPolyline3d = 8;
constexpr int kPolylineMesh = 16;
constexpr int kPolyface = 64;

[[noreturn]] void refuse_open(const std::string& path, const std::string& why) {
    throw DxfValidationError("Cannot open DXF file: " + path + ": " + why);
}
[[noreturn]] void refuse_corrupt(const std::string& path, const std::string& why) {
    throw DxfValidationError("Invalid / corrupt DXF: " + path + ": " + why);
}
[[noreturn]] void refuse_large(const std::string& path) {
    throw DxfValidationError("DXF drawing too large: " + path + " (more than " +
                             std::to_string(MAX_DRAWING_POINTS) + " points after flattening)");
}

// The DXF arbitrary-axis rule: object coordinates to world x and y.
class ObjectFrame {
public:
    explicit ObjectFrame(const Vec3& n_in) {
        const double len = std::sqrt(n_in.x * n_in.x + n_in.y * n_in.y + n_in.z * n_in.z);
        // A zero, non-finite or straight-up normal leaves the identity frame, so points pass
        // through without any rounding.
        if (!(len > 0.0) || !std::isfinite(len) || (n_in.x == 0.0 && n_in.y == 0.0 && n_in.z > 0.0)) return;
        n_ = {n_in.x / len, n_in.y / len, n_in.z / len};
        identity_ = false;
        // Exact for the mirrored frame (0, 0, -1): x turns into -x.
        if (n_in.x == 0.0 && n_in.y == 0.0) {
            ax_ = {-1.0, 0.0, 0.0};
            ay_ = {0.0, 1.0, 0.0};
            return;
        }
        constexpr double kLimit = 1.0 / 64.0;
        // The helper axis is world y when the normal lies close to world z, and world z otherwise.
        // A helper nearly parallel to the normal would give a cross product close to zero, whose
        // direction is mostly rounding error.
        Vec3 w = (std::fabs(n_.x) < kLimit && std::fabs(n_.y) < kLimit) ? Vec3{0.0, 1.0, 0.0} : Vec3{0.0, 0.0, 1.0};
        ax_ = unit(cross(w, n_));
        ay_ = unit(cross(n_, ax_));
    }
    // World z is dropped, which gives the view from above. With the normal (1, 0, 0) the axes are
    // (0, 1, 0) and (0, 0, 1), so the object point (3, 4, 5) lands at (5, 3).
    Point world(double x, double y, double z) const {
        if (identity_) return {x, y};
        return {x * ax_.x + y * ay_.x + z * n_.x, x * ax_.y + y * ay_.y + z * n_.y};
    }
    void map(PointList& pts, double z) const {
        if (identity_) return;
        for (Point& p : pts) p = world(p.x, p.y, z);
    }

private:
    static Vec3 cross(const Vec3& a, const Vec3& b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static Vec3 unit(const Vec3& v) {
        const double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return {v.x / l, v.y / l, v.z / l};
    }
    bool identity_ = true;
    Vec3 n_{0.0, 0.0, 1.0}, ax_{1.0, 0.0, 0.0}, ay_{0.0, 1.0, 0.0};
};

// The counter-clockwise sweep of an arc from a0 to a1 (radians): one full turn is added when
// a1 <= a0, and a sweep past one turn keeps only what the two angles show (90 to 100,000
// degrees is the 190 degrees from 90 to 280), so an arc never winds round itself.
double ccw_sweep(double a0, double a1) {
    const double sweep = a1 - a0;
    if (sweep > 0.0 && sweep <= 2.0 * std::numbers::pi) return sweep;
    // From 350 to 10 degrees the difference is -340, which fmod leaves alone and the added turn
    // makes 20. Equal angles leave a remainder of 0 and so give a full turn.
    const double r = std::fmod(sweep, 2.0 * std::numbers::pi);
    return r > 0.0 ? r : r + 2.0 * std::numbers::pi;
}

// The chord rule of _arc_points for a sweep in radians (negative: clockwise).
PointList arc_sweep(double cx, double cy, double r, double a0, double sweep, double sag, PointBudget* budget) {
    // An arc without a radius becomes its centre alone. load_dxf_linework makes no line of a
    // single point and does not count it as a collapsed curve either.
    if (r <= 0.0) {
        if (budget) budget->take(1);
        return {{cx, cy}};
    }
    // A chord spanning the angle c departs from the circle by r (1 - cos(c / 2)); solved for c,
    // this is the widest step that stays within sag. With r = 50 and sag = 0.01 the step is about
    // 0.04 radians, so a full circle takes 158 pieces. A radius no larger than sag would turn the
    // formula useless, and gets 16 pieces a turn instead.
    double chord = r > sag ? 2.0 * std::acos(std::clamp(1.0 - sag / r, -1.0, 1.0)) : std::numbers::pi / 8.0;
    // The floor bounds the count for a huge radius: a full turn takes at most 6,284 pieces,
    // however large r is.
    chord = std::max(chord, 0.001);
    const double steps = std::ceil(std::fabs(sweep) / chord);
    const long n = std::max(2L, static_cast<long>(steps));
    // Charged before the points are reserved, so a spent budget stops the work before the memory
    // is taken.
    if (budget) budget->take(static_cast<std::size_t>(n) + 1);
    PointList out;
    out.reserve(static_cast<std::size_t>(n) + 1);
    for (long t = 0; t <= n; ++t) {
        // Each angle is worked out from t and not by adding steps, so rounding does not build up
        // along the arc.
        const double a = a0 + sweep * static_cast<double>(t) / static_cast<double>(n);
        out.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return out;
}

// The arc from a to b of included angle theta (counter-clockwise when positive), its chords
// within `sag`, from a to just before b. Each point is placed from a along the chord to it,
// which turns from the chord ab by half the angle still to go: however flat the arc, no
// centre far away enters the sums, so the points lie on the arc to the precision of a and b.
void bulge_arc(Point a, Point b, double theta, double sag, PointBudget* budget, PointList& out) {
    const double dx = b.x - a.x, dy = b.y - a.y, c = std::hypot(dx, dy);
    // The divisor below, so theta must not be zero. polyline_path ensures it: a zero bulge has a
    // sagitta of 0, which its test takes as a straight piece.
    const double half = std::sin(theta / 2.0);
    const double r = c / (2.0 * std::fabs(half));
    double chord = r > sag ? 2.0 * std::acos(std::clamp(1.0 - sag / r, -1.0, 1.0)) : std::numbers::pi / 8.0;
    chord = std::max(chord, 0.001);
    const long n = std::max(2L, static_cast<long>(std::ceil(std::fabs(theta) / chord)));
    if (budget) budget->take(static_cast<std::size_t>(n));
    for (long t = 1; t < n; ++t) {
        // For a half turn from (0, 0) to (2, 0), theta is pi and half is 1. The middle point has
        // beta = pi / 2, length 0.707 and turn -45 degrees, which puts it at (1, -1): a
        // counter-clockwise arc passes to the right of its chord.
        const double beta = theta * static_cast<double>(t) / static_cast<double>(n);
        const double length = std::sin(beta / 2.0) / half;  // of the chord to the point, per unit of c
        const double turn = (beta - theta) / 2.0;
        const double cs = std::cos(turn), sn = std::sin(turn);
        out.push_back({a.x + length * (dx * cs - dy * sn), a.y + length * (dx * sn + dy * cs)});
    }
}

// The path of a polyline in its own plane: straight pieces and bulge arcs. A bulge whose
// arc departs from its chord (by its sagitta, |bulge| c / 2) by no more than half the
// snapping grid is that chord: snapping moves the points it would add as far.
PointList polyline_path(const PolylineEntity& e, PointBudget* budget, double snap_tol) {
    PointList out;
    const auto& v = e.vertices;
    if (v.empty()) return out;
    // A closed path has one more piece, from the last vertex back to the first, which the modulo
    // below reaches. Four vertices give four pieces when closed and three when open. The closing
    // piece ends on the exact first vertex, so the ring meets without a gap.
    const std::size_t pieces = e.closed ? v.size() : v.size() - 1;
    if (budget) budget->take(1);
    out.push_back({v[0].x, v[0].y});
    for (std::size_t i = 0; i < pieces; ++i) {
        const PolylineVertex& a = v[i];
        const PolylineVertex& b = v[(i + 1) % v.size()];
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        const double c = std::hypot(dx, dy);
        // A bulge of 1 is a half circle, whose sagitta c / 2 is its radius. With a grid of 0.01, a
        // chord of 10 with a bulge of 0.0005 has a sagitta of 0.0025, within half the grid, and
        // stays straight.
        const double sagitta = std::fabs(a.bulge) * c / 2.0;
        // The bulges of a 3D polyline are ignored, and coincident ends have no chord to bend. A
        // length that is not finite skips the arc, but the vertex is still added below, where the
        // range check of load_dxf_linework can see it.
        if (!e.three_d && c > 0.0 && std::isfinite(c) && !(sagitta <= 0.5 * std::max(snap_tol, 0.0))) {
            // Included angle 4 atan(bulge), counter-clockwise for a positive bulge.
            bulge_arc({a.x, a.y}, {b.x, b.y}, 4.0 * std::atan(a.bulge), ARC_SAG, budget, out);
        }
        if (budget) budget->take(1);
        out.push_back({b.x, b.y});  // the next piece starts exactly here
    }
    return out;
}

// NaN makes every comparison false and would slip past the limit test, so finiteness is tested as
// well. An empty list passes.
bool finite_list(const PointList& pts) {
    for (const Point& p : pts)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > MAX_COORDINATE ||
            std::fabs(p.y) > MAX_COORDINATE)
            return false;
    return true;
}

// Thrown and caught within load_dxf_linework, whose handler adds the path for the message.
struct CoordinatesOutOfRange {
    std::size_t entity;  // counted from 1 in stored order
    const char* type;
};
// dxflib and the pre-scan disagree about the entities: a drawing neither should accept.
struct OutOfStep {};

// dxflib's callbacks, collected in stored order; block definitions and paper space
// are skipped. What dxflib does not report comes from the pre-scan's records.
class Collector : public DL_CreationAdapter {
public:
    // The records are held by reference, so they must outlive the collector.
    explicit Collector(const std::vector<ScanEntity>& records) : records_(records) {}

    // The last polyline or spline may have no later callback to close it, so it is closed here.
    // The list is moved out: call this once, after rethrow_failure.
    std::vector<DxfEntity> take_entities() {
        close_open();
        return std::move(out_);
    }
    // The first error a callback raised (a cancel, or OutOfStep), raised again here.
    void rethrow_failure() const {
        if (failure_) std::rethrow_exception(failure_);
    }

    void addBlock(const DL_BlockData&) override {
        guarded([&] {
            close_open();
            ++block_depth_;
        });
    }
    void endBlock() override {
        guarded([&] {
            close_open();
            // A stray end leaves the depth at 0. At -1, the next block would only raise it to 0
            // and its entities would pass as part of the drawing.
            if (block_depth_ > 0) --block_depth_;
        });
    }

    void addLine(const DL_LineData& d) override {
        guarded([&] {
            close_open();
            // The record is taken before the skip test, here and in the other callbacks: skipped
            // entities have records too, and leaving one behind would put the cursor out of step
            // for all that follow.
            next(ScanEntity::Kind::Line);
            if (!skipped()) out_.push_back(LineEntity{{d.x1, d.y1, d.z1}, {d.x2, d.y2, d.z2}});
        });
    }
    void addArc(const DL_ArcData& d) override {
        guarded([&] {
            close_open();
            const ScanEntity& r = next(ScanEntity::Kind::Arc);
            if (!skipped()) out_.push_back(ArcEntity{{d.cx, d.cy, d.cz}, d.radius, d.angle1, d.angle2, extrusion(r)});
        });
    }
    void addCircle(const DL_CircleData& d) override {
        guarded([&] {
            close_open();
            const ScanEntity& r = next(ScanEntity::Kind::Circle);
            if (!skipped()) out_.push_back(CircleEntity{{d.cx, d.cy, d.cz}, d.radius, extrusion(r)});
        });
    }
    void addPolyline(const DL_PolylineData& d) override {
        guarded([&] {
            close_open();
            // This callback serves both kinds of polyline, so next, which expects a single kind,
            // does not fit; the record tells which one it is.
            if (cursor_ >= records_.size()) throw OutOfStep{};
            const ScanEntity& r = records_[cursor_];
            if (r.kind != ScanEntity::Kind::LwPolyline && r.kind != ScanEntity::Kind::Polyline)
                throw OutOfStep{};
            ++cursor_;
            PolylineEntity p;
            p.lightweight = r.kind == ScanEntity::Kind::LwPolyline;
            p.closed = (r.flags & kPolylineClosed) != 0;
            p.three_d = !p.lightweight && (r.flags & kPolyline3d) != 0;
            p.elevation = d.elevation;
            p.extrusion = extrusion(r);
            // A polyline that will be dropped is still opened, so that its vertices are counted or
            // matched to their records as usual; close_open then discards it.
            poly_keep_ = !skipped() && (p.lightweight || (r.flags & (kPolylineMesh | kPolyface)) == 0);
            // A lightweight polyline states how many vertices follow, and they are counted down to
            // its end. The older kind keeps 0 here and ends at endSequence or at the next entity.
            lw_left_ = p.lightweight ? d.number : 0;
            poly_ = std::move(p);
            if (poly_->lightweight && lw_left_ == 0) close_open();
        });
    }
    void addVertex(const DL_VertexData& d) override {
        guarded([&] {
            // The vertices of a lightweight polyline have no scan records of their own, so they
            // must return before next moves the cursor.
            if (lw_left_ > 0) {
                poly_->vertices.push_back({d.x, d.y, d.z, d.bulge});
                if (--lw_left_ == 0) close_open();
                return;
            }
            // Taken even when the vertex is then ignored, as a frame point is, to keep the cursor
            // in step.
            const ScanEntity& r = next(ScanEntity::Kind::Vertex);
            if (poly_ && !poly_->lightweight && (r.flags & kVertexFrame) == 0)
                poly_->vertices.push_back({d.x, d.y, d.z, d.bulge});
        });
    }
    void endSequence() override {
        guarded([&] { close_open(); });
    }

    void addSpline(const DL_SplineData& d) override {
        guarded([&] {
            close_open();
            const ScanEntity& r = next(ScanEntity::Kind::Spline);
            SplineEntity s;
            // A degree above 1000 becomes -1, which is no valid degree, before the cast from
            // unsigned could turn it into some other number.
            s.curve.degree = d.degree > 1000u ? -1 : static_cast<int>(d.degree);
            s.curve.closed = (d.flags & 1) != 0;
            s.curve.periodic = (d.flags & 2) != 0;
            s.fit_points = d.nFit;
            // The control points and knots arrive in later callbacks, so the spline stays open
            // until close_open stores or discards it.
            spline_ = std::move(s);
            spline_keep_ = !skipped();
            weights_given_ = r.weights_given;
        });
    }
    void addControlPoint(const DL_ControlPointData& d) override {
        guarded([&] {
            if (!spline_) return;
            spline_->curve.control.push_back({d.x, d.y});
            // dxflib hands over a weight with every control point, given or not; the scan record
            // tells which. Without given weights the list stays empty.
            if (weights_given_) spline_->curve.weights.push_back(d.w);
        });
    }
    void addKnot(const DL_KnotData& d) override {
        guarded([&] {
            if (spline_) spline_->curve.knots.push_back(d.k);
        });
    }

private:
    // An exception cannot be relied on to unwind through dxflib's parser (in the clang build it
    // ends the program): a callback keeps the first one and ignores the rest of the drawing,
    // and the reader raises it after.
    template <class F>
    void guarded(F&& f) noexcept {
        if (failure_) return;
        try {
            f();
        } catch (...) {
            failure_ = std::current_exception();
        }
    }
    // Hands out the record of the current callback and moves on. If the records have run out or
    // the kind differs, say an ARC callback at a LINE record, it throws OutOfStep; guarded stores
    // that and read_dxf_entities reports a corrupt drawing.
    const ScanEntity& next(ScanEntity::Kind kind) {
        if (cursor_ >= records_.size() || records_[cursor_].kind != kind)
            throw OutOfStep{};
        return records_[cursor_++];
    }
    static Vec3 extrusion(const ScanEntity& r) { return {r.extrusion[0], r.extrusion[1], r.extrusion[2]}; }
    bool skipped() { return block_depth_ > 0 || getAttributes().isInPaperSpace(); }

    // Stores or discards the entity that is still being collected. Each callback that starts an
    // entity calls it first, which keeps the output in stored order. A lightweight polyline with
    // vertices still to come stays open. The cancel flag is looked at once in 4,096 calls.
    void close_open() {
        if (++calls_ % 4096 == 0) check_import_cancel();
        if (poly_ && lw_left_ == 0) {
            if (poly_keep_) out_.push_back(std::move(*poly_));
            poly_.reset();
        }
        if (spline_) {
            if (spline_keep_) out_.push_back(std::move(*spline_));
            spline_.reset();
        }
    }

    const std::vector<ScanEntity>& records_;
    std::size_t cursor_ = 0;
    std::size_t calls_ = 0;
    std::vector<DxfEntity> out_;
    int block_depth_ = 0;
    std::optional<PolylineEntity> poly_;
    bool poly_keep_ = false;
    unsigned lw_left_ = 0;
    std::optional<SplineEntity> spline_;
    bool spline_keep_ = false;
    bool weights_given_ = false;
    std::exception_ptr failure_;
};

std::string read_bytes(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        refuse_open(path, std::filesystem::exists(path, ec) ? "not a file" : "no such file");
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) refuse_open(path, "its size cannot be read");
    // Tested before the buffer is made, so an oversized file costs no memory.
    if (size > MAX_DRAWING_BYTES)
        throw DxfValidationError("DXF drawing too large: " + path + " (more than " +
                                 std::to_string(MAX_DRAWING_BYTES) + " bytes)");
    std::ifstream in(path, std::ios::binary);
    if (!in) refuse_open(path, "it cannot be read");
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(size));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file that shrank after its size was taken yields fewer bytes and is refused, not parsed
    // with a tail of zeros.
    if (in.gcount() != static_cast<std::streamsize>(bytes.size()) || in.bad()) refuse_open(path, "it cannot be read whole");
    return bytes;
}

}  // namespace

const char* entity_type(const DxfEntity& e) {
    struct Name {
        const char* operator()(const LineEntity&) const { return "LINE"; }
        const char* operator()(const ArcEntity&) const { return "ARC"; }
        const char* operator()(const CircleEntity&) const { return "CIRCLE"; }
        const char* operator()(const PolylineEntity& p) const { return p.lightweight ? "LWPOLYLINE" : "POLYLINE"; }
        const char* operator()(const SplineEntity&) const { return "SPLINE"; }
    };
    return std::visit(Name{}, e);
}

double _snap(double value, double tol) {
    if (tol <= 0.0) return value;
    // Under the default rounding mode halves go to the even multiple: on a grid of 0.5, both 0.75
    // and 1.25 become 1.0.
    return tol * std::nearbyint(value / tol);
}

Point _snap_pt(Point pt, double tol) { return {_snap(pt.x, tol), _snap(pt.y, tol)}; }

std::pair<double, double> cart2polar(double x, double y) {
    const double r = std::hypot(x, y);
    double a = std::atan2(y, x) / kDeg;
    a = std::fmod(a, 360.0);
    if (a < 0.0) a += 360.0;
    // A tiny negative angle such as -1e-20 plus 360 rounds to exactly 360, which must become 0 to
    // keep the result in [0, 360).
    if (a >= 360.0) a = 0.0;
    return {r, a + 0.0};  // atan2 of a -0.0 ordinate gives -0.0, which prints as "-0"
}

Point polar2cart(double r, double deg) { return {r * std::cos(deg * kDeg), r * std::sin(deg * kDeg)}; }

PointList _arc_points(double cx, double cy, double r, double a0_deg, double a1_deg, double sag) {
    const double a0 = a0_deg * kDeg;
    return arc_sweep(cx, cy, r, a0, ccw_sweep(a0, a1_deg * kDeg), sag, nullptr);
}

// Gives one list of points per entity, or none for a polyline without vertices or a spline that
// flatten_nurbs cannot turn into points. With a null budget the points are not counted.
std::vector<PointList> _entity_to_polyline(const DxfEntity& e, PointBudget* budget, double snap_tol) {
    struct Convert {
        PointBudget* budget;
        double snap_tol;
        std::vector<PointList> operator()(const LineEntity& l) const {
            if (budget) budget->take(2);
            return {{{l.start.x, l.start.y}, {l.end.x, l.end.y}}};
        }
        std::vector<PointList> operator()(const ArcEntity& a) const {
            const double a0 = a.start_deg * kDeg;
            PointList pts = arc_sweep(a.centre.x, a.centre.y, a.radius, a0, ccw_sweep(a0, a.end_deg * kDeg), ARC_SAG, budget);
            // The angles belong to the arc's own plane, so it is sampled there and mapped
            // afterwards. Under the normal (0, 0, -1), an arc from 0 to 90 degrees about (10, 0)
            // becomes one from 180 down to 90 about (-10, 0).
            ObjectFrame(a.extrusion).map(pts, a.centre.z);
            return {std::move(pts)};
        }
        std::vector<PointList> operator()(const CircleEntity& c) const {
            PointList pts = arc_sweep(c.centre.x, c.centre.y, c.radius, 0.0, 2.0 * std::numbers::pi, ARC_SAG, budget);
            ObjectFrame(c.extrusion).map(pts, c.centre.z);
            return {std::move(pts)};
        }
        std::vector<PointList> operator()(const PolylineEntity& p) const {
            if (p.vertices.empty()) return {};
            PointList pts = polyline_path(p, budget, snap_tol);
            // A 3D polyline is in world coordinates already. For the others the height matters
            // only when the normal is tilted: a lightweight one has a single elevation, the older
            // kind takes the z of its first vertex.
            if (!p.three_d) ObjectFrame(p.extrusion).map(pts, p.lightweight ? p.elevation : p.vertices[0].z);
            return {std::move(pts)};
        }
        std::vector<PointList> operator()(const SplineEntity& s) const {
            // Spline points are world coordinates in DXF, so no object frame is applied.
            const auto curve = flatten_nurbs(s.curve, ARC_SAG, budget);
            if (!curve) return {};
            PointList pts;
            pts.reserve(curve->size());
            for (const auto& c : *curve) pts.push_back(c.p);
            return {std::move(pts)};
        }
    };
    return std::visit(Convert{budget, snap_tol}, e);
}

std::vector<DxfEntity> read_dxf_entities(const std::string& path, DxfReadInfo* info) {
    const std::string bytes = read_bytes(path);
    check_import_cancel();
    ScanResult scan;
    try {
        scan = scan_dxf(bytes);
    } catch (const DxfScanError& e) {
        if (e.kind() == DxfScanError::Kind::CannotOpen) refuse_open(path, e.what());
        refuse_corrupt(path, e.what());
    }
    // Set before dxflib runs, so the caller has the units even when the parse is then refused.
    if (info) info->insunits = scan.insunits;
    check_import_cancel();
    Collector collector(scan.entities);
    {
        // Only the stream is moved out of the scan; its entities must stay, since the collector
        // refers to them.
        std::istringstream stream(std::move(scan.stream));
        DL_Dxf reader;
        const bool read = reader.in(stream, &collector);
        try {
            // Comes before the test of read: a cancel raised in a callback must reach the caller
            // as itself, not as a report of a corrupt file.
            collector.rethrow_failure();
        } catch (const OutOfStep&) {
            refuse_corrupt(path, "its entities are not laid out as their records say");
        }
        if (!read) refuse_corrupt(path, "the DXF reader stopped inside it");
    }
    check_import_cancel();
    return collector.take_entities();
}

std::vector<Geometry> load_dxf_linework(const std::string& path, double snap_tol, DxfReadInfo* info) {
    const std::vector<DxfEntity> entities = read_dxf_entities(path, info);
    PointBudget budget(MAX_DRAWING_POINTS);
    std::vector<Geometry> lines;
    // Curves that the snapping grid shrinks to a point, and the extent of their points.
    std::size_t collapsed = 0;
    // Reversed infinities, so the first point sets all four limits.
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    try {
        std::size_t n = 0;
        for (const DxfEntity& e : entities) {
            if (++n % 1024 == 0) check_import_cancel();
            for (const PointList& raw : _entity_to_polyline(e, &budget, snap_tol)) {
                // Tested on the raw points, so no NaN or infinity reaches the rounding or the
                // geometry.
                if (!finite_list(raw)) throw CoordinatesOutOfRange{n, entity_type(e)};
                PointList kept;
                kept.reserve(raw.size());
                for (const Point& p : raw) {
                    const Point s = _snap_pt(p, snap_tol);
                    // Neighbours that fall on the same grid point merge, so no line has a step of
                    // zero length. On a grid of 0.5, points at x = 1.0, 1.1 and 1.6 along a level
                    // line become 1.0 and 1.5.
                    if (kept.empty() || !(s == kept.back())) kept.push_back(s);
                }
                if (kept.size() >= 2) {
                    lines.push_back(Geometry::line_string(kept));
                } else if (raw.size() >= 2) {
                    ++collapsed;
                    for (const Point& p : raw) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
                }
            }
        }
    } catch (const PointBudget::Exceeded&) {
        refuse_large(path);
    } catch (const CoordinatesOutOfRange& e) {
        refuse_corrupt(path, "entity " + std::to_string(e.entity) + " (" + e.type + ") reaches beyond " +
                                 std::to_string(static_cast<long long>(MAX_COORDINATE)) + " mm from the origin");
    }
    // Collapsed curves are an error only when no line is left; beside usable lines they are
    // dropped silently. Their extent goes into the message, since a whole drawing that vanishes
    // this way points to a wrong scale and not to an empty file.
    if (lines.empty() && collapsed > 0)
        throw DxfValidationError("DXF drawing below the snapping grid: " + path + ": its " + std::to_string(collapsed) +
                                 " curves span only " + infra::format_general(std::max(x1 - x0, y1 - y0), 3) +
                                 " mm, and each falls on a single point of the " + infra::format_real(snap_tol) +
                                 " mm snapping grid. Check the drawing's scale and units.");
    if (lines.empty()) throw DxfValidationError("No LINE/ARC/POLYLINE/CIRCLE entities found in " + path + ".");
    return lines;
}

}  // namespace dxf
