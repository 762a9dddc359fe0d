#pragma once
// The one top-level window: the six pages in a stack with the navigation row under it.
// Pages, menus and the project manager reach each other through its members.
#include <QMainWindow>
#include <memory>
#include <string_view>

#include "core/infra/json/json.hpp"

class QAction;
class QPushButton;
class QStackedWidget;
class FileManager;
class MotorSelectionPage;
class GeometryPageInterface;
class WindingPageInterface;
class SimulationPageInterface;
class ResultsPageInterface;
class GraphsPageInterface;
class PageFactory;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Builds the whole window, hidden; `factory` (default: the program's pages) makes the pages.
    explicit MainWindow(PageFactory* factory = nullptr);
    ~MainWindow() override;

    void show_page1();
    void show_page2();
    void show_page3();
    void show_page4();
    void show_page5();
    void show_page6();

    // Writes page 1's non-empty identity under all its alias keys of `target`, and its rated
    // speed and friction and windage (Rated_Speed, Pfw) as they stand when it holds them.
    static Json& _apply_motor_identity(Json& target, const Json& page1_values);
    // What show_page3 hands the winding page: pages 1, 2, 3 and 2 again, then the identity.
    Json _winding_page_data();
    void _uncheck_all_buttons();
    void _set_non_pmsm_pages_enabled(bool enabled);

    // Whether the simulation page has a run going on.
    bool simulation_running() const;
    // For actions that must wait for a run to end: when one is running, shows the
    // "Simulation running" box and answers true.
    bool refuse_while_simulation_running();

    // Saves and applies the theme `mode`, then has the winding, results and graphs pages
    // re-colour themselves; one page's failure is printed and the others still run.
    void _set_theme(std::string_view mode);
    // The About box, modal.
    void _show_about();
    // Settings -> Cores: the worker count of simulations.
    void _open_cores_dialog();
    // File -> Export Geometry as DXF: the assembled model drawn by the solver's DXF writer.
    void on_export_geometry_dxf();

    std::unique_ptr<FileManager> file_manager;
    QStackedWidget* stack = nullptr;
    MotorSelectionPage* motor_selection_page = nullptr;
    GeometryPageInterface* geometry_page = nullptr;
    WindingPageInterface* winding_page = nullptr;
    SimulationPageInterface* simulation_page = nullptr;
    ResultsPageInterface* results_page = nullptr;
    GraphsPageInterface* graphs_page = nullptr;
    QPushButton* page1_btn = nullptr;
    QPushButton* page2_btn = nullptr;
    QPushButton* page3_btn = nullptr;
    QPushButton* page4_btn = nullptr;
    QPushButton* page5_btn = nullptr;
    QPushButton* page6_btn = nullptr;
    // The Display menu's two theme entries, stored by the menu bar.
    QAction* _light_action = nullptr;
    QAction* _dark_action = nullptr;
    // Page 1's rated speed was typed since page 4 last took it: an induction motor's rated
    // speed on page 4 follows it, the one figure shown in both places.
    bool _rated_speed_typed = false;

protected:
    // Closing the window (its title bar, File > Exit) stops a running simulation and waits
    // (bounded) for it, so its worker processes and scratch folders go before the program
    // ends, and closes the model viewers, which would otherwise keep the program running
    // with no window of its own left.
    void closeEvent(QCloseEvent* event) override;

private:
    // File, Settings (with Display) and Help; built once, before the pages.
    void _create_menu_bar();
    void finish_on(int index, QPushButton* button);
};
