#pragma once
// What every geometry builder (stators, magnet rotors, cage rotors, switched-reluctance
// parts) shares: the coordinate functions, a division that refuses a zero divisor, and
// the drawing steps they all repeat on the calling thread's solver connection.
//
// Lengths in mm, angles in degrees counter-clockwise from +x, as the builders receive
// them; nothing is rounded or normalised.
#include <string>
#include <string_view>

namespace builders {

struct Point {
    double x = 0;
    double y = 0;
};

struct Polar {
    double r = 0;
    double theta = 0;  // degrees, -180 to 180
};

// (r cos, r sin) of `deg` degrees, at full precision: polar2cart(1, 90) is
// (6.123233995736766e-17, 1). Any angle is taken as is; a negative r mirrors the point
// through the origin.
Point polar2cart(double r, double deg);

// Distance from the origin (hypot) and the full-quadrant polar angle in degrees
// (atan2), signed zeros honoured: (-1, +0) gives 180, (-1, -0) gives -180, (0, 0) (0, 0).
Polar cart2polar(double x, double y);

// (x, y) turned about the origin by `angle_deg` counter-clockwise, at full precision.
Point rotated_point(double x, double y, double angle_deg);

// num / den. A zero divisor throws std::invalid_argument
// "<builder>: division by zero (<quantity> is 0)"; so does a quotient of finite operands
// that overflows ("<builder>: division overflows (<quantity> is too small)"), so no
// infinite or undefined value is ever drawn.
double checked_div(double num, double den, std::string_view builder, std::string_view quantity);

// sqrt(v) and acos(v) that refuse a value outside their domain with std::invalid_argument
// "<builder>: square root of a negative value (<quantity>)" / "<builder>: arccos outside
// [-1, 1] (<quantity>)", so no NaN reaches a command.
double checked_sqrt(double v, std::string_view builder, std::string_view quantity);
double checked_acos(double v, std::string_view builder, std::string_view quantity);

inline Point midpoint(Point a, Point b) { return {0.5 * (a.x + b.x), 0.5 * (a.y + b.y)}; }

// Every arc of the builders is drawn in pieces of at most one degree.
inline constexpr double kMaxSegDeg = 1;

// Segment a-b, selected at its midpoint, put into `group`, selection cleared.
void add_segment(Point a, Point b, double group);

// Arc from a counter-clockwise to b through `angle` degrees, selected at `pick`, put into
// `group`, selection cleared.
void add_arc_at(Point a, Point b, double angle, Point pick, double group);
// add_arc_at picked at the chord midpoint.
void add_arc(Point a, Point b, double angle, double group);

// Fillets the corners at a then b with radius r; nothing unless r > 0.
void fillet_corners(double r, Point a, Point b);

// Which half of a circle about the origin is drawn first: the lower one runs from (-r, 0)
// to (r, 0), the upper one from (r, 0) to (-r, 0).
enum class FirstHalf { Lower, Upper };

// The circle of radius r about the origin as two 180-degree mi_drawarc halves.
// A radius of 0 or less (or NaN) is no circle: nothing is sent, so no selection at the
// origin can pick up whatever arc lies nearest.
void draw_circle(double r, FirstHalf first);
// Adds both halves to the selection at (0, r) and (0, -r); nothing for r <= 0.
void select_circle(double r);
// draw_circle, select_circle, mi_setgroup(group), mi_clearselected.
void add_circle(double r, double group, FirstHalf first);

// The values a block label carries, as mi_setblockprop takes them.
struct BlockProps {
    std::string_view material;
    double magdir = 0;
    double group = 0;
    double automesh = 1;
    double meshsize = 0;
    std::string_view circuit = "None";
    double turns = 0;
};

// A block label at p: added, selected there, given `props`, selection cleared.
void add_label(Point p, const BlockProps& props);

// load_material_femm(steel), then the steel label at (x, 0) in `group`.
void steel_label(const std::string& steel, double x, double group);

// When the central hole exists (inner diameter > 0): "Air" from the engine's library and
// its label at the origin, in `group` with the steel.
void hole_air(double inner_diameter, double group);

// The rotor builders' frame: they add a rotor to the stator model and save it under its
// own name, so a repeated preview starts again from the stator.
inline constexpr const char* kStatorModelFile = "temp_stator.FEM";
inline constexpr const char* kRotorModelFile = "temp_rotor.FEM";

// openfemm() with its error dropped (a connection the thread already holds serves), then
// opendocument("temp_stator.FEM"). A model that does not open stops the build before
// anything is drawn into whatever document happens to be current: std::runtime_error
// "Could not open temp_stator.FEM (<reason>). Run the stator preview first.".
void open_stator_model();

// mi_saveas("temp_rotor.FEM").
void save_rotor_model();

}  // namespace builders
