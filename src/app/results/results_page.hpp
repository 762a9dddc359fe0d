#pragma once
// Page 5 until the result tables exist: it announces the reload and has nothing to load.
#include "app/shell/page_interfaces.hpp"

class ResultsPage : public ResultsPageInterface {
public:
    explicit ResultsPage(MainWindow* parent_window = nullptr);
    void update_fields(const Json& data) override;
    void load_all_results() override {}
    void refresh_theme() override {}
};
