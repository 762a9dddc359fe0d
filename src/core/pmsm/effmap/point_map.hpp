#pragma once
// The efficiency map's point table of one geometry (the study model or one skew slice):
// every valid cell of the d-q current grid solved as a swept LUT point, one after
// another on this thread's connection, or spread over worker processes.
//
// A point map is n_id rows (d-axis index) of n_iq cells (q-axis index), each a LUT point
// record or null (outside the current limit, or failed). Both builds give the same map:
// the same model, reference solution, element lists and point solve, and solves are
// history-free.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/infra/pool/task_registry.hpp"
#include "core/pmsm/effmap/context.hpp"

namespace pmsm {

using PointMap = std::vector<std::vector<Json>>;

// A valid grid cell that stayed unsolved after its second try, and why.
struct LostPoint {
    std::size_t i = 0, j = 0;
    double I_d = 0.0, I_q = 0.0;
    std::string why;
};

// The cells every map needs: the zero-current point (the magnets' flux linkage) and the
// current limit on the −d and the q axis (the top speed), as (i, j).
std::vector<std::pair<std::size_t, std::size_t>> required_points(std::size_t n_id, std::size_t n_iq);

// The serial build on open_filename: opens it (first a hidden connection when this
// thread holds none), solves the reference and collects the loss elements, then every
// valid cell in row-major order. A failing point is printed and tried once more; one that
// fails again is left null and, when `lost` is given, added to it. A failed reference
// while a loss is on throws ElementCollectionError; the stop passes through.
PointMap _build_pt_map(const EffMapContext& ctx, const std::string& open_filename, const std::string& slice_tag = "",
                       std::vector<LostPoint>* lost = nullptr);

// A valid grid cell: indices and currents.
struct PointEntry {
    std::size_t i = 0, j = 0;
    double I_d = 0.0, I_q = 0.0;
};
std::vector<PointEntry> valid_points(const EffMapContext& ctx);

// Chunk k holds the entries at positions k, k + n, k + 2n, …
std::vector<std::vector<PointEntry>> deal_chunks(const std::vector<PointEntry>& points, std::size_t n_chunks);

// The plain spec of one chunk for the point worker (14 keys).
Json eff_chunk_spec(const EffMapContext& ctx, const std::string& src_dir, const std::string& base_file,
                    const std::vector<PointEntry>& chunk);

// Solves credited per finished chunk: max(1, points·n_rotor / chunks).
std::int64_t per_chunk_solves(std::size_t points, std::int64_t n_rotor, std::size_t chunks);

// The build as the map asks for it: serial with one worker or fewer than two valid
// cells, else the chunks in the pool with `task` (the "_eff_points_worker" task when
// none is given), falling back to the serial build when the pool fails or any chunk
// does. The points a chunk reports failed run once more in the pool, in fresh workers and
// folders; those that fail again go to `lost`. After a pooled build this thread holds no
// connection.
PointMap _build_pt_map_auto(const EffMapContext& ctx, const std::string& open_filename, const std::string& slice_tag = "",
                            const std::optional<pool::TaskRef>& task = std::nullopt,
                            std::vector<LostPoint>* lost = nullptr);

// A point map of n_id × n_iq nulls.
PointMap empty_point_map(std::size_t n_id, std::size_t n_iq);

}  // namespace pmsm
