#pragma once
// The small dialog of a spreadsheet import that assigns columns to the time and to each
// phase. Every role is preset to the first header that contains its name, case ignored
// (the time role's name is "time"); "— none —" leaves a role unmapped.
#include <QDialog>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QComboBox;

namespace waveform {

class _ColumnMapDialog : public QDialog {
public:
    _ColumnMapDialog(QWidget* parent, const std::vector<std::string>& headers, const std::vector<std::string>& phases);

    using PhaseColumns = std::vector<std::pair<std::string, std::optional<std::size_t>>>;
    // (time column, phase columns in the phases' order), counted from 0.
    std::pair<std::optional<std::size_t>, PhaseColumns> mapping() const;

    std::vector<std::string> _phases;
    std::map<std::string, QComboBox*> _combos;  // "Time" and each phase name
};

}  // namespace waveform
