#include "core/infra/femm/engine_endpoint.hpp"

#include "fem/session.hpp"

namespace femm {

namespace {
class EngineEndpoint : public SolverEndpoint {
public:
    std::string execute(std::string_view command) override { return session_.execute(command); }

private:
    fem::Session session_;
};
}  // namespace

// The viewer of shown sessions is attached elsewhere; the session itself is the same.
std::unique_ptr<SolverEndpoint> make_engine_endpoint(bool /*shown*/) { return std::make_unique<EngineEndpoint>(); }

void install_engine_factory() { set_endpoint_factory(&make_engine_endpoint); }

}  // namespace femm
