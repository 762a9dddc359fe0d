#pragma once
// Page 4 until the simulation set-up exists: it keeps the project data it is handed,
// has no settings of its own, never runs and so never has results.
#include "app/shell/page_interfaces.hpp"

class SimulationPage : public SimulationPageInterface {
public:
    explicit SimulationPage(MainWindow* parent_window = nullptr);
    Json get_values() override { return Json::object(); }
    void update_fields(const Json& all_data) override { all_data_ = all_data; }
    Json get_simulation_results() const override { return nullptr; }
    bool simulation_running() const override { return false; }
    const Json& all_data() const { return all_data_; }

private:
    Json all_data_ = Json::object();
};
