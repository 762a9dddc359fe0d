/*
 * Decides whether a map can stand without the table points that failed, and words the outcome.
 * lost_points_failure gives the text that stops the study, or nullopt; lost_points_record then
 * describes the tolerated losses, and lost_points_note reads that description back from a finished
 * record. Both of the first two reduce the list with distinct, so their counts agree however many
 * skew slices lost the same cell.
 */
#include "core/pmsm/effmap/lost_points.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "core/infra/text_form.hpp"

namespace pmsm {

namespace {

std::string currents(const LostPoint& p) {
    return "Id=" + infra::format_fixed(p.I_d, 1) + ", Iq=" + infra::format_fixed(p.I_q, 1);
}

// The lost cells, each once (a cell lost in several skew slices keeps its first reason).
std::vector<LostPoint> distinct(const std::vector<LostPoint>& lost) {
    // insert reports whether the cell is new, so the output keeps the order of the input; the set
    // serves only as the memory of cells seen.
    std::vector<LostPoint> out;
    std::set<std::pair<std::size_t, std::size_t>> seen;
    for (const LostPoint& p : lost)
        if (seen.insert({p.i, p.j}).second) out.push_back(p);
    return out;
}

// The reasons, most frequent first, each with its count when it is more than one.
std::string reasons(const std::vector<LostPoint>& lost) {
    std::map<std::string, int> count;
    std::vector<std::string> order;
    // The post-increment is 0 only at a reason's first sight, so `order` lists each reason once,
    // in order of appearance.
    for (const LostPoint& p : lost)
        if (count[p.why]++ == 0) order.push_back(p.why);
    // The stable sort keeps reasons of equal count in that order, which makes the message
    // repeatable. Three losses by A and one by B read "A (3 points); B".
    std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) { return count[a] > count[b]; });
    std::string out;
    constexpr std::size_t kShown = 3;
    for (std::size_t k = 0; k < order.size() && k < kShown; ++k)
        out += (k ? "; " : "") + order[k] + (count[order[k]] > 1 ? " (" + std::to_string(count[order[k]]) + " points)" : "");
    if (order.size() > kShown) out += "; and " + std::to_string(order.size() - kShown) + " other reasons";
    return out;
}

// The plural follows the total, not the number lost: "1 of 400 table points".
std::string of_total(std::size_t n, std::int64_t total) {
    return std::to_string(n) + " of " + std::to_string(total) + " table point" + (total == 1 ? "" : "s");
}

}  // namespace

std::optional<std::string> lost_points_failure(const std::vector<LostPoint>& lost_in, std::int64_t total,
                                               std::size_t n_id, std::size_t n_iq) {
    const std::vector<LostPoint> lost = distinct(lost_in);
    if (lost.empty()) return std::nullopt;
    // Tested before the required points, so that a wholly failed solve is reported as such and not
    // as one missing point.
    if (static_cast<std::int64_t>(lost.size()) >= total)
        return "LUT is empty — all FEA points failed: " + of_total(lost.size(), total) + ", each tried twice (" +
               reasons(lost) + ")";
    const auto req = required_points(n_id, n_iq);
    // roles and needs are indexed like req: required_points must give its cells in this order, and
    // no more than three of them.
    const char* roles[] = {"zero-current point", "point at the current limit on the -d axis",
                           "point at the current limit on the q axis"};
    const char* needs[] = {"its magnets' flux linkage", "its top speed", "its top speed"};
    for (std::size_t r = 0; r < req.size(); ++r)
        for (const LostPoint& p : lost)
            if (p.i == req[r].first && p.j == req[r].second)
                return std::string("The efficiency map's ") + roles[r] + " (" + currents(p) + "), from which it reads " +
                       needs[r] + ", could not be solved, tried twice: " + p.why;
    // Multiplying avoids the rounding of an integer division. Of 400 points 20 may be lost (400 >
    // 400 is false) but not 21 (420 > 400); below 20 points a single loss already fails.
    if (static_cast<std::int64_t>(lost.size()) * kLostPointsPerPoint > total)
        return of_total(lost.size(), total) + " of the efficiency map could not be solved, each tried twice (" +
               reasons(lost) + "): a map stands on all but at most one point in " +
               std::to_string(kLostPointsPerPoint) + ".";
    return std::nullopt;
}

// Does not judge whether the map stands: the note says the points are left out, so call it only
// after lost_points_failure has returned nullopt.
Json lost_points_record(const std::vector<LostPoint>& lost_in, std::int64_t total) {
    const std::vector<LostPoint> lost = distinct(lost_in);
    if (lost.empty()) return nullptr;
    std::string named;
    Json points = Json::array();
    // The note rounds the currents to one decimal for reading, while the points array keeps them
    // in full.
    for (const LostPoint& p : lost) {
        named += (named.empty() ? "" : "; ") + currents(p) + " (" + p.why + ")";
        points.push_back(Json{{"I_d", p.I_d}, {"I_q", p.I_q}, {"error", p.why}});
    }
    const bool one = lost.size() == 1;
    const std::string note = of_total(lost.size(), total) +
                             (one ? " could not be solved, tried twice, and is left out: "
                                  : " could not be solved, each tried twice, and are left out: ") +
                             named + (one ? ". The map is empty where it needed it." : ". The map is empty where it needed them.");
    return Json{{"count", lost.size()}, {"of", total}, {"note", note}, {"points", std::move(points)}};
}

std::string lost_points_note(const Json& map_record) {
    // Any missing or differently typed level gives an empty string, including the null that
    // lost_points_record returns when nothing was lost.
    if (!map_record.is_object()) return "";
    const auto it = map_record.find("lost_points");
    if (it == map_record.end() || !it->is_object()) return "";
    const auto note = it->find("note");
    return note != it->end() && note->is_string() ? note->get<std::string>() : "";
}

}  // namespace pmsm
