#include "core/infra/femm/endpoint.hpp"

#include <mutex>

namespace femm {

namespace {
std::mutex& factory_mutex() {
    static std::mutex m;
    return m;
}
EndpointFactory& factory_slot() {
    static EndpointFactory f;
    return f;
}
}  // namespace

EndpointFactory set_endpoint_factory(EndpointFactory factory) {
    std::lock_guard lock(factory_mutex());
    EndpointFactory old = std::move(factory_slot());
    factory_slot() = std::move(factory);
    return old;
}

EndpointFactory endpoint_factory() {
    std::lock_guard lock(factory_mutex());
    return factory_slot();
}

}  // namespace femm
