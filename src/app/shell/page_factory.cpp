/*
 * Creates the program's real pages, a new one at each call, and hands ownership to the caller; the
 * factory keeps nothing. The concrete page headers are included only here, so users of the factory
 * depend on the interfaces alone.
 */
#include "app/shell/page_factory.hpp"

#include "app/geometry/geometry_page.hpp"
#include "app/graphs/graphs_page.hpp"
#include "app/results/results_page.hpp"
#include "app/selection/motor_selection_page.hpp"
#include "app/simulation/simulation_page.hpp"
#include "app/winding/winding_page.hpp"

// Returned as its concrete type, which the header only declares, so a caller needs the full class
// to destroy it.
std::unique_ptr<MotorSelectionPage> PageFactory::make_motor_selection_page() {
    return std::make_unique<MotorSelectionPage>();
}

std::unique_ptr<GeometryPageInterface> PageFactory::make_geometry_page() {
    return std::make_unique<GeometryPage>();
}

std::unique_ptr<WindingPageInterface> PageFactory::make_winding_page() {
    return std::make_unique<WindingPage>();
}

std::unique_ptr<SimulationPageInterface> PageFactory::make_simulation_page(MainWindow* window) {
    return std::make_unique<SimulationPage>(window);
}

std::unique_ptr<ResultsPageInterface> PageFactory::make_results_page(MainWindow* window) {
    return std::make_unique<ResultsPage>(window);
}

std::unique_ptr<GraphsPageInterface> PageFactory::make_graphs_page(MainWindow* window) {
    return std::make_unique<GraphsPage>(window);
}
