/*
 * Keeps one process-wide wizard factory, which can be swapped or fetched as a copy.
 */
#include "app/cad/wizard_registry.hpp"

namespace cad {

namespace {

CadWizardFactory& installed() {
    // Built at first use, so registration works even during static initialisation.
    static CadWizardFactory factory;
    return factory;
}

}  // namespace

CadWizardFactory set_cad_wizard_factory(CadWizardFactory factory) {
    CadWizardFactory previous = std::move(installed());
    installed() = std::move(factory);
    return previous;
}

CadWizardFactory cad_wizard_factory() {
    if (!installed()) throw WizardUnavailable("no CAD import wizard is registered in this build");
    return installed();
}

}  // namespace cad
