#pragma once
// Page 2 until the geometry forms exist: it keeps the motor identity it is handed and
// repeats it, which is what the navigation and saving rely on.
#include <string>

#include "app/shell/page_interfaces.hpp"

class GeometryPage : public GeometryPageInterface {
public:
    GeometryPage();
    Json get_values() override;
    void update_fields(const Json& values) override;

private:
    std::string family_, rotor_, type_;
};
