#include "app/results/results_page.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include "app/shell/page_heading.hpp"

#include "core/infra/log.hpp"

ResultsPage::ResultsPage(MainWindow* parent_window) : ResultsPageInterface(parent_window) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(make_page_heading(QStringLiteral("Results"), this));
    layout->addStretch(1);
}

void ResultsPage::update_fields(const Json& /*data*/) {
    infra::print_line("update_fields called - triggering JSON load");
    load_all_results();
}
