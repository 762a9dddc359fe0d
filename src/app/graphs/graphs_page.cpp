#include "app/graphs/graphs_page.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include "app/shell/page_heading.hpp"

GraphsPage::GraphsPage(MainWindow* parent_window) : GraphsPageInterface(parent_window) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(make_page_heading(QStringLiteral("Graphs"), this));
    placeholder_ = new QLabel(
        QStringLiteral("No simulation results available.\n\nPlease run a simulation first."), this);
    placeholder_->setAlignment(Qt::AlignCenter);
    layout->addWidget(placeholder_, 1);
}
