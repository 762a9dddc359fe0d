#include "app/graphs/graphs_page.hpp"

#include <QLabel>
#include <QVBoxLayout>

GraphsPage::GraphsPage(MainWindow* parent_window) : GraphsPageInterface(parent_window) {
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Graphs"), this);
    QFont f = heading->font();
    f.setPointSize(f.pointSize() + 4);
    f.setBold(true);
    heading->setFont(f);
    layout->addWidget(heading);
    placeholder_ = new QLabel(
        QStringLiteral("No simulation results available.\n\nPlease run a simulation first."), this);
    placeholder_->setAlignment(Qt::AlignCenter);
    layout->addWidget(placeholder_, 1);
}
