#pragma once
// The engine as the far end of a solver connection: one fem::Session per connection.
#include <functional>
#include <memory>

#include "core/infra/femm/endpoint.hpp"

namespace fem {
class Session;
}

namespace femm {

std::unique_ptr<SolverEndpoint> make_engine_endpoint(bool shown);

// Makes the engine the process-wide endpoint factory. Called at start by the
// application and by the worker entry.
void install_engine_factory();

// The window of a shown session. The application makes it (core has no widgets); it
// lives as long as the connection and is destroyed before the session.
class SessionViewer {
public:
    virtual ~SessionViewer() = default;
};
// Makes the viewer of a newly opened shown session; may return nullptr (no display,
// wrong thread). Hidden sessions never call it. Returns the factory it replaced.
using ViewerFactory = std::function<std::unique_ptr<SessionViewer>(fem::Session&)>;
ViewerFactory set_viewer_factory(ViewerFactory factory);

}  // namespace femm
