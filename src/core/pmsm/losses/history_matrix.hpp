#pragma once
// A stepped history as one elements × steps array (one column per step), for the
// whole-array work of the loss models. Internal to the engine's sources.
#include <Eigen/Core>
#include <optional>

#include "core/pmsm/losses/mesh_sampling.hpp"

namespace pmsm {

// None when a row's length is not `columns` (the history is no steps × elements table).
inline std::optional<Eigen::ArrayXXd> history_matrix(const FieldHistory& history, std::size_t columns) {
    for (const auto& row : history)
        if (row.size() != columns) return std::nullopt;
    Eigen::ArrayXXd out(static_cast<Eigen::Index>(columns), static_cast<Eigen::Index>(history.size()));
    for (std::size_t k = 0; k < history.size(); ++k)
        out.col(static_cast<Eigen::Index>(k)) = Eigen::Map<const Eigen::ArrayXd>(history[k].data(), out.rows());
    return out;
}

// The element areas in m².
inline Eigen::ArrayXd areas_m2(const ElementList& elements) {
    Eigen::ArrayXd a(static_cast<Eigen::Index>(elements.size()));
    for (std::size_t i = 0; i < elements.size(); ++i) a[static_cast<Eigen::Index>(i)] = elements[i].area * 1e-6;
    return a;
}

}  // namespace pmsm
