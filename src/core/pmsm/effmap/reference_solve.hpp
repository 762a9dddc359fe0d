#pragma once
// The zero-current reference solution of an efficiency-map build and its element lists,
// shared by the serial build and the pool's point worker: band at 0 on `band_index`,
// every phase at 0 A, solve, load, then (one walk over the mesh) group 1 "stator" and
// 2 "rotor" when iron loss is on, 21 "magnet" when magnet loss is on. Failures
// propagate; each caller prints its own line.
#include <stdexcept>
#include <string>
#include <vector>

#include "core/pmsm/losses/element_sample.hpp"

namespace pmsm {

struct LossElements {
    ElementList stator, rotor, magnet;
};

LossElements _eff_reference_elements(int band_index, const std::vector<std::string>& phases, bool core_loss_enabled,
                                     bool magnet_loss_enabled);

// A build whose reference solve or element collection failed while a loss needs the
// lists: its losses would read zero, so the build ends.
class ElementCollectionError : public std::runtime_error {
public:
    explicit ElementCollectionError(const std::string& what)
        : std::runtime_error("mesh element collection failed: " + what) {}
};

}  // namespace pmsm
