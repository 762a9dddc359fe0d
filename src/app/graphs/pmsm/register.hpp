#pragma once
// Registers the permanent-magnet graphs (waveforms, inductance, losses, speed curves, the
// efficiency and loss maps and the inductance surfaces) with the graph dispatch.
namespace graphs {

void register_pmsm_graphs();

}  // namespace graphs
