#include "app/simulation/simulation_page.hpp"

#include <QLabel>
#include <QVBoxLayout>

SimulationPage::SimulationPage(MainWindow* parent_window) : SimulationPageInterface(parent_window) {
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Simulation Setup"), this);
    QFont f = heading->font();
    f.setPointSize(f.pointSize() + 4);
    f.setBold(true);
    heading->setFont(f);
    layout->addWidget(heading);
    layout->addStretch(1);
}
