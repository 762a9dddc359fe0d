/*
 * Reads JSON lists and grids into vectors of doubles, throwing MalformedData on a wrong shape, and
 * derives from them what the maps draw. NaN marks a cell without a value throughout, and the
 * masking functions only ever add NaN. The slices and masks take grids as [speed][torque], while
 * grid_mesh and uncovered_row_stretches take [y][x], so a map with torque as y has to go through
 * transpose in between. Band edges follow from a step fitted to the range, and iso_levels picks
 * its lines from those edges. The colour scales are the only state kept between calls.
 */
#include "app/graphs/pmsm/map_math.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"

namespace graphs::pmsm {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string n(std::size_t v) { return std::to_string(v); }

}  // namespace

double cell_value(const Json& v, const std::string& what) {
    if (v.is_null()) return kNaN;
    if (v.is_number()) return v.get<double>();
    // A text that parse_real cannot read falls through to the throw below, the same end as a value
    // of an unsuitable type.
    if (v.is_string())
        if (const auto d = num::parse_real(v.get_ref<const std::string&>())) return *d;
    throw MalformedData(what + " is not a number: " + infra::quoted_excerpt(v));
}

std::vector<double> number_list(const Json* v, const std::string& what) {
    if (!v || v->is_null()) return {};
    if (!v->is_array()) throw MalformedData(what + " is not a list");
    std::vector<double> out;
    out.reserve(v->size());
    // The position goes into the name, so a bad fourth entry is reported as, say,
    // "speed_rpm_axis[3] is not a number".
    for (std::size_t i = 0; i < v->size(); ++i) out.push_back(cell_value((*v)[i], what + "[" + n(i) + "]"));
    return out;
}

void expect_length(const std::vector<double>& v, std::size_t len, const std::string& what, const std::string& against) {
    if (v.size() != len)
        throw MalformedData(what + " has " + n(v.size()) + " values for " + n(len) + " " + against);
}

Array2 _grid_to_array(const Json& grid, const std::string& key) {
    if (!grid.is_array()) throw MalformedData(key + " is not a list of rows");
    Array2 out;
    out.reserve(grid.size());
    for (std::size_t i = 0; i < grid.size(); ++i) {
        const Json& row = grid[i];
        if (!row.is_array()) throw MalformedData(key + " row " + n(i) + " is not a list");
        // Row 0 sets the width for the rest; `out` is empty only while row 0 itself is being read.
        // The width is compared before any cell of the row is parsed, so a ragged row is reported
        // by its size.
        if (!out.empty() && row.size() != out.front().size())
            throw MalformedData(key + " row " + n(i) + " has " + n(row.size()) + " cells for " +
                                n(out.front().size()) + " in row 0");
        std::vector<double> r;
        r.reserve(row.size());
        for (std::size_t j = 0; j < row.size(); ++j) r.push_back(cell_value(row[j], key + "[" + n(i) + "][" + n(j) + "]"));
        out.push_back(std::move(r));
    }
    return out;
}

Array2 shaped_grid(const Json& grid, const std::string& key, std::size_t rows, std::size_t cols,
                   const std::string& row_name, const std::string& col_name) {
    if (!grid.is_array()) throw MalformedData(key + " is not a list of rows");
    if (grid.size() != rows)
        throw MalformedData(key + " has " + n(grid.size()) + " rows for " + n(rows) + " " + row_name);
    // Widths are compared with the axis before parsing, so the message names the expected axis and
    // not row 0. A row that is no list is passed over here and left for _grid_to_array to report.
    for (std::size_t i = 0; i < grid.size(); ++i)
        if (grid[i].is_array() && grid[i].size() != cols)
            throw MalformedData(key + " row " + n(i) + " has " + n(grid[i].size()) + " cells for " + n(cols) + " " +
                                col_name);
    return _grid_to_array(grid, key);
}

// Row 0 gives the number of result rows, hence the early return for an empty grid. Cells beyond
// that width are dropped, and those a shorter row lacks stay 0, not NaN, so pass rectangular
// grids. Two rows of three become three rows of two.
Array2 transpose(const Array2& a) {
    if (a.empty()) return {};
    Array2 t(a.front().size(), std::vector<double>(a.size()));
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < a[i].size() && j < t.size(); ++j) t[j][i] = a[i][j];
    return t;
}

namespace {

const Json* member(const Json* map, const char* key) {
    if (!map || !map->is_object()) return nullptr;
    const auto it = map->find(key);
    return it == map->end() ? nullptr : &*it;
}

}  // namespace

