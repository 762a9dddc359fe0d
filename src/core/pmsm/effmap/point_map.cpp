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

PointMap _build_pt_map(const EffMapContext& ctx, const std::string& open_filename, const std::string& slice_tag,
                       std::vector<LostPoint>* lost) {
    // An earlier slice's pooled build closed this thread's connection.
    if (!femm::default_client().is_open()) femm::openfemm(1);
    femm::opendocument(open_filename);
    LossElements elements;
    try {
        elements = _eff_reference_elements(ctx.band_index, ctx.phases, ctx.core_loss_enabled, ctx.magnet_loss_enabled);
    } catch (const std::exception& e) {
        print_line(std::string("  [LUT] mesh element collection failed: ") + e.what());
        if (ctx.core_loss_enabled || ctx.magnet_loss_enabled) throw ElementCollectionError(e.what());
    }
    PointMap map = empty_point_map(ctx.n_id, ctx.n_iq);
    std::int64_t count = 0;
    for (std::size_t i = 0; i < ctx.n_id; ++i) {
        for (std::size_t j = 0; j < ctx.n_iq; ++j) {
            if (!ctx.valid(i, j)) continue;
            const double I_d = ctx.Id_axis[i], I_q = ctx.Iq_axis[j];
            ++count;
            const std::string label = point_label(slice_tag, count, ctx.total_lut_points, I_d, I_q);
            if (ctx.progress) {
                infra::throw_if_stopped(ctx.stop_check_callback);
                ctx.progress->tick(label, ctx.n_rotor);
            } else {
                report(ctx, count, ctx.total_lut_points, label);
            }
            std::string why;
            for (int attempt = 0; attempt < 2 && map[i][j].is_null(); ++attempt) {
                // The second try's solves on the bar too.
                if (attempt && ctx.progress) {
                    ctx.progress->add_total(ctx.n_rotor);
                    ctx.progress->tick(std::nullopt, ctx.n_rotor);
                }
                try {
                    map[i][j] = _run_lut_point_swept(open_filename, I_d, I_q, ctx.NumPoles, ctx.Inner_Outer,
                                                     ctx.n_rotor, ctx.all_data, ctx.parallel_paths, ctx.phases,
                                                     elements.stator, elements.rotor, elements.magnet,
                                                     ctx.core_loss_enabled, ctx.magnet_loss_enabled, ctx.RPM_base,
                                                     ctx.R_dc);
                } catch (const std::exception& e) {
                    why = e.what();
                    print_line("    LUT point (Id=" + infra::format_fixed(I_d, 1) + ",Iq=" + infra::format_fixed(I_q, 1) +
                               ") failed" + (attempt ? " again: " : ": ") + why);
                }
            }
            if (map[i][j].is_null() && lost) lost->push_back({i, j, I_d, I_q, slice_tag.empty() ? why : why + slice_tag});
        }
    }
    const RotorSweepPlan sweeps = rotor_sweep_plan(ctx);
    if (ctx.progress && sweeps.solves() > 0) ctx.progress->add_total(sweeps.solves());
    apply_rotor_sweeps(map, ctx, sweeps,
                       _solve_rotor_sweeps(ctx, sweeps, elements.stator, elements.rotor, elements.magnet, slice_tag));
    return map;
}

std::vector<std::pair<std::size_t, std::size_t>> required_points(std::size_t n_id, std::size_t n_iq) {
    if (n_id == 0 || n_iq == 0) return {};
    return {{n_id - 1, 0}, {0, 0}, {n_id - 1, n_iq - 1}};
}

std::vector<PointEntry> valid_points(const EffMapContext& ctx) {
    std::vector<PointEntry> out;
    for (std::size_t i = 0; i < ctx.n_id; ++i)
        for (std::size_t j = 0; j < ctx.n_iq; ++j)
            if (ctx.valid(i, j)) out.push_back({i, j, ctx.Id_axis[i], ctx.Iq_axis[j]});
    return out;
}

std::vector<std::vector<PointEntry>> deal_chunks(const std::vector<PointEntry>& points, std::size_t n_chunks) {
    std::vector<std::vector<PointEntry>> out(n_chunks);
    for (std::size_t k = 0; k < points.size(); ++k) out[k % n_chunks].push_back(points[k]);
    std::erase_if(out, [](const auto& c) { return c.empty(); });
    return out;
}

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

std::int64_t per_chunk_solves(std::size_t points, std::int64_t n_rotor, std::size_t chunks) {
    const std::int64_t c = std::max<std::int64_t>(1, static_cast<std::int64_t>(chunks));
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(points) * n_rotor / c);
}

