#pragma once
// One mesh element of a loss region: centroid (mm), absolute area (mm²) and its corner
// nodes (mesh node numbers, −1 where unknown), as the element collection of the loss
// models returns it.
#include <array>
#include <vector>

namespace pmsm {

struct ElementSample {
    double cx = 0.0;
    double cy = 0.0;
    double area = 0.0;
    std::array<long long, 3> nodes{-1, -1, -1};
    bool operator==(const ElementSample&) const = default;
};

using ElementList = std::vector<ElementSample>;

}  // namespace pmsm
