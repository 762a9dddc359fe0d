#pragma once
// Where the simulation and graphs pages find the NVH results window. The NVH analysis
// registers a factory at start-up; without one, opening the window fails with
// NvhWindowUnavailable, which the callers report on the console.
#include <QWidget>
#include <functional>
#include <memory>
#include <stdexcept>

#include "core/infra/json/json.hpp"

namespace nvh {

// datasets: an ordered map from a dataset title to an NVH spectrum record. The window
// is built without a parent (a top-level window); the caller shows and raises it. Errors
// while building reach the caller.
using NvhWindowFactory = std::function<std::unique_ptr<QWidget>(const Json& datasets)>;

class NvhWindowUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A window that can show other datasets in place (the real NVH window).
class NvhDatasetsView {
public:
    virtual ~NvhDatasetsView() = default;
    virtual void set_datasets(const Json& datasets) = 0;
};

// The one NVH window of the program, shown and raised with `datasets`: the open one takes
// them in place when it can, else it is closed and the factory makes the new one (errors
// reach the caller, and the open window stays). Deleted when closed.
QWidget* show_nvh_window(const Json& datasets);
// The window show_nvh_window keeps, or null.
QWidget* open_nvh_window();

// Installs the factory (an empty function removes it) and returns the one it replaced.
NvhWindowFactory set_nvh_window_factory(NvhWindowFactory factory);
// The installed factory; throws NvhWindowUnavailable when there is none.
NvhWindowFactory nvh_window_factory();

}  // namespace nvh
