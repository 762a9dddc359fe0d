#pragma once
// What every winding placement shares: the scratch files, the reading of the coil table,
// slot angles, the winding group, the fixed circuit sets, the coil outlines, the
// coil-side label and the per-call bookkeeping that turns coil sides without a current of
// their own into warnings.
//
// Placements take the project data (read only), draw on the calling thread's solver
// connection and return their warning texts (each also printed on stdout).
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/builders/builder_geometry.hpp"
#include "core/infra/json/json.hpp"

namespace winding {

using builders::Point;

inline constexpr double kWindingGroup = 11;
inline constexpr const char* kRotorModelFile = "temp_rotor.FEM";
inline constexpr const char* kWindingModelFile = "temp_wdg.FEM";

// d[key] by whole-number conversion (num::whole_number); a missing key throws
// std::invalid_argument "<key>: missing", a bad value "<key>: not a whole number: ...".
std::int64_t whole_cell(const Json& d, std::string_view key);

// Angle of slot k of n in degrees, k·(360/n) − 360/n, so slot 1 lies at 0; slot 0 and
// n + 1 fall on the neighbours' positions. n must not be 0.
double slot_angle(std::int64_t k, std::int64_t n);

// One row of the coil table, its cells read in the order in slot, Out slot, Phase, Turns.
struct CoilRow {
    std::int64_t in_slot = 0;
    std::int64_t out_slot = 0;
    std::string phase;
    std::int64_t turns = 0;
};
// all_data["WindingTable"][i]; missing table, row or cell throws std::invalid_argument
// naming the row (from 1). `read_out` false skips "Out slot" (left 0).
CoilRow read_row(const Json& all_data, std::size_t i, bool read_out = true);
// Rows in the table (0 when absent is an error: throws as read_row).
std::size_t table_size(const Json& all_data);

// Whether all_data["Mot_Family"] is the text `family`.
bool is_family(const Json& all_data, std::string_view family);

// "Main", "Aux" for "Single phase Induction motor", else "Phase A", "Phase B", "Phase C".
std::vector<std::string> fixed_circuits(const Json& all_data);

// Adds p unless already there: phases in order of first appearance, so recorded streams
// are reproducible.
void add_phase(std::vector<std::string>& phases, const std::string& p);

// The slot cells every slot-coil placement draws from, so a slot shape read one way for
// one layout is read the same way for all. D is the bore on the rotor side: StatorID for
// an inner rotor, else StatorOD. Read (num::fnum) in the order D, Hs0, Hs1, Hs2, Bs1,
// Bs2, R1, R2; a missing or non-numeric cell throws as num::fnum.
struct SlotCells {
    double D = 0, Hs0 = 0, Hs1 = 0, Hs2 = 0, Bs1 = 0, Bs2 = 0, R1 = 0, R2 = 0;
};
SlotCells slot_cells(const Json& all_data, bool inner);

// Where the coils of a slot centred on +x lie, in the slot as the stator builders draw it
// (heights from the opening corners, fillet R2 where the wedge meets the body, R1 at the
// slot bottom): the data must describe the stator as it was drawn, Bs0 included. The coils
// fill the body from side to side and down to the slot bottom, so their sides and bottom
// are the slot's own outline: no sliver of air runs between coil and slot wall whatever the
// wall's slant, and no pocket of air is shut in beneath them. They begin kCoilClearance
// times the opening below the top of the body, so that a flat shoulder never shuts the
// slot's air off from the gap and no channel of a few hundredths of a millimetre is left (a
// 30-degree mesh pays three times the elements at every slot opening for one); where the
// top fillet runs further down the side they begin at its end, or the clearance below it
// when the end lies closer than that. Their top edge crosses the body square to the centre
// line, as does every edge between two layers; such an edge keeps the clearance from the
// ends of the straight sides. So every edge of a coil either lies on the slot's outline or
// keeps at least the clearance from every part of it that it does not meet.
inline constexpr double kCoilClearance = 0.10;

struct SlotRoom {
    double clearance = 0;
    Point corner_top, corner_bottom;  // the body's upper side, n5 to n7 of the builders
    double first = 0;                 // x of the coils' top edge
    double deepest = 0;               // x of the deepest edge between layers
    double floor = 0;                 // x where the slot bottom crosses the centre line
    // The upper side's point at x (the lower side is its mirror image).
    Point side_at(double x) const;
};

// The room of a slot with the bore (inner) or outer diameter c.D on the rotor side and
// the opening Bs0. A body with no room for a coil below its top clearance is refused:
// std::invalid_argument "<op>: the slot body (Hs2 <v> mm) leaves no room for a coil ...".
// A zero diameter throws the builders' division error naming `op`.
SlotRoom slot_room(const SlotCells& c, double Bs0, bool inner, const char* op);
// The same from the project data's Bs0 (0 when missing) and the slot cells.
SlotRoom slot_room(const Json& all_data, const SlotCells& c, bool inner, const char* op);

// One coil region of a slot, from x = a to x = b along its centre line (b the slot
// bottom for the last).
struct CoilLayer {
    double a = 0, b = 0;
    double mid() const { return 0.5 * (a + b); }
};
// `n` layers of equal depth stacked from the coils' top edge to the slot bottom, the first
// at the opening; the edges between them no deeper than room.deepest (the last layer
// takes what the bottom fillets leave).
std::vector<CoilLayer> coil_layers(const SlotRoom& room, std::size_t n);

// The layers' edges across the slot (the top edge and those between layers), turned about
// the origin by `angle` degrees: all drawn (mi_drawline), then all selected at their
// midpoints and put into the winding group at once. Their ends lie on the slot's sides,
// which they split.
void draw_layers(const SlotRoom& room, const std::vector<CoilLayer>& layers, double angle = 0);

// One edge drawn, selected at its midpoint, put into the winding group on its own.
void coil_edge(Point a, Point b);

// The rectangle from radius r_a to r_b along +x, half-width w, turned about the origin by
// `angle` degrees; its edges drawn one by one with coil_edge from (r_a, w) through
// (r_b, w), (r_b, -w) and (r_a, -w). For coil regions measured on an imported drawing.
void coil_rectangle(double r_a, double r_b, double w, double angle);

// The winding group copied round: mi_selectgroup(11), mi_copyrotate(0, 0, pitch,
// copies), mi_clearselected.
void copy_winding_round(double pitch, double copies);

// The project data as one line that never fails (non-finite numbers, invalid UTF-8).
std::string project_line(const Json& all_data);

// One placement call: opens the rotor model, keeps what this call loaded, defined and
// labelled, and collects the warnings.
class Placement {
public:
    explicit Placement(const Json& all_data);

