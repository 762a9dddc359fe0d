#pragma once
// The modal six-step CAD import wizard: import DXF drawings one component at a time, turn
// them into place, give every region a role and a material, then (on the later steps)
// coil regions, magnet directions and the parameters the rest of the program needs.
//
// The wizard owns its regions; the canvas scene shows those very records. Each step page is
// built and handled in a file of its own (import_page.cpp, align_page.cpp, ...).
#include <QKeyEvent>
#include <QList>
#include <QPointF>
#include <QString>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/cad/arrow_angle_listener.hpp"
#include "app/cad/wizard_backend.hpp"
#include "app/cad/wizard_dialogs.hpp"
#include "app/cad/wizard_registry.hpp"
#include "core/dxf/cad_payload.hpp"
#include "core/dxf/records.hpp"
#include "core/infra/json/json.hpp"

class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QStackedWidget;
class QTableWidget;

namespace cad {

class GeometryScene;
class GeometryView;

inline const std::array<const char*, 6> _STEPS = {"Import",       "Align",          "Classify Regions",
                                                  "Coil Regions", "Adjust Magnets", "Verify Parameters"};

class CadImportWizard : public CadImportWizardBase, public ArrowAngleListener {
    Q_OBJECT
public:
    explicit CadImportWizard(const CadWizardArgs& args = {}, WizardBackend backend = WizardBackend::standard(),
                             std::shared_ptr<WizardDialogs> dialogs = std::make_shared<WizardDialogs>());
    ~CadImportWizard() override;

    dxf::CadPayload get_payload() override;
    Json get_values() override;
    void on_arrow_angle_changed(dxf::Region* region, double angle) override;

    // The regions, directions, slot templates and pole pairs of an import handed back
    // before, to be edited again.
    void _reopen(const dxf::CadPayload& existing, const Json& values);

    // Step change: clamped into 0..5; any step past Import needs an imported region.
    void _goto(int index);
    int current_step() const;

    // Import step.
    void _import_file(const std::string& tag, const std::vector<std::string>& materials);
    // The component an import button's first tag brings: "stator", "rotor", "magnet", "bar".
    static const char* component_of(const std::string& tag);
    // Takes out the regions of one component and what was worked out from them.
    void _drop_component(const std::string& component);
    // "Imported: " and the regions by role, or "No files imported yet."
    void _update_import_status();
    void _recenter();
    // Align step.
    void _rotate(double deg);
    void _update_topology();
    // "Inner Rotor" or "Outer Rotor", from the first stator and rotor cores.
    std::string _topology() const;
    // Classify Regions step.
    void _on_region_clicked(dxf::Region* region);
    void _sync_material_options(const QString& tag);
    void _apply_tag();
    // Coil Regions step.
    void _auto_suggest_coil_regions();
    void _apply_coil_tag(const std::string& tag);
    void _update_coil_status();
    void _toggle_draw(const std::string& tag);
    void _finish_draw_clicked();
    void _cancel_draw_clicked();
    void _clear_templates_clicked();
    void _reset_draw_buttons();
    void _on_coil_draw_finished(const QList<QPointF>& pts_data, const QString& tag);
    // Coil regions marked and no template drawn for their kind: the marked slot nearest +x
    // is measured as the template (the custom winding placement needs its radii), off the
    // window's thread behind a progress dialog. False when the user cancelled it.
    bool _derive_missing_templates();
    // Adjust Magnets step. Radial directions, the magnets grouped by angle into the poles of
    // pp_spin's pole pairs and the poles alternating: a magnet's direction when none is set,
    // and all of them on "Auto".
    void _refresh_mag_table();
    void _auto_radial();
    std::vector<double> _auto_directions() const;
    // The pole pairs offered for a drawing of so many magnets: the project's poles when the
    // magnets share out over them, else one pair per two magnets (at least one).
    int _default_pole_pairs(std::size_t magnet_count) const;
    // The poles the drawing itself shows: a switched-reluctance rotor's salient poles; else
    // how many times its magnets (or, without any, the rotor's barriers) repeat round the
    // axis, when that is an even number of 2 or more.
    std::optional<int> _drawing_pole_count() const;
    // What the drawing says of the pole count, for checking a typed one: `count` itself
    // (`exact`), or a count the poles must divide (magnets whose directions do not show
    // their poles, repeating `count` times round the axis). `what` names where it comes
    // from. Barriers count in the reluctance families only.
    struct DrawnPoles {
        int count = 0;
        bool exact = true;
        std::string what;
    };
    std::optional<DrawnPoles> _drawn_poles() const;
    // The slots the drawing's stator holds as the payload counted them; none before a
    // payload or when none were found.
    std::optional<std::int64_t> _drawing_slot_count() const;
    // Payload: the table's directions taken over, the pole pairs settled, the payload built.
    void _rebuild_payload();
    // Verify Parameters step.
    struct RequiredSpec {
        // kind: "int", "float", "offset" (a length that may be 0), "steel", "magnet" or "winding"
        std::string key, label, kind;
    };
    bool _is_im() const;
    std::vector<RequiredSpec> _required_specs() const;
    const std::vector<std::string>& _material_options(const std::string& kind) const;
    void _build_verify_form();
    // Finish: read and check the form, write the confirmed values back, accept.
    std::pair<Json, std::vector<std::string>> _collect_required() const;
    void _write_back(const Json& values);
    void _finish();
    Json get_payload_dict();

