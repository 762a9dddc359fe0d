#pragma once
// The dialog in which the engineer types or imports one electrical cycle of current per
// phase for the torque-ripple study, sees it over the cycle fraction, and hands it back as
// the CustomWaveform record. One two-column table ("Time", "Current (A)") per phase; cells
// hold free text, read as numbers only by the preview and the OK check.
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/simulation/waveform/wizard_registry.hpp"
#include "core/infra/json/json.hpp"

class QTabWidget;
class QTableWidget;
class QCustomPlot;
namespace plot {
class Figure;
}

namespace waveform {

// The preview colour of a phase, by its exact name (the winding diagram's eight), else the
// fallback grey.
QString _phase_color(const std::string& phase);

// The text a cell shows for a value: "" for null, texts as they are, integers in digits,
// reals in their shortest form ("1.0", "1e-05"), "True"/"False".
QString cell_text(const Json& value);

class CurrentWaveformWizard : public CurrentWaveformWizardBase {
public:
    // No phases: "Phase A", "Phase B", "Phase C". `existing` (a CustomWaveform record, or
    // null) fills the tables of the same names; throws std::invalid_argument when it holds
    // a "phases" entry that is not a map of phase tables.
    explicit CurrentWaveformWizard(QWidget* parent = nullptr, const std::vector<std::string>& phases = {},
                                   const Json& existing = nullptr);
    ~CurrentWaveformWizard() override;

    // The accepted tables, {phase: {"time": [...], "current": [...]}}; {} before OK.
    Json get_payload() const;
    // {"CustomWaveform": record of the payload}.
    Json get_values() override;

    QTableWidget* _current_table() const;
    // Replaces every row with one per (time, current) pair, up to the shorter list, without
    // firing itemChanged.
    void _fill_table(QTableWidget* tbl, const std::vector<Json>& times, const std::vector<Json>& currents);
    // The cell texts as they stand, "" for a cell without an item; one entry per row.
    std::pair<std::vector<std::string>, std::vector<std::string>> _read_table(QTableWidget* tbl) const;
    void _add_row();
    void _remove_row();
    void _clear_phase();
    void _import_excel();
    void _download_template();
    void _update_preview();
    void _on_accept();

    std::vector<std::string> _phases;
    std::map<std::string, QTableWidget*> _tables;
    std::optional<Json> _payload;
    QTabWidget* tabs = nullptr;
    std::unique_ptr<plot::Figure> _fig;
    QCustomPlot* _canvas = nullptr;
};

// Installs the wizard as the simulation page's waveform wizard.
void install_current_waveform_wizard();

}  // namespace waveform
