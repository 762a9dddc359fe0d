#pragma once
// Builds the six pages of the main window. The default builds the program's pages; tests
// derive from it to hand the window recording fakes.
#include <memory>

#include "app/shell/page_interfaces.hpp"

class MotorSelectionPage;

class PageFactory {
public:
    virtual ~PageFactory() = default;
    virtual std::unique_ptr<MotorSelectionPage> make_motor_selection_page();
    virtual std::unique_ptr<GeometryPageInterface> make_geometry_page();
    virtual std::unique_ptr<WindingPageInterface> make_winding_page();
    virtual std::unique_ptr<SimulationPageInterface> make_simulation_page(MainWindow* window);
    virtual std::unique_ptr<ResultsPageInterface> make_results_page(MainWindow* window);
    virtual std::unique_ptr<GraphsPageInterface> make_graphs_page(MainWindow* window);
};
