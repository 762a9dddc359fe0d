#pragma once
// Page 4, "Simulation Setup": a fixed frame (title, scrolling form area, progress text,
// bar and detail line, Stop, solver choice and Simulate) around the set-up form of the
// project's motor family, rebuilt by every update_fields. A family form's widgets are
// held in its struct while that form is on screen, so "which form is showing" is the
// question which optional is engaged.
//
// The operations are spread over the folder by subject: the frame here, the study option
// blocks (study_options), the three family forms (pmsm_form, im3_form, im1_form), the
// drive method and custom excitation (excitation), the settings record
// (settings_record), starting and following a run (run_control) and its end
// (run_outcome).
#include <QPointer>
#include <QString>
#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "app/shell/page_interfaces.hpp"
#include "app/simulation/im1_form.hpp"
#include "app/simulation/im3_form.hpp"
#include "app/simulation/model_check.hpp"
#include "app/simulation/pmsm_form.hpp"
#include "app/simulation/run_outcome.hpp"
#include "app/simulation/simulation_worker.hpp"

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

class SimulationPage : public SimulationPageInterface {
public:
    explicit SimulationPage(MainWindow* parent_window = nullptr);
    ~SimulationPage() override;

    // Page interface.
    Json get_values() override;
    // Keeps its own copy of `all_data`, rebuilds the family form and restores the saved
    // settings into it. Builder and restore errors reach the caller.
    void update_fields(const Json& all_data) override;
    Json get_simulation_results() const override { return simulation_results; }
    bool simulation_running() const override { return running_; }
    bool stop_running_simulation(std::chrono::milliseconds bound) override;
    void forget_last_run() override;
    // Forms, typed options, the data last handed and the last run all go (settings_record.cpp).
    void start_new_project() override;

    // Frame.
    void _purge_family_widgets();
    // "PMSM" or "IM": the one item "FEMM (FEA)", disabled, with the group's tooltip.
    void _set_solver_options_for_family(const std::string& group);

    // Study option blocks: shows or hides the block of "back_emf", "ripple" or
    // "efficiency" by its study box and keeps the step-saving box off.
    void _toggle_sub_options(const std::string& section);
    // The options an unticked study held when it was unticked, put back by a rebuild of the
    // form where the project data holds none.
    void _restore_unticked_options(const Json& data);

    // Family forms, built into form_layout (emptied by the caller).
    void _setup_pmsm_ui();
    void _setup_im_3ph_ui();
    void _setup_im_1ph_ui();
    // A rated speed typed into an induction-motor form becomes page 1's too: one figure.
    void _follow_rated_speed_on_page_one(QLineEdit* rated_speed);
    // The single-phase drive-circuit rows of `drive_type` (absent: the combo's text).
    void _update_1ph_cap_visibility(std::optional<QString> drive_type = std::nullopt);

    // Drive method and custom excitation.
    void _on_drive_method_changed(const QString& method);
    void _on_custom_mode_changed(const QString& text);
    std::string _waveform_status_text() const;
    void _open_waveform_wizard();
    void _align_rotor_to_iq();
    // The "Set rotor to Iq" angle in the rotor-position field when the project never had a
    // position set (or it follows that angle): on every rebuild of the form, so a changed
    // winding moves it too. A position the user typed stays.
    void _align_rotor_if_never_set();
    // A rotor without a known magnet axis runs where its d-axis lies on phase A's axis: the
    // field takes the angle the finished run used, and the note under it says so (and that
    // the form's angle was not used, when it was another).
    void _show_rotor_position_used(const Json& results);

    // Settings record: `data` is the page's own all_data (the restore may add
    // "Step Current (A)" to it).
    void _restore_saved_values(Json& data);

    // Run control. The run's data: the page's project data, pages 3 and 2 live, page 1's
    // identity, then this page's settings.
    Json _run_data();
    void on_simulate_clicked();
    void on_stop_clicked();
    void on_simulation_progress(int current, int total, const QString& label);
    void on_simulation_finished(const ResultsPtr& results);
    void on_simulation_error(const QString& err_msg);
    void on_simulation_aborted();
    simulation::Outcome _evaluate_results(const Json& results) const;
    void _maybe_show_nvh_window(const Json& results);
    void _reset_ui_after_simulation();
    // Unless this page built temp_wdg.FEM from the inputs pages 2 and 3 now show and no one
    // rewrote it since, the geometry and winding pages build it again: the refusal to show
    // (an invalid form, a failed build), or nothing.
    std::optional<std::string> _bring_model_in_line();

    // Persistent fields (the main window is parent_window()).
    Json all_data = Json::object();
    Json simulation_results = nullptr;
    std::string _custom_mode = "expression";
    // The rotor position follows the Iq alignment (saved as Rotor_Position_Auto); a typed
    // position ends that.
    bool _rotor_position_auto = false;
    Json _custom_waveform = nullptr;
    // Options of unticked studies as the record names them, kept for the project until a
    // project is opened or a new one begun.
    Json _unticked_options = Json::object();
    // The family the form on screen was built for (both single-phase families as one), and
    // the supply voltage each induction-motor form last showed, for this project.
    std::string _form_family;
    std::map<std::string, std::string> _supply_voltages;
    QVBoxLayout* main_layout = nullptr;
    QScrollArea* scroll = nullptr;
    QWidget* scroll_content = nullptr;
    QFormLayout* form_layout = nullptr;
    QLabel* progress_label = nullptr;
    QProgressBar* progress_bar = nullptr;
    QLabel* simulation_detail_label = nullptr;
    QPushButton* stop_btn = nullptr;
    QComboBox* solver_combo = nullptr;
    QPushButton* simulate_btn = nullptr;

    // The family form on screen: at most one is engaged.
    std::optional<PmsmForm> pmsm;
    std::optional<Im3Form> im3;
    std::optional<Im1Form> im1;

    // The latest run's worker until its thread has ended and it deleted itself.
    QPointer<SimulationWorker> worker;
    // The NVH window the last finished run opened; the next rebuild forgets it (the
    // window stays open).
    QPointer<QWidget> nvh_window;

private:
    // What this page last built temp_wdg.FEM from, and the file it wrote.
    std::optional<Json> _model_built_from;
    std::optional<simulation::ModelFile> _model_file;
    // The grey of the progress and detail lines, readable in the theme now in force.
    void style_status_texts();
    // The progress bar, the progress and detail lines back to nothing.
    void clear_status_lines();
    // The excitation rows of `method`, in a form whose excitation_layout is empty.
    void build_excitation_rows(const QString& method);

    bool running_ = false;
    // The family of the run the status lines tell of; a form of another family clears them.
    std::string _status_family;
};
