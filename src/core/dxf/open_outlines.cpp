/*
 * Words the message about line ends that meet nothing. Ends are paired greedily in list order,
 * each with the nearest end not yet named, until three gaps are described; the remaining ends are
 * only counted. The refusal wraps that text in advice on closing the outline.
 */
#include "core/dxf/open_outlines.hpp"

#include <cmath>
#include <cstddef>

#include "core/infra/text_form.hpp"

namespace dxf {

namespace {

// Gaps named in the message; a drawing with more open ends names the first ones.
constexpr std::size_t kGapsNamed = 3;

std::string where(Point p) {
    std::string out(1, '(');
    out += infra::format_general(p.x, 6);
    out += ", ";
    out += infra::format_general(p.y, 6);
    out += ')';
    return out;
}

}  // namespace

std::string open_ends_text(const std::vector<Point>& ends) {
    // polygons_from_linework relies on the empty text to leave the sentence out of its own
    // message.
    if (ends.empty()) return {};
    // Marks both ends of a described gap, so that no end appears in two gaps.
    std::vector<bool> named(ends.size(), false);
    std::vector<std::string> gaps;
    std::size_t shown = 0;
    for (std::size_t i = 0; i < ends.size() && gaps.size() < kGapsNamed; ++i) {
        if (named[i]) continue;
        named[i] = true;
        ++shown;
        // Its partner across the gap is the nearest other open end.
        std::size_t best = ends.size();
        double best_d = INFINITY;
        for (std::size_t j = 0; j < ends.size(); ++j) {
            if (named[j]) continue;
            const double d = std::hypot(ends[j].x - ends[i].x, ends[j].y - ends[i].y);
            // Strictly nearer, so of equally distant ends the first in the list is taken.
            if (d < best_d) best_d = d, best = j;
        }
        // Reached when every other end is already named, as for the last of three ends.
        if (best == ends.size()) {
            gaps.push_back("a line ends at " + where(ends[i]) + " touching nothing");
            continue;
        }
        named[best] = true;
        ++shown;
        gaps.push_back("a gap of " + infra::format_general(best_d, 3) + " mm between " + where(ends[i]) + " and " +
                       where(ends[best]));
    }
    std::string list;
    // Three gaps read "a, b and c", two read "a and b".
    for (std::size_t k = 0; k < gaps.size(); ++k) list += (k == 0 ? "" : k + 1 == gaps.size() ? " and " : ", ") + gaps[k];
    std::string text = std::to_string(ends.size()) + (ends.size() == 1 ? " line end meets" : " line ends meet") +
                       " no other line: " + list;
    // With 8 ends, three gaps name 6 and the text adds "and 2 more open ends".
    if (shown < ends.size()) text += ", and " + std::to_string(ends.size() - shown) + " more open ends";
    return text + ", in the drawing's coordinates (mm)";
}

std::string open_outline_refusal(const std::vector<Point>& ends, double snap_tol) {
    return "The drawing's outlines do not close: " + open_ends_text(ends) +
           ". A region an open outline should bound would be lost or merged with its neighbour. Close the outline in "
           "the drawing and import it again: the import joins only ends a step of its " + infra::format_real(snap_tol) +
           " mm snapping grid apart.";
}

}  // namespace dxf
