#include "core/im/run_support.hpp"

#include "core/infra/femm/femm.hpp"

namespace im {

void _safe_close_femm() noexcept {
    try {
        femm::mo_close();
    } catch (...) {
    }
    try {
        femm::closefemm();
    } catch (...) {
    }
}

}  // namespace im