// An absent section or axis gives nullopt, but a malformed axis throws. The result keeps a pointer
// to `eff_map` and does not own it, so the JSON must outlive the returned axes.
std::optional<EffMapAxes> _get_eff_map_axes(const Json* eff_map) {
    if (!eff_map || !eff_map->is_object() || eff_map->empty()) return std::nullopt;
    EffMapAxes out;
    out.section = eff_map;
    out.speed = number_list(member(eff_map, "speed_rpm_axis"), "speed_rpm_axis");
    out.torque = number_list(member(eff_map, "torque_Nm_axis"), "torque_Nm_axis");
    if (out.speed.empty() || out.torque.empty()) return std::nullopt;
    // Both grids get one row per torque. Speeds {0, 1000} and torques {0, 5, 10} give SPD three
    // rows of {0, 1000}, and TRQ the rows {0, 0}, {5, 5} and {10, 10}.
    out.SPD.assign(out.torque.size(), out.speed);
    for (std::size_t j = 0; j < out.torque.size(); ++j) out.TRQ.emplace_back(out.speed.size(), out.torque[j]);
    return out;
}

bool loss_switched_off(const EffMapAxes& axes, const char* flag) {
    const Json* on = flag ? member(member(axes.section, "simulation_parameters"), flag) : nullptr;
    // Only an explicit boolean false counts as off. A missing flag, a null `flag` pointer or a
    // value of another type, such as the number 0, leaves the loss counted as computed.
    return on && on->is_boolean() && !on->get<bool>();
}

std::optional<double> _last_loaded_speed(const std::vector<double>& speed, const std::vector<double>& torque,
                                         const Array2& grid) {
    std::optional<double> last;
    for (std::size_t i = 0; i < speed.size() && i < grid.size(); ++i)
        for (std::size_t j = 0; j < grid[i].size() && j < torque.size(); ++j)
            if (torque[j] > 0 && !std::isnan(grid[i][j])) {
                // Taking the maximum makes the result independent of the order of the speeds. One
                // hit settles a row, since only its speed matters, so the scan moves on to the
                // next.
                last = last ? std::max(*last, speed[i]) : speed[i];
                break;
            }
    return last;
}

std::pair<std::vector<double>, std::vector<double>> _max_torque_slice(const std::vector<double>& speed,
                                                                      const std::vector<double>& torque,
                                                                      const Array2& grid_2d) {
    std::vector<double> s, v;
    for (std::size_t i = 0; i < speed.size() && i < grid_2d.size(); ++i) {
        const auto& row = grid_2d[i];
        // The zero-torque column holds a value at every speed, also where no load can be
        // carried: it is no point of the curve.
        double value = kNaN;
        // Scans from the last column down, so "highest" relies on torque rising along the axis.
        // With torques {0, 5, 10, 15} and a row {0, 91, 94, NaN} the value is 94. Decrementing
        // inside the test keeps the unsigned index from wrapping.
        for (std::size_t j = std::min(row.size(), torque.size()); j-- > 0;)
            if (torque[j] > 0 && !std::isnan(row[j])) {
                value = row[j];
                break;
            }
        s.push_back(speed[i]);
        v.push_back(value);
    }
    // Only the ends are trimmed; gaps inside stay, as NaN. {NaN, 90, NaN, 92, NaN} becomes {90,
    // NaN, 92} with the matching speeds. If all are NaN, `first` meets `last` and both lists come
    // back empty.
    std::size_t first = 0, last = v.size();
    while (first < last && std::isnan(v[first])) ++first;
    while (last > first && std::isnan(v[last - 1])) --last;
    return {std::vector<double>(s.begin() + std::ptrdiff_t(first), s.begin() + std::ptrdiff_t(last)),
            std::vector<double>(v.begin() + std::ptrdiff_t(first), v.begin() + std::ptrdiff_t(last))};
}

const plot::ColorScale& eff_blue_red() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The other two scales work the same way.
    static const plot::ColorScale s = plot::scale_from_stops({{0.05, 0.05, 0.35},
                                                              {0.05, 0.2, 0.7},
                                                              {0.0, 0.55, 0.8},
                                                              {0.0, 0.7, 0.5},
                                                              {0.3, 0.8, 0.1},
                                                              {0.9, 0.8, 0.0},
                                                              {0.95, 0.4, 0.0},
                                                              {0.85, 0.0, 0.0}});
    return s;
}

const plot::ColorScale& cu_loss() {
    static const plot::ColorScale s = plot::scale_from_stops(
        {{1.0, 0.98, 0.8}, {0.99, 0.85, 0.46}, {0.99, 0.65, 0.15}, {0.93, 0.35, 0.05}, {0.75, 0.1, 0.05}, {0.5, 0.0, 0.0}});
    return s;
}

const plot::ColorScale& core_mag_loss() {
    static const plot::ColorScale s = plot::scale_from_stops(
        {{0.88, 0.95, 1.0}, {0.57, 0.8, 0.95}, {0.22, 0.6, 0.87}, {0.07, 0.4, 0.75}, {0.02, 0.22, 0.6}, {0.01, 0.08, 0.38}});
    return s;
}

