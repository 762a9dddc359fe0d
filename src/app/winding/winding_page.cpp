#include "app/winding/winding_page.hpp"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/shell/page_heading.hpp"
#include <stdexcept>

WindingPage::WindingPage(QWidget* parent) : WindingPageInterface(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(make_page_heading(QStringLiteral("Winding"), this));
    auto* form = new QFormLayout;
    num_layers_input_ = new QComboBox(this);
    num_layers_input_->addItems({QStringLiteral("1"), QStringLiteral("2")});
    form->addRow(QStringLiteral("Number of Layers:"), num_layers_input_);
    layout->addLayout(form);
    layout->addStretch(1);
}

Json WindingPage::get_values() { return context_; }

void WindingPage::update_fields(const Json& values) {
    Json map = values.is_string() ? Json::parse(values.get<std::string>()) : values;
    if (!map.is_object()) throw std::invalid_argument("winding data is not a map");
    context_ = std::move(map);
}
