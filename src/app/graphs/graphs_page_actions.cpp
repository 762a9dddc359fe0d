// The page's title-bar commands whose bodies other parts of the program install.
#include <utility>

#include "app/graphs/graphs_page.hpp"

namespace {

GraphsPage::PageAction& export_data_body() {
    static GraphsPage::PageAction action;
    return action;
}

}  // namespace

GraphsPage::PageAction GraphsPage::set_export_data_action(PageAction action) {
    return std::exchange(export_data_body(), std::move(action));
}

const GraphsPage::PageAction& GraphsPage::export_data_action() { return export_data_body(); }

void GraphsPage::export_data_to_excel() {
    if (const PageAction& body = export_data_action()) body(*this);
}