namespace {

// vmin, the multiples of `step` from the first at or above vmin up to vmax (and a hair
// beyond, so vmax itself counts despite rounding), and vmax; sorted, exact repeats gone.
std::vector<double> edges_by_step(double vmin, double vmax, double step) {
    std::vector<double> out{vmin, vmax};
    const double first = std::ceil(vmin / step) * step;
    // Each edge is computed from `first` and not from the edge before it, so rounding errors do
    // not add up. For 71.3 to 96 in steps of 2, `first` is 72 and the edges are 71.3, 72, 74 and
    // so on to 96.
    for (int k = 0;; ++k) {
        const double v = first + k * step;
        // Written as a negated comparison so that a NaN, which compares false, ends the loop too.
        // The cap on k bounds the list when the step is tiny against the range.
        if (!(v < vmax + 0.01 * step) || k > 100000) break;
        out.push_back(v);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace

double efficiency_step(double vmin, double vmax) {
    double range = vmax - vmin;
    if (range <= 0) range = 1.0;
    // The smallest step that fits wins. A range of 38 gives 38 and 19 bands for steps 1 and 2,
    // both too many, then 7 for step 5. Truncation lets a range of 15.9 keep step 1.
    for (double step : {1.0, 2.0, 5.0, 10.0})
        if (std::trunc(range / step) <= 15) return step;
    return 10.0;
}

double loss_step(double vmin, double vmax) {
    double range = vmax - vmin;
    // Equal limits would otherwise send zero into log10 below; a range of 1 leads to a step of
    // 0.1.
    if (range <= 0) range = 1.0;
    const double raw = range / 10.0;
    // The power of ten at or below a tenth of the range. For a range of 37 the tenth is 3.7 and
    // the magnitude 1; multiples 1 and 2 give 37 and 18.5 bands, so 5 is taken, with 7.4.
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0, 200.0, 500.0})
        if (range / (magnitude * m) <= 15) return magnitude * m;
    return magnitude * 500.0;
}

std::vector<double> widen_single_edge(std::vector<double> edges, double step) {
    // Happens when vmin equals vmax: at 71.3 the efficiency step is 1, the next multiple, 72, lies
    // outside, and the lone edge becomes the band 71.3 to 72.3.
    if (edges.size() == 1) edges.push_back(edges.front() + step);
    return edges;
}

std::vector<double> efficiency_edges(double vmin, double vmax) {
    const double step = efficiency_step(vmin, vmax);
    return widen_single_edge(edges_by_step(vmin, vmax, step), step);
}

std::vector<double> loss_edges(double vmin, double vmax) {
    const double step = loss_step(vmin, vmax);
    return widen_single_edge(edges_by_step(vmin, vmax, step), step);
}

std::vector<std::size_t> band_entries(std::size_t n_bands) {
    std::vector<std::size_t> out;
    for (std::size_t k = 0; k < n_bands; ++k) out.push_back(plot::band_index(k, n_bands));
    return out;
}

std::vector<double> iso_levels(const std::vector<double>& edges, double data_min, double data_max, double vmin,
                               double vmax) {
    std::vector<double> out;
    // The outer edges vmin and vmax never become lines, even when data reaches them. With edges
    // 71.3, 72, 74 ... 96 and data from 73 to 96, the levels are 74 to 94.
    for (double b : edges)
        if (data_min <= b && b <= data_max && vmin < b && b < vmax) out.push_back(b);
    return out;
}

// Grids that are given must hold at least `rows` by `cols` cells, since they are indexed
// unchecked. A null grid stands for zeros, not NaN, so a NaN in the other one then sums to 0;
// at_points can blank such cells afterwards.
Array2 combined_loss(const Array2* core, const Array2* mag, std::size_t rows, std::size_t cols) {
    const Array2 zeros(rows, std::vector<double>(cols, 0.0));
    const Array2& a = core ? *core : zeros;
    const Array2& b = mag ? *mag : zeros;
    Array2 out(rows, std::vector<double>(cols, kNaN));
    for (std::size_t i = 0; i < rows; ++i)
        for (std::size_t j = 0; j < cols; ++j) {
            const double x = a[i][j], y = b[i][j];
            if (std::isnan(x) && std::isnan(y)) continue;
            out[i][j] = (std::isnan(x) ? 0.0 : x) + (std::isnan(y) ? 0.0 : y);
        }
    return out;
}

// Works on its own copy of `grid` and changes only the area both grids share. It never fills a
// cell, so a NaN already in `grid` stays even where `points` has a value.
Array2 at_points(Array2 grid, const Array2& points) {
    for (std::size_t i = 0; i < grid.size() && i < points.size(); ++i)
        for (std::size_t j = 0; j < grid[i].size() && j < points[i].size(); ++j)
            if (std::isnan(points[i][j])) grid[i][j] = kNaN;
    return grid;
}

Array2 operating_cells(const EffMapAxes& axes, Array2 grid) {
    // Torque runs along the inner index, so the 0 Nm cells form one column here. Columns beyond
    // the torque axis are left as they are.
    for (auto& row : grid)
        for (std::size_t j = 0; j < row.size(); ++j)
            if (j < axes.torque.size() && axes.torque[j] <= 0.0) row[j] = kNaN;
    return grid;
}

Array2 loaded_cells(const EffMapAxes& axes, Array2 grid) {
    constexpr double kStandstillRpm = 0.01;
    grid = operating_cells(axes, std::move(grid));
    // Only row 0 is tested, which relies on the speed axis starting with its lowest value. An axis
    // that starts above the limit loses no row.
    if (!grid.empty() && !axes.speed.empty() && axes.speed[0] <= kStandstillRpm)
        for (double& v : grid[0]) v = kNaN;
    return grid;
}

plot::TriMesh grid_mesh(const std::vector<double>& x, const std::vector<double>& y, const Array2& z) {
    plot::TriMesh mesh;
    const std::size_t rows = std::min(y.size(), z.size());
    std::vector<std::vector<int>> index(rows);
    for (std::size_t j = 0; j < rows; ++j) {
        // -1 marks a grid position without a mesh point. Points are numbered as they are added, so
        // `points` and `z` stay in step, and a value that ends up in no triangle still has its
        // point.
        index[j].assign(x.size(), -1);
        for (std::size_t i = 0; i < x.size() && i < z[j].size(); ++i)
            if (std::isfinite(z[j][i]) && std::isfinite(x[i]) && std::isfinite(y[j])) {
                index[j][i] = static_cast<int>(mesh.points.size());
                mesh.points.push_back({x[i], y[j]});
                mesh.z.push_back(z[j][i]);
            }
    }
    for (std::size_t j = 0; j + 1 < rows; ++j)
        for (std::size_t i = 0; i + 1 < x.size(); ++i) {
            // The corners run round the cell: a and b on row j, then c and d back along row j + 1.
            // A full cell is split along the diagonal a-c.
            const int a = index[j][i], b = index[j][i + 1], c = index[j + 1][i + 1], d = index[j + 1][i];
            const int valued = (a >= 0) + (b >= 0) + (c >= 0) + (d >= 0);
            if (valued == 4) {
                mesh.triangles.push_back({a, b, c});
                mesh.triangles.push_back({a, c, d});
            } else if (valued == 3) {
                std::array<int, 3> t{};
                std::size_t k = 0;
                // Keeps the a, b, c, d order, so the triangle runs the same way round as those of
                // a full cell. With b missing it is {a, c, d}.
                for (int v : {a, b, c, d})
                    if (v >= 0) t[k++] = v;
                mesh.triangles.push_back(t);
            }
        }
    return mesh;
}

std::vector<RowStretch> uncovered_row_stretches(const std::vector<double>& x, const std::vector<double>& y,
                                                const Array2& z) {
    const std::size_t rows = std::min(y.size(), z.size());
    // Applies the finite tests grid_mesh uses to choose its points, plus bounds checks. The two
    // must agree, or stretches would be reported where triangles exist, or missed where none do.
    const auto valued = [&](std::size_t j, std::size_t i) {
        return j < rows && i < x.size() && i < z[j].size() && std::isfinite(z[j][i]) && std::isfinite(x[i]) &&
               std::isfinite(y[j]);
    };
    std::vector<RowStretch> out;
    for (std::size_t j = 0; j < rows; ++j)
        for (std::size_t i = 0; i + 1 < x.size(); ++i) {
            if (!valued(j, i) || !valued(j, i + 1)) continue;
            // A cell beside the edge holding a third value makes a triangle along it.
            const bool below = j > 0 && (valued(j - 1, i) || valued(j - 1, i + 1));
            // No bounds test is needed for j + 1, as `valued` answers false past the last row; the
            // row below needs one because j - 1 would wrap at row 0. If the 5 Nm row has values at
            // 3000 and 4000 rpm and its neighbours have none there, that stretch is returned.
            const bool above = valued(j + 1, i) || valued(j + 1, i + 1);
            if (!below && !above) out.push_back({x[i], x[i + 1], y[j], z[j][i], z[j][i + 1]});
        }
    return out;
}

std::optional<std::pair<double, double>> finite_range(const Array2& a) {
    // The limits start crossed, at plus and minus infinity, so the first value replaces both. If
    // they are still crossed at the end, the grid was empty or all NaN, and nullopt is returned.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const auto& row : a)
        for (double v : row)
            if (!std::isnan(v)) lo = std::min(lo, v), hi = std::max(hi, v);
    if (!(lo <= hi)) return std::nullopt;
    return std::pair{lo, hi};
}

}  // namespace graphs::pmsm
