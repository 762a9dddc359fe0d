#pragma once
// Page 3 until the winding inputs exist: it keeps a copy of the last map it was handed
// and gives it back, so earlier values travel on into later merges and saving.
#include "app/shell/page_interfaces.hpp"

class WindingPage : public WindingPageInterface {
public:
    explicit WindingPage(QWidget* parent = nullptr);
    Json get_values() override;
    // A map, or the JSON text of one; anything else is refused with std::invalid_argument.
    void update_fields(const Json& values) override;
    QComboBox* num_layers_input() const override { return num_layers_input_; }
    void refresh_theme() override {}

private:
    Json context_ = Json::object();
    QComboBox* num_layers_input_;
};
