/*
 * Builds the path of the results file and writes the record there, turning each failure it meets
 * into a console warning so that a finished run is not lost to a full disk or a bad folder.
 */
#include "core/im/results_file.hpp"

#include <cstring>
#include <exception>

#include "core/im/context.hpp"
#include "core/infra/json/writer.hpp"
#include "core/infra/replace_file.hpp"

namespace im {

std::string results_path(const std::string& output_dir) {
    constexpr const char* kName = "im_simulation_results.json";
    if (output_dir.empty()) return kName;
    return output_dir.back() == '/' ? output_dir + kName : output_dir + "/" + kName;
}

void _write_results(const Json& record, const std::string& output_dir) {
    const std::string path = results_path(output_dir);
    std::string reason;
    try {
        int err = 0;
        if (infra::replace_file(path, infra::write_json(record, 2), &err)) {
            say("[SimulateIM] Results written to " + path);
            return;
        }
        // A refused replacement reports through `err`, an exception through its own text; both end
        // in the one warning below.
        reason = std::strerror(err);
    } catch (const std::exception& e) {
        reason = e.what();
    }
    say("[SimulateIM] WARNING: could not write results JSON: " + reason);
}

}  // namespace im
