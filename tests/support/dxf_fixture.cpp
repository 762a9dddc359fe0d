/*
 * Builds DXF text in memory by appending group-code pairs to one string, and writes such text or
 * dxflib's own output to disk. The section, block and entity methods of DxfWriter all reach the
 * string through pair(), which checks nothing, so the caller keeps sections and blocks opened and
 * closed in order. They return the writer, so calls chain in file order. The machine drawings
 * compose these methods inside drawing(), which adds the header, the ENTITIES section and the end
 * mark. write_with_dxflib shares only the shape structs and leaves the formatting to the library.
 */
#include "support/dxf_fixture.hpp"

#include <dl_dxf.h>
#include <dl_writer_ascii.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "core/infra/text_form.hpp"

namespace dxf_fixture {

namespace {

constexpr double kPi = 3.14159265358979323846;

// fmod keeps the sign of its first argument, so a negative remainder is moved up one turn: -15
// gives 345, 375 gives 15, 360 gives 0.
double wrap360(double a) {
    a = std::fmod(a, 360.0);
    return a < 0 ? a + 360.0 : a;
}

std::pair<double, double> polar(double r, double deg) {
    const double a = deg * (kPi / 180.0);
    return {r * std::cos(a), r * std::sin(a)};
}

}  // namespace

// The code takes one line and the value the next. The value is not escaped, so a line break inside
// it would shift every pair after it.
DxfWriter& DxfWriter::pair(int code, std::string_view value) {
    text_ += std::to_string(code);
    text_ += '\n';
    text_ += value;
    text_ += '\n';
    return *this;
}

DxfWriter& DxfWriter::pair(int code, double value) { return pair(code, infra::format_real(value)); }

// Counts and flags go through here because an int handed to pair() would convert to double and be
// formatted as a real.
DxfWriter& DxfWriter::pair_int(int code, long long value) { return pair(code, std::to_string(value)); }

DxfWriter& DxfWriter::raw(std::string_view text) {
    text_ += text;
    return *this;
}

// Without a unit the $INSUNITS variable is left out altogether, which is not the same file as one
// that states 0 (unitless).
DxfWriter& DxfWriter::header(std::optional<int> insunits) {
    begin_section("HEADER");
    pair(9, "$ACADVER").pair(1, "AC1015");
    if (insunits) pair(9, "$INSUNITS").pair_int(70, *insunits);
    return end_section();
}

DxfWriter& DxfWriter::begin_section(std::string_view name) { return pair(0, "SECTION").pair(2, name); }
DxfWriter& DxfWriter::end_section() { return pair(0, "ENDSEC"); }
// The base point is the origin, so an INSERT of this name shifts the block's contents by exactly
// its insertion point.
DxfWriter& DxfWriter::begin_block(std::string_view name) {
    return pair(0, "BLOCK").pair(8, "0").pair(2, name).pair_int(70, 0).pair(10, 0.0).pair(20, 0.0).pair(30, 0.0);
}
DxfWriter& DxfWriter::end_block() { return pair(0, "ENDBLK").pair(8, "0"); }
DxfWriter& DxfWriter::eof() { return pair(0, "EOF"); }

// Group 67 is written only for paper space; a reader takes its absence as model space.
DxfWriter& DxfWriter::entity_start(std::string_view type, const EntityOptions& o) {
    pair(0, type).pair(5, "1F").pair(100, "AcDbEntity");
    if (o.paper_space) pair_int(67, 1);
    return pair(8, o.layer);
}

// Writes nothing when unset, which by the DXF default means the direction (0, 0, 1).
void DxfWriter::extrusion(const EntityOptions& o) {
    if (o.extrusion) pair(210, o.extrusion->x).pair(220, o.extrusion->y).pair(230, o.extrusion->z);
}

DxfWriter& DxfWriter::line(double x0, double y0, double x1, double y1, const EntityOptions& o) {
    entity_start("LINE", o).pair(100, "AcDbLine");
    pair(10, x0).pair(20, y0).pair(30, 0.0).pair(11, x1).pair(21, y1).pair(31, 0.0);
    extrusion(o);
    return *this;
}

// Angles are in degrees and run counterclockwise from a0 to a1. The extrusion goes out with the
// circle's groups, before the AcDbArc marker that introduces the angles.
DxfWriter& DxfWriter::arc(double cx, double cy, double r, double a0, double a1, const EntityOptions& o) {
    entity_start("ARC", o).pair(100, "AcDbCircle");
    pair(10, cx).pair(20, cy).pair(30, 0.0).pair(40, r);
    extrusion(o);
    return pair(100, "AcDbArc").pair(50, a0).pair(51, a1);
}

DxfWriter& DxfWriter::circle(double cx, double cy, double r, const EntityOptions& o) {
    entity_start("CIRCLE", o).pair(100, "AcDbCircle");
    pair(10, cx).pair(20, cy).pair(30, 0.0).pair(40, r);
    extrusion(o);
    return *this;
}

DxfWriter& DxfWriter::lwpolyline(const std::vector<Vertex>& v, bool closed, const EntityOptions& o) {
    entity_start("LWPOLYLINE", o).pair(100, "AcDbPolyline");
    pair_int(90, static_cast<long long>(v.size())).pair_int(70, closed ? 1 : 0);
    for (const Vertex& p : v) {
        pair(10, p.x).pair(20, p.y);
        // A bulge belongs to the vertex just written and shapes the segment leaving it: the
        // tangent of a quarter of the arc's angle, so 1 is a half circle. Zero is the default and
        // is omitted.
        if (p.bulge != 0.0) pair(42, p.bulge);
    }
    extrusion(o);
    return *this;
}

DxfWriter& DxfWriter::polyline(const std::vector<Vertex>& v, int flags, const EntityOptions& o) {
    entity_start("POLYLINE", o).pair(100, "AcDb2dPolyline").pair_int(66, 1);
    pair(10, 0.0).pair(20, 0.0).pair(30, 0.0).pair_int(70, flags);
    // Has to precede the loop: each VERTEX starts an entity of its own, and groups after it would
    // no longer belong to the polyline.
    extrusion(o);
    for (const Vertex& p : v) {
        pair(0, "VERTEX").pair(8, o.layer).pair(100, "AcDbVertex");
        pair(10, p.x).pair(20, p.y).pair(30, 0.0);
        if (p.bulge != 0.0) pair(42, p.bulge);
        pair_int(70, p.flags);
    }
    return pair(0, "SEQEND").pair(8, o.layer);
}

// The three counts come from the vectors, but their agreement is not checked: degree 3 with 4
// control points needs 8 knots. Flags are written as given, so weights do not set the rational bit
// (4) by themselves.
DxfWriter& DxfWriter::spline(const SplineSpec& s, const EntityOptions& o) {
    entity_start("SPLINE", o).pair(100, "AcDbSpline");
    extrusion(o);
    pair_int(70, s.flags).pair_int(71, s.degree);
    pair_int(72, static_cast<long long>(s.knots.size()));
    pair_int(73, static_cast<long long>(s.control.size()));
    pair_int(74, static_cast<long long>(s.fit.size()));
    for (double k : s.knots) pair(40, k);
    for (std::size_t i = 0; i < s.control.size(); ++i) {
        pair(10, s.control[i].first).pair(20, s.control[i].second).pair(30, 0.0);
        // Non-empty weights must hold at least one entry per control point, as they are indexed
        // alongside.
        if (!s.weights.empty()) pair(41, s.weights[i]);
    }
    for (const auto& f : s.fit) pair(11, f.first).pair(21, f.second).pair(31, 0.0);
    return *this;
}

DxfWriter& DxfWriter::ellipse(double cx, double cy, double major_x, double major_y, double ratio) {
    entity_start("ELLIPSE", {}).pair(100, "AcDbEllipse");
    pair(10, cx).pair(20, cy).pair(30, 0.0).pair(11, major_x).pair(21, major_y).pair(31, 0.0);
    return pair(40, ratio).pair(41, 0.0).pair(42, 2 * kPi);
}

DxfWriter& DxfWriter::text(double x, double y, std::string_view value) {
    entity_start("TEXT", {}).pair(100, "AcDbText");
    return pair(10, x).pair(20, y).pair(30, 0.0).pair(40, 2.5).pair(1, value);
}

DxfWriter& DxfWriter::insert(std::string_view block, double x, double y) {
    entity_start("INSERT", {}).pair(100, "AcDbBlockReference").pair(2, block);
    return pair(10, x).pair(20, y).pair(30, 0.0);
}

DxfWriter& DxfWriter::rectangle(double x0, double y0, double x1, double y1, const EntityOptions& o) {
    return lwpolyline({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true, o);
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    // Binary mode keeps the bytes unchanged on platforms that translate line ends.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // One test covers both failures, since writing to a stream that did not open leaves it failed.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_with_dxflib(const std::filesystem::path& path, const DxflibShapes& shapes) {
    DL_Dxf dxf;
    std::unique_ptr<DL_WriterA> dw(dxf.out(path.c_str(), DL_Codes::AC1015));
    if (!dw) throw std::runtime_error("dxflib cannot write " + path.string());
    dxf.writeHeader(*dw);
    // Closes the header section that writeHeader leaves open, before the entities section starts.
    dw->sectionEnd();
    dw->sectionEntities();
    // Layer 0, with colour (256) and line width (-1) taken from the layer.
    const DL_Attributes attr("0", 256, -1, "BYLAYER", 1.0);
    for (const auto& l : shapes.lines) dxf.writeLine(*dw, DL_LineData(l.x0, l.y0, 0, l.x1, l.y1, 0), attr);
    for (const auto& a : shapes.arcs) dxf.writeArc(*dw, DL_ArcData(a.cx, a.cy, 0, a.r, a.a0, a.a1), attr);
    for (const auto& c : shapes.circles) dxf.writeCircle(*dw, DL_CircleData(c.cx, c.cy, 0, c.r), attr);
    for (const auto& p : shapes.polylines) {
        dxf.writePolyline(*dw, DL_PolylineData(static_cast<int>(p.vertices.size()), 0, 0, p.closed ? 1 : 0), attr);
        for (const auto& v : p.vertices) dxf.writeVertex(*dw, DL_VertexData(v.x, v.y, 0, v.bulge));
        dxf.writePolylineEnd(*dw);
    }
    for (const auto& s : shapes.splines) {
        dxf.writeSpline(*dw,
                        DL_SplineData(s.degree, static_cast<int>(s.knots.size()), static_cast<int>(s.control.size()),
                                      static_cast<int>(s.fit.size()), s.flags),
                        attr);
        // Control points come before knots here, the reverse of DxfWriter::spline, so a reader
        // meets both orders.
        for (std::size_t i = 0; i < s.control.size(); ++i)
            dxf.writeControlPoint(*dw, DL_ControlPointData(s.control[i].first, s.control[i].second, 0,
                                                           s.weights.empty() ? 1.0 : s.weights[i]));
        for (double k : s.knots) dxf.writeKnot(*dw, DL_KnotData(k));
    }
    dw->sectionEnd();
    dw->dxfEOF();
    dw->close();
}

std::string stator_drawing(double outer_radius, double bore_radius, int slots, double r_slot_in, double r_slot_out,
                           double slot_width) {
    return drawing([&](DxfWriter& w) {
        w.circle(0, 0, outer_radius).circle(0, 0, bore_radius);
        for (int k = 0; k < slots; ++k) {
            const double a = 2 * kPi * k / slots;
            const double c = std::cos(a), s = std::sin(a);
            const double h = slot_width / 2;
            std::vector<Vertex> v;
            // Corners of a slot lying along +x, turned by a below: at 90 degrees (r_slot_in, -h)
            // becomes (h, r_slot_in). The first names std::pair so that the list's element type
            // can be deduced.
            for (auto [x, y] : {std::pair{r_slot_in, -h}, {r_slot_out, -h}, {r_slot_out, h}, {r_slot_in, h}})
                v.push_back({x * c - y * s, x * s + y * c});
            w.lwpolyline(v, true);
        }
    });
}

std::string rotor_drawing(double radius, double shaft_radius) {
    return drawing([&](DxfWriter& w) { w.circle(0, 0, radius).circle(0, 0, shaft_radius); });
}

std::string arc_magnets_drawing(int count, double r_in, double r_out, double span_deg, double first_deg) {
    return drawing([&](DxfWriter& w) {
        for (int k = 0; k < count; ++k) {
            const double c = first_deg + 360.0 * k / count;
            // Wrapped after the span is applied: a 30 degree magnet centred at 0 runs from 345 to
            // 15, counterclockwise through 0.
            const double a0 = wrap360(c - span_deg / 2), a1 = wrap360(c + span_deg / 2);
            w.arc(0, 0, r_in, a0, a1).arc(0, 0, r_out, a0, a1);
            // The radial lines use the same wrapped angles as the arcs, so their ends meet the arc
            // ends within rounding and the outline closes.
            for (double a : {a0, a1}) {
                const auto [x0, y0] = polar(r_in, a);
                const auto [x1, y1] = polar(r_out, a);
                w.line(x0, y0, x1, y1);
            }
        }
    });
}

}  // namespace dxf_fixture
