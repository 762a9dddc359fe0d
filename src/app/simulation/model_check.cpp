// Simulate runs the model the form describes: temp_wdg.FEM is built again from pages 2 and
// 3 unless this page built it from the very same inputs and nothing has rewritten it since.
#include "app/simulation/model_check.hpp"

#include <filesystem>
#include <system_error>

#include "app/shell/main_window.hpp"
#include "app/simulation/simulation_page.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/log.hpp"

namespace simulation {

namespace {

// The winding page's own inputs; the rest of its values repeat the project data.
const char* const kWindingKeys[] = {"num_layers",     "de_overhang",    "nde_overhang",  "parallel_paths",
                                    "wire_size",      "num_wires",      "wire_size_main", "wire_size_aux",
                                    "num_wires_main", "num_wires_aux",  "WindingTable"};

}  // namespace

Json model_inputs(const Json& geometry_values, const Json& winding_values) {
    Json winding = Json::object();
    if (winding_values.is_object())
        for (const char* key : kWindingKeys)
            if (const auto it = winding_values.find(key); it != winding_values.end()) winding[key] = *it;
    return Json{{"geometry", geometry_values}, {"winding", winding}};
}

}  // namespace simulation

namespace {

constexpr const char* kModelFile = "temp_wdg.FEM";

// The live model inputs of pages 2 and 3.
Json live_inputs(MainWindow& w) {
    return simulation::model_inputs(w.geometry_page->get_values(), w.winding_page->get_values());
}

}  // namespace

std::optional<std::string> SimulationPage::_bring_model_in_line() {
    MainWindow* w = parent_window();
    if (!w || !w->geometry_page || !w->winding_page) return std::nullopt;
    const Json inputs = live_inputs(*w);
    if (_model_built_from && *_model_built_from == inputs && _model_file &&
        simulation::model_file_stamp(kModelFile) == _model_file)
        return std::nullopt;

    infra::print_line("[Page4] Rebuilding the model from the Motor Geometry and Winding pages");
    _model_built_from.reset();
    _model_file.reset();
    // The builders keep to this thread's connection; without one they work hidden, so no
    // model window flashes up, and it is closed again.
    bool opened_here = false;
    if (!femm::default_client().is_open()) try {
            femm::openfemm(1);
            opened_here = true;
        } catch (const std::exception& e) {
            infra::print_line(std::string("[Page4] No hidden solver connection for the rebuild: ") + e.what());
        }
    struct CloseAfter {
        bool close;
        ~CloseAfter() {
            if (close) femm::closefemm();
        }
    } close_after{opened_here};

    if (const auto why = w->geometry_page->rebuild_model())
        return "The motor on the Motor Geometry page cannot be built:\n\n" + *why +
               "\n\nCorrect it there and press Simulate again.";
    // The winding page places its coils with the geometry it was last handed.
    w->winding_page->update_fields(w->_winding_page_data());
    if (const auto why = w->winding_page->rebuild_model())
        return "The winding cannot be placed in this motor:\n\n" + *why +
               "\n\nCorrect it on the Winding page and press Simulate again.";
    _model_built_from = live_inputs(*w);
    _model_file = simulation::model_file_stamp(kModelFile);
    return std::nullopt;
}
