#include "app/graphs/pmsm/register.hpp"

namespace graphs {

void register_pmsm_graphs() {}

}  // namespace graphs
