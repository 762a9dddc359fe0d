#pragma once
// Page 2, "Motor Geometry": material, stator, rotor and skew forms of the chosen motor
// configuration beside pictures of it. Forms are rebuilt by update_fields and read back
// by row label; the page keeps no model of its fields.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/geometry/previews.hpp"
#include "core/infra/model_file_stamp.hpp"
#include "app/shell/page_interfaces.hpp"
#include "core/dxf/cad_payload.hpp"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace geom {
class CollapsibleSection;
}
namespace femm {
class FemmClient;
}

class GeometryPage : public GeometryPageInterface {
public:
    GeometryPage();

    static const std::vector<std::string> DXF_ONLY_FAMILIES;
    static bool is_dxf_only(const std::string& family);

    Json get_values() override;
    void update_fields(const Json& data) override;
    std::vector<std::string> values_lost_to(const Json& identity) const override;
    std::optional<std::string> slot_count_after(const Json& identity) const override;

    // Field catalogue: new lists, empty when the configuration has no parametric form.
    static std::vector<std::string> get_stator_vars(const std::string& mot_family,
                                                    const std::string& inner_outer,
                                                    const std::string& motor_type);
    static std::vector<std::string> get_rotor_vars(const std::string& mot_family,
                                                   const std::string& inner_outer,
                                                   const std::string& motor_type);
    QFormLayout* create_form(const std::vector<std::string>& field_names);
    QFormLayout* create_skew_form();
    QLabel* _dxf_prompt_label(const std::string& which);
    QFormLayout* get_material_layout(const std::string& mot_family, const std::string& inner_outer,
                                     const std::string& motor_type);

    // Reading and refilling forms by row label.
    static Json get_form_values(QWidget* section_widget);
    Json get_form_values_all() const;
    static void _repopulate_form(QFormLayout* form_layout, const Json& values);

    // Magnet layers of the V-shaped magnet rotor.
    void _on_layers_combo_changed(QComboBox* combo);
    void _init_layers_for_current_selection(int num_layers);
    void update_vipm_layers(int num_layers);

    void _on_add_material();
    void _on_view_library();

    // Stator and rotor previews through `preview_builders` (previews.cpp).
    void on_stator_preview();
    void on_rotor_preview();
    geom::PreviewBuilders preview_builders;
    // What temp_stator.FEM holds when this page drew it from the stator form: the form's
    // values with the configuration, and the file as written; none before the page drew it.
    struct DrawnStator {
        Json from;
        std::optional<infra::ModelFile> file;
    };
    std::optional<DrawnStator> _stator_model;
    // An import wrote temp_stator.FEM since: it holds that machine, not the form's stator.
    bool _stator_file_imported = false;
    // The stator form's values and the configuration, as a drawn stator is told by.
    Json _stator_inputs();
    // True when temp_stator.FEM is known not to be the stator the form describes now: an
    // import's, or one the page drew from other values, or rewritten since by another.
    bool _stator_model_stale();
    // Both previews (or the imported geometry) run again from the form without a box: the
    // refusal or failure text, or nothing once temp_stator.FEM and temp_rotor.FEM are written.
    std::optional<std::string> rebuild_model() override;

    // The main window's answer to "is a simulation running?"; without one, never.
    void set_run_check(std::function<bool()> check) override;
    // For actions that rewrite the scratch models: during a run, shows the "Simulation
    // running" box and answers true.
    bool _refuse_while_running();

    // Pictures of the configuration (pictures.cpp); file names or none.
    std::optional<std::string> get_stator_image_filename() const;
    std::optional<std::string> get_rotor_image_filename() const;
    std::optional<std::string> get_combined_image_filename() const;
    void update_images();

    // Custom DXF geometry source (custom_source.cpp).
    // Keys of a loaded record that become the flat CAD values when it names a custom geometry.
    static const std::set<std::string> cad_keys;
    void on_custom_geometry();
    void revert_to_parametric();
    // Back to the parametric source, as Revert does; the project manager's Open calls it
    // before update_fields so that an earlier import does not leak into the opened project.
    void reset_geometry_source() override;
    // New Project: the source back to the forms and the forms built empty for `identity`.
    void start_new_project(const Json& identity) override;
    void _update_geom_status();
    // Writes the imported geometry as temp_stator.FEM and temp_rotor.FEM; false (after
    // telling the user) when nothing or not both were written.
    bool build_custom_femm();
    // `payload` written as both files; throws what the writer throws.
    void write_custom_model(const dxf::CadPayload& payload);
    // The wizard's Finish builds the model on a thread of its own, into a scratch pair that
    // becomes the model files once the page takes the import (take_built_model: false
    // when they could not be moved into place).
    static constexpr const char* kBuiltStator = "custom_built_stator.FEM";
    static constexpr const char* kBuiltRotor = "custom_built_rotor.FEM";
    static void save_built_model(const dxf::CadPayload& payload, femm::FemmClient& client);
    static bool take_built_model();

    // State.
    std::string current_mot_family, current_inner_outer, current_motor_type;
    std::string _geometry_source = "parametric";
    std::optional<dxf::CadPayload> cad_payload;
    Json _cad_flat = Json::object();
    std::string images_path;

    // Widgets.
    QVBoxLayout* left_layout = nullptr;
    QGroupBox* _geom_source_box = nullptr;
    QLabel* _geom_status = nullptr;
    QPushButton* _btn_custom_geom = nullptr;
    QPushButton* _btn_revert_geom = nullptr;
    geom::CollapsibleSection* material_selection = nullptr;
    geom::CollapsibleSection* stator_section = nullptr;
    geom::CollapsibleSection* rotor_section = nullptr;
    geom::CollapsibleSection* skew_selection = nullptr;
    QWidget* left_widget = nullptr;
    QWidget* picture_area = nullptr;
    QLabel* stator_image_label = nullptr;
    QLabel* rotor_image_label = nullptr;

    // Skew fields and material combos of the forms on show (null before the first update).
    QLineEdit* corelength_le = nullptr;
    QCheckBox* skew_checkbox = nullptr;
    QComboBox* skewtype_combo = nullptr;
    QComboBox* stator_rotor_combo = nullptr;
    QLineEdit* skewangle_le = nullptr;
    QLineEdit* numslices_le = nullptr;
    std::vector<std::pair<std::string, QComboBox*>> _material_combos;

    // Colours of the picture frames and DXF prompts for the saved theme.
    void _apply_theme_styles();

protected:
    void changeEvent(QEvent* event) override;

private:
    bool _restyling = false;
    void restore_layers(const Json& merged);
    std::function<bool()> _run_check;
    // update_fields' restore of a custom geometry named by a loaded record.
    void _restore_custom_source(const Json& data);
};