    // Prints the project line (unless `print_line` is false), openfemm(),
    // opendocument("temp_rotor.FEM").
    void open(bool print_line = true);
    // _load_spim_winding_materials, remembering the names loaded.
    void load_winding_materials();
    // mi_addcircprop(name, 0, 1), remembered as defined.
    void define_circuit(const std::string& name);
    // The four-command coil-side label in group 11. Loads the label's material first when
    // this call has not loaded it; warns when the point already holds a label of this
    // call or the phase names no circuit of this call.
    void label(Point p, const std::string& phase, std::int64_t turns);
    // Whether this call placed a label at p.
    bool labelled(Point p) const;
    // A region drawn with its label point p: warns when no label of this call lies there.
    void expect_label(Point p, const std::string& region);
    // Printed on stdout and kept.
    void warn(const std::string& text);
    // mi_saveas("temp_wdg.FEM") and the warnings.
    std::vector<std::string> save();

    const Json& data() const { return data_; }

private:
    const Json& data_;
    std::set<std::string> loaded_;
    std::set<std::string> circuits_;
    std::vector<Point> labels_;
    std::vector<std::string> warnings_;
};

// The coil sector of a tooth coil beside the tooth on +x (switched-reluctance stators):
// radially from one tenth of the tooth length past the tooth face through 0.4 of it,
// angularly from 0.1 (outer rotor 0.2) of the tooth angle past the tooth's edge through
// 0.3 of the tooth angle. Where that would reach the slot as the stator builder draws it
// (the tooth sides, the slot bottom, the slot's centre line shared with the neighbouring
// tooth's coil), the sector is cut back to keep a clearance of 5 % of the slot depth. A
// slot that cannot hold a coil so is refused (std::invalid_argument naming "NumTeeth",
// "YokeThickness" or "Embrace" and `op`) before anything is drawn.
struct ToothSector {
    double r_start = 0, r_end = 0;
    double th_start = 0, th_end = 0;  // degrees
    Point p1, p2, p3, p4;             // (r_start, th_start), (r_end, th_start), (r_end, th_end), (r_start, th_end)
    double r_center = 0;              // label radius
    double th_in = 0, th_out = 0;     // label angles of the sectors before and after the tooth
    double tooth_pitch = 0;           // degrees
};
ToothSector tooth_sector(bool inner, std::int64_t nt, double OD, double ID, double embrace, double yoke,
                         const char* op);

// Tooth coils: the sectors before and after each of the nt teeth (at th_in and th_out
// past the tooth's angle, radius r_center) are expected to hold a label, named "The coil
// sector before tooth k" / "... after tooth k" in the warnings.
void expect_tooth_sectors(Placement& pl, std::int64_t nt, double r_center, double th_in, double th_out);

// The two sides of one tooth coil round the tooth at `tooth_angle` degrees: the side in
// the sector before the tooth with the turns negated, the side after it with the turns.
void label_tooth_coil(Placement& pl, const ToothSector& t, double tooth_angle, const std::string& phase,
                      std::int64_t turns);

}  // namespace winding
