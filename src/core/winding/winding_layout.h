#pragma once
// Geometry of the circular winding-layout diagram, without any drawing: a ring of slot
// sectors (slot 1 at the top, numbers running clockwise), the coil sides in them, one
// connection arc per coil, labels, legend and the view bound. Plain data in diagram
// units (the ring's inner radius is 1), angles in degrees counter-clockwise from +x.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/infra/json/json.hpp"

namespace winding::layout {

// Phase name -> colour; "Main" shares phase A's red and "Aux" phase C's blue.
const std::vector<std::pair<std::string, std::string>>& PHASE_COLORS();
inline constexpr const char* _FALLBACK = "#888888";
inline constexpr double _R_IN = 1.0;
inline constexpr double _R_OUT = 1.65;
inline constexpr double _GAP_DEG = 1.3;
inline constexpr double _NUM_R = _R_OUT + 0.16;
inline constexpr double _ARC_LIFT = 0.3;
inline constexpr double _ARC_SPREAD = 0.16;
inline constexpr double FIG_WIDTH_IN = 8.6;
inline constexpr double FIG_HEIGHT_IN = 9.4;
inline constexpr const char* EMPTY_TEXT = "No winding data to display";
inline constexpr const char* EMPTY_TEXT_COLOR = "#888888";
inline constexpr const char* SIDE_EDGE = "#333333";
inline constexpr const char* OUT_MARK = "\u2295";  // circled plus: out of the page
inline constexpr const char* IN_MARK = "\u2297";   // circled cross: into the page

struct Point {
    double x = 0.0, y = 0.0;
};

// Colour of a phase: its own entry, else the entry of its first character upper-cased,
// else grey with a console line (printed at every lookup).
std::string _color(const std::string& phase);
// "#rrggbb" blended toward white by `frac` (0 keeps it, 1 gives white).
std::string _lighten(const std::string& hex_color, double frac = 0.58);
Point _polar(double angle_deg, double radius);
// A count as the diagram reads it: a text must be a whole number (blanks allowed), a
// stored number is cut toward zero; anything else is 0.
std::int64_t diagram_count(const Json& value);

struct Palette {
    std::string background, slot_fill, slot_edge, number_box_fill, number_box_edge, number_text,
        centre, title, legend_fill, legend_edge, legend_text;
};
const Palette& palette(bool dark);

struct CoilRow {
    std::int64_t in_slot = 0, out_slot = 0;
    std::string phase;
    std::int64_t turns = 1;
    int in_layer = 0, out_layer = 0;
};

struct Side {
    std::string phase;
    bool out = false;  // "out" polarity; false is "in"
    int layer = 0;
};

struct Band {
    double r_in = 0.0, r_out = 0.0;
};

// A ring sector between two radii over [a0, a1] degrees.
struct Sector {
    std::int64_t slot = 0;
    double a0 = 0.0, a1 = 0.0, r_in = 0.0, r_out = 0.0;
};

struct SideSector {
    Sector sector;
    std::string fill;
    std::string mark;  // OUT_MARK or IN_MARK
    std::string mark_color;
    Point mark_at;
};

// A quadratic Bézier from start to end through ctrl, drawn as an arrow ending at `end`.
struct Arc {
    std::size_t row = 0;  // index in valid_rows
    Point start, ctrl, end;
    double ctrl_r = 0.0;
    std::string color;
    double width = 1.0;  // points
};

struct LegendEntry {
    std::string fill, label;
};

struct Layout {
    std::int64_t num_slots = 0, num_poles = 0;
    std::string num_layers;
    std::vector<CoilRow> valid_rows;
    std::vector<std::pair<std::int64_t, std::vector<Side>>> slot_sides;  // first use order
    std::vector<std::string> phases_seen;
    double step = 360.0;
    // True when there is nothing to draw but the grey notice.
    bool empty = true;

    std::vector<Sector> ring;  // one per slot, 1..num_slots
    std::vector<SideSector> sides;
    std::vector<Arc> arcs;
    std::string centre_label, title;
    // Empty, or the line under the title saying the table does not fit the motor's poles.
    std::string notice;
    std::vector<LegendEntry> legend;
    // Entry indices of each legend column, filled column by column.
    std::vector<std::vector<std::size_t>> legend_columns;
    double view_bound = 0.0;  // both axes run from -view_bound to view_bound

    double slot_angle(std::int64_t s) const;
    // The angle cut from each side of a sector.
    double gap() const;
    std::pair<double, double> sector_angles(std::int64_t s) const;
    int n_sides(std::int64_t s) const;
    static Band band(int layer, int count);
    static double mark_r(int layer, int count);
};

// Throws std::invalid_argument for a table row that is not a map or a table that is
// neither a list nor empty.
Layout build_layout(const Json& all_data);

}  // namespace winding::layout
