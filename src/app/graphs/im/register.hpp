#pragma once

namespace graphs {

// The induction-motor graph keys of the three-phase family.
void register_im_graphs();

}  // namespace graphs
