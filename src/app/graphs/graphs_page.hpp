#pragma once
// Page 6 until the graphs exist: a heading, the text shown when there is nothing to plot,
// and the "Export Data" command with the data it reads.
#include <string>

#include "app/shell/page_interfaces.hpp"

class QLabel;
class QPushButton;

class GraphsPage : public GraphsPageInterface {
public:
    explicit GraphsPage(MainWindow* parent_window = nullptr);
    // Loads the induction-motor results file when the project's family is an induction motor.
    void update_fields(const Json& data) override;
    void refresh_theme() override {}

    // The project data: the project manager's collection when there is a main window,
    // else project_data.json from the working folder, then the program's folder; {} when
    // none loads. Never throws.
    Json _get_project_data();
    // pmsm_simulation_results.json from the working folder, then the program's folder,
    // read afresh; {} when none loads. Never throws.
    Json _get_results_data();
    // simulation_results["im_results"], or {}.
    Json _get_im();
    // Page 1's family, else the induction-motor results' "motor_family", else "PMSM" when
    // the permanent-magnet results file is there, else "".
    std::string _active_family();

    // "Export Data": the project's workbook, named by the user.
    void export_data_to_excel();

    // What update_fields loaded; the results folder, the working folder when empty.
    Json simulation_results = Json::object();
    std::string results_dir;
    QPushButton* export_data_btn = nullptr;

private:
    QLabel* placeholder_;
};
