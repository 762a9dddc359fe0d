#pragma once
// The far end of a solver connection and the process-wide factory that makes one
// endpoint per connection.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace femm {

// Takes one command text, gives back one reply text. Calls on one endpoint are
// serialised by its connection; an endpoint never sees two calls at once.
class SolverEndpoint {
public:
    virtual ~SolverEndpoint() = default;
    virtual std::string execute(std::string_view command) = 0;
};

// Makes the endpoint of a new connection; `shown` tells whether the connection's
// solver window should be shown (false: hidden, as simulations and workers want).
using EndpointFactory = std::function<std::unique_ptr<SolverEndpoint>(bool shown)>;

// Installs the process-wide factory (an empty function removes it) and returns the
// one it replaced. The application and the worker entry install the engine's at start.
EndpointFactory set_endpoint_factory(EndpointFactory factory);
// The installed factory, or an empty function when there is none.
EndpointFactory endpoint_factory();

}  // namespace femm
