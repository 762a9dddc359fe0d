#pragma once
// The option blocks under the permanent-magnet form's study boxes: a hidden, indented
// form of "label: line edit" rows, with the step-saving box (not offered in this
// version) as a spanning row, read back as record keys.
#include <QString>
#include <vector>

#include "core/infra/json/json.hpp"

class QCheckBox;
class QWidget;

namespace simulation {

// A new, hidden container: a label beginning "Save FEMM" becomes a spanning check box
// "Save FEMM Steps", every other label a row with an empty line edit.
QWidget* _create_sub_container(const std::vector<QString>& labels);

// The first check box of the container's layout, or null.
QCheckBox* _find_save_femm_checkbox(QWidget* container);

// The container's labelled rows: a line edit under its label's key (text as typed), a
// check box in the field column under its own text (true/false); spanning rows and other
// fields give nothing, a later equal key wins.
Json _extract_sub_container_values(QWidget* container);

// Shown on the step-saving box after every toggle of its study.
inline constexpr const char* kSaveStepsUnavailable = "Save FEMM Steps  [Not available in this version]";

}  // namespace simulation
