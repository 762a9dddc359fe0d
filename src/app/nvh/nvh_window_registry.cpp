#include "app/nvh/nvh_window_registry.hpp"

namespace nvh {

namespace {

NvhWindowFactory& installed() {
    static NvhWindowFactory factory;
    return factory;
}

}  // namespace

NvhWindowFactory set_nvh_window_factory(NvhWindowFactory factory) {
    NvhWindowFactory previous = std::move(installed());
    installed() = std::move(factory);
    return previous;
}

NvhWindowFactory nvh_window_factory() {
    if (!installed()) throw NvhWindowUnavailable("the NVH results window is not part of this build");
    return installed();
}

}  // namespace nvh
