/*
 * Swaps the process-wide wizard factory and payload writer for lambdas that work on the fixture's
 * own members. A test adjusts the script, clicks the import button, then checks which wizards were
 * built, what the writer was given and which commands reached the recorded connections. Setup
 * starts from the base page fixture, and teardown undoes its steps before the base removes the
 * temporary folder.
 */
#pragma once
// The custom-geometry source against stand-ins: a scripted CAD wizard that finishes
// itself inside its modal run, a recording payload writer that opens a connection and
// starts a document as the real one does, a recording solver connection, and a recorder
// that answers every message box.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/cad/wizard_registry.hpp"
#include "core/dxf/payload_writer.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/femm/recording.hpp"
#include "page_fixture.hpp"
#include "support/message_box_log.hpp"

namespace geom_test {

struct WizardScript {
    bool accept = true;
    dxf::CadPayload payload;
    Json values = Json::object();
    std::function<void()> payload_error;  // thrown from get_payload when set
    std::function<void()> values_error;   // thrown from get_values when set
    std::vector<cad::CadWizardArgs> built;
    int runs = 0;
};

// Holds the script by reference, so the run count outlives the dialog and a test may change the
// script until the moment it is read. The script must outlive every wizard built on it.
class ScriptedWizard : public cad::CadImportWizardBase {
public:
    ScriptedWizard(const cad::CadWizardArgs& args, WizardScript& script)
        : cad::CadImportWizardBase(args.parent), script_(script) {}
    int exec() override {
        ++script_.runs;
        // The zero timer cannot fire before an event loop runs, so the answer arrives inside the
        // modal loop started on the next line. Answering directly here would come too early to end
        // that loop.
        QTimer::singleShot(0, this, [this] { script_.accept ? accept() : reject(); });
        return QDialog::exec();
    }
    dxf::CadPayload get_payload() override {
        // A hook that returns normally lets the payload through; only one that throws makes the
        // call fail.
        if (script_.payload_error) script_.payload_error();
        return script_.payload;
    }
    Json get_values() override {
        if (script_.values_error) script_.values_error();
        return script_.values;
    }

private:
    WizardScript& script_;
};

struct WriterCall {
    Json payload;
    bool new_document;
    femm::FemmClient* client;
};

using BoxRecorder = test_support::MessageBoxLog;

class CustomTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        old_cwd = std::filesystem::current_path();
        std::filesystem::create_directories(dir / "work");
        // The folder has to exist by now, since changing into a missing one throws. Files written
        // under relative names then land below the temporary folder.
        std::filesystem::current_path(dir / "work");
        previous_factory = cad::set_cad_wizard_factory([this](const cad::CadWizardArgs& args) {
            script.built.push_back(args);
            return std::make_unique<ScriptedWizard>(args, script);
        });
        previous_writer = dxf::set_payload_writer(
            [this](const dxf::CadPayload& p, bool new_document, femm::FemmClient* client) {
                // Recorded before the failure hook runs, so a write that throws still counts as a
                // call and leaves its connection open with a new document.
                writes.push_back({p.to_serializable(), new_document, client});
                femm::openfemm();
                femm::newdocument(0);
                if (writer_fails) writer_fails();
                return Json{{"regions_drawn", 1}, {"magnets_drawn", 0}, {"materials_loaded", Json::array()}};
            });
        recording = std::make_unique<femm::ScopedRecording>();
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        script.payload.motor_family = "PMSM";
        script.payload.region_outlines = Json::array({{{"tag", "Stator"}}});
        // The rotor position, 24 slots and 8 poles reappear in kCustomStatus below; change them
        // together.
        script.values = {{"Inner_Outer", "Inner Rotor"}, {"NumSlots", 24}, {"NumPoles", 8},
                         {"StatorOD", 120.0},           {"SlotDepth", 12.5}, {"GeometrySource", "custom_dxf"}};
    }
    void TearDown() override {
        if (femm::default_client().is_open()) femm::closefemm();
        recording.reset();
        dxf::set_payload_writer(previous_writer);
        cad::set_cad_wizard_factory(previous_factory);
        // Leaves the working folder before the base fixture deletes the tree that contains it.
        std::filesystem::current_path(old_cwd);
        PageTest::TearDown();
    }
    // Every command sent on the connections made so far.
    std::vector<std::string> commands() const {
        // Grouped by connection, so commands interleaved between two connections do not appear in
        // the order they were sent.
        std::vector<std::string> out;
        for (const auto& ep : recording->endpoints())
            for (const auto& c : ep->commands()) out.push_back(c);
        return out;
    }
    void click_import() { QTest::mouseClick(page->_btn_custom_geom, Qt::LeftButton); }

    BoxRecorder boxes;  // answers every message box of a test
    WizardScript script;
    std::vector<WriterCall> writes;
    std::function<void()> writer_fails;
    std::unique_ptr<femm::ScopedRecording> recording;
    cad::CadWizardFactory previous_factory;
    dxf::PayloadWriter previous_writer;
    std::filesystem::path old_cwd;
};

inline const char* const kCustomStatus =
    "<b>Custom DXF geometry active</b> \u2014 Inner Rotor, 24 slots, 8 poles. Form fields below are ignored.";
inline const char* const kParametricStatus = "Using parametric form fields below.";
inline const char* const kDrawingNeededStatus =
    "Geometry for this motor family comes from a DXF drawing: import it with the button above.";

}  // namespace geom_test
