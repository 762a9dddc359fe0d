/*
 * Installs a factory that builds a new CadImportWizard on each call; the caller owns the result.
 */
#include "app/cad/register_wizard.hpp"

#include <memory>

#include "app/cad/cad_import_wizard.hpp"

namespace cad {

void register_cad_wizard() {
    set_cad_wizard_factory([](const CadWizardArgs& args) -> std::unique_ptr<CadImportWizardBase> {
        return std::make_unique<CadImportWizard>(args);
    });
}

}  // namespace cad
