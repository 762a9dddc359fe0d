#pragma once
// Table points of the efficiency map that stayed unsolved after their second try: when
// the map can stand without them, and the words the study and its record say about them.
// A map needs its zero-current point and the two points its top speed is read from; beyond
// those it stands on all but at most one point in kLostPointsPerPoint, the rest left empty
// where they were needed and named under the map.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/pmsm/effmap/point_map.hpp"

namespace pmsm {

inline constexpr std::int64_t kLostPointsPerPoint = 20;

// The study's failure when the points lost (every slice's, a cell counted once) leave no
// map: all of them, a required one or more than one in kLostPointsPerPoint of `total`;
// nullopt when the map stands.
std::optional<std::string> lost_points_failure(const std::vector<LostPoint>& lost, std::int64_t total,
                                               std::size_t n_id, std::size_t n_iq);

// The record's "lost_points" entry: {count, of, note, points: [{I_d, I_q, error}, …]};
// null when none is lost.
Json lost_points_record(const std::vector<LostPoint>& lost, std::int64_t total);

// The note of a map record's lost points, empty when it names none.
std::string lost_points_note(const Json& map_record);

}  // namespace pmsm
