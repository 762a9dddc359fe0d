/*
 * Builds the path of the results file, encodes the record and puts it in place of the earlier
 * file, reporting each success on the console.
 */
#include "core/pmsm/results_file.hpp"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "core/infra/json/writer.hpp"
#include "core/infra/replace_file.hpp"
#include "core/pmsm/engine_setup.hpp"

namespace pmsm {

std::string results_file_path(const std::string& output_dir) {
    if (output_dir.empty()) return kResultsFileName;
    if (output_dir.back() == '/') return output_dir + kResultsFileName;
    return output_dir + "/" + kResultsFileName;
}

void _write_json(const std::string& path, const Json& data) {
    // Encoded in full before the file is touched, so an encoding failure cannot cost the earlier
    // results.
    const std::string bytes = infra::write_json(data, 4);
    int error = 0;
    // A failure that leaves no error number is reported as EIO, so the message still gives a
    // reason.
    if (!infra::replace_file(path, bytes, &error))
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(error ? error : EIO));
    print_line("  Saved -> " + path);
}

void save_all_results(const Json& master, const std::string& output_dir) {
    _write_json(results_file_path(output_dir), master);
    print_line("Result file written successfully.");
}

}  // namespace pmsm
