#pragma once
// One mesh element of a loss region: centroid (mm) and absolute area (mm²), as the
// element collection of the loss models returns it.
#include <vector>

namespace pmsm {

struct ElementSample {
    double cx = 0.0;
    double cy = 0.0;
    double area = 0.0;
    bool operator==(const ElementSample&) const = default;
};

using ElementList = std::vector<ElementSample>;

}  // namespace pmsm
