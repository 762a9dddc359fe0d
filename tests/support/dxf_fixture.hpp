#pragma once
// Small DXF drawings built in code, for the import, payload, canvas and wizard tests.
//
// DxfWriter writes group-code pairs as they stand (numbers locale-free), so a test can
// build every entity kind, blocks, paper space, $INSUNITS, extrusion directions and any
// corruption it needs. write_with_dxflib writes the same shapes through dxflib's own
// writer, the second flavour of file a user brings. The machine drawings at the end
// are whole stator, rotor and magnet files.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dxf_fixture {

struct Extrusion {
    double x = 0.0, y = 0.0, z = 1.0;
};

struct EntityOptions {
    std::string layer = "0";
    bool paper_space = false;
    std::optional<Extrusion> extrusion;
};

struct Vertex {
    double x = 0.0, y = 0.0;
    double bulge = 0.0;
    int flags = 0;  // POLYLINE vertices only (16: spline frame point)
};

struct SplineSpec {
    int degree = 3;
    std::vector<double> knots;
    std::vector<std::pair<double, double>> control;
    std::vector<double> weights;  // empty: none written
    std::vector<std::pair<double, double>> fit;
    int flags = 8;  // planar; 1 closed, 2 periodic, 4 rational
};

class DxfWriter {
public:
    DxfWriter& pair(int code, std::string_view value);
    DxfWriter& pair(int code, double value);
    DxfWriter& pair_int(int code, long long value);
    // Text as it stands, for corruptions.
    DxfWriter& raw(std::string_view text);

    // A HEADER section with $ACADVER and, when given, $INSUNITS.
    DxfWriter& header(std::optional<int> insunits = std::nullopt);
    DxfWriter& begin_section(std::string_view name);
    DxfWriter& end_section();
    DxfWriter& begin_block(std::string_view name);
    DxfWriter& end_block();
    DxfWriter& eof();

    DxfWriter& line(double x0, double y0, double x1, double y1, const EntityOptions& o = {});
    DxfWriter& arc(double cx, double cy, double r, double a0_deg, double a1_deg, const EntityOptions& o = {});
    DxfWriter& circle(double cx, double cy, double r, const EntityOptions& o = {});
    DxfWriter& lwpolyline(const std::vector<Vertex>& v, bool closed, const EntityOptions& o = {});
    // A POLYLINE with VERTEX entities and SEQEND; `flags` is the polyline's group 70.
    DxfWriter& polyline(const std::vector<Vertex>& v, int flags, const EntityOptions& o = {});
    DxfWriter& spline(const SplineSpec& s, const EntityOptions& o = {});
    DxfWriter& ellipse(double cx, double cy, double major_x, double major_y, double ratio);
    DxfWriter& text(double x, double y, std::string_view value);
    DxfWriter& insert(std::string_view block, double x, double y);

    // A closed LWPOLYLINE through the corners.
    DxfWriter& rectangle(double x0, double y0, double x1, double y1, const EntityOptions& o = {});

    const std::string& str() const { return text_; }

private:
    DxfWriter& entity_start(std::string_view type, const EntityOptions& o);
    void extrusion(const EntityOptions& o);
    std::string text_;
};

// HEADER (with $INSUNITS when given), ENTITIES holding what `body` wrote, EOF.
template <class Body>
std::string drawing(Body body, std::optional<int> insunits = std::nullopt) {
    DxfWriter w;
    w.header(insunits).begin_section("ENTITIES");
    body(w);
    w.end_section().eof();
    return w.str();
}

// Writes the bytes; throws std::runtime_error when it cannot.
void write_file(const std::filesystem::path& path, std::string_view bytes);

// The shapes dxflib's writer draws (its second flavour of file).
struct DxflibShapes {
    struct Line { double x0, y0, x1, y1; };
    struct Arc { double cx, cy, r, a0, a1; };
    struct Circle { double cx, cy, r; };
    struct Polyline { std::vector<Vertex> vertices; bool closed = true; };
    std::vector<Line> lines;
    std::vector<Arc> arcs;
    std::vector<Circle> circles;
    std::vector<Polyline> polylines;
    std::vector<SplineSpec> splines;  // dxflib writes no weights
};
void write_with_dxflib(const std::filesystem::path& path, const DxflibShapes& shapes);

// Machine drawings, centred on the origin.
// A stator core: outer circle, bore circle and `slots` closed slot loops in the iron, the
// first centred on +x, each a rectangle from r_slot_in to r_slot_out of `slot_width`.
std::string stator_drawing(double outer_radius, double bore_radius, int slots, double r_slot_in,
                           double r_slot_out, double slot_width);
// A rotor core: its outer circle and a shaft circle.
std::string rotor_drawing(double radius, double shaft_radius);
// Ring-sector magnets of `span_deg` each, centred at first_deg + k 360 / count, drawn as
// two arcs and two radial lines.
std::string arc_magnets_drawing(int count, double r_in, double r_out, double span_deg, double first_deg = 0.0);

}  // namespace dxf_fixture
