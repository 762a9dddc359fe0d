#pragma once
// What the main window and the project manager call of pages 2 to 6. Each page kind is a
// QWidget with a small abstract interface; the real pages implement them, and tests
// replace them with recording fakes through the PageFactory.
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"

class QComboBox;
class MainWindow;

class GeometryPageInterface : public QWidget {
public:
    using QWidget::QWidget;
    // The geometry record: the cached identity first, then the form values.
    virtual Json get_values() = 0;
    // Caches the identity of `values` and rebuilds the forms from it.
    virtual void update_fields(const Json& values) = 0;
    // Asked before the page rewrites the scratch models: true while a simulation runs.
    virtual void set_run_check(std::function<bool()> /*running*/) {}
    // Drops an imported custom geometry; Open calls it before update_fields.
    virtual void reset_geometry_source() = 0;
    // New Project: nothing of the previous project stays, typed values, an import and the
    // values it brought; the forms are built again for `identity` (page 1's values).
    virtual void start_new_project(const Json& /*identity*/) {}
    // The names of the typed fields on show that the forms of `identity` (Mot_Family,
    // Inner_Outer, Motor_Type) do not have, which the next update_fields would empty.
    virtual std::vector<std::string> values_lost_to(const Json& /*identity*/) const { return {}; }
    // The slot count text the next update_fields for `identity` leaves in the forms (empty
    // when its field starts empty); none when those forms have no slot count.
    virtual std::optional<std::string> slot_count_after(const Json& /*identity*/) const { return std::nullopt; }
    // Writes temp_stator.FEM and temp_rotor.FEM again from the form on show, showing no
    // box: the refusal or failure text, or nothing. Simulate calls it when the model may
    // not be the one the form describes.
    virtual std::optional<std::string> rebuild_model() { return std::nullopt; }
};

class WindingPageInterface : public QWidget {
public:
    using QWidget::QWidget;
    // A copy of the whole map last handed to update_fields with the winding inputs over it.
    virtual Json get_values() = 0;
    // `values` is a map or the JSON text of one.
    virtual void update_fields(const Json& values) = 0;
    // The layer-count input, or null when the page has none.
    virtual QComboBox* num_layers_input() const = 0;
    // Draws the winding diagram of the coil table on show without asking anything; Open
    // calls it after update_fields, so a reopened project shows its saved winding.
    virtual void show_saved_diagram() {}
    // New Project: the page forgets the data it was handed and what was typed on it.
    virtual void start_new_project() {}
    // What a change to `family` would empty of the winding on show, as field names, when the
    // geometry hands on `slot_count` (none: the page keeps the count it has).
    virtual std::vector<std::string> values_lost_to(const std::string& /*family*/,
                                                    const std::optional<std::string>& /*slot_count*/) const {
        return {};
    }
    // What the same change does to a coil table it keeps, in a sentence: the coils it drops
    // and the phases it sets again; none when the typed coils stay as they are.
    virtual std::optional<std::string> table_change_to(const std::string& /*family*/,
                                                       const std::optional<std::string>& /*slot_count*/) const {
        return std::nullopt;
    }
    virtual void refresh_theme() = 0;
    // Answers true while a simulation runs; actions that rewrite scratch models ask it.
    virtual void set_run_check(std::function<bool()> /*check*/) {}
    // Places the winding into temp_rotor.FEM again (fill factor and resistance with it),
    // showing no box: the refusal or failure text, or nothing once temp_wdg.FEM is written.
    virtual std::optional<std::string> rebuild_model() { return std::nullopt; }
};

class SimulationPageInterface : public QWidget {
public:
    explicit SimulationPageInterface(MainWindow* parent_window) : parent_(parent_window) {}
    // The main window (may be null); test it before use.
    MainWindow* parent_window() const { return parent_; }
    virtual Json get_values() = 0;
    virtual void update_fields(const Json& all_data) = 0;
    // The results map of the last finished run, or null.
    virtual Json get_simulation_results() const = 0;
    // True while a run is going on.
    virtual bool simulation_running() const = 0;
    // Asks a running run to stop and waits for its thread at most `bound`; true when no
    // run is left. The run's ending is no longer reported (the window is going away).
    virtual bool stop_running_simulation(std::chrono::milliseconds /*bound*/) { return true; }
    // Forgets the last run's results and outcome (progress bar and text): New and Open
    // start from another project.
    virtual void forget_last_run() {}
    // New Project: the page forgets the data it was handed, its forms and what was typed in
    // them, and the last run.
    virtual void start_new_project() { forget_last_run(); }

private:
    MainWindow* parent_;
};

class ResultsPageInterface : public QWidget {
public:
    explicit ResultsPageInterface(MainWindow* parent_window) : parent_(parent_window) {}
    MainWindow* parent_window() const { return parent_; }
    // Ignores `data` and reloads the results file of the project's family.
    virtual void update_fields(const Json& data) = 0;
    virtual void load_all_results() = 0;
    virtual void refresh_theme() = 0;
    // True when the results file of the project's family is in the page's folder: after a
    // run and after opening a project that holds one. Never throws.
    virtual bool has_results() const = 0;

private:
    MainWindow* parent_;
};

class GraphsPageInterface : public QWidget {
public:
    explicit GraphsPageInterface(MainWindow* parent_window) : parent_(parent_window) {}
    MainWindow* parent_window() const { return parent_; }
    // `data` is null from the navigation: the page reloads the results file itself.
    virtual void update_fields(const Json& data) = 0;
    virtual void refresh_theme() = 0;

private:
    MainWindow* parent_;
};
