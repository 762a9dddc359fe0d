#include "core/infra/femm/engine_endpoint.hpp"

#include <mutex>

#include "fem/session.hpp"

namespace femm {

namespace {
std::mutex viewerMutex;
ViewerFactory& viewerFactory() {
    static ViewerFactory f;
    return f;
}

class EngineEndpoint : public SolverEndpoint {
public:
    explicit EngineEndpoint(bool shown) {
        if (!shown) return;
        ViewerFactory f;
        {
            std::lock_guard lock(viewerMutex);
            f = viewerFactory();
        }
        if (f) viewer_ = f(session_);
    }
    std::string execute(std::string_view command) override { return session_.execute(command); }

private:
    fem::Session session_;
    std::unique_ptr<SessionViewer> viewer_;  // declared last: goes before the session
};
}  // namespace

std::unique_ptr<SolverEndpoint> make_engine_endpoint(bool shown) { return std::make_unique<EngineEndpoint>(shown); }

void install_engine_factory() { set_endpoint_factory(&make_engine_endpoint); }

ViewerFactory set_viewer_factory(ViewerFactory factory) {
    std::lock_guard lock(viewerMutex);
    std::swap(viewerFactory(), factory);
    return factory;
}

}  // namespace femm
