/*
 * Stops an induction-motor run before its first stage by throwing std::invalid_argument when the
 * inputs or the drawn model rule it out. The input check gathers the refusals of three sources
 * into one message, while the drawing check stops at its first difference. For the latter, the
 * model file is loaded, its nodes are reduced to distances from the origin, and these and the
 * rotor labels are compared with the data. It comes last and only where the solver is available.
 */
#include "core/im/run_checks.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/builders/check/fit.hpp"
#include "core/im/cage_resistance.hpp"
#include "core/im/context.hpp"
#include "core/im/inputs.hpp"
#include "core/infra/femm/paths.hpp"
#include "core/infra/progress.hpp"
#include "core/inputs/geometry_inputs.hpp"
#include "core/inputs/run_inputs.hpp"
#include "core/infra/num.hpp"
#include "core/infra/rounding.hpp"
#include "core/modelprep/groups.h"
#include "core/modelprep/readers.hpp"
#include "fem/io/fem_file.hpp"

namespace im {

namespace {

using builders::check::shown;

[[noreturn]] void refuse(const std::string& text) { throw std::invalid_argument("[SimulateIM] " + text); }

// The node radii of the drawing (mm).
std::vector<double> node_radii(const fem::model::Document& doc) {
    std::vector<double> r;
    r.reserve(doc.nodes.size());
    for (const auto& n : doc.nodes) r.push_back(std::hypot(n.x, n.y));
    return r;
}

// Matching window in mm: a fixed 0.0001 plus a millionth of the radius, so 0.00015 mm at a radius
// of 50 mm.
double tolerance(double radius) { return 1e-4 + 1e-6 * radius; }

// The drawn radius nearest `radius`.
double nearest(const std::vector<double>& radii, double radius) {
    // Starting from infinity lets any finite radius win the first comparison; it is also what
    // comes back when the drawing has no nodes.
    double best = std::numeric_limits<double>::infinity();
    for (const double r : radii)
        if (std::abs(r - radius) < std::abs(best - radius)) best = r;
    return best;
}

// Counts the nodes on one circle whatever their angle, so it serves both as a test that the circle
// exists and as a count of slot corners.
std::size_t nodes_at(const std::vector<double>& radii, double radius) {
    const double tol = tolerance(radius);
    return static_cast<std::size_t>(std::count_if(radii.begin(), radii.end(),
                                                  [&](double r) { return std::abs(r - radius) <= tol; }));
}

[[noreturn]] void stale(const std::string& difference) {
    refuse("The drawn model temp_wdg.FEM is not the motor of the data: " + difference +
           ". Build the geometry and the winding again before simulating.");
}

}  // namespace

void check_operating_inputs(const Json& all_data) {
    const bool single = infra::is_single_phase_im(all_data);
    std::vector<std::string> lines = inputs::im_geometry_refusals(all_data);
    for (std::string& line : inputs::winding_refusals(all_data, single)) lines.push_back(std::move(line));
    for (std::string& line : inputs::im_run_refusals(all_data, single)) lines.push_back(std::move(line));
    // Thrown only after all three sources have been asked, so one exception can carry geometry,
    // winding and run refusals together.
    if (const std::optional<std::string> text = inputs::joined(lines)) refuse(*text);
}

void check_drawn_model(const Json& all_data) {
    const std::string path = femm::_femm_path("temp_wdg.FEM");
    std::error_code ec;
    // The error_code overload turns a failed file query into "not a regular file" instead of an
    // exception, and then there is no drawing to compare.
    if (!std::filesystem::is_regular_file(path, ec)) return;
    fem::model::Document doc;
    try {
        doc = fem::io::load_fem(path);
    } catch (const std::exception& e) {
        refuse(std::string("The drawn model temp_wdg.FEM cannot be read (") + e.what() +
               "). Build the geometry and the winding again before simulating.");
    }

    const std::int64_t bars = _iget(all_data, "NumSlots_r", 28);
    // One block label in either group counts as one bar; the bar outlines themselves are not
    // examined.
    const auto drawn_bars = std::count_if(doc.labels.begin(), doc.labels.end(), [](const auto& l) {
        return l.group == modelprep::GROUP_MAGNET || l.group == modelprep::GROUP_ROTOR_BAR;
    });
    if (drawn_bars != bars)
        stale("it holds " + std::to_string(drawn_bars) + " rotor bars where NumSlots_r is " + std::to_string(bars));

    // An imported drawing's diameters are measurements of it, not the numbers it was drawn from.
    if (text_or(all_data, "GeometrySource", "") == "custom_dxf") return;
    const std::vector<double> radii = node_radii(doc);
    for (const char* key : {"StatorOD", "StatorID", "RotorOD", "RotorID"}) {
        const double d = _fget(all_data, key, 0.0);
        // The negated comparison skips NaN as well as zero and negative diameters.
        if (!(d > 0.0)) continue;
        if (nodes_at(radii, 0.5 * d) == 0)
            stale("it has no circle of diameter " + shown(d) + " mm (" + key + "); the nearest is " +
                  shown(infra::round_half_even(2.0 * nearest(radii, 0.5 * d), 4)) + " mm");
    }

    // Open slots put two corners each on the stator's gap-side circle; the ceiling-fan
    // stator's main and auxiliary slots do not follow that pattern.
    if (text_or(all_data, "Motor_Type", "").find("Ceiling fan") != std::string::npos) return;
    if (!(_fget(all_data, "Bs0", 0.0) > 0.0)) return;
    // The stator meets the air gap at its inner diameter around an inner rotor and at its outer
    // diameter inside an outer one. A missing key counts as an inner rotor.
    const bool inner = text_or(all_data, "Inner_Outer", "Inner Rotor").find("Outer") == std::string::npos;
    const double bore = 0.5 * _fget(all_data, inner ? "StatorID" : "StatorOD", 0.0);
    const std::int64_t slots = _iget(all_data, "NumSlots", 36);
    const std::size_t corners = nodes_at(radii, bore);
    // With 36 slots exactly 72 nodes must lie on the circle. Clamping at 0 keeps a negative slot
    // count from wrapping to a huge unsigned number.
    if (bore > 0.0 && corners != 2 * static_cast<std::size_t>(std::max<std::int64_t>(slots, 0)))
        stale("its stator has " + std::to_string(corners / 2) + " slots where NumSlots is " + std::to_string(slots));
}

void refuse_unrunnable(const Json& all_data) {
    check_operating_inputs(all_data);
    // Called only for the exception it throws; the value is not used here.
    bar_resistivity(all_data);
    if (_FEMM_AVAILABLE()) check_drawn_model(all_data);
}

}  // namespace im
