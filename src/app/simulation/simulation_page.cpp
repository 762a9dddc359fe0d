#include "app/simulation/simulation_page.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include "app/shell/page_heading.hpp"

SimulationPage::SimulationPage(MainWindow* parent_window) : SimulationPageInterface(parent_window) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(make_page_heading(QStringLiteral("Simulation Setup"), this));
    layout->addStretch(1);
}
