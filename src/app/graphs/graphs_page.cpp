#include "app/graphs/graphs_page.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/shell/page_heading.hpp"

GraphsPage::GraphsPage(MainWindow* parent_window) : GraphsPageInterface(parent_window) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(make_page_heading(QStringLiteral("Graphs"), this));
    placeholder_ = new QLabel(
        QStringLiteral("No simulation results available.\n\nPlease run a simulation first."), this);
    placeholder_->setAlignment(Qt::AlignCenter);
    layout->addWidget(placeholder_, 1);
    auto* buttons = new QHBoxLayout;
    export_data_btn = new QPushButton(QStringLiteral("Export Data"), this);
    connect(export_data_btn, &QPushButton::clicked, this, [this] { export_data_to_excel(); });
    buttons->addStretch(1);
    buttons->addWidget(export_data_btn);
    layout->addLayout(buttons);
}
