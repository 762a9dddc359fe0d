#pragma once
// Where the geometry page finds the CAD import wizard. The wizard registers a factory
// at start-up; the page asks for it at every launch and tells the user when none is
// there.
#include <QDialog>
#include <functional>
#include <optional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/dxf/cad_payload.hpp"
#include "core/infra/json/json.hpp"

namespace femm {
class FemmClient;
}

namespace cad {

// What the page needs of a wizard: the modal run (QDialog::exec, Accepted only when the
// user finished it) and, after that, its geometry and flat page values.
class CadImportWizardBase : public QDialog {
public:
    using QDialog::QDialog;
    virtual dxf::CadPayload get_payload() = 0;
    virtual Json get_values() = 0;
};

// The wizard's named arguments, with the defaults of a wizard built without them.
struct CadWizardArgs {
    QWidget* parent = nullptr;
    std::string motor_family = "PMSM";
    std::string motor_type = "Custom DXF";
    std::vector<std::string> steel_options;
    std::vector<std::string> magnet_options;
    std::vector<std::string> winding_options;
    // The project's number of poles, if it has one: the pole count the wizard proposes.
    std::optional<int> project_poles;
    // The project's stack length in mm, if it has one: the length the wizard proposes.
    std::optional<double> project_corelength;
    // The project's current import, to be edited again: its regions, and the values the
    // wizard handed back with it (the slot templates among them).
    std::optional<dxf::CadPayload> existing;
    Json existing_values = Json::object();
    // Draws the finished drawing into a model through `client`, a solver connection of its
    // own that the wizard opened, and saves it; throws what the build throws. Finish runs it
    // on a worker thread behind a progress dialog and refuses a drawing it cannot build.
    // Empty: Finish builds nothing.
    std::function<void(const dxf::CadPayload& payload, femm::FemmClient& client)> build_model;
};

using CadWizardFactory = std::function<std::unique_ptr<CadImportWizardBase>(const CadWizardArgs&)>;

class WizardUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Installs the factory (an empty function removes it) and returns the one it replaced.
CadWizardFactory set_cad_wizard_factory(CadWizardFactory factory);
// The installed factory; throws WizardUnavailable when there is none.
CadWizardFactory cad_wizard_factory();

}  // namespace cad
