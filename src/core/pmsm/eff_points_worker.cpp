/*
 * Solves one chunk of the efficiency map's current points in its own task folder and returns the
 * results as one JSON array. The model is copied and opened first, then a reference solution
 * yields the element lists, which all points of the chunk share. An error while solving a single
 * point is printed and the loop goes on, whereas a malformed point ends the task.
 */
#include "core/pmsm/eff_points_worker.hpp"

#include <unistd.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/infra/femm/femm.hpp"
#include "core/infra/text_form.hpp"
#include "core/pmsm/effmap/reference_solve.hpp"
#include "core/pmsm/effmap/rotor_sweeps.hpp"
#include "core/pmsm/engine_setup.hpp"
#include "core/pmsm/study_table.hpp"
#include "core/pmsm/task_folder.hpp"
#include "fem/text/excerpt.hpp"

namespace pmsm {

Json _eff_points_worker(const Json& spec) {
    const std::string src_dir = spec.at("src_dir").get<std::string>();
    const std::string base_file = spec.at("base_file").get<std::string>();
    const Json& all_data = spec.at("all_data");
    const auto phases = spec.at("phases").get<std::vector<std::string>>();
    const int band_index = spec.at("band_index").get<int>();
    const bool core = spec.at("core_loss_enabled").get<bool>();
    const bool magnet = spec.at("magnet_loss_enabled").get<bool>();
    const Json& points = spec.at("points");

    TaskFolder folder("femm_eff_");
    folder.copy_in(src_dir, base_file);
    // The folder must already hold the model here, since opendocument below gets only the bare
    // file name.
    femm::ScopedSolverFolder in_folder(folder.path());
    print_line("[worker pid=" + std::to_string(::getpid()) + "] eff-map " + std::to_string(points.size()) +
                   " point(s) in " + folder.path(),
               true);
    femm::openfemm(1);
    femm::opendocument(base_file);

    LossElements elements;
    try {
        // With both losses switched off a failure here is only printed, and the points run with
        // the lists as they were constructed.
        elements = _eff_reference_elements(band_index, phases, core, magnet);
    } catch (const std::exception& e) {
        print_line(std::string("[worker] eff element collection failed: ") + e.what(), true);
        // Without the lists every point's losses would read zero.
        if (core || magnet) throw ElementCollectionError(e.what());
    }

    Json out = Json::array();
    for (const Json& p : points) {
        // The shape is checked outside the try block, so that a malformed entry is not taken for
        // one failed solve.
        if (!p.is_array() || p.size() != 4)
            throw std::invalid_argument("an eff-map point is not (i, j, I_d, I_q): " + fem::text::excerpt(p.dump()));
        const double I_d = p.at(2).get<double>(), I_q = p.at(3).get<double>();
        try {
            Json point = studies::_run_lut_point_swept(
                base_file, I_d, I_q, spec.at("NumPoles").get<std::int64_t>(), spec.at("Inner_Outer").get<std::string>(),
                spec.at("n_rotor").get<std::int64_t>(), all_data, spec.at("parallel_paths").get<std::int64_t>(), phases,
                elements.stator, elements.rotor, elements.magnet, core, magnet, spec.at("RPM_base").get<double>(),
                spec.at("R_dc").get<double>());
            // The grid indices go back unchanged, so each result names its own node.
            out.push_back(Json{p.at(0), p.at(1), std::move(point)});
        } catch (const std::exception& e) {
            print_line("[worker] eff point (Id=" + infra::format_fixed(I_d, 1) + ",Iq=" + infra::format_fixed(I_q, 1) +
                           ") failed: " + e.what(),
                       true);
        }
    }
    // These entries reuse the chunk's element lists and follow the points; an error here fails the
    // task.
    for (Json& e : rotor_sweep_entries(spec, elements.stator, elements.rotor, elements.magnet)) out.push_back(std::move(e));
    return out;
}

}  // namespace pmsm