    std::string motor_family;
    std::string motor_type;
    std::optional<int> project_poles;
    std::optional<double> project_corelength;
    std::vector<std::string> steel_options;
    std::vector<std::string> magnet_options;
    std::vector<std::string> winding_options;
    std::vector<std::shared_ptr<dxf::Region>> regions;
    std::optional<dxf::CadPayload> payload;
    std::optional<int> _pole_pairs;
    Json _verified = Json::object();
    Json _coil_template_data = Json::object();
    // The sum of the turns applied so far: a later file is turned by it before it is re-centred.
    double _turned_deg = 0.0;
    dxf::Region* _current_region = nullptr;

    QListWidget* sidebar = nullptr;
    std::unique_ptr<GeometryScene> scene;
    GeometryView* view = nullptr;
    QStackedWidget* stack = nullptr;
    QPushButton* btn_back = nullptr;
    QPushButton* btn_next = nullptr;
    QPushButton* btn_cancel = nullptr;
    QPushButton* btn_finish = nullptr;

    QLabel* import_status = nullptr;
    QDoubleSpinBox* fine_spin = nullptr;
    QLabel* topo_label = nullptr;
    GeometryView* class_view = nullptr;
    QLabel* sel_label = nullptr;
    QComboBox* tag_combo = nullptr;
    QComboBox* mat_combo = nullptr;
    GeometryView* coil_view = nullptr;
    QLabel* coil_status = nullptr;
    QPushButton* btn_draw_coil = nullptr;
    QPushButton* btn_draw_main = nullptr;
    QPushButton* btn_draw_aux = nullptr;
    QGroupBox* coil_spim_group = nullptr;
    GeometryView* mag_view = nullptr;
    QTableWidget* mag_table = nullptr;
    QScrollArea* verify_scroll = nullptr;
    QWidget* verify_form_host = nullptr;
    QFormLayout* verify_form = nullptr;
    QLabel* verify_note = nullptr;
    // Key to input widget (a QComboBox or a QLineEdit), in row order.
    std::vector<std::pair<std::string, QWidget*>> req_widgets;
    // The material texts the form was last filled with, by key.
    std::map<std::string, std::string> _form_materials;
    // What the wizard itself last put into each field (from the drawing or the defaults), by
    // key: a field showing anything else was changed by the user.
    std::map<std::string, QString> _form_offered;
    QSpinBox* pp_spin = nullptr;
    // The magnet count of the last table refresh: the pole pairs follow it only when it changes.
    std::optional<std::size_t> _mag_count_seen;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _build_ui();
    QWidget* _page_import();
    QWidget* _page_align();
    QWidget* _page_classify();
    QWidget* _page_coil_regions();
    QWidget* _page_magnets();
    QWidget* _page_verify();
    // The warning after an import whose drawing declares units other than millimetres.
    void warn_units(const QString& path, std::optional<int> insunits);
    // The wizard's magnets, in region order.
    std::vector<dxf::Region*> magnets() const;
    // The view of a step that shows the drawing; the Align view for the others.
    GeometryView* step_view(int step) const;

    // Finish's last step: the model built off the window's thread; false (after telling the
    // user, or on their Cancel) when it was not.
    bool _build_model();

    WizardBackend backend_;
    std::shared_ptr<WizardDialogs> dialogs_;
    std::function<void(const dxf::CadPayload&, femm::FemmClient&)> build_model_;
};

// A push button that Enter in a field of the dialog never presses.
QPushButton* wizard_button(const QString& text, QWidget* parent = nullptr);

}  // namespace cad
