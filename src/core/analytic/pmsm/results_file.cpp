/*
 * Completes the check and the serialisation in memory before anything touches the disk, so a
 * record that fails either one leaves the output folder as it was.
 */
#include "core/analytic/pmsm/results_file.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "core/infra/json/finite.hpp"
#include "core/infra/json/writer.hpp"
#include "core/infra/log.hpp"
#include "core/infra/replace_file.hpp"

namespace analytic::mec {

void save_all_results(const Json& master, const std::string& output_dir) {
    const std::string path = (std::filesystem::path(output_dir) / "pmsm_simulation_results.json").string();
    // NaN and Infinity are no JSON numbers: a record holding one is a fault, not a result.
    if (const std::optional<std::string> where = infra::first_non_finite(master))
        throw std::runtime_error("pmsm_simulation_results.json not written: a result is not a finite number (" +
                                 *where + ")");
    const std::string bytes = infra::write_json(master, 2);
    // `error` stays 0 when the replacement fails without reporting a code; the message then uses
    // EIO, because strerror(0) would describe a failure as success.
    int error = 0;
    if (!infra::replace_file(path, bytes, &error))
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(error ? error : EIO));
    infra::print_line("[MEC] pmsm_simulation_results.json written.");
}

}  // namespace analytic::mec
