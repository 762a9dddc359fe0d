#pragma once
// The engine as the far end of a solver connection: one fem::Session per connection.
#include <memory>

#include "core/infra/femm/endpoint.hpp"

namespace femm {

std::unique_ptr<SolverEndpoint> make_engine_endpoint(bool shown);

// Makes the engine the process-wide endpoint factory. Called at start by the
// application and by the worker entry.
void install_engine_factory();

}  // namespace femm
