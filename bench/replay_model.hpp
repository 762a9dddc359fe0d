#pragma once
// Replays a model file of bench/models (one command text per line) into an engine session
// whose folder is `dir`; the session is returned for further commands.
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/infra/femm/engine_endpoint.hpp"
#include "support/checkout_paths.hpp"

namespace bench {

inline std::shared_ptr<femm::SolverEndpoint> replay_model(const std::string& dir, const std::string& model) {
    std::shared_ptr<femm::SolverEndpoint> engine = femm::make_engine_endpoint(false);
    auto run = [&](const std::string& cmd) {
        const std::string r = engine->execute(cmd);
        if (!r.empty() && r[0] == 'e') throw std::runtime_error(cmd + " -> " + r);
    };
    run("setcurrentdirectory(\"" + dir + "\")");
    std::ifstream in(checkout::source_dir().string() + "/bench/models/" + model);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) run(line);
    return engine;
}

}  // namespace bench
