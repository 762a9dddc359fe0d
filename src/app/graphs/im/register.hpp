#pragma once

namespace graphs {

// The induction-motor graph keys.
void register_im_graphs();

}  // namespace graphs
