#pragma once
// What the permanent-magnet graphs compute from the results, in plain C++: checked readers
// of the lists and grids they draw, the efficiency-map grid access, the colour scales of the
// maps, their band rules, band colours, iso-line levels and the combined core-plus-magnet
// grid.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/plot/color_scale.hpp"
#include "app/plot/tri_bands.hpp"
#include "core/infra/json/json.hpp"

namespace graphs::pmsm {

using Array2 = std::vector<std::vector<double>>;

// Data a plot cannot draw: the text names the key and what is wrong with it.
class MalformedData : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A value as a number: a number as it is, null as NaN, a text holding a number parsed.
// Anything else throws MalformedData naming `what`.
double cell_value(const Json& v, const std::string& what);
// A list of such values; a missing (null) value reads as an empty list.
std::vector<double> number_list(const Json* v, const std::string& what);
// `n` values or MalformedData naming `what`, its size and `against` with its size.
void expect_length(const std::vector<double>& v, std::size_t n, const std::string& what, const std::string& against);

// A grid of rows of cells: null cells become NaN, numeric texts are read. Rows of unequal
// length, rows that are no lists and unreadable cells throw MalformedData.
Array2 _grid_to_array(const Json& grid, const std::string& key);
// The same grid checked to be `rows` rows of `cols` cells.
Array2 shaped_grid(const Json& grid, const std::string& key, std::size_t rows, std::size_t cols,
                   const std::string& row_name, const std::string& col_name);
Array2 transpose(const Array2& a);

struct EffMapAxes {
    const Json* section = nullptr;
    std::vector<double> speed, torque;
    Array2 SPD, TRQ;  // n_torque rows of n_speed columns
};
// None when there is no section or either axis is empty.
std::optional<EffMapAxes> _get_eff_map_axes(const Json* eff_map);
// Whether the map's parameters say the loss of `flag` ("core_loss_enabled",
// "magnet_loss_enabled") was switched off for the run: its grid then holds zeros, not values.
// A map without the parameter counts as computed.
bool loss_switched_off(const EffMapAxes& axes, const char* flag);
// Where a graph of the map ends on the speed axis: the largest speed whose row of `grid`
// ([speed][torque]) holds a value at a positive torque; the map's speed axis runs on past
// the last operating point, where only the 0 Nm cells hold values. None when no cell does.
std::optional<double> _last_loaded_speed(const std::vector<double>& speed, const std::vector<double>& torque,
                                         const Array2& grid);
// For each speed, the value in the highest column of positive torque of its row that is not
// NaN, NaN (a gap) where there is none; the curve starts at the first speed with a value and
// ends at the last, so nothing is drawn where the map has no operating point.
std::pair<std::vector<double>, std::vector<double>> _max_torque_slice(const std::vector<double>& speed,
                                                                      const std::vector<double>& torque,
                                                                      const Array2& grid_2d);

const plot::ColorScale& eff_blue_red();
const plot::ColorScale& cu_loss();
const plot::ColorScale& core_mag_loss();

// Band edges of the efficiency map: a step of 1, 2, 5 or 10 % giving at most 15 bands.
std::vector<double> efficiency_edges(double vmin, double vmax);
// Band edges of the loss maps: a step scaled to a tenth of the range.
std::vector<double> loss_edges(double vmin, double vmax);
// A rule that leaves one edge v gets (v, v + step): one band.
std::vector<double> widen_single_edge(std::vector<double> edges, double step);
double efficiency_step(double vmin, double vmax);
double loss_step(double vmin, double vmax);
// The scale entry of each of n bands.
std::vector<std::size_t> band_entries(std::size_t n_bands);
// The edges strictly inside (vmin, vmax) that lie within the data's range, ends included.
std::vector<double> iso_levels(const std::vector<double>& edges, double data_min, double data_max, double vmin,
                               double vmax);
// Cell by cell: NaN where both are NaN, else their sum with NaN as 0; a missing grid counts
// as zeros.
Array2 combined_loss(const Array2* core, const Array2* mag, std::size_t rows, std::size_t cols);
// `grid` with NaN wherever `points` is NaN (grids of one shape): the cells of a loss grid
// that have no operating point behind them.
Array2 at_points(Array2 grid, const Array2& points);
// The efficiency map's cells that have an operating point: all but its 0 Nm row, whose 0
// has no current behind it. The standstill column's 0 is that of a current making torque at
// no speed, and the bands run down to it across the first speed step. Grid [speed][torque].
Array2 operating_cells(const EffMapAxes& axes, Array2 grid);
// Those cells that carry load, for the iso-lines: without the standstill column too (the
// first speed when at most 0.01 rpm, as earlier versions began the axis), whose efficiency
// 0 by definition would crowd every line into the first speed step.
Array2 loaded_cells(const EffMapAxes& axes, Array2 grid);
// The cells of a grid z ([y][x], x along a row) as triangles over (x, y): two for a cell of
// four values, one for a cell of three, none for fewer. Bands and lines drawn on it reach
// every value at the edge of the data, and span no cell the data does not hold.
plot::TriMesh grid_mesh(const std::vector<double>& x, const std::vector<double>& y, const Array2& z);
// The stretches between neighbouring values of a row of z that no triangle of grid_mesh
// covers: the lowest loaded torque carried on to speeds no higher torque reaches.
struct RowStretch {
    double x0, x1, y, z0, z1;
};
std::vector<RowStretch> uncovered_row_stretches(const std::vector<double>& x, const std::vector<double>& y,
                                                const Array2& z);
// Smallest and largest finite value; none when there is none.
std::optional<std::pair<double, double>> finite_range(const Array2& a);

}  // namespace graphs::pmsm
