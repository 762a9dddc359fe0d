#include "core/pmsm/engine_setup.hpp"

namespace pmsm {

const PmsmEngine& pmsm_engine() {
    static const PmsmEngine engine{
        RunLog{[](const Json& t) { simlog::stage(t); }, [](const Json& t) { simlog::info(t); },
               [](const Json& t) { simlog::warn(t); }, [](const Json& t) { simlog::error(t); },
               [](const Json& t) { simlog::debug(t); }},
        simlog::install_print_filter()};
    return engine;
}

}  // namespace pmsm
