/*
 * Fills the point map of one geometry, either in one loop on this thread or by dealing the cells
 * to worker processes and merging what they return. _build_pt_map_auto chooses between them and
 * comes back to the serial build when the pool gives no complete result. In both ways the rotor
 * sweeps are planned from the context and applied last, once the map holds its points, because
 * they complete the losses of points already there.
 */
#include "core/pmsm/effmap/point_map.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>

#include "core/infra/femm/femm.hpp"
#include "core/infra/pool/run_parallel.hpp"
#include "core/infra/text_form.hpp"
#include "core/pmsm/effmap/lut_point.hpp"
#include "core/pmsm/effmap/reference_solve.hpp"
#include "core/pmsm/effmap/rotor_sweeps.hpp"
#include "core/pmsm/engine_setup.hpp"
#include "core/pmsm/skew_parallel.hpp"
#include "core/pmsm/task_folder.hpp"

namespace pmsm {

namespace {

std::string point_label(const std::string& slice_tag, std::int64_t count, std::int64_t total, double I_d, double I_q) {
    return "Efficiency map" + slice_tag + " — point " + std::to_string(count) + "/" + std::to_string(total) +
           " (Id=" + infra::format_fixed(I_d, 1) + ", Iq=" + infra::format_fixed(I_q, 1) + ")";
}

}  // namespace

PointMap empty_point_map(std::size_t n_id, std::size_t n_iq) {
    return PointMap(n_id, std::vector<Json>(n_iq, Json()));
}

PointMap _build_pt_map(const EffMapContext& ctx, const std::string& open_filename, const std::string& slice_tag) {
    // An earlier slice's pooled build closed this thread's connection.
    if (!femm::default_client().is_open()) femm::openfemm(1);
    // The reference solve and the point solves work on the active document, so it must be opened
    // before either.
    femm::opendocument(open_filename);
    LossElements elements;
    try {
        elements = _eff_reference_elements(ctx.band_index, ctx.phases, ctx.core_loss_enabled, ctx.magnet_loss_enabled);
    } catch (const std::exception& e) {
        print_line(std::string("  [LUT] mesh element collection failed: ") + e.what());
        // Without the lists a wanted loss could not be summed, so the build ends. With both losses
        // off the lists are not needed, and the failure is only printed.
        if (ctx.core_loss_enabled || ctx.magnet_loss_enabled) throw ElementCollectionError(e.what());
    }
    PointMap map = empty_point_map(ctx.n_id, ctx.n_iq);
    std::int64_t count = 0;
    for (std::size_t i = 0; i < ctx.n_id; ++i) {
        for (std::size_t j = 0; j < ctx.n_iq; ++j) {
            if (!ctx.valid(i, j)) continue;
            const double I_d = ctx.Id_axis[i], I_q = ctx.Iq_axis[j];
            // Counted before the solve, so a failing point still moves the progress on.
            ++count;
            const std::string label = point_label(slice_tag, count, ctx.total_lut_points, I_d, I_q);
            if (ctx.progress) {
                // The stop check stands outside the try below, so a stop ends the build instead of
                // being taken for one failed point.
                infra::throw_if_stopped(ctx.stop_check_callback);
                ctx.progress->tick(label, ctx.n_rotor);
            } else {
                report(ctx, count, ctx.total_lut_points, label);
            }
            // A throw leaves before the assignment, so the cell stays null and the loop goes on to
            // the next one.
            try {
                map[i][j] = _run_lut_point_swept(open_filename, I_d, I_q, ctx.NumPoles, ctx.Inner_Outer, ctx.n_rotor,
                                                 ctx.all_data, ctx.parallel_paths, ctx.phases, elements.stator,
                                                 elements.rotor, elements.magnet, ctx.core_loss_enabled,
                                                 ctx.magnet_loss_enabled, ctx.RPM_base, ctx.R_dc);
            } catch (const std::exception& e) {
                print_line("    LUT point (Id=" + infra::format_fixed(I_d, 1) + ",Iq=" + infra::format_fixed(I_q, 1) +
                           ") failed: " + e.what());
            }
        }
    }
    // The sweeps add solves that the points' own count does not hold, so the progress total grows
    // before they run.
    const RotorSweepPlan sweeps = rotor_sweep_plan(ctx);
    if (ctx.progress && sweeps.solves() > 0) ctx.progress->add_total(sweeps.solves());
    apply_rotor_sweeps(map, ctx, sweeps,
                       _solve_rotor_sweeps(ctx, sweeps, elements.stator, elements.rotor, elements.magnet, slice_tag));
    return map;
}

// Row-major, the order in which the serial build visits the same cells.
std::vector<PointEntry> valid_points(const EffMapContext& ctx) {
    std::vector<PointEntry> out;
    for (std::size_t i = 0; i < ctx.n_id; ++i)
        for (std::size_t j = 0; j < ctx.n_iq; ++j)
            if (ctx.valid(i, j)) out.push_back({i, j, ctx.Id_axis[i], ctx.Iq_axis[j]});
    return out;
}

// Seven points over three chunks give positions {0, 3, 6}, {1, 4} and {2, 5}, so neighbouring
// currents go to different workers. Empty chunks are dropped: two points over four chunks leave
// two. n_chunks must be above 0 when there are points.
std::vector<std::vector<PointEntry>> deal_chunks(const std::vector<PointEntry>& points, std::size_t n_chunks) {
    std::vector<std::vector<PointEntry>> out(n_chunks);
    for (std::size_t k = 0; k < points.size(); ++k) out[k % n_chunks].push_back(points[k]);
    std::erase_if(out, [](const auto& c) { return c.empty(); });
    return out;
}

// A worker process cannot see ctx, so what it needs is copied in as plain values. Each point
// carries its grid indices as well as its currents, which lets the merge place a result without
// searching the axes.
Json eff_chunk_spec(const EffMapContext& ctx, const std::string& src_dir, const std::string& base_file,
                    const std::vector<PointEntry>& chunk) {
    Json points = Json::array();
    for (const auto& p : chunk) points.push_back(Json{p.i, p.j, p.I_d, p.I_q});
    return Json{{"src_dir", src_dir},
                {"base_file", base_file},
                {"points", std::move(points)},
                {"all_data", ctx.all_data},
                {"band_index", ctx.band_index},
                {"phases", ctx.phases},
                {"NumPoles", ctx.NumPoles},
                {"Inner_Outer", ctx.Inner_Outer},
                {"n_rotor", ctx.n_rotor},
                {"parallel_paths", ctx.parallel_paths},
                {"R_dc", ctx.R_dc},
                {"RPM_base", ctx.RPM_base},
                {"core_loss_enabled", ctx.core_loss_enabled},
                {"magnet_loss_enabled", ctx.magnet_loss_enabled}};
}

// Whole-number division: 7 points of 12 positions over 5 chunks credit 16 each, 80 of the 84
// solves. Zero chunks count as one.
std::int64_t per_chunk_solves(std::size_t points, std::int64_t n_rotor, std::size_t chunks) {
    const std::int64_t c = std::max<std::int64_t>(1, static_cast<std::int64_t>(chunks));
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(points) * n_rotor / c);
}

