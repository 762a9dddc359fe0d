/*
 * Cuts a skewed machine into slices along its length, each a copy of the saved base model with one
 * side turned by its own angle and an equal share of the depth. An unreadable slice count or total
 * angle falls back to 1 or 0, but a bad file name, length or too high a count throws before a
 * document is opened. The solver calls act on the open document, so each slice must be opened,
 * turned, defined and saved in that order.
 */
#include "core/modelprep/skew.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/infra/femm/femm.hpp"
#include "core/modelprep/groups.h"
#include "core/modelprep/prepare.hpp"
#include "core/modelprep/readers.hpp"

namespace modelprep {

namespace {

std::string trimmed(const Json& v) {
    if (!v.is_string()) return "";
    const auto& s = v.get_ref<const std::string&>();
    const auto first = s.find_first_not_of(" \t\n\r\f\v");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t\n\r\f\v") - first + 1);
}

std::string lowered(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A value that is not text trims to "" and so matches neither prefix used below, which selects the
// stepped angles or the rotor side.
bool starts_with(const Json& v, const char* prefix) { return lowered(trimmed(v)).starts_with(prefix); }

std::int64_t slice_count(const Json& NumSlices) {
    std::int64_t n = 1;
    try {
        n = to_integer(NumSlices);
    } catch (const std::exception&) {
        n = 1;
    }
    // Zero and negative counts become 1 as well, so callers can divide by the result.
    return std::max<std::int64_t>(1, n);
}

double total_angle(const Json& Skew_angle) {
    try {
        return to_number(Skew_angle);
    } catch (const std::exception&) {
        return 0.0;
    }
}

}  // namespace

bool _skew_active(const Json& all_data) {
    // _iget cuts toward zero, so a "Skew" of 0.5 counts as off.
    if (_iget(all_data, "Skew", 0) == 0) return false;
    if (_iget(all_data, "Number of Slices", 1) < 2) return false;
    if (std::abs(_fget(all_data, "Skew Angle (degrees)", 0.0)) < 1e-09) return false;
    return true;
}

std::vector<double> skew_slice_angles(const Json& SkewType, const Json& Skew_angle, const Json& NumSlices) {
    const std::int64_t n = slice_count(NumSlices);
    const double g = total_angle(Skew_angle);
    const bool continuous = starts_with(SkewType, "continuous");
    std::vector<double> angles;
    angles.reserve(static_cast<std::size_t>(n));
    const double nd = static_cast<double>(n);
    for (std::int64_t i = 0; i < n; ++i) {
        const double id = static_cast<double>(i);
        // Continuous skew takes each slice's midpoint, other types spread the slices from end to
        // end. With 10 degrees and 4 slices the first gives -3.75, -1.25, 1.25, 3.75 and the
        // second -5, -1.67, 1.67, 5. A single stepped slice gets 0, avoiding 0 / 0.
        const double fraction = continuous ? (id + 0.5) / nd - 0.5 : n > 1 ? id / (nd - 1) - 0.5 : 0.0;
        angles.push_back(g * fraction);
    }
    return angles;
}

std::string slice_file_name(const std::string& filename, int i) {
    static const std::string ext = ".FEM";
    const std::string repl = "_Slice" + std::to_string(i) + ext;
    std::string out;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t hit = filename.find(ext, pos);
        if (hit == std::string::npos) break;
        out.append(filename, pos, hit - pos);
        out += repl;
        // The search resumes in the original name after the match, so the inserted ".FEM" is not
        // found again. "m.FEM" with i = 2 gives "m_Slice2.FEM".
        pos = hit + ext.size();
    }
    out.append(filename, pos, std::string::npos);
    return out;
}

void SetSkew(const Json& Corelength, const Json& SkewType, const Json& Skew_SR, const Json& Skew_angle,
             const Json& NumSlices, const Json& Mesh, const std::string& filename) {
    // Without ".FEM" every slice would be saved over the base file itself.
    if (filename.find(".FEM") == std::string::npos)
        throw std::invalid_argument("Skew base model name must contain \".FEM\": " + filename);
    const std::int64_t n = slice_count(NumSlices);
    // Checked before skew_slice_angles reserves room for n angles.
    if (n > kMaxSkewSlices)
        throw std::invalid_argument("Too many skew slices: " + std::to_string(n) + " (at most " +
                                    std::to_string(kMaxSkewSlices) + ")");
    const bool stator = starts_with(Skew_SR, "stator");
    const std::string mesh = trimmed(Mesh);
    const double min_angle = smallest_angle_for(mesh);
    const bool smart_off = mesh == "Coarse" || mesh == "Medium";
    const double depth = to_number(Corelength) / static_cast<double>(n);
    // Passing the clamped n, not NumSlices, keeps the list as long as the loop below that indexes
    // it.
    const auto angles = skew_slice_angles(SkewType, Skew_angle, Json(n));
    const auto& groups = stator ? STATOR_SIDE_GROUPS : ROTOR_SIDE_GROUPS;

    for (int i = 1; i <= static_cast<int>(n); ++i) {
        const double a = angles[static_cast<std::size_t>(i - 1)];
        // Turns add up, so each slice starts again from the base file; its angle is then counted
        // from the unskewed position.
        femm::opendocument(filename);
        for (int g : groups) femm::mi_selectgroup(g);
        if (std::abs(a) > 1e-12) femm::mi_moverotate(0, 0, a);
        // Needed even when the turn was skipped, as for the middle slice of an odd count, since
        // the groups are still selected.
        femm::mi_clearselected();
        if (smart_off) femm::mi_smartmesh(0);
        femm::mi_probdef(0, "millimeters", "planar", 1e-08, depth, min_angle);
        femm::mi_saveas(slice_file_name(filename, i));
    }
}

}  // namespace modelprep
