#pragma once
// Model checks of the model-preparation tests; the fixture motors themselves are in
// tests/support/machine_fixture.hpp.
#include <filesystem>
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"
#include "support/machine_fixture.hpp"

namespace modelprep::testing {

// The region check of a saved model: one message per region without a label or with
// several, per label on an edge or outside every region. Empty when sound.
std::vector<std::string> region_audit(const std::filesystem::path& model);

// The labels of a saved model: (x, y, group, material).
struct LabelInfo {
    double x, y;
    int group;
    std::string material;
};
std::vector<LabelInfo> model_labels(const std::filesystem::path& model);

// The end points (x0, y0, x1, y1) of the arcs that carry a boundary.
std::vector<std::vector<double>> boundary_arcs(const std::filesystem::path& model);

}  // namespace modelprep::testing
