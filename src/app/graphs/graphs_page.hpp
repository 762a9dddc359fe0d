#pragma once
// Page 6: the graph navigator of the project's family on the left, the plot canvas (with the
// colour-scale bar over map graphs) on the right, and a title bar that refreshes the graphs,
// saves them all as numbered PNG files, starts the workbook export and the report, opens the
// last solutions in the solver's viewer and opens the NVH window.
//
// Every graph is drawn through show_graph with its key; the plots read the loaded results
// only through the accessors below and draw only through the canvas.
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "app/shell/page_interfaces.hpp"
#include "core/infra/json/json.hpp"

class QCustomPlot;
class QFrame;
class QLabel;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class ColormapScaleWidget;

namespace graphs {
class MplCanvas;
}

// The theme service as the page uses it; absent when it could not be loaded, and the page
// then takes the light colours and leaves figures unstyled.
struct GraphsThemeService {
    std::function<bool()> is_dark;
    std::function<void(QCustomPlot*)> style_mpl_figure;
};
std::optional<GraphsThemeService>& graphs_theme();

class GraphsPage : public GraphsPageInterface {
    Q_OBJECT
public:
    using ScalePair = std::pair<std::optional<double>, std::optional<double>>;
    using PageAction = std::function<void(GraphsPage&)>;

    explicit GraphsPage(MainWindow* parent_window = nullptr);
    ~GraphsPage() override;

    // Page protocol.
    void update_fields(const Json& data) override;
    void refresh_theme() override;

    // Dispatch.
    void show_graph(const std::string& graph_type);
    void _replot_with_scale(std::optional<double> vmin, std::optional<double> vmax);
    ScalePair _get_scale(const std::string& graph_type) const;
    static const std::map<std::string, QString>& PHASE_COLORS();

    // Navigator and display states.
    QTreeWidgetItem* _make_group(const QString& label, const QString& color_hex = QStringLiteral("#455a64"));
    QTreeWidgetItem* _make_leaf(QTreeWidgetItem* parent_item, const QString& label);
    void _build_tree();
    void _build_im_tree();
    void _build_im_1ph_tree();
    void _rebuild_tree(bool is_im, bool is_1ph = false);
    std::string _active_family() const;
    void _on_tree_item_clicked(QTreeWidgetItem* item, int column);
    void _show_placeholder(const QString& msg);
    // After other graphs were drawn for an export or a report: the graph `before` again, or
    // the opening placeholder when none was on show, so the view is what the navigator marks.
    void _show_again(const std::optional<std::string>& before);
    void _show_canvas(bool is_map = false);

    // Loaded results (null when none) and what the plots read of them.
    const Json* _get_bemf() const;
    const Json* _get_torque() const;
    const Json* _get_ts() const;
    const Json* _get_eff_map() const;
    const Json& _get_im() const;
    const Json& _get_im_rt() const;
    const Json& _get_im_ts() const;
    const Json& _get_im_eff() const;
    const Json& _get_im_diag() const;
    bool _is_im_1ph() const;
    Json _get_project_data() const;
    Json _get_results_data() const;
    static Json _extract_nvh_datasets(const Json& record);

    // Title-bar actions.
    void refresh_graphs();
    void export_all_graphs();
    void export_data_to_excel();
    void generate_pdf_report();
    void show_flux_density_no_load();
    void show_flux_density_on_load();
    void _open_femm_density(const std::string& filename);
    void show_nvh_window();
    void _apply_panel_theme();

    // What the workbook export and the report do once the "No Data" guard has passed; the
    // issues that build them install their bodies here.
    static PageAction set_export_data_action(PageAction action);
    static PageAction set_report_action(PageAction action);
    static const PageAction& export_data_action();
    static const PageAction& report_action();

    Json simulation_results;  // null: no results
    std::optional<std::string> _current_graph;
    std::map<std::string, ScalePair> _scale_override;
    Json _nvh_datasets = Json::object();
    std::string results_dir = ".";
    QString program_dir;  // where the program lives (the solution files' second folder)

    QPushButton* refresh_btn = nullptr;
    QPushButton* export_graphs_btn = nullptr;
    QPushButton* export_data_btn = nullptr;
    QPushButton* report_btn = nullptr;
    QPushButton* fd_no_load_btn = nullptr;
    QPushButton* fd_on_load_btn = nullptr;
    QPushButton* nvh_btn = nullptr;
    QLabel* solver_info_label = nullptr;
    QSplitter* splitter = nullptr;
    QWidget* left_panel = nullptr;
    QTreeWidget* tree = nullptr;
    ColormapScaleWidget* scale_widget = nullptr;
    QFrame* graph_frame = nullptr;
    QLabel* placeholder_label = nullptr;
    QLabel* nav_title = nullptr;
    graphs::MplCanvas* canvas = nullptr;
    QPointer<QWidget> nvh_window;

private:
    void load_im(const Json& data);
    void load_pmsm(const Json& data);
};
