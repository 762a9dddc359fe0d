/*
 * Keeps the one installed wizard factory in a function-local static. It is built on first use, so
 * a registration made during static initialisation already finds it ready.
 */
#include "app/simulation/waveform/wizard_registry.hpp"

namespace waveform {

namespace {

WaveformWizardFactory& installed() {
    static WaveformWizardFactory factory;
    return factory;
}

}  // namespace

WaveformWizardFactory set_waveform_wizard_factory(WaveformWizardFactory factory) {
    // A moved-from function has an unspecified state, so the slot is reassigned at once.
    WaveformWizardFactory previous = std::move(installed());
    installed() = std::move(factory);
    return previous;
}

WaveformWizardFactory waveform_wizard_factory() {
    if (!installed()) throw WaveformWizardUnavailable("no current-waveform wizard is registered in this build");
    return installed();
}

}  // namespace waveform