namespace {

// One pass of chunks through the pool: the points placed into `map`, those a chunk reports
// failed returned with why, and the records of the rotor sweeps it ran (by plan index, null
// where one failed twice). Not ok when the pool fails or gives nothing, or a chunk does.
struct PoolPass {
    bool ok = false;
    std::vector<LostPoint> failed;
    std::vector<Json> swept;
};

PoolPass pool_pass(const EffMapContext& ctx, const std::string& open_filename, const std::string& slice_tag,
                   const pool::TaskRef& task, const std::vector<PointEntry>& points, const RotorSweepPlan& sweeps,
                   int n_cores, PointMap& map, const char* then) {
    PoolPass pass;
    // The rotor sweeps go with the points, each chunk about as many solves as the others.
    const std::size_t n_chunks = std::min<std::size_t>(static_cast<std::size_t>(n_cores), points.size());
    std::vector<ChunkWork> chunks;
    if (sweeps.currents.empty())
        for (auto& c : deal_chunks(points, n_chunks)) chunks.push_back({std::move(c), {}});
    else
        chunks = deal_work(points, sweeps, n_chunks, ctx.n_rotor);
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
    const std::int64_t per_chunk =
        per_chunk_solves(points.size(), ctx.n_rotor, chunks.size()) + sweeps.solves() / static_cast<std::int64_t>(chunks.size());
    auto prog = [&](int done, int total) {
        if (ctx.progress)
            ctx.progress->tick("Efficiency map" + slice_tag + " — chunk " + std::to_string(done) + "/" +
                                   std::to_string(total) + " (parallel)",
                               per_chunk);
    };
    std::optional<std::vector<Json>> results;
    try {
        results = pool::run_parallel(task, specs, n_cores, prog, ctx.stop_check_callback);
    } catch (const std::exception& e) {
        print_line(std::string("[parallel] eff-map pool failed (") + e.what() + ") → " + then);
    }
    if (!results || results->empty() ||
        std::any_of(results->begin(), results->end(), [](const Json& r) { return r.is_null(); }))
        return pass;
    pass.swept.assign(sweeps.currents.size(), Json());
    for (const Json& chunk : *results)
        for (const Json& entry : chunk) {
            if (const long long k = rotor_sweep_index(entry); k >= 0) {
                if (static_cast<std::size_t>(k) < pass.swept.size()) pass.swept[static_cast<std::size_t>(k)] = entry.at("losses");
                continue;
            }
            const auto i = entry.at(0).get<std::size_t>(), j = entry.at(1).get<std::size_t>();
            if (!entry.at(2).is_null()) {
                map.at(i).at(j) = entry.at(2);
                continue;
            }
            const std::string why = entry.size() > 3 && entry.at(3).is_string() ? entry.at(3).get<std::string>()
                                                                               : std::string("no reason given");
            pass.failed.push_back({i, j, ctx.Id_axis.at(i), ctx.Iq_axis.at(j), why});
        }
    // A point its chunk neither gave nor reported failed is lost all the same.
    for (const PointEntry& p : points)
        if (map.at(p.i).at(p.j).is_null() &&
            std::none_of(pass.failed.begin(), pass.failed.end(), [&](const LostPoint& f) { return f.i == p.i && f.j == p.j; }))
            pass.failed.push_back({p.i, p.j, p.I_d, p.I_q, "its worker returned no result for it"});
    pass.ok = true;
    return pass;
}

}  // namespace

PointMap _build_pt_map_auto(const EffMapContext& ctx, const std::string& open_filename, const std::string& slice_tag,
                            const std::optional<pool::TaskRef>& task, std::vector<LostPoint>* lost) {
    const int n_cores = _get_core_count();
    const auto points = valid_points(ctx);
    if (n_cores <= 1 || points.size() < 2) return _build_pt_map(ctx, open_filename, slice_tag, lost);

    close_connection_quietly();
    const pool::TaskRef ref = task ? *task : pool::pool_task("_eff_points_worker");
    PointMap map = empty_point_map(ctx.n_id, ctx.n_iq);
    const RotorSweepPlan sweeps = rotor_sweep_plan(ctx);
    const PoolPass first = pool_pass(ctx, open_filename, slice_tag, ref, points, sweeps, n_cores, map, "serial");
    if (!first.ok) {
        print_line("[parallel] eff-map: a chunk failed → running serially");
        try {
            femm::openfemm(1);
        } catch (const std::exception&) {
        }
        return _build_pt_map(ctx, open_filename, slice_tag, lost);
    }
    if (first.failed.empty()) {
        apply_rotor_sweeps(map, ctx, sweeps, first.swept);
        return map;
    }
    // Once more, in fresh workers and folders: what failed may have been the worker's.
    print_line("[parallel] eff-map" + slice_tag + ": " + std::to_string(first.failed.size()) +
               " point(s) failed → trying them once more");
    std::vector<PointEntry> again;
    for (const LostPoint& p : first.failed) again.push_back({p.i, p.j, p.I_d, p.I_q});
    if (ctx.progress) ctx.progress->add_total(static_cast<std::int64_t>(again.size()) * ctx.n_rotor);
    // The sweeps were tried twice in their workers already: this pass takes the points alone.
    const PoolPass second = pool_pass(ctx, open_filename, slice_tag, ref, again, RotorSweepPlan{}, n_cores, map, "lost");
    if (lost) {
        const std::vector<LostPoint>& still = second.ok ? second.failed : first.failed;
        for (const LostPoint& p : still) {
            if (!map.at(p.i).at(p.j).is_null()) continue;
            LostPoint q = p;
            if (!second.ok) q.why += "; the worker of its second try failed";
            q.why += slice_tag;
            lost->push_back(q);
        }
    }
    apply_rotor_sweeps(map, ctx, sweeps, first.swept);
    return map;
}

}  // namespace pmsm
