#pragma once
// Where the simulation page finds the current-waveform wizard. The wizard registers a
// factory at start-up; the page asks for it each time the user opens the wizard and
// tells the user when none is there.
#include <QDialog>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"

namespace waveform {

// What the page needs of the wizard: the modal run (QDialog::exec, Accepted only through
// OK with a usable table) and then {"CustomWaveform": record}.
class CurrentWaveformWizardBase : public QDialog {
public:
    using QDialog::QDialog;
    virtual Json get_values() = 0;
};

struct WaveformWizardArgs {
    QWidget* parent = nullptr;
    // One table per phase, in this order.
    std::vector<std::string> phases;
    // A CustomWaveform record whose phases pre-fill the tables of the same names, or null.
    Json existing = nullptr;
};

using WaveformWizardFactory =
    std::function<std::unique_ptr<CurrentWaveformWizardBase>(const WaveformWizardArgs&)>;

class WaveformWizardUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Installs the factory (an empty function removes it) and returns the one it replaced.
WaveformWizardFactory set_waveform_wizard_factory(WaveformWizardFactory factory);
// The installed factory; throws WaveformWizardUnavailable when there is none.
WaveformWizardFactory waveform_wizard_factory();

}  // namespace waveform
