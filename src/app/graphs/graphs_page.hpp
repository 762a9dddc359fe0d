#pragma once
// Page 6 until the graphs exist: a heading and the text shown when there is nothing to plot.
#include "app/shell/page_interfaces.hpp"

class QLabel;

class GraphsPage : public GraphsPageInterface {
public:
    explicit GraphsPage(MainWindow* parent_window = nullptr);
    void update_fields(const Json& /*data*/) override {}
    void refresh_theme() override {}

private:
    QLabel* placeholder_;
};
