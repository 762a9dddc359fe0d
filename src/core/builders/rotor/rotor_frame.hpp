#pragma once
// The frame every rotor builder (magnet, cage, switched-reluctance) follows: open the
// stator model, draw the first pole and let the engine copy it round, label the regions,
// save temp_rotor.FEM. Each step sends its commands on the calling thread's connection,
// reads no reply and leaves no selection behind unless it says so.
#include <initializer_list>
#include <string_view>

#include "core/builders/builder_geometry.hpp"

namespace builders::rotor {

// Rotor iron, its outlines and the rotor-side air (shaft, pockets, holes).
inline constexpr double kRotorGroup = 2;
// Magnets (and cage bars): outlines and labels.
inline constexpr double kMagnetGroup = 21;

// openfemm() with its error dropped, then opendocument("temp_stator.FEM"); a stator model
// that does not open stops the build with std::runtime_error "Could not open
// temp_stator.FEM (<reason>). Run the stator preview first." before anything is drawn.
void open();

// The label step: mi_addblocklabel, mi_selectlabel, mi_setblockprop, mi_clearselected.
void label(Point p, const BlockProps& props);

// mi_selectgroup for each group in turn; the selection adds up and stays.
void select_groups(std::initializer_list<double> groups);

// select_groups, mi_copyrotate(0, 0, angle, count), mi_clearselected. The count goes out
// as given (fractional for odd pole counts; 0 copies nothing).
void copy_groups(std::initializer_list<double> groups, double angle, double count);

// select_groups, mi_mirror(0, 0, x_end, 0) about the x axis, mi_clearselected.
void mirror_groups(std::initializer_list<double> groups, double x_end);

// The rotor surface (radius outer_r) and the shaft (radius shaft_r) about the origin, each
// as two half circles upper half first, all four selected together and put into the rotor
// group. A radius of 0 or less is no circle: neither drawn nor selected.
void surface_and_shaft(double outer_r, double shaft_r);

// The ends of an arc about the origin centred on +x.
struct ArcEnds {
    Point upper;  // at +span/2
    Point lower;  // at -span/2
};

// The arc of radius r through `span` degrees centred on +x, drawn with its end nodes
// (mi_drawarc from the lower end to the upper), selected at (r, 0) and put into `group`.
ArcEnds centred_arc(double r, double span, double group);

// mi_saveas("temp_rotor.FEM"): no zoom, nothing closed.
void save();

}  // namespace builders::rotor
