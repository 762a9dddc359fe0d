#include "app/results/results_page.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include "core/infra/log.hpp"

ResultsPage::ResultsPage(MainWindow* parent_window) : ResultsPageInterface(parent_window) {
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Results"), this);
    QFont f = heading->font();
    f.setPointSize(f.pointSize() + 4);
    f.setBold(true);
    heading->setFont(f);
    layout->addWidget(heading);
    layout->addStretch(1);
}

void ResultsPage::update_fields(const Json& /*data*/) {
    infra::print_line("update_fields called - triggering JSON load");
    load_all_results();
}
