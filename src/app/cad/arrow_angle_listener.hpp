#pragma once
// What a window showing the canvas implements to hear magnet-arrow turns. The scene asks
// every view's window for it, so a window with several views hears each turn once per view.
#include "core/dxf/records.hpp"

namespace cad {

class ArrowAngleListener {
public:
    virtual ~ArrowAngleListener() = default;
    virtual void on_arrow_angle_changed(dxf::Region* region, double angle) = 0;
};

}  // namespace cad
