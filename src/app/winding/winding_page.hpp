#pragma once
// Page 3, "Winding": winding inputs, the coil table, fill factor and resistance, the
// assembled model through the winding builders, and the winding-layout diagram.
#include <QComboBox>
#include <QMessageBox>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/page_interfaces.hpp"
#include "app/winding/winding_diagram.hpp"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTableWidget;

// What the preview reaches of the calculation and placement services; the defaults are
// the real functions, tests put recording ones in.
struct WindingServices {
    using Calculation = std::function<Json(Json&)>;
    using Builder = std::function<std::vector<std::string>(const Json&)>;
    Calculation GetFillFactor, GetResistance;
    Builder Drw_Wdg_custom, Drw_Wdg_SL_IR, Drw_Wdg_SL_OR, Drw_Wdg_SL_OR_CFIM, Drw_Wdg_DL_IR,
        Drw_Wdg_DL_OR, Drw_Wdg_DL_OR_CFIM, Drw_Wdg_CW_IR, Drw_Wdg_CW_OR, Drw_Wdg_CW_OR_CFIM;
    static WindingServices real();
};

class WindingPage : public WindingPageInterface {
public:
    explicit WindingPage(QWidget* parent = nullptr, WindingServices services = WindingServices::real());

    // Page interface.
    Json get_values() override;
    void update_fields(const Json& values) override;
    QComboBox* num_layers_input() const override { return num_layers_input_; }
    std::vector<std::string> values_lost_to(const std::string& family,
                                            const std::optional<std::string>& slot_count) const override;
    std::optional<std::string> table_change_to(const std::string& family,
                                               const std::optional<std::string>& slot_count) const override;
    void refresh_theme() override;
    void set_run_check(std::function<bool()> check) override { run_check_ = std::move(check); }
    std::optional<std::string> rebuild_model() override;
    void start_new_project() override;

    Json load_initial_data() const { return Json::object(); }
    void _update_winding_field_visibility(const std::string& motor_family);

    // Coil table.
    std::vector<std::string> _get_phase_options() const;
    static std::vector<std::string> phase_options_of(const std::string& family);
    // The name of `phases` a typed phase stands for: the name in any letter case, its last
    // word ("b" for "Phase B"), or the start of one name only ("m" for "Main"); none else.
    static std::optional<std::string> phase_named(const std::string& typed, const std::vector<std::string>& phases);
    // The phase a rebuilt row of a family with `phases` (not empty) takes for the `phase` it
    // had: the name it stands for; the first name for another family's phase or none
    // (`reset`); else the text as it was.
    struct Carried {
        std::string text;
        bool reset;
    };
    static Carried carried_phase(const std::string& phase, const std::vector<std::string>& phases);
    Json _get_table_data(int row_count) const;
    void _update_table_rows();
    // The rows the table gets for the layer choice `layer` and `base` slots (or teeth).
    static int table_rows_for(const QString& layer, int base, int current_rows);
    void _restore_custom_winding_table(const Json& winding_data);
    void _add_row();
    void _remove_row();

    void on_preview_winding_clicked();
    void _update_winding_diagram(const Json& all_data);
    // The diagram of the coil table on the page, quietly: a table that cannot be drawn
    // leaves the panel's notice and one console line.
    void show_saved_diagram() override;
    // Fill factor and resistance back to "N/A" and the diagram panel back to its notice:
    // what is shown always belongs to the motor, slots and winding on the page. With
    // `keep_typed`, a value the user typed in either field stays.
    void _clear_results(bool keep_typed = false);
    void _clear_diagram();

    // The most slots (or SRM teeth) the page takes: the stator builders copy one slot
    // round at most this many times, and a larger count would only stall the table and
    // the ring drawing.
    static constexpr int kMaxSlotCount = 3600;
    // True, after telling the user, when `count` of `key` is beyond kMaxSlotCount.
    bool _refuse_slot_count(const char* key, int count);

    // The figure maker the panel uses (the real one by default).
    std::function<WindingFigure(const Json&)> figure_builder;

    QWidget* parent = nullptr;
    int stator_base_count = 0;
    Json geometry_data = Json::object();
    std::string motor_family;
    const std::vector<std::string> winding_headers{"Coil No.", "in slot", "Out slot", "Phase", "Turns"};
    QSplitter* splitter = nullptr;
    QLineEdit *wire_size_input = nullptr, *num_wires_input = nullptr;
    QLineEdit *wire_size_main_input = nullptr, *wire_size_aux_input = nullptr;
    QLineEdit *num_wires_main_input = nullptr, *num_wires_aux_input = nullptr;
    QWidget *_wire_size_label = nullptr, *_num_wires_label = nullptr;
    QWidget *_wire_size_main_label = nullptr, *_wire_size_aux_label = nullptr;
    QWidget *_num_wires_main_label = nullptr, *_num_wires_aux_label = nullptr;
    QLineEdit *de_overhang_input = nullptr, *nde_overhang_input = nullptr, *parallel_path_input = nullptr;
    QTableWidget* coil_table = nullptr;
    QPushButton *add_row_button = nullptr, *remove_row_button = nullptr, *preview_button = nullptr;
    QHBoxLayout* button_h_layout = nullptr;
    QLineEdit *fill_factor_input = nullptr, *resistance_input = nullptr;
    QLabel *fill_factor_label = nullptr, *resistance_label = nullptr;
    QLabel* _diagram_placeholder = nullptr;
    QScrollArea* _diagram_scroll = nullptr;
    WindingCanvas* _diagram_canvas = nullptr;
    std::optional<double> _ff_main, _ff_aux;

    // How often the row rebuild ran; the signal wiring is checked through it.
    int table_rebuilds = 0;

private:
    void style_panel(bool dark);
    std::string page_id() const;
    // What the shown results depend on: motor, slot count, geometry source, layers and the
    // coil table.
    Json _design_key() const;
    // A user's edit of the winding; ignored while update_fields refills the page.
    void _on_winding_edited();
    // Shows a refusal of the preview's inputs; the results shown stay.
    void _refuse_inputs(const QString& title, const QString& text);
    // Writes the computed `text` into a result field unless the field holds a value of the
    // user's (anything but blank, "N/A" or what the page computed last); `computed` becomes
    // `text`. True when written.
    bool _show_computed(QLineEdit* field, std::optional<std::string>& computed, const std::string& text);
    std::optional<std::string> _computed_ff, _computed_res;
    // A box of the preview; while rebuild_model runs, a console line instead, and the first
    // `failure` becomes its answer.
    void _tell(QMessageBox::Icon icon, const QString& title, const QString& text, bool failure = true);
    bool _restoring = false;
    bool _quiet = false;
    std::optional<std::string> _quiet_failure;

    QPointer<QComboBox> num_layers_input_;
    WindingServices services_;
    std::function<bool()> run_check_;
};
