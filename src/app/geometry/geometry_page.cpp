#include "app/geometry/geometry_page.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include "app/shell/page_heading.hpp"

#include "core/infra/log.hpp"

namespace {
std::string text_or_empty(const Json& values, const char* key) {
    if (!values.is_object()) return {};
    auto it = values.find(key);
    return it != values.end() && it->is_string() ? it->get<std::string>() : std::string();
}
}  // namespace

GeometryPage::GeometryPage() {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(make_page_heading(QStringLiteral("Motor Geometry"), this));
    layout->addStretch(1);
}

Json GeometryPage::get_values() {
    Json v = Json::object();
    v["Mot_Family"] = family_;
    v["Inner_Outer"] = rotor_;
    v["Motor_Type"] = type_;
    v["MotorFamily"] = family_;
    v["InnerOuter"] = rotor_;
    v["MotorType"] = type_;
    return v;
}

void GeometryPage::update_fields(const Json& values) {
    family_ = text_or_empty(values, "Mot_Family");
    rotor_ = text_or_empty(values, "Inner_Outer");
    type_ = text_or_empty(values, "Motor_Type");
    infra::print_line("update_fields: " + family_ + " " + rotor_ + " " + type_);
}