PointMap _build_pt_map_auto(const EffMapContext& ctx, const std::string& open_filename, const std::string& slice_tag,
                            const std::optional<pool::TaskRef>& task) {
    const int n_cores = _get_core_count();
    const auto points = valid_points(ctx);
    if (n_cores <= 1 || points.size() < 2) return _build_pt_map(ctx, open_filename, slice_tag);

    // The workers solve from here on, so this thread gives up its connection. The serial fallback
    // has to open one again.
    close_connection_quietly();
    // The rotor sweeps go with the points, each chunk about as many solves as the others.
    const RotorSweepPlan sweeps = rotor_sweep_plan(ctx);
    // No more chunks than points, however many cores there are.
    const std::size_t n_chunks = std::min<std::size_t>(static_cast<std::size_t>(n_cores), points.size());
    std::vector<ChunkWork> chunks;
    if (sweeps.currents.empty())
        for (auto& c : deal_chunks(points, n_chunks)) chunks.push_back({std::move(c), {}});
    else
        chunks = deal_work(points, sweeps, n_chunks, ctx.n_rotor);
    // The folder and the bare file name travel apart, and any directory in open_filename is
    // dropped: the model has to lie in the current directory.
    const std::string src_dir = std::filesystem::absolute(std::filesystem::current_path()).string();
    const std::string base_file = std::filesystem::path(open_filename).filename().string();
    std::vector<Json> specs;
    for (const auto& c : chunks) {
        specs.push_back(eff_chunk_spec(ctx, src_dir, base_file, c.points));
        add_rotor_sweeps(specs.back(), sweeps, c.sweeps);
    }
    print_line("[parallel] eff-map" + slice_tag + ": " + std::to_string(points.size()) + " points" +
               (sweeps.currents.empty() ? "" : " and " + std::to_string(sweeps.currents.size()) + " rotor sweeps") +
               " across " + std::to_string(chunks.size()) + " worker process(es)");
    if (ctx.progress && sweeps.solves() > 0) ctx.progress->add_total(sweeps.solves());
    // Each chunk is credited an equal share of both kinds of solve: 12 points of 10 positions and
    // 50 sweep solves over 4 chunks give 30 + 12 = 42. Dividing by the chunk count relies on there
    // being at least one, which the early return for fewer than two points provides for.
    const std::int64_t per_chunk =
        per_chunk_solves(points.size(), ctx.n_rotor, chunks.size()) + sweeps.solves() / static_cast<std::int64_t>(chunks.size());
    auto prog = [&](int done, int total) {
        if (ctx.progress)
            ctx.progress->tick("Efficiency map" + slice_tag + " — chunk " + std::to_string(done) + "/" +
                                   std::to_string(total) + " (parallel)",
                               per_chunk);
    };

    // Stays empty when the pool throws, which the test below treats like a failed chunk.
    std::optional<std::vector<Json>> results;
    try {
        const pool::TaskRef ref = task ? *task : pool::pool_task("_eff_points_worker");
        results = pool::run_parallel(ref, specs, n_cores, prog, ctx.stop_check_callback);
    } catch (const std::exception& e) {
        print_line(std::string("[parallel] eff-map pool failed (") + e.what() + ") → serial");
    }
    // One null result is enough to discard the others: the serial build starts again from an empty
    // map and solves every valid cell itself.
    const bool failed = !results || results->empty() ||
                        std::any_of(results->begin(), results->end(), [](const Json& r) { return r.is_null(); });
    if (failed) {
        print_line("[parallel] eff-map: a chunk failed → running serially");
        // A failure to open is passed over here because _build_pt_map tries again when no
        // connection is open, and there the error gets out.
        try {
            femm::openfemm(1);
        } catch (const std::exception&) {
        }
        return _build_pt_map(ctx, open_filename, slice_tag);
    }
    PointMap map = empty_point_map(ctx.n_id, ctx.n_iq);
    // One slot per planned sweep current, filled by index since the chunks hold them in no fixed
    // order. A sweep that no chunk returned stays null.
    std::vector<Json> swept(sweeps.currents.size());
    for (const Json& chunk : *results)
        for (const Json& entry : chunk) {
            // A chunk's result mixes two kinds of entry: sweep losses, known by an index of 0 or
            // more, and points as [i, j, record]. A sweep index outside the plan is ignored, while
            // a point outside the map throws through at().
            if (const long long k = rotor_sweep_index(entry); k >= 0) {
                if (static_cast<std::size_t>(k) < swept.size()) swept[static_cast<std::size_t>(k)] = entry.at("losses");
                continue;
            }
            map.at(entry.at(0).get<std::size_t>()).at(entry.at(1).get<std::size_t>()) = entry.at(2);
        }
    // Only after all chunks are merged, because a sweep and the points it serves may come from
    // different workers.
    apply_rotor_sweeps(map, ctx, sweeps, swept);
    return map;
}

}  // namespace pmsm
