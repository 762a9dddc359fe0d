#pragma once
// Page 6 until the graphs exist: a heading, the text shown when there is nothing to plot,
// the "Export Data" command and the data it reads.
#include <functional>
#include <string>

#include "app/shell/page_interfaces.hpp"
#include "core/infra/json/json.hpp"

class QLabel;
class QPushButton;

class GraphsPage : public GraphsPageInterface {
public:
    using PageAction = std::function<void(GraphsPage&)>;

    explicit GraphsPage(MainWindow* parent_window = nullptr);
    // Loads the induction-motor results file when the project's family is an induction motor.
    void update_fields(const Json& data) override;
    void refresh_theme() override {}

    // Page 1's family, else the induction-motor results' "motor_family", else "PMSM" when
    // the permanent-magnet results file is there, else "".
    std::string _active_family() const;
    // simulation_results["im_results"], or {}.
    const Json& _get_im() const;
    // The project data: the project manager's collection when there is a main window,
    // else project_data.json from the working folder, then the program's folder; {} when
    // none loads. Never throws.
    Json _get_project_data() const;
    // pmsm_simulation_results.json from the working folder, then the program's folder,
    // read afresh; {} when none loads. Never throws.
    Json _get_results_data() const;

    // "Export Data": the body installed by the workbook export, when there is one.
    void export_data_to_excel();
    static PageAction set_export_data_action(PageAction action);
    static const PageAction& export_data_action();

    Json simulation_results;  // null: no results
    std::string results_dir = ".";
    QPushButton* export_data_btn = nullptr;

private:
    QLabel* placeholder_;
};
